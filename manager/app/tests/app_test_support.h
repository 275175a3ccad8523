// A private home, a loop and a silent headless front-end for one application
// object, with fake transports whose opening fails on request.
#pragma once

#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "manager/app/tandry_app.h"
#include "manager/startup/manager_settings.h"
#include "platform/settings/settings_store.h"
#include "platform/ui/front_end.h"
#include "platform/ui/headless_front_end.h"
#include "tests/handheld/commands/command_layer.h"
#include "tests/support/in_process_transport.h"
#include "tests/support/temp_home.h"

namespace apptest {

using Events = std::vector<std::string>;

// A transport of the application under test. Its handheld, when a test
// gives one, answers in this process; PollConnection reports a connection
// while `pending` is set.
class FakeTransport : public testsupport::InProcessTransport {
 public:
  FakeTransport(std::string name, Events& events, int32_t reset, int32_t listen,
                handheld::CommandLayer* handheld, uint32_t attributes)
      : InProcessTransport(
            [handheld](const testsupport::Bytes& request) {
              if (handheld) return handheld->Handle(request);
              return handheld::Answer{};
            },
            nullptr, attributes),
        name_(std::move(name)),
        events_(events),
        reset_(reset),
        listen_(listen) {}
  ~FakeTransport() override { events_.push_back("delete " + name_); }
  int32_t Reset() override {
    if (reset_ != 0) SetLastErrorText((name_ + " cannot be reset").c_str());
    return reset_;
  }
  int32_t StartListen() override {
    if (listen_ != 0) SetLastErrorText((name_ + " cannot listen").c_str());
    return listen_;
  }
  int32_t StopListen() override {
    events_.push_back("StopListen " + name_);
    return 0;
  }
  int32_t PollConnection() override { return pending ? 0 : TRANS_ERR_LINK; }
  int IsSerialConnectionPending() override { return serialPending ? 1 : 0; }
  int32_t EstablishConnection() override {
    events_.push_back("EstablishConnection " + name_);
    pending = false;
    cut_ = false;
    return establish;
  }
  // A link that went down stays down until the next connection.
  int32_t SendCommand(void* request, uint32_t length, void** reply,
                      uint32_t* replyLength) override {
    if (cut_) return TRANS_ERR_LINK;
    const int32_t result = InProcessTransport::SendCommand(request, length, reply, replyLength);
    if (result == TRANS_ERR_LINK) cut_ = true;
    return result;
  }
  int32_t Disconnect() override {
    events_.push_back("Disconnect " + name_);
    return 0;
  }
  const std::string& name() const { return name_; }

  bool pending = false;
  bool serialPending = false;  // a handheld waits in the cradle
  int32_t establish = 0;       // EstablishConnection's answer

 private:
  std::string name_;
  Events& events_;
  int32_t reset_, listen_;
  bool cut_ = false;
};

// What each kind's next transport does: Reset's and StartListen's results.
struct Behaviour {
  int32_t reset = 0;
  int32_t listen = 0;
};

class FakeFactory : public app::TransportFactory {
 public:
  explicit FakeFactory(Events& events) : events_(events) {}
  std::map<std::string, Behaviour> behaviour;
  std::vector<std::string> made;
  // The simulated handheld every transport made from now on talks to.
  handheld::CommandLayer* handheld = nullptr;
  CTransportBase* MakeLocal() override { return Make("local", TRANS_ATTR_CRADLE); }
  CTransportBase* MakeModem() override { return Make("modem", 0); }
  CTransportBase* MakeNetwork() override {
    if (network) return network();
    return Make("network", TRANS_ATTR_REMOTE);
  }
  // When set, makes the network transports from now on (the relay's).
  std::function<CTransportBase*()> network;

 private:
  CTransportBase* Make(const std::string& name, uint32_t attributes) {
    made.push_back(name);
    const Behaviour b = behaviour[name];
    return new FakeTransport(name, events_, b.reset, b.listen, handheld, attributes);
  }
  Events& events_;
};

class AppTest : public ::testing::Test {
 protected:
  void SetUp() override {
    platform::ui::SetFrontEnd(nullptr);
    headless().Clear();
    headless().SetEcho(false);
  }
  void TearDown() override {
    app_.reset();
    headless().Clear();
  }
  static platform::ui::HeadlessFrontEnd& headless() { return platform::ui::Headless(); }
  static platform::SettingsStore& settings() { return platform::SettingsStore::ForCurrentUser(); }
  static std::string managerKey() { return startup::ManagerKey(); }

  app::CTandryApp& MakeApp(std::vector<std::string> args = {}) {
    app::AppSeams seams;
    seams.transports = &factory_;
    seams.installCrashNotice = false;
    if (apiMajor_ >= 0)
      seams.apiVersion = [this](int32_t* major, int32_t* minor) {
        *major = apiMajor_;
        *minor = apiMinor_;
        return apiResult_;
      };
    seams.trace = [this](const std::string& step) { events_.push_back(step); };
    seams.freeSpace = freeSpace_;
    seams.deviceFolder = deviceFolder_;
    seams.loginBus = loginBus_;
    app_ = std::make_unique<app::CTandryApp>(loop_, std::move(args), seams);
    return *app_;
  }

  std::vector<std::string> BoxTexts() const {
    std::vector<std::string> out;
    for (const auto& d : headless().record()) out.push_back(d.text);
    return out;
  }

  testsupport::TempHome home_;
  platform::MessageLoop loop_;
  Events events_;
  FakeFactory factory_{events_};
  int32_t apiMajor_ = -1, apiMinor_ = 0, apiResult_ = 0;
  std::function<std::optional<uint64_t>(const std::string&)> freeSpace_;
  std::string deviceFolder_;  // empty: /dev
  std::string loginBus_;      // empty: the system bus
  std::unique_ptr<app::CTandryApp> app_;
};

}  // namespace apptest
