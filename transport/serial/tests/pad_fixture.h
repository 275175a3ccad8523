// A cradle transport on an in-memory port and a simulated clock, with a
// scripted far end built from the handheld's own encoders.
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "tests/handheld/serial/serial_wire.h"
#include "tests/support/temp_home.h"
#include "transport/linkserv.h"
#include "transport/serial/tests/fake_port.h"
#include "transport/serial/thresholds.h"
#include "transport/serial/transport_pad.h"

namespace serialtest {

namespace wire = handheld::serialwire;

// The size field is passed apart from the data, so an acknowledgement can name the size of the
// fragment it answers while carrying no bytes. A data fragment passes both, as with size 1 and the
// single byte 0x77.
inline Bytes FragmentFrame(uint8_t id, uint8_t type, uint8_t flags, uint16_t size,
                           const Bytes& data = {}) {
  return wire::EncodeFrame(id, wire::EncodeFragment({type, flags, size, data}));
}

// The size 10 is the length of the encoded connect record and must change with it.
inline Bytes WakeupFrame(uint8_t id, uint8_t major, uint8_t minor, uint32_t speed) {
  return FragmentFrame(id, wire::kData, 0xC0, 10,
                       wire::EncodeConnectRecord({wire::kWakeup, 0, major, minor, speed}));
}

// Every frame found in what the desktop wrote.
inline std::vector<wire::Frame> FramesIn(const std::vector<Bytes>& writes) {
  // One scanner takes all the writes in order before any frame is drawn, so frame boundaries need
  // not match write boundaries.
  wire::FrameScanner scanner;
  for (const Bytes& w : writes) scanner.Feed(w.data(), w.size());
  std::vector<wire::Frame> frames;
  for (wire::Frame f; scanner.Next(&f);) frames.push_back(f);
  return frames;
}

class PadTest : public ::testing::Test {
 protected:
  explicit PadTest(CTransportPAD::Kind kind = CTransportPAD::kDirect) : kind_(kind) {}

  // The clock and the port factory must be in place before the first Reset, which obtains its port
  // through the factory.
  void SetUp() override {
    serial::SetThresholdsFilePath(home.path() + "/SerialSync.txt");
    pad.reset(kind_ == CTransportPAD::kDirect ? TransMakeLocalPAD() : TransMakeModemPAD());
    pad->SetClock(&clock);
    // Runs whenever the transport asks for a port, so maxSpeed and openResult count only if a test
    // sets them beforehand.
    pad->SetPortFactory([this](const std::string& name) {
      portNames.push_back(name);
      auto p = std::make_unique<FakePort>(&clock);
      p->maxSpeed = maxSpeed;
      p->openResult = openResult;
      port = p.get();
      return p;
    });
  }
  void TearDown() override { SetDebugLevel(0); }

  void ResetAndListen() {
    ASSERT_EQ(pad->Reset(), 0);
    ASSERT_EQ(pad->StartListen(), 0);
  }

  // The far end acknowledges every data fragment the desktop sends.
  void AckEverything() {
    // The handler belongs to the current port only; a port made by a later Reset starts without
    // it. Acknowledgements and keep-alives are passed over, and the reply echoes the flags and
    // size of the fragment it answers.
    port->onWrite = [this](const Bytes& written) {
      for (const wire::Frame& f : FramesIn({written})) {
        wire::Fragment frag;
        if (wire::DecodeFragment(f.body, &frag) && frag.type != wire::kAck &&
            frag.type != wire::kKeepAlive)
          port->Send(FragmentFrame(f.transId, wire::kAck, frag.flags, frag.size));
      }
    };
  }

  // Listening, the handheld's wakeup, the desktop's answer; writes cleared.
  void Connect(uint8_t major = 1, uint8_t minor = 2, uint32_t offer = 57600) {
    // The port is null until the first Reset, so a first call skips the disconnect.
    if (port && (pad->linkState() & CTransportPAD::kConnected)) pad->Disconnect();
    ResetAndListen();
    port->Send(WakeupFrame(0x41, major, minor, offer));
    ASSERT_EQ(pad->PollConnection(), 0);
    // This must precede EstablishConnection, whose connect record needs an acknowledgement.
    AckEverything();
    ASSERT_EQ(pad->EstablishConnection(), 0);
    port->writes.clear();
    port->timedWrites.clear();
  }

  std::vector<wire::Frame> Written() const { return FramesIn(port->writes); }

  testsupport::TempHome home;
  FakeClock clock;
  std::unique_ptr<CTransportPAD> pad;
  // Not owned: the transport holds the port, and this follows the newest one.
  FakePort* port = nullptr;
  std::vector<std::string> portNames;
  uint32_t maxSpeed = 115200;
  int32_t openResult = 0;

 private:
  CTransportPAD::Kind kind_;
};

}  // namespace serialtest
