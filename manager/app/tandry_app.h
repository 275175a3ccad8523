// The manager's application object: start-up, shut-down, the settings read at
// start, the transports of the enabled connection kinds, the user database,
// and the small services the rest of the manager uses.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "manager/app/main_window.h"
#include "manager/app/poll_timer.h"
#include "manager/app/switches.h"
#include "manager/app/transport_factory.h"
#include "manager/conduit/conduit_api.h"
#include "manager/dialogs/serial_devices.h"
#include "manager/identity/handheld_user.h"
#include "manager/instance/single_instance.h"
#include "manager/notifiers/notifier_list.h"
#include "manager/users/user_mgr.h"
#include "platform/msgloop/message_loop.h"
#include "platform/text/format.h"
#include "platform/ui/menu.h"
#include "suite/vorncmn/vorncmn.h"
#include "synclib/profile_clock.h"
#include "synclib/sync_records.h"
#include "synclib/sync_result.h"

class CUsersDlg;
class CConduitDLL;
class CConduitList;
class CInstallConduitList;
class CBackupConduitList;
namespace inventory {
class CDbGroup;
class CHandheldDbInventory;
}  // namespace inventory
namespace platform::ui {
class CProgressDlg;
}

namespace app {

class DeviceWatch;
class LoginPowerWatch;

// What tests replace. Null members take the real thing.
struct AppSeams {
  TransportFactory* transports = nullptr;
  std::function<int32_t(int32_t* major, int32_t* minor)> apiVersion;  // SyncGetAPIVersion
  bool installCrashNotice = true;
  // Told each step of shut-down, by name, as it runs.
  std::function<void(const std::string&)> trace;
  // Free bytes of the folder's file system (statvfs).
  std::function<std::optional<uint64_t>(const std::string& folder)> freeSpace;
  // Where serial devices appear and go; empty: /dev.
  std::string deviceFolder;
  // The bus the login manager's sleep signal comes on; empty: the system bus.
  std::string loginBus;
};

// What the commands open that lives elsewhere. Each default does nothing and
// answers as a cancelled dialog would.
struct CommandHooks {
  // The Setup sheet: IDOK or IDCANCEL.
  std::function<int()> runSetupSheet;
  // The Custom dialog for the account: its modal result.
  std::function<int(CInstallConduitList*, CConduitList*, CBackupConduitList*, CUserMgr*, CUser*)>
      runCustomDialog;
  // The serial device scan after an arrival (argument 1) and after a removal.
  std::function<void(int)> scanSerialDevices;
  std::function<void()> rescanSerialDevices;
  // The subscription configuration of an account, by name: 0 on success.
  std::function<int32_t(const std::string& accountName)> subConfigOptions;
};

// Power broadcasts (wParam of WM_POWERBROADCAST).
inline constexpr uint32_t WM_POWERBROADCAST = 0x0218;
enum : uint32_t {
  PBT_APMQUERYSUSPEND = 0x0000,
  PBT_APMRESUMESUSPEND = 0x0007,
};

// Tests of the session log reach the state other session steps leave.
struct SessionLogTestAccess;

class CTandryApp {
 public:
  // args: the command line without the program's path.
  CTandryApp(platform::MessageLoop& loop, std::vector<std::string> args, AppSeams seams = {});
  ~CTandryApp();
  CTandryApp(const CTandryApp&) = delete;
  CTandryApp& operator=(const CTandryApp&) = delete;

  bool InitInstance();
  int ExitInstance();

  // Why InitInstance stopped: another instance runs (and was pinged).
  bool anotherInstanceRuns() const { return anotherInstance_; }

  bool HasSwitch(char letter) const { return switches_.Has(letter); }
  bool LoadLanguageLibrary();
  bool LoadUsers();
  bool LoadConnectionSettings(bool showErrors);
  bool CreateTransports(bool quiet);
  bool OpenTransport(CTransportBase* transport, bool quiet);
  bool CloseTransports();

  // Step 24: the tray icon with its tip. The tray model shows it; until then
  // the tip is kept.
  // The tray icon (id and icon resource 10021, callback 0x8064) with its tip.
  static constexpr uint32_t kTrayIconId = 10021;
  static constexpr uint32_t kTrayCallbackMessage = 0x8064;
  void AddTrayIcon(const std::string& tip);
  void RemoveTrayIcon();
  void UpdateTrayTip(const std::string& tip);
  const std::string& trayTip() const { return trayTip_; }

  // Message 0xBEC5 to the main window.
  int32_t OnManagerCommand(uint32_t code, int32_t lParam);

  // --- The main window's commands, tray and close (main_frame*.cpp,
  // manager_commands.cpp, power_events.cpp).
  CommandHooks& commandHooks() { return hooks_; }
  // A session runs while its progress window exists.
  bool SessionRuns() const;
  void OnMenuCommand(uint32_t id);
  // The tray menu (10022) as it would be shown now.
  platform::ui::Menu TrayMenu() const;
  // The mouse message of the tray icon; always 1.
  int32_t OnTrayNotify(uint32_t mouseMessage);
  // WM_CLOSE of the main window: true when the window is to close.
  bool OnClose();
  // Always true. A suspend query during a session leaves the transports to
  // the end of the session.
  bool OnPowerBroadcast(uint32_t event);
  // WM_DEVICECHANGE: arrivals and removals come back as 0xBEC5.
  bool OnDeviceChange(uint32_t event, int32_t data);
  // The serial devices kept track of: taken stock of at start-up (noteArrival
  // 0) and after each arrival (1), listed again after each removal; the
  // current one leaves the poll its work (an arrival on its port, or the
  // removal of the cradle's).
  void ScanSerialDevices(int noteArrival);
  void RescanSerialDevices();
  void SelectSerialDevice(const std::string& portName);
  const setup::SerialDeviceList& serialDevices() const { return serialDevices_; }
  // Told after each arrival's scan and each removal's rescan (the open
  // Setup sheet lists its ports again).
  void SetSerialDevicesListener(std::function<void()> changed) {
    serialDevicesChanged_ = std::move(changed);
  }
  // The cradle port written back to the conduit registry at exit.
  void SetStartupCradlePort(const std::string& port) { directPort_ = port; }
  void RunSetupCommand();
  void RunCustomCommand();
  void RunViewLogCommand();
  void RunFileLinkCommand();
  bool frameBusy() const { return frameBusy_; }
  bool trayCaptured() const { return trayCapture_; }

  std::string GetLastSyncText() const;
  bool RecordLastSync(time_t when);
  int32_t GetActivity() const;
  bool SetActivity(int32_t value);
  std::string GetLastUserName() const;
  bool SetLastUserName(const std::string& name);
  void ReadFlashMode();
  // With load: opens the dialog base library, then the record-tables library,
  // by full path from the plug-in folder; answers the latter's handle, or -1
  // when it is not there. Without: closes both; 0 unless closing the record
  // tables failed.
  intptr_t LoadSessionLibraries(bool load);
  void LogVerbose(const std::string& text) const;
  void LeaveModal();
  void EnterModal() { ++modalCount_; }

  // --- Connection poll (poll.cpp).
  bool FindPendingTransport();
  void OnPollTimer(uint32_t tickTime);

  // --- Session driver (session_driver.cpp).
  SyncResult RunSession();
  int32_t FinishSession(SyncResult result);
  SyncResult ReadProductCompatibility();
  bool FindNetSyncDatabase(const char* name, uint32_t type, uint32_t creator, SyncResult& error);
  SyncResult DiscoverCommState();
  // --- Where the operation runs (sync_locale.cpp), the relay to the primary
  // PC (relay.cpp) and this PC's identity written to the handheld
  // (net_sync_info.cpp).
  SyncResult EstablishSyncLocale();
  // Each prompt sets timedOut when its timer dismissed it.
  int32_t AskRelayOrLocal(bool& timedOut);  // a SyncLocale
  int32_t AskMakePrimary(bool& timedOut);   // 1 Yes, 0 No, 2 any other answer
  bool AskLocalInstead(bool& timedOut);     // true for a local operation
  SyncResult RelayToPrimaryPC();
  SyncResult UpdateNetSyncInfo();
  // --- The conduit part of a local operation (conduit_phases.cpp): 0
  // unless a fatal result ended it.
  bool LoadConduitLists();
  SyncResult PerformSync();
  SyncResult SetUpLocalEnvironment();
  SyncResult CheckDiskSpace();
  SyncResult DetermineConfiguration();
  SyncResult CheckConfiguration() const;
  SyncResult RunConduitPhases(bool& fatal);
  SyncResult RunInstallConduits();
  SyncResult RunSyncConduits();
  SyncResult FinishBackupPhase();
  SyncResult RunBackupConduit();
  // ran: whether a restore conduit was called.
  SyncResult RunRestore(bool* ran = nullptr);
  SyncResult RunConduit(inventory::CDbGroup& group, CConduitDLL& entry, unsigned statusText,
                        bool useName);
  // folderReady: the local folder was prepared (a run without it is skipped).
  bool FillRunInfo(inventory::CDbGroup& group, CConduitDLL& entry, ConduitRunInfo& run,
                   bool* folderReady = nullptr);
  SyncResult CallOpenConduit(CConduitDLL& entry, ConduitRunInfo& run);
  SyncResult CleanUpLocalEnvironment();
  void AddInstallGroups();
  void AddBackupGroups();
  CConduitList* syncList() const { return syncList_.get(); }
  CInstallConduitList* installList() const { return installList_.get(); }
  CBackupConduitList* backupList() const { return backupList_.get(); }
  inventory::CHandheldDbInventory* dbInventory() const { return inventory_.get(); }
  void AddLogEntry(const std::string& text, int flag) const;
  // The transport's log function: AddLogEntry while the application exists.
  static void TransportLogCallback(const char* text, int value);
  // The ConduitCallback given to conduits: 0 for every text.
  static int32_t OnConduitNotice(const char* text);
  void ShowProgressWindow();
  void CloseProgressWindow();
  void SetProgressStatus(const std::string& text);
  void SetProgressIndicator(uint32_t state);
  void SetProgressUser(const std::string& text);
  void ShowProgressUserName();
  void BringProgressToFront();
  bool IsMainWindowBusy() const;
  uint32_t GetCurrentUserId();
  CUser* SelectUserById(uint32_t id);
  bool HasCurrentUser() const { return currentUser_ != nullptr; }
  // The handheld user object of a session (RunSession makes and deletes it).
  CHandheldUser& CreateHandheldUser();
  void DeleteHandheldUser() { handheldUser_.reset(); }

  // --- User identification and validation (identify_user.cpp).
  SyncResult IdentifyUser();
  SyncResult ValidateUser();
  bool AskCreateAccount(bool& timedOut);
  SyncResult CreateAccount(bool skipPassword);
  SyncResult SelectUser(bool& timedOut);

  // --- The handheld password (password_check.cpp).
  SyncResult CheckPassword(bool& timedOut);

  // --- Session log and error reporting (session_log.cpp).
  int32_t OpenSessionLog();
  void CloseSessionLog();
  bool RecordResult(SyncResult result);
  void LogError(SyncResult code);
  std::string GetErrorText(SyncResult code) const;
  std::string SaveSessionLog();
  SyncResult CopyLogToHandheld();
  void ShowSessionProblems(const std::string& logPath, SyncResult result);
  void ShowFatalErrorDialog(const std::string& logPath);
  // Command 101: the progress window's Cancel.
  void OnCancelSync();

  // The state the Parts give the object.
  bool localEnabled() const { return local_; }
  bool modemEnabled() const { return modem_; }
  bool networkEnabled() const { return network_; }
  bool networkCapable() const { return networkCapable_; }
  bool networkOpen() const { return networkOpen_; }
  bool verbose() const { return verbose_; }
  bool userNameOnly() const { return userNameOnly_; }
  uint32_t debugLevel() const { return debugLevel_; }
  uint32_t requiredDiskspace() const { return requiredDiskspace_; }
  uint32_t wakeUpPoll() const { return wakeUpPoll_; }
  uint32_t pollTimerId() const { return pollTimer_.id(); }
  uint32_t flashFlags() const { return flashFlags_; }
  int32_t modalCount() const { return modalCount_; }
  const std::string& appName() const { return appName_; }
  const std::string& usersBaseDirectory() const { return usersBase_; }
  const std::string& directPortName() const { return directPort_; }
  const std::string& demoUser() const { return demoUser_; }
  CUserMgr* userMgr() const { return userMgr_.get(); }
  CUser* currentUser() const { return currentUser_; }
  CHandheldUser* handheldUser() const { return handheldUser_.get(); }
  CTransportBase* activeTransport() const { return active_; }
  platform::ui::CProgressDlg* progressWindow() const { return progress_.get(); }
  CUsersDlg* openUsersDialog() const { return usersDialog_; }
  bool busy() const { return busy_; }
  bool cancelRequested() const { return cancel_; }
  bool promptTimedOut() const { return promptTimedOut_; }
  bool logOpen() const { return logOpen_; }
  int32_t sessionProblems() const { return sessionProblems_; }
  void AddSessionProblems(int32_t count) { sessionProblems_ += count; }
  void ClearSessionProblems() { sessionProblems_ = 0; }
  SyncResult sessionResult() const { return sessionResult_; }
  uint32_t pollCount() const { return pollCount_; }
  int32_t logViewCount() const { return logViewCount_; }
  // An open log dialog holds sessions back.
  void EnterLogView() { ++logViewCount_; }
  void LeaveLogView() {
    if (logViewCount_ > 0) --logViewCount_;
  }
  bool askBeforeProfileInstall() const { return askProfileInstall_; }
  uint16_t sessionFlashWord() const { return sessionFlash_; }
  void SetSessionFlashWord(uint16_t value) { sessionFlash_ = value; }
  CProfileClock& sessionClock() { return sessionClock_; }
  CTransportBase* directTransport() const { return direct_; }
  CTransportBase* modemTransport() const { return modemT_; }
  CTransportBase* networkTransport() const { return networkT_; }
  Hwnd mainWindow() const { return window_ ? window_->hwnd() : 0; }
  MainWindow* mainFrame() const { return window_.get(); }
  HLANG languageLibrary() const { return language_; }

  // --- Notifiers (notifications.cpp): the other programs told of an
  // operation. 0, or SR_MGR_NOTIFIER when one refused or no account is
  // current. The query loads the libraries; the end notices free them.
  SyncResult NotifySyncOK();
  SyncResult NotifySyncStarted();
  SyncResult NotifySyncEnded(bool endedWell);
  SyncResult NotifyUserUpdate();
  // For every account; on a refusal the accounts told of the start are told
  // it failed.
  SyncResult NotifyStartedForAllUsers();
  SyncResult NotifyEndedForAllUsers(bool endedWell);
  notifiers::CNotifierList& notifierList() { return notifiers_; }

 private:
  notifiers::CNotifierList notifiers_;  // loaded at start-up
  friend struct SessionLogTestAccess;

  std::string Text(unsigned id) const;
  // A text with its arguments filled as data; the manager's own text when the
  // library's does not fit them.
  std::string Filled(unsigned id, const std::vector<platform::FormatArg>& args) const;
  std::string Title() const;
  int Box(const std::string& text, uint32_t flags);
  void Trace(const std::string& step) const;
  void ApplySwitches();
  void StartPollTimer();
  void StopPollTimer();
  void NoteDeviceChange(bool arrived, const std::string& portName);
  // The account the account-based commands act on; null (after the box)
  // when the user database has none.
  CUser* ChooseCommandAccount();
  void ToggleConnectionKind(const char* value, int32_t defaultValue);
  void ToggleNetwork();
  bool AnyAccountHasThisPrimaryPC();
  void RunAbout();
  void CloseMainWindow();
  // What a session left for its end: the transports to close or reopen.
  void FinishDeferredPowerWork();
  // A conduit's result as the session takes it: one whose low word is all
  // ones is logged and counted as a problem, and -1 becomes 0.
  SyncResult JudgeConduitResult(CConduitDLL& entry, SyncResult result);
  void DeleteTransport(CTransportBase*& slot);

  platform::MessageLoop& loop_;
  Switches switches_;
  AppSeams seams_;
  TransportFactory& factory_;

  std::unique_ptr<CUserMgr> userMgr_;
  CUser* currentUser_ = nullptr;
  std::unique_ptr<CHandheldUser> handheldUser_;
  std::unique_ptr<platform::ui::CProgressDlg> progress_;
  CUsersDlg* usersDialog_ = nullptr;  // while a session shows it
  bool busy_ = false;
  bool cancel_ = false;
  bool promptTimedOut_ = false;
  bool logOpen_ = false;
  int32_t sessionProblems_ = 0;
  SyncResult sessionResult_ = 0;
  SyncResult lastResult_ = 0;  // of the last session step
  uint32_t pollCount_ = 0;
  int32_t logViewCount_ = 0;
  bool cradleNotice_ = false;
  bool deviceArrived_ = false, deviceRemoved_ = false;
  std::string arrivedPort_;
  bool askProfileInstall_ = true;
  int32_t duplicateMarker_ = 0;  // 0 or kDuplicateUser
  std::string duplicateName_;
  uint16_t sessionFlash_ = 0;
  UserIdentityBlock nameOnlyRecord_{};  // the c switch
  std::unique_ptr<CConduitList> syncList_;
  std::unique_ptr<CInstallConduitList> installList_;
  std::unique_ptr<CBackupConduitList> backupList_;
  std::unique_ptr<inventory::CHandheldDbInventory> inventory_;
  ConduitRunInfo runTemplate_{};
  bool usersChanged_ = false;        // by the conduits' sync type choice
  bool accountMadeAtStart_ = false;  // the Setup section's new user
  bool notifiersLoaded_ = false;
  bool handlingCommand_ = false;
  int32_t modalCount_ = 0;
  CommandHooks hooks_;
  bool frameBusy_ = false;    // a command of the main window runs
  bool skipConfirm_ = false;  // the next close does not ask
  bool trayCapture_ = false;
  enum class PowerWork { kNone, kClose, kReopen };
  PowerWork afterSession_ = PowerWork::kNone;
  setup::SerialDeviceList serialDevices_{seams_.deviceFolder.empty() ? setup::kDevRoot
                                                                     : seams_.deviceFolder};
  std::function<void()> serialDevicesChanged_;
  std::unique_ptr<DeviceWatch> deviceWatch_;
  std::unique_ptr<LoginPowerWatch> loginPower_;
  class SessionPollTimer final : public CPollTimer {
   public:
    SessionPollTimer(platform::MessageLoop& loop, CTandryApp& app) : CPollTimer(loop), app_(app) {}

   protected:
    void OnTimer(uint64_t tickTime) override { app_.OnPollTimer(static_cast<uint32_t>(tickTime)); }

   private:
    CTandryApp& app_;
  };
  SessionPollTimer pollTimer_{loop_, *this};
  uint32_t wakeUpPoll_ = 100;
  uint32_t requiredDiskspace_ = 0x200000;
  bool local_ = true, modem_ = false, network_ = false;
  bool networkOpen_ = true;
  bool networkCapable_ = false;
  CTransportBase* direct_ = nullptr;
  CTransportBase* modemT_ = nullptr;
  CTransportBase* networkT_ = nullptr;
  CTransportBase* active_ = nullptr;
  bool verbose_ = false, userNameOnly_ = false;
  bool timerServiceRuns_ = false;
  bool anotherInstance_ = false;
  std::string usersBase_;
  std::string initialAppName_ = "tandry";
  std::string appName_ = initialAppName_;
  uint32_t flashFlags_ = 0;
  std::string directPort_;
  std::string demoUser_;
  uint32_t debugLevel_ = 0;
  CProfileClock sessionClock_{0};
  HLANG language_ = nullptr;
  void* vdcmn21_ = nullptr;
  void* rowtab21_ = nullptr;
  std::string trayTip_;
  instance::SingleInstance instance_;
  std::unique_ptr<MainWindow> window_;
};

// The application object of the running program, null outside its lifetime.
CTandryApp* TheApp();

}  // namespace app
