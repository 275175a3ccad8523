// The manager's application object: start-up, shut-down, the settings read at
// start, the transports of the enabled connection kinds, the user database,
// and the small services the rest of the manager uses.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "manager/app/main_window.h"
#include "manager/app/switches.h"
#include "manager/app/transport_factory.h"
#include "manager/instance/single_instance.h"
#include "manager/users/user_mgr.h"
#include "platform/msgloop/message_loop.h"
#include "suite/vorncmn/vorncmn.h"
#include "synclib/profile_clock.h"

namespace app {

// What tests replace. Null members take the real thing.
struct AppSeams {
  TransportFactory* transports = nullptr;
  std::function<int32_t(int32_t* major, int32_t* minor)> apiVersion;  // SyncGetAPIVersion
  bool installCrashNotice = true;
  // Told each step of shut-down, by name, as it runs.
  std::function<void(const std::string&)> trace;
};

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
  const std::string& trayTip() const { return trayTip_; }

  // Message 0xBEC5 to the main window.
  int32_t OnManagerCommand(uint32_t code, int32_t lParam);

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
  uint32_t pollTimerId() const { return pollTimer_; }
  uint32_t flashFlags() const { return flashFlags_; }
  int32_t modalCount() const { return modalCount_; }
  const std::string& appName() const { return appName_; }
  const std::string& usersBaseDirectory() const { return usersBase_; }
  const std::string& directPortName() const { return directPort_; }
  const std::string& demoUser() const { return demoUser_; }
  CUserMgr* userMgr() const { return userMgr_.get(); }
  CTransportBase* directTransport() const { return direct_; }
  CTransportBase* modemTransport() const { return modemT_; }
  CTransportBase* networkTransport() const { return networkT_; }
  Hwnd mainWindow() const { return window_ ? window_->hwnd() : 0; }
  HLANG languageLibrary() const { return language_; }

 private:
  std::string Text(unsigned id) const;
  std::string Title() const;
  int Box(const std::string& text, uint32_t flags);
  void Trace(const std::string& step) const;
  void ApplySwitches();
  void StartPollTimer();
  void StopPollTimer();
  void DeleteTransport(CTransportBase*& slot);

  platform::MessageLoop& loop_;
  Switches switches_;
  AppSeams seams_;
  TransportFactory& factory_;

  std::unique_ptr<CUserMgr> userMgr_;
  CUser* currentUser_ = nullptr;
  bool busy_ = false;
  bool handlingCommand_ = false;
  int32_t modalCount_ = 0;
  uint32_t pollTimer_ = 0;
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
