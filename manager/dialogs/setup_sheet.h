// The Setup sheet: when the manager starts (General), the cradle's port and
// speed (Local), the modem's port, speed, type and setup string (Modem), and
// which users make this PC their primary PC (Network, with its TCP/IP
// settings). Each page is a model of what the user sees and does on it; the
// sheet reads the values when it opens and writes only the changed ones on
// OK, then has the application re-read its connection settings, which
// re-creates the transports with the new ports and speeds.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "manager/users/user_mgr.h"

namespace setup {

// What the sheet needs of the application; null members do nothing.
struct SetupHost {
  std::function<bool()> closeTransports;
  std::function<bool(bool showErrors)> loadConnectionSettings;
  std::function<bool(int32_t)> setActivity;
  // Gives the manager what to call when a serial device came or went while
  // the sheet is open; null when it closes.
  std::function<void(std::function<void()>)> listenForDevices;
  // The cradle port the manager writes back to the conduit registry at exit.
  std::function<void(const std::string&)> setStartupCradlePort;
  std::function<void()> enterModal;
  std::function<void()> leaveModal;
  // Reloads the user database that `users` points to.
  std::function<bool()> loadUsers;
  CUserMgr* users = nullptr;
  bool networkCapable = false;
  std::string devRoot = "/dev";
  // This PC's name and addresses ("%d.%d.%d.%d"); none when they cannot
  // be had (the TCP/IP dialog then says so and writes nothing).
  std::function<std::optional<std::vector<std::string>>(std::string& hostName)> localAddresses;
};

// The values the sheet reads at opening and writes on OK.
struct SetupValues {
  int32_t activity = 0;
  std::string directPort;
  int32_t directBaud = 0;
  std::string modemPort;
  int32_t modemBaud = 0;
  int32_t modemType = 0;
  std::string modemInit;  // as stored: empty when none
  bool operator==(const SetupValues&) const = default;
};
SetupValues ReadSetupValues();

// The speed lists and the number each item stands for (its text without
// '.', ',' and blanks, read as a decimal; "As Fast As Possible" is 0).
const std::vector<std::string>& LocalSpeeds();
const std::vector<std::string>& ModemSpeeds();
int32_t SpeedOfItem(const std::string& text);
// The modem list and the setup string of a type; type 7 gives custom.
const std::vector<std::string>& ModemTypes();
inline constexpr int32_t kCustomModem = 7;
std::string ModemSetupString(int32_t type, const std::string& custom);

// A port list shared by the Local and Modem pages.
struct PortChoice {
  std::vector<std::string> ports;
  int selection = -1;
};
// Closes the transports, probes the ports and finds the page's port among
// them (regardless of case); a missing one is said in a box and the first
// port taken instead.
PortChoice ProbePorts(SetupHost& host, const std::string& port);

class LocalPage {
 public:
  void Show(SetupHost& host, const std::string& port, int32_t speed);
  // Once shown: the ports probed again, the chosen one kept while it is there.
  void RefreshPorts(SetupHost& host);
  void SelectSpeed(int index);
  void SelectPort(int index);
  void Ok(SetupValues& values) const;

  bool shown() const { return shown_; }
  const PortChoice& ports() const { return ports_; }
  int speedSelection() const { return speedSelection_; }
  int32_t speed() const { return speed_; }

 private:
  bool shown_ = false;
  PortChoice ports_;
  int speedSelection_ = -1;
  int32_t speed_ = 0;
};

class ModemPage {
 public:
  // initString: the stored string, or the first type's when none is stored.
  void Show(SetupHost& host, const std::string& port, int32_t speed, int32_t type,
            const std::string& initString);
  void SelectSpeed(int index);
  void SelectPort(int index);
  void SelectModem(int index);
  void RefreshPorts(SetupHost& host);
  // The setup-string edit gains the focus: the modem becomes "Custom".
  void FocusSetupString();
  void TypeSetupString(std::string text) { edit_ = std::move(text); }
  void Ok(SetupValues& values);

  bool shown() const { return shown_; }
  const PortChoice& ports() const { return ports_; }
  int speedSelection() const { return speedSelection_; }
  const std::vector<std::string>& modemList() const { return modems_; }
  int32_t type() const { return type_; }
  const std::string& setupString() const { return edit_; }

 private:
  bool shown_ = false;
  PortChoice ports_;
  int speedSelection_ = -1;
  int32_t speed_ = 0;
  int32_t type_ = 0;
  std::vector<std::string> modems_;
  std::string edit_;
  std::string custom_;
};

class NetworkPage {
 public:
  struct Entry {
    std::string name;
    int32_t stored = 2;  // PrimaryPC as read: 0, 1 or 2
    bool checked = false;
  };
  void Show(SetupHost& host);
  bool SetChecked(const std::string& name, bool checked);
  // Writes the changed PrimaryPC values. A file that cannot be written is
  // said in a box and the page answers false, so that the sheet stays open;
  // the values already written stay.
  bool Ok(SetupHost& host);
  const std::vector<Entry>& entries() const { return entries_; }

 private:
  std::vector<Entry> entries_;  // sorted by name
};

// The TCP/IP settings dialog's address choice: the entry that is the stored
// address, whole; else the first.
int PreselectAddress(const std::vector<std::string>& sortedAddresses, const std::string& stored);

class TcpIpSettings {
 public:
  // False (a box said so) when the PC's addresses cannot be had.
  bool Open(SetupHost& host);
  // Only an address of the PC's can be chosen.
  bool Choose(int index);
  void SetSubnetMask(std::string mask) { mask_ = std::move(mask); }
  // Writes IPAddress (when an address is chosen) and SubnetMask at once.
  bool Ok();

  const std::string& hostName() const { return hostName_; }
  const std::vector<std::string>& addresses() const { return addresses_; }
  bool comboShown() const { return addresses_.size() >= 2; }
  int selection() const { return selection_; }
  const std::string& shownAddress() const { return shown_; }
  const std::string& subnetMask() const { return mask_; }

 private:
  std::string hostName_;
  std::vector<std::string> addresses_;
  int selection_ = -1;
  std::string shown_;
  std::string mask_;
};

// One run of the sheet. The caller (the user, or a test) works the pages and
// ends it with Ok or Cancel.
class CSetupSheet {
 public:
  explicit CSetupSheet(SetupHost& host);
  ~CSetupSheet();  // ends a sheet still open as Cancel
  CSetupSheet(const CSetupSheet&) = delete;
  CSetupSheet& operator=(const CSetupSheet&) = delete;

  // A page's first showing fills it (the port pages close the transports).
  LocalPage& ShowLocal();
  ModemPage& ShowModem();
  NetworkPage* ShowNetwork();  // null on a PC that is not network-capable
  // A serial device came or went: the port pages already shown list again.
  void RefreshPorts();
  int32_t activity() const { return activity_; }
  void SetActivity(int32_t value) { activity_ = value; }

  // OK: false while a page refuses (the sheet stays open); else the changed
  // values are written. Either way, the connection settings are re-read when
  // a port page probed or a connection value was written.
  bool Ok();
  void Cancel();
  bool open() const { return open_; }
  const SetupValues& opened() const { return before_; }

 private:
  void Finish(bool wroteConnection);

  SetupHost& host_;
  SetupValues before_;
  int32_t activity_ = 0;
  LocalPage local_;
  ModemPage modem_;
  NetworkPage network_;
  bool networkShown_ = false;
  bool open_ = true;
};

// What the Setup command calls: runs the sheet modally, the user working it
// through `user` (null: through the sheet's window, setup_pages.h, which the
// front-end shows). Raises the modal count for its whole run.
void RunSetupSheet(SetupHost& host, const std::function<void(CSetupSheet&)>& user = {});

}  // namespace setup
