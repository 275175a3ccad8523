/*
 * Turns stored settings into page models, lets the caller edit them, and writes back what differs
 * on OK. CSetupSheet takes one snapshot in before_ when it is built; a page fills itself on its
 * first showing and afterwards keeps the user's edits. Ok copies the snapshot, lets the shown
 * pages lay their choices over the copy and compares the two, so a page that was not opened
 * contributes no choice. Finish then ends the run and has the transports set up again if a port
 * page had closed them. TcpIpSettings stands outside this path and stores its values at its own
 * Ok.
 */
#include "manager/dialogs/setup_sheet.h"

#include <strings.h>

#include <algorithm>

#include "manager/dialogs/dialog_texts.h"
#include "manager/dialogs/serial_scan.h"
#include "manager/dialogs/setup_pages.h"
#include "manager/identity/handheld_user.h"
#include "manager/startup/manager_settings.h"
#include "platform/profile/profile_file.h"
#include "platform/settings/settings_store.h"
#include "platform/ui/dialog.h"
#include "platform/ui/message_box.h"
#include "suite/condreg/condreg.h"

using namespace platform::ui;

namespace setup {
namespace {

constexpr uint32_t kFirstUserId = 256;
constexpr const char* kManagerSection = "Tandry Manager";
constexpr const char* kPrimaryPcKey = "PrimaryPC";

std::string PortName(int32_t kind) {
  char buffer[512] = {};
  int32_t size = sizeof buffer;
  if (GetPortName(kind, buffer, &size) < 0) return dialogs::Text(IDS_SETUP_DEFAULT_PORT);
  return buffer;
}

platform::SettingsStore& Store() {
  return platform::SettingsStore::ForCurrentUser();
}

int32_t Number(const char* name) {
  return static_cast<int32_t>(Store().GetNumber(startup::ManagerKey(), name, 0));
}

// Gives -1 for a speed the list lacks; both pages then fall back to item 0. A stored 28800 is at
// index 3 of the modem list, but on the Local page it becomes "As Fast As Possible", speed 0.
int SpeedIndex(const std::vector<std::string>& items, int32_t speed) {
  for (size_t i = 0; i < items.size(); ++i)
    if (SpeedOfItem(items[i]) == speed) return static_cast<int>(i);
  return -1;
}

void Call(const std::function<void()>& f) {
  if (f) f();
}

}  // namespace

SetupValues ReadSetupValues() {
  SetupValues v;
  v.directPort = PortName(CONDREG_PORT_DIRECT);
  v.modemPort = PortName(CONDREG_PORT_MODEM);
  v.modemInit = Store().GetText(startup::ManagerKey(), "ModemInitString", "");
  v.directBaud = Number("DirectBaudRate");
  v.modemBaud = Number("ModemBaudRate");
  v.modemType = Number("ModemType");
  v.activity = Number("Activity");
  return v;
}

const std::vector<std::string>& LocalSpeeds() {
  static const std::vector<std::string> items{
      "As Fast As Possible", "115200", "57600", "38400", "19200", "9600"};
  return items;
}

const std::vector<std::string>& ModemSpeeds() {
  static const std::vector<std::string> items{
      "As Fast As Possible", "57600", "38400", "28800", "19200", "14400", "9600", "2400"};
  return items;
}

// Reads digits until the first other character, so "115.200" gives 115200 and "As Fast As
// Possible" stops at its first letter with 0. The sum is 64 bits wide and checked after each
// digit, so it cannot overflow before a value above INT32_MAX is turned into 0.
int32_t SpeedOfItem(const std::string& text) {
  int64_t value = 0;
  for (char c : text) {
    if (c == '.' || c == ',' || c == ' ') continue;
    if (c < '0' || c > '9') break;
    value = value * 10 + (c - '0');
    if (value > INT32_MAX) return 0;
  }
  return static_cast<int32_t>(value);
}

// The index in this list is the stored modem type, so the order is bound to the cases of
// ModemSetupString and to kCustomModem. Custom has to stay last: ModemPage::Show removes it with
// pop_back and FocusSetupString appends it again.
const std::vector<std::string>& ModemTypes() {
  static const std::vector<std::string> items{
      "Quorvane Marlin", "Quorvane Kestrel", "Quorvane Kestrel LX", "Tembrook Devices",
      "Ulvane",          "Corrin Linkmodem", "Corrin Basic",        "Custom"};
  return items;
}

std::string ModemSetupString(int32_t type, const std::string& custom) {
  switch (type) {
    case 0:
    case 1:
      return dialogs::Text(IDS_MODEM_INIT_MARLIN);
    case 2:
      return dialogs::Text(IDS_MODEM_INIT_KESTREL_LX);
    case kCustomModem:
      return custom;
    default:
      return dialogs::Text(IDS_MODEM_INIT_BASIC);
  }
}

PortChoice ProbePorts(SetupHost& host, const std::string& port) {
  if (host.closeTransports) host.closeTransports();
  PortChoice choice;
  ProbeComPorts(choice.ports, host.devRoot);
  for (size_t i = 0; i < choice.ports.size(); ++i)
    if (strcasecmp(choice.ports[i].c_str(), port.c_str()) == 0)
      choice.selection = static_cast<int>(i);
  if (choice.selection < 0) {
    MessageBox(0, dialogs::FillText(IDS_SETUP_PORT_MISSING, {port}),
               dialogs::Text(IDS_SETUP_CAPTION), MB_OK);
    // With no ports at all the selection stays -1, and the page's Ok then leaves the stored port
    // as it was.
    if (!choice.ports.empty()) choice.selection = 0;
  }
  return choice;
}

void LocalPage::Show(SetupHost& host, const std::string& port, int32_t speed) {
  // A second showing must not probe again or put the stored values over what the user has chosen
  // since.
  if (shown_) return;
  shown_ = true;
  ports_ = ProbePorts(host, port);
  speedSelection_ = SpeedIndex(LocalSpeeds(), speed);
  if (speedSelection_ < 0) speedSelection_ = 0;
  speed_ = SpeedOfItem(LocalSpeeds()[static_cast<size_t>(speedSelection_)]);
}

namespace {

std::string Chosen(const PortChoice& choice) {
  return choice.selection >= 0 ? choice.ports[static_cast<size_t>(choice.selection)] : "";
}

}  // namespace

void LocalPage::RefreshPorts(SetupHost& host) {
  if (shown_) ports_ = ProbePorts(host, Chosen(ports_));
}

void ModemPage::RefreshPorts(SetupHost& host) {
  if (shown_) ports_ = ProbePorts(host, Chosen(ports_));
}

void LocalPage::SelectSpeed(int index) {
  if (index < 0 || index >= static_cast<int>(LocalSpeeds().size())) return;
  speedSelection_ = index;
  speed_ = SpeedOfItem(LocalSpeeds()[static_cast<size_t>(index)]);
}

void LocalPage::SelectPort(int index) {
  if (index >= 0 && index < static_cast<int>(ports_.ports.size())) ports_.selection = index;
}

void LocalPage::Ok(SetupValues& values) const {
  if (!shown_) return;
  values.directBaud = speed_;
  if (ports_.selection >= 0)
    values.directPort = ports_.ports[static_cast<size_t>(ports_.selection)];
}

void ModemPage::Show(SetupHost& host, const std::string& port, int32_t speed, int32_t type,
                     const std::string& initString) {
  if (shown_) return;
  shown_ = true;
  type_ = type;
  // The stored string counts as the user's own just for the custom type. With type 2 stored,
  // custom_ stays empty, Custom is dropped from the list, which leaves seven entries, and the edit
  // shows the string of type 2.
  if (type_ == kCustomModem) custom_ = initString;
  ports_ = ProbePorts(host, port);
  speedSelection_ = SpeedIndex(ModemSpeeds(), speed);
  if (speedSelection_ < 0) speedSelection_ = 0;
  speed_ = SpeedOfItem(ModemSpeeds()[static_cast<size_t>(speedSelection_)]);
  modems_ = ModemTypes();
  if (custom_.empty()) modems_.pop_back();
  edit_ = ModemSetupString(type_, custom_);
}

void ModemPage::SelectSpeed(int index) {
  if (index < 0 || index >= static_cast<int>(ModemSpeeds().size())) return;
  speedSelection_ = index;
  speed_ = SpeedOfItem(ModemSpeeds()[static_cast<size_t>(index)]);
}

void ModemPage::SelectPort(int index) {
  if (index >= 0 && index < static_cast<int>(ports_.ports.size())) ports_.selection = index;
}

void ModemPage::SelectModem(int index) {
  if (index < 0 || index >= static_cast<int>(modems_.size())) return;
  // Typed text is put aside before edit_ is overwritten, so going from Custom to type 2 and back
  // to 7 restores it.
  if (type_ == kCustomModem) custom_ = edit_;
  type_ = index;
  edit_ = ModemSetupString(type_, custom_);
}

// The size test, 7 against 8, keeps a second focus from adding Custom twice. edit_ is left alone,
// so the user starts from the string of the previous type; SelectModem or Ok later copies it into
// custom_.
void ModemPage::FocusSetupString() {
  if (modems_.size() < ModemTypes().size()) modems_.push_back(dialogs::Text(IDS_MODEM_CUSTOM));
  type_ = kCustomModem;
}

void ModemPage::Ok(SetupValues& values) {
  if (!shown_) return;
  if (type_ == kCustomModem) custom_ = edit_;
  values.modemInit = edit_;
  values.modemBaud = speed_;
  values.modemType = type_;
  if (ports_.selection >= 0) values.modemPort = ports_.ports[static_cast<size_t>(ports_.selection)];
}

void NetworkPage::Show(SetupHost& host) {
  entries_.clear();
  if (host.loadUsers) host.loadUsers();
  if (!host.users) return;
  CUser* account = nullptr;
  for (host.users->GetFirst(account); account != nullptr; host.users->GetNext(account)) {
    if (account->GetId() < kFirstUserId) continue;
    Entry entry;
    entry.name = account->GetName();
    const std::string path = SyncIniPath(*host.users, *account);
    // 2 stands for no usable answer: no file path, no entry, or a number outside 0 to 2. It shows
    // as unticked like 0, but Ok treats the two differently.
    int32_t value =
        path.empty() ? 2 : platform::GetProfileInt(path, kManagerSection, kPrimaryPcKey, 2);
    if (value < 0 || value > 2) value = 2;
    entry.stored = value;
    entry.checked = value == 1;
    entries_.push_back(std::move(entry));
  }
  std::sort(entries_.begin(), entries_.end(),
            [](const Entry& a, const Entry& b) { return a.name < b.name; });
}

bool NetworkPage::SetChecked(const std::string& name, bool checked) {
  for (Entry& entry : entries_) {
    if (entry.name != name) continue;
    entry.checked = checked;
    return true;
  }
  return false;
}

// The users are loaded again, so accounts are looked up by name rather than kept as pointers from
// Show; one that has gone is skipped.
bool NetworkPage::Ok(SetupHost& host) {
  if (host.loadUsers) host.loadUsers();
  if (!host.users) return true;
  for (Entry& entry : entries_) {
    CUser* account = nullptr;
    if (host.users->FindByName(entry.name, account) != 0 || account == nullptr) continue;
    const int32_t b = entry.checked ? 1 : 0;
    // With 2 stored, an unticked box writes nothing, so no 0 is made up for a user who did not
    // choose; ticking writes 1. With 0 or 1 stored, a write happens when the tick differs: stored
    // 1 and unticked writes 0.
    const bool write = entry.stored == 2 ? b == 1 : b != entry.stored;
    if (!write) continue;
    const std::string path = SyncIniPath(*host.users, *account);
    if (path.empty() ||
        !platform::WriteProfileString(path, kManagerSection, kPrimaryPcKey, std::to_string(b),
                                      platform::ProfileFileMode::kPrivate)) {
      MessageBox(0,
                 dialogs::FillText(IDS_SYNC_INI_WRITE_FAILED, {path.empty() ? entry.name : path}),
                 dialogs::Text(IDS_SETUP_CAPTION), MB_OK | MB_ICONEXCLAMATION);
      return false;
    }
    entry.stored = b;  // written: a second OK does not write it again
  }
  return true;
}

int PreselectAddress(const std::vector<std::string>& sortedAddresses, const std::string& stored) {
  if (sortedAddresses.empty()) return -1;
  const auto it = std::find(sortedAddresses.begin(), sortedAddresses.end(), stored);
  return it == sortedAddresses.end() ? 0 : static_cast<int>(it - sortedAddresses.begin());
}

bool TcpIpSettings::Open(SetupHost& host) {
  std::optional<std::vector<std::string>> found;
  if (host.localAddresses) found = host.localAddresses(hostName_);
  if (!found) {
    MessageBox(0, dialogs::Text(IDS_NO_SOCKETS), dialogs::Text(IDS_SETUP_CAPTION),
               MB_OK | MB_ICONEXCLAMATION);
    return false;
  }
  addresses_.clear();
  for (std::string& address : *found)
    if (address != "127.0.0.1") addresses_.push_back(std::move(address));
  std::sort(addresses_.begin(), addresses_.end());
  const std::string key = startup::ManagerKey();
  const std::string stored = Store().GetText(key, "IPAddress", "");
  mask_ = Store().GetText(key, "SubnetMask", "");
  // A single address is shown as text and needs no choice; two or more go to the combo and leave
  // shown_ empty. With none, both stay empty and Ok writes just the mask.
  shown_ = addresses_.size() == 1 ? addresses_.front() : std::string();
  selection_ = comboShown() ? PreselectAddress(addresses_, stored) : -1;
  return true;
}

bool TcpIpSettings::Choose(int index) {
  if (!comboShown() || index < 0 || index >= static_cast<int>(addresses_.size())) return false;
  selection_ = index;
  return true;
}

bool TcpIpSettings::Ok() {
  const std::string key = startup::ManagerKey();
  std::string address;
  if (comboShown() && selection_ >= 0) {
    address = addresses_[static_cast<size_t>(selection_)];
  } else if (!shown_.empty()) {
    address = shown_;
  }
  bool ok = true;
  if (!address.empty()) ok = Store().SetText(key, "IPAddress", address);
  // SetText stands before ok in the condition so that the mask is written even when storing the
  // address failed.
  return Store().SetText(key, "SubnetMask", mask_) && ok;
}

CSetupSheet::CSetupSheet(SetupHost& host) : host_(host), before_(ReadSetupValues()) {
  activity_ = before_.activity;
  Call(host_.enterModal);
}

CSetupSheet::~CSetupSheet() {
  if (open_) Cancel();
}

LocalPage& CSetupSheet::ShowLocal() {
  local_.Show(host_, before_.directPort, before_.directBaud);
  return local_;
}

ModemPage& CSetupSheet::ShowModem() {
  // before_ keeps the empty string while the page gets the default of type 0, so Ok sees a
  // difference and stores that default.
  const std::string init =
      before_.modemInit.empty() ? dialogs::Text(IDS_MODEM_INIT_MARLIN) : before_.modemInit;
  modem_.Show(host_, before_.modemPort, before_.modemBaud, before_.modemType, init);
  return modem_;
}

NetworkPage* CSetupSheet::ShowNetwork() {
  if (!host_.networkCapable) return nullptr;
  // Filling again would read the files anew and drop the ticks not yet written.
  if (!networkShown_) network_.Show(host_);
  networkShown_ = true;
  return &network_;
}

void CSetupSheet::RefreshPorts() {
  local_.RefreshPorts(host_);
  modem_.RefreshPorts(host_);
}

bool CSetupSheet::Ok() {
  if (!open_) return false;
  // The Network page goes first because it is the one that can refuse; at that point no port,
  // speed or activity has been changed.
  if (networkShown_ && !network_.Ok(host_)) return false;
  SetupValues after = before_;
  // The page holds this string from the start, shown or not.
  if (after.modemInit.empty()) after.modemInit = dialogs::Text(IDS_MODEM_INIT_MARLIN);
  local_.Ok(after);
  modem_.Ok(after);
  // Written back to the conduit registry when the manager ends.
  if (local_.shown() && local_.ports().selection >= 0 && host_.setStartupCradlePort)
    host_.setStartupCradlePort(after.directPort);
  platform::SettingsStore& store = Store();
  const std::string key = startup::ManagerKey();
  // A changed activity does not set wrote, so on its own it causes no reload of the connection
  // settings.
  if (activity_ != before_.activity && host_.setActivity) host_.setActivity(activity_);
  bool wrote = false;
  const auto number = [&](const char* name, int32_t now, int32_t was) {
    if (now == was) return;
    store.SetNumber(key, name, static_cast<uint32_t>(now));
    wrote = true;
  };
  if (after.directPort != before_.directPort) {
    SetPortName(CONDREG_PORT_DIRECT, after.directPort.c_str());
    wrote = true;
  }
  number("DirectBaudRate", after.directBaud, before_.directBaud);
  if (after.modemPort != before_.modemPort) {
    SetPortName(CONDREG_PORT_MODEM, after.modemPort.c_str());
    wrote = true;
  }
  number("ModemBaudRate", after.modemBaud, before_.modemBaud);
  number("ModemType", after.modemType, before_.modemType);
  if (after.modemInit != before_.modemInit) {
    store.SetText(key, "ModemInitString", after.modemInit);
    wrote = true;
  }
  Finish(wrote);
  return true;
}

void CSetupSheet::Cancel() {
  if (open_) Finish(false);
}

void CSetupSheet::Finish(bool wroteConnection) {
  // Once this is false, a later Cancel or the destructor does nothing, so leaveModal is called
  // once. A shown port page has closed the transports, so even Cancel has to reload the settings
  // to bring them back.
  open_ = false;
  if ((local_.shown() || modem_.shown() || wroteConnection) && host_.loadConnectionSettings)
    host_.loadConnectionSettings(true);
  Call(host_.leaveModal);
}

void RunSetupSheet(SetupHost& host, const std::function<void(CSetupSheet&)>& user) {
  CSetupSheet sheet(host);
  if (user) {
    user(sheet);
  } else {
    CSetupSheetDlg dialog(sheet, host);
    dialog.RunModal();
  }
  if (sheet.open()) sheet.Cancel();
}

}  // namespace setup
