// The timer thread's keep-alive against the other operations of a connected
// transport: each operation below runs while a tick is in the middle of its
// write, and must wait for it rather than run alongside.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

#include "transport/linkserv.h"
#include "transport/serial/tests/pad_fixture.h"

namespace serialtest {
namespace {

using namespace std::chrono_literals;

// What the ports of one test saw, across the ports that Reset replaces.
struct PortWatch {
  std::thread::id testThread = std::this_thread::get_id();
  std::atomic<int> tickWrites{0};  // writes from another thread: the keep-alive
  std::atomic<int> overlaps{0};    // port calls that found another one under way
};

// A FakePort that the timer thread and the test's thread share: every call
// takes its lock, and one that finds the lock taken is counted. The timer
// thread's writes linger, so that an operation that does not wait for them
// runs into them. The far end acknowledges every data fragment and answers
// each block but a connect record with a one-byte reply.
class SharedPort : public CPortBase {
 public:
  SharedPort(FakeClock* clock, PortWatch* watch) : inner_(clock), watch_(watch) {
    inner_.onWrite = [this](const Bytes& written) {
      for (const wire::Frame& f : FramesIn({written})) {
        wire::Fragment frag;
        if (!wire::DecodeFragment(f.body, &frag) || frag.type != wire::kData) continue;
        inner_.Send(FragmentFrame(f.transId, wire::kAck, frag.flags, frag.size));
        wire::ConnectRecord record;
        if (!wire::DecodeConnectRecord(frag.data, &record))
          inner_.Send(FragmentFrame(f.transId, wire::kData, 0xC0, 1, {0x77}));
      }
    };
  }
  ~SharedPort() override { Call call(*this); }

  // The far end: not a call of the transport's.
  void Feed(const Bytes& bytes) {
    std::lock_guard hold(lock_);
    inner_.Send(bytes);
  }

  int32_t Open() override {
    Call call(*this);
    return inner_.Open();
  }
  int32_t Close() override {
    Call call(*this);
    return inner_.Close();
  }
  int32_t Read(void* buffer, uint32_t count, uint32_t* got) override {
    Call call(*this);
    return inner_.Read(buffer, count, got);
  }
  int32_t ReadByte(uint8_t* byte) override {
    Call call(*this);
    return inner_.ReadByte(byte);
  }
  int InputPending() override {
    Call call(*this);
    return inner_.InputPending();
  }
  int InputCount(uint32_t* first, uint32_t* second) override {
    Call call(*this);
    return inner_.InputCount(first, second);
  }
  int32_t Write(const void* buffer, uint32_t count, uint32_t* written) override {
    Call call(*this);
    if (std::this_thread::get_id() != watch_->testThread) {
      ++watch_->tickWrites;
      std::this_thread::sleep_for(2ms);
    }
    return inner_.Write(buffer, count, written);
  }
  int32_t Purge(int32_t which) override {
    Call call(*this);
    return inner_.Purge(which);
  }
  int WaitInputEmpty(uint32_t ms) override {
    Call call(*this);
    return inner_.WaitInputEmpty(ms);
  }
  int32_t NoOp() override { return 0; }
  int IsOpen() override {
    Call call(*this);
    return inner_.IsOpen();
  }
  int32_t Configure(uint32_t speed, uint8_t byteSize, int32_t stopBits, int32_t parity,
                    int flow) override {
    Call call(*this);
    return inner_.Configure(speed, byteSize, stopBits, parity, flow);
  }
  uint32_t GetSpeed() override {
    Call call(*this);
    return inner_.GetSpeed();
  }
  uint32_t GetMaxSpeed(uint32_t* os) override {
    Call call(*this);
    return inner_.GetMaxSpeed(os);
  }
  uint32_t NextSpeed(int down) override {
    Call call(*this);
    return inner_.NextSpeed(down);
  }

 private:
  class Call {
   public:
    explicit Call(SharedPort& port) : lock_(port.lock_, std::try_to_lock) {
      if (lock_.owns_lock()) return;
      ++port.watch_->overlaps;
      lock_.lock();
    }

   private:
    std::unique_lock<std::mutex> lock_;
  };

  std::mutex lock_;
  FakePort inner_;
  PortWatch* watch_;
};

class KeepAliveRaceTest : public ::testing::TestWithParam<CTransportPAD::Kind> {
 protected:
  void SetUp() override {
    serial::SetThresholdsFilePath(home.path() + "/SerialSync.txt");
    ASSERT_EQ(TransInit(0), 0);
    timings.keepAlivePeriodMs = 1;
    Make();
  }
  void TearDown() override {
    pad.reset();
    EXPECT_EQ(TransUnInit(), 0);
  }

  void Make() {
    pad.reset(GetParam() == CTransportPAD::kDirect ? TransMakeLocalPAD() : TransMakeModemPAD());
    pad->SetClock(&clock);
    pad->SetTimings(timings);
    pad->SetPortFactory([this](const std::string&) {
      auto p = std::make_unique<SharedPort>(&clock, &watch);
      port = p.get();
      return p;
    });
  }

  bool Connected() const { return pad->linkState() & CTransportPAD::kConnected; }

  // A connected link whose keep-alive is in the middle of a write.
  void ConnectAndCatchATick() {
    if (Connected()) {
      ASSERT_EQ(pad->Disconnect(), 0);
    }
    ASSERT_EQ(pad->Reset(), 0);
    ASSERT_EQ(pad->StartListen(), 0);
    port->Feed(WakeupFrame(0x41, 1, 2, 57600));
    ASSERT_EQ(pad->PollConnection(), 0);
    ASSERT_EQ(pad->EstablishConnection(), 0);
    int ticks = watch.tickWrites;
    auto limit = std::chrono::steady_clock::now() + 10s;
    while (watch.tickWrites == ticks) {
      ASSERT_LT(std::chrono::steady_clock::now(), limit) << "no keep-alive tick";
      std::this_thread::sleep_for(50us);
    }
  }

  testsupport::TempHome home;
  FakeClock clock;
  PortWatch watch;
  serial::SerialTimings timings;
  std::unique_ptr<CTransportPAD> pad;
  SharedPort* port = nullptr;
};

TEST_P(KeepAliveRaceTest, OperationsWaitForATickUnderWay) {
  struct Op {
    const char* name;
    std::function<void()> run;
  } ops[] = {
      {"Reset", [&] { EXPECT_EQ(pad->Reset(), 0); }},
      {"StopListen", [&] { EXPECT_EQ(pad->StopListen(), 0); }},
      {"StartListen", [&] { EXPECT_EQ(pad->StartListen(), TRANS_ERR_BAD_STATE); }},
      {"PollConnection",
       [&] {
         // A new wakeup while connected: its acknowledgement goes out.
         port->Feed(WakeupFrame(0x42, 1, 2, 57600));
         EXPECT_EQ(pad->PollConnection(), 0);
       }},
      {"IsSerialConnectionPending", [&] { EXPECT_EQ(pad->IsSerialConnectionPending(), 0); }},
      {"ConnectToHost", [&] { EXPECT_EQ(pad->ConnectToHost(0, nullptr), 0); }},
      {"SendCommand",
       [&] {
         uint8_t request[3] = {1, 2, 3};
         void* reply = nullptr;
         uint32_t length = 0;
         EXPECT_EQ(pad->SendCommand(request, 3, &reply, &length), 0);
         EXPECT_EQ(length, 1u);
         TransReturnRcvBuf(reply);
       }},
      {"Disconnect", [&] { EXPECT_EQ(pad->Disconnect(), 0); }},
      {"delete", [&] { Make(); }},
  };
  for (const Op& op : ops) {
    SCOPED_TRACE(op.name);
    for (int i = 0; i < 3; ++i) {
      ASSERT_NO_FATAL_FAILURE(ConnectAndCatchATick());
      op.run();
    }
  }
  EXPECT_EQ(watch.overlaps, 0) << "an operation ran alongside a keep-alive tick";
}

INSTANTIATE_TEST_SUITE_P(Kinds, KeepAliveRaceTest,
                         ::testing::Values(CTransportPAD::kDirect, CTransportPAD::kModem),
                         [](const auto& info) {
                           return info.param == CTransportPAD::kDirect ? "Cradle" : "Modem";
                         });

}  // namespace
}  // namespace serialtest
