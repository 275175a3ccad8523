// Feeds arbitrary bytes from the handheld's side into the frame and fragment
// decoding of a connected cradle transport, on a simulated clock.
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>

#include "transport/linkserv.h"
#include "transport/serial/tests/fake_port.h"
#include "transport/serial/thresholds.h"
#include "transport/serial/transport_pad.h"

namespace {

using serialtest::Bytes;

// The handheld's wakeup (id 0x41, version 1.2, 57600) and its acknowledgement
// of the desktop's init record (id 2).
const Bytes kWakeup = {0xBE, 0xEF, 0xED, 0x03, 0x03, 0x02, 0x00, 0x0E, 0x41,
                       0xF1, 0x01, 0xC0, 0x00, 0x0A, 0x01, 0x00, 0x01, 0x02,
                       0x00, 0x00, 0x00, 0x00, 0xE1, 0x00, 0xCB, 0xC8};
const Bytes kInitAck = {0xBE, 0xEF, 0xED, 0x03, 0x03, 0x02, 0x00, 0x04,
                        0x02, 0xA8, 0x02, 0xC0, 0x00, 0x0A, 0xE4, 0x00};

void PrivateHome() {
  std::string dir = std::filesystem::temp_directory_path() / "tandry-fuzz-XXXXXX";
  if (mkdtemp(dir.data()) == nullptr) std::abort();
  setenv("TANDRY_HOME", dir.c_str(), 1);
  serial::SetThresholdsFilePath(dir + "/SerialSync.txt");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static bool once = (PrivateHome(), true);
  (void)once;
  if (size < 1) return 0;

  serialtest::FakeClock clock;
  serialtest::FakePort* port = nullptr;
  CTransportPAD pad(CTransportPAD::kDirect);
  pad.SetClock(&clock);
  pad.SetPortFactory([&](const std::string&) {
    auto p = std::make_unique<serialtest::FakePort>(&clock);
    port = p.get();
    return p;
  });
  if (pad.Reset() != 0 || pad.StartListen() != 0) std::abort();
  port->Send(kWakeup);
  if (pad.PollConnection() != 0) std::abort();
  port->Send(kInitAck);
  if (pad.EstablishConnection() != 0) std::abort();

  port->Send(Bytes(data + 1, data + size));
  switch (data[0] % 3) {
    case 0: {  // a block from the handheld
      void* block = nullptr;
      uint32_t length = 0;
      uint16_t id = 0;
      if (pad.RecvDataBlock(&id, &block, &length) == 0 && block == nullptr) std::abort();
      TransReturnRcvBuf(block);
      break;
    }
    case 1: {  // a command whose acknowledgements and reply are the bytes
      uint8_t request[1500] = {};
      void* reply = nullptr;
      uint32_t length = 0;
      pad.SendCommand(request, sizeof request, &reply, &length);
      TransReturnRcvBuf(reply);
      break;
    }
    default:
      while (pad.ReadFrame(2000) == 0 && pad.receivedBodyLength() <= CTransportPAD::kMaxFrameBody) {
      }
      break;
  }
  return 0;
}
