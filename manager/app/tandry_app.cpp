// Start-up and shut-down of the application object.
#include "manager/app/tandry_app.h"

#include "manager/app/setup_command.h"
#include "manager/dialogs/custom_dialog.h"

#include "manager/app/device_watch.h"
#include "manager/app/login_power.h"

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "manager/conduits/conduit_list.h"
#include "manager/crash/crash_notice.h"
#include "manager/dialogs/users_dialog.h"
#include "manager/inventory/handheld_db_inventory.h"
#include "manager/startup/manager_settings.h"
#include "manager/strings/tdlang_ids.h"
#include "manager/strings/tdlang_texts.h"
#include "platform/files/paths.h"
#include "platform/settings/settings_store.h"
#include "platform/ui/message_box.h"
#include "platform/ui/toolkit/progress_dialog.h"
#include "platform/ui/tray.h"
#include "platform/ui/wait_cursor.h"
#include "suite/condreg/condreg.h"
#include "suite/instqueue/instqueue.h"
#include "suite/tdlog/tdlog.h"
#include "synclib/profile_clock.h"
#include "synclib/sync_api.h"
#include "transport/linkserv.h"

namespace app {
namespace {

// Set by the constructor; the destructor clears it only if no later object has taken its place.
CTandryApp* gApp = nullptr;
// Only the address matters: the open and both closes pass the same one.
int gOwnInstance;  // the program's own module, for the language library's count

std::string FirstLine(const std::string& text) {
  // Without a line break find gives npos, and substr then keeps the whole text.
  return text.substr(0, text.find('\n'));
}

}  // namespace

CTandryApp* TheApp() {
  return gApp;
}

// Members are initialised in the order the class declares them, and seams_ has to stay ahead of
// factory_ and serialDevices_, which read it. The parameter seams is already moved from by then,
// so factory_ must use the member.
CTandryApp::CTandryApp(platform::MessageLoop& loop, std::vector<std::string> args, AppSeams seams)
    : loop_(loop),
      switches_(args),
      seams_(std::move(seams)),
      factory_(seams_.transports ? *seams_.transports : LinkservTransports()) {
  gApp = this;
  // The commands' dialogs; tests put their own in their place.
  hooks_.runSetupSheet = [this] {
    app::RunSetupSheet(*this);
    return static_cast<int>(platform::ui::IDOK);
  };
  hooks_.runCustomDialog = [this](CInstallConduitList* install, CConduitList* sync,
                                  CBackupConduitList* backup, CUserMgr* users, CUser* account) {
    CustomDialogHooks dialogHooks;
    dialogHooks.loadSessionLibraries = [this](bool load) { return LoadSessionLibraries(load); };
    // mainWindow() is asked when the dialog opens; while this constructor runs there is no window
    // yet.
    CCustomDlg dialog(install, sync, backup, users, account, mainWindow(), dialogHooks);
    return dialog.DoModal();
  };
  hooks_.scanSerialDevices = [this](int noteArrival) { ScanSerialDevices(noteArrival); };
  hooks_.rescanSerialDevices = [this] { RescanSerialDevices(); };
}

CTandryApp::~CTandryApp() {
  // An object whose ExitInstance did not run still leaves nothing behind.
  loginPower_.reset();
  deviceWatch_.reset();
  StopPollTimer();
  CloseTransports();
  LoadSessionLibraries(false);
  // ExitInstance clears this flag and language_, so after a normal exit neither release happens
  // twice.
  if (timerServiceRuns_) TransUnInit();
  if (language_) CloseLanguageLibrary(language_, &gOwnInstance);
  if (gApp == this) gApp = nullptr;
}

// Falls back to the manager's built-in text when the library is not open or gives an empty string,
// which lets boxes appear before LoadLanguageLibrary and after the library is closed.
std::string CTandryApp::Text(unsigned id) const {
  std::string text = language_ ? vorncmn::LoadString(language_, id) : std::string();
  return text.empty() ? tdlang::OwnText(static_cast<TdlangId>(id)) : text;
}

// Tries three steps: the library's text filled with args, the built-in text filled with args, and
// last the built-in text unfilled. A library text that does not fit its arguments therefore cannot
// fail the caller.
std::string CTandryApp::Filled(unsigned id, const std::vector<platform::FormatArg>& args) const {
  if (auto text = platform::FillTableText(Text(id), args)) return *text;
  const std::string own = tdlang::OwnText(static_cast<TdlangId>(id));
  return platform::FillTableText(own, args).value_or(own);
}

std::string CTandryApp::Title() const {
  return FirstLine(Text(IDS_TITLE));
}

int CTandryApp::Box(const std::string& text, uint32_t flags) {
  // Owner 0, because boxes are also shown before the main window exists.
  return platform::ui::MessageBox(0, text, Title(), flags);
}

void CTandryApp::Trace(const std::string& step) const {
  if (seams_.trace) seams_.trace(step);
}

bool CTandryApp::LoadLanguageLibrary() {
  int error = 0;
  language_ = OpenLanguageLibrary("TDLANG", &gOwnInstance, &error);
  if (!language_) {
    // Every later text, box and menu comes from this library.
    const std::string why = "tandry: the language library TDLANG.so cannot be opened from " +
                            platform::PluginDir() + ": " + std::strerror(error);
    std::fprintf(stderr, "%s\n", why.c_str());
    LogWriteLine(why.c_str(), kLogPlain, 0);
    return false;
  }
  // The presence of the value decides, not its number: a stored 0 and a stored 1 both give false,
  // and only a missing value gives true.
  networkCapable_ = !platform::SettingsStore::ForCurrentUser()
                         .GetNumber(startup::ManagerKey(), "NetworkCapable")
                         .has_value();
  return true;
}

bool CTandryApp::InitInstance() {
  platform::SettingsStore& settings = platform::SettingsStore::ForCurrentUser();
  // Checked before the language library is opened, so this box shows the built-in text.
  if (ConduitRegistryVersion() < 2) {
    Box(Text(IDS_OLD_CONDUIT_REGISTRY), platform::ui::MB_ICONWARNING);
    return false;
  }
  // The settings key is fixed (platform::kSuiteKey): nothing to set here.
  if (!LoadLanguageLibrary()) return false;

  int32_t major = 0, minor = 0;
  const int32_t version =
      seams_.apiVersion ? seams_.apiVersion(&major, &minor) : SyncGetAPIVersion(&major, &minor);
  // Accepts major 2 from minor 2 up: 2.2 and 2.5 pass, 2.1 and 3.0 are refused, as is a call that
  // does not return 0.
  if (version != 0 || major != 2 || minor < 2) {
    Box(Text(IDS_NOT_CONFIGURED), platform::ui::MB_ICONSTOP);
    return false;
  }

  // From here on, every return has to end the wait cursor first.
  platform::ui::BeginWaitCursor();
  if (instance::CheckSingleInstance(instance_)) {
    anotherInstance_ = true;
    platform::ui::EndWaitCursor();
    return false;
  }
  Trace("InstallCrashNotice");
  if (seams_.installCrashNotice) crash::InstallCrashNotice();
  appName_ = Title();

  // Applied before the users, conduit lists and notifiers are loaded, so that those loads find the
  // registry and install queue already switched.
  ApplySwitches();
  verbose_ = HasSwitch('v') || HasSwitch('V');
  debugLevel_ = ProcessCmdLineParameters();
  SetDebugLevel(debugLevel_);
  sessionClock_.SetLogLevel(debugLevel_);
  userNameOnly_ = HasSwitch('c') || HasSwitch('C');
  LoadUsers();
  LoadConduitLists();
  notifiers_.Load([this](const std::string& path) {
    LogVerbose(Filled(IDS_NOTIFIER_OUTSIDE_PLUGINS, {path}));
  });
  notifiersLoaded_ = true;
  // The notice for an account made during start-up has to wait until the notifiers are loaded;
  // clearing the flag keeps it from being sent again.
  if (accountMadeAtStart_) NotifyUserUpdate();
  accountMadeAtStart_ = false;

  // TransInit answers 0 on success. The flag makes sure TransUnInit is called only to match a
  // successful start.
  timerServiceRuns_ = TransInit(verbose_ ? 1 : 0) == 0;
  char port[256];
  // Goes in as the buffer's capacity. If the port cannot be read, directPort_ stays empty and
  // ExitInstance writes nothing back, unless SetStartupCradlePort supplies a port meanwhile.
  int32_t size = sizeof port;
  if (GetPortName(CONDREG_PORT_DIRECT, port, &size) == CONDREG_OK) directPort_ = port;
  LoadConnectionSettings(true);

  // Without a stored value the limit is 0x200000, that is 2,097,152.
  requiredDiskspace_ = settings.GetNumber(startup::ManagerKey(), "RequiredDiskspace", 0x200000);
  wakeUpPoll_ = settings.GetNumber(startup::ManagerKey(), "WakeUpPoll", 100);
  StartPollTimer();

  window_ = std::make_unique<MainWindow>(
      loop_, [this](uint32_t code, int32_t lParam) { return OnManagerCommand(code, lParam); });
  // The poll timer, transports and timer service are already running when this fails; the
  // destructor stops them.
  if (window_->Create(Title(), Title()) == 0) {
    window_.reset();
    platform::ui::EndWaitCursor();
    return false;
  }
  window_->SetAppCommandHandler([this](uint32_t id) {
    // The progress window's Cancel arrives as an ordinary command id and is picked out here; the
    // other ids go to the menu commands.
    if (id == platform::ui::kProgressCancelCommand)
      OnCancelSync();
    else
      OnMenuCommand(id);
  });
  window_->SetFrameHandler([this](uint32_t message, platform::WParam wParam,
                                  platform::LParam lParam) -> std::optional<platform::LResult> {
    switch (message) {
      case kTrayCallbackMessage:
        return OnTrayNotify(static_cast<uint32_t>(lParam));
      case WM_POWERBROADCAST:
        return OnPowerBroadcast(static_cast<uint32_t>(wParam)) ? 1 : 0;
      case WM_DEVICECHANGE:
        return OnDeviceChange(static_cast<uint32_t>(wParam), static_cast<int32_t>(lParam)) ? 1 : 0;
      default:
        // No value marks a message this handler does not take, as distinct from one answered with
        // 0.
        return std::nullopt;
    }
  });
  window_->SetCloseHandler([this] { return OnClose(); });
  // The callbacks below copy this handle and do not see the window go, so their watches have to be
  // stopped before window_ is reset, as ExitInstance does.
  const Hwnd hwnd = window_->hwnd();
  ScanSerialDevices(0);
  deviceWatch_ = std::make_unique<DeviceWatch>(loop_, hwnd, nullptr);
  std::string why;
  // A failed watch is only logged and start-up goes on, with the devices found by the scan above.
  if (!deviceWatch_->Start(seams_.deviceFolder.empty() ? "/dev" : seams_.deviceFolder, why)) {
    LogVerbose("Serial devices are not watched: " + why);
  }
  loginPower_ = std::make_unique<LoginPowerWatch>(
      loop_, [hwnd](uint32_t event) { platform::SendMessage(hwnd, WM_POWERBROADCAST, event, 0); });
  if (!loginPower_->Start(why, seams_.loginBus)) {
    // A machine without a login manager: suspend and resume go unnoticed.
    LogVerbose("Suspend and resume are not followed: " + why);
    loginPower_.reset();
  }
  instance_.StartCommandServer(loop_, [hwnd](const instance::ManagerMessage& m) -> int32_t {
    // Other messages are answered 0. The manager's own command goes through the window to
    // OnManagerCommand, whose result becomes the server's answer.
    if (m.message != instance::WM_MANAGER_COMMAND) return 0;
    return static_cast<int32_t>(platform::SendMessage(hwnd, m.message, m.wParam, m.lParam));
  });
  // Needs the window made above: without one AddTrayIcon stores the tip but shows no icon.
  AddTrayIcon(Text(IDS_TRAY_TIP_PREFIX) + GetLastSyncText());
  demoUser_ = settings.GetText(startup::ManagerKey(), "DemoUser", "");
  platform::ui::EndWaitCursor();
  return true;
}

void CTandryApp::ApplySwitches() {
  // The d switch wins when both are given: "/d /r" passes 1 to the registry and never reaches the
  // r branch. With neither, registry and queue are left alone.
  if (HasSwitch('d') || HasSwitch('D')) {
    ConduitRegistryOnSwitch(1);
    InstallQueueOnSwitch();
  } else if (HasSwitch('r') || HasSwitch('R')) {
    ConduitRegistryOnSwitch(0);
    InstallQueueOnSwitch();
  }
}

void CTandryApp::StartPollTimer() {
  // Takes the period from wakeUpPoll_, so InitInstance reads that setting first.
  pollTimer_.Start(wakeUpPoll_);
}

void CTandryApp::StopPollTimer() {
  pollTimer_.Stop();
}

void CTandryApp::AddTrayIcon(const std::string& tip) {
  // Stored before the window test, so trayTip() is right even when no icon can be shown.
  trayTip_ = tip;
  if (!window_) return;
  platform::ui::NotifyIconData icon;
  icon.hwnd = window_->hwnd();
  icon.id = kTrayIconId;
  icon.flags = platform::ui::NIF_MESSAGE | platform::ui::NIF_ICON | platform::ui::NIF_TIP;
  icon.callbackMessage = kTrayCallbackMessage;
  icon.icon = kTrayIconId;
  icon.tip = tip;
  platform::ui::ShellNotifyIcon(platform::ui::NIM_ADD, icon);
}

void CTandryApp::UpdateTrayTip(const std::string& tip) {
  trayTip_ = tip;
  if (!window_) return;
  platform::ui::NotifyIconData icon;
  icon.hwnd = window_->hwnd();
  icon.id = kTrayIconId;
  // Marks the tip as the only valid field; the icon and callback message set by AddTrayIcon stay
  // as they are. The same hwnd and id pair has to be given to find the icon.
  icon.flags = platform::ui::NIF_TIP;
  icon.tip = tip;
  platform::ui::ShellNotifyIcon(platform::ui::NIM_MODIFY, icon);
}

void CTandryApp::RemoveTrayIcon() {
  // The icon is identified by the window's handle, so this has to run before window_ is reset.
  if (!window_) return;
  platform::ui::NotifyIconData icon;
  icon.hwnd = window_->hwnd();
  icon.id = kTrayIconId;
  platform::ui::ShellNotifyIcon(platform::ui::NIM_DELETE, icon);
}

// Undoes InitInstance step by step, naming each step to the trace just before it runs. Polling
// stops before the transports close, and the transports close before the timer service ends. What
// is released here is also cleared, so the destructor can follow.
int CTandryApp::ExitInstance() {
  Trace("StopPollTimer");
  StopPollTimer();
  Trace("CloseTransports");
  CloseTransports();
  // Writes back the port read at start-up, or the one the Setup sheet put in its place.
  if (!directPort_.empty()) {
    Trace("SetPortName");
    SetPortName(CONDREG_PORT_DIRECT, directPort_.c_str());
  }
  if (timerServiceRuns_) {
    Trace("TransUnInit");
    TransUnInit();
    timerServiceRuns_ = false;
  }
  Trace("CloseSingleInstance");
  instance_.Close();
  Trace("RestoreAppName");
  appName_ = initialAppName_;
  if (language_) {
    Trace("FreeLanguageLibrary");
    CloseLanguageLibrary(language_, &gOwnInstance);
    // From here on Text gives the built-in texts, and the destructor does not close the library
    // again.
    language_ = nullptr;
  }
  Trace("DestroyMainWindow");
  // Both watches go first because they hold the window's handle; the tray icon follows while that
  // handle still exists, and the window goes last.
  loginPower_.reset();
  deviceWatch_.reset();
  RemoveTrayIcon();
  window_.reset();
  return 0;
}

}  // namespace app
