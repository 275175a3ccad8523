// The simulated handheld's side of the TCP link: it connects to a desktop's
// listener, sends the wakeup, answers the preferences and complete messages,
// keeps the side channel alive and then answers command blocks through a
// CommandHandler. It runs on a thread of its own, so that the desktop side can
// block the test's thread. Faults are injected at one step of the session.
//
//   handheld::TcpHandheld hh(handler, options);
//   ASSERT_TRUE(hh.ConnectTo("127.0.0.1", port));
//   hh.Start();
//   ... the desktop side accepts, establishes, sends commands ...
//   handheld::TcpHandheldReport report = hh.Join();
#pragma once

#include <atomic>
#include <cstdint>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "tests/handheld/command_handler.h"

namespace handheld {

enum class TcpStep {
  kWakeup,       // the wakeup the handheld sends first
  kPreferences,  // its answer to the preferences message
  kComplete,     // its answer to the complete message
  kCommand,      // its answer to command number TcpFaultHook::command (1-based)
};

enum class TcpFault {
  kNone,
  kClose,            // close the connection abruptly (reset) in place of the step
  kStopAnswering,    // go silent: read on, answer nothing, until the desktop closes
  kSendAbort,        // an abort block (kind 0x28) in place of the answer
  kSendCancel,       // a cancel block (kind 0x22) before the answer
  kShortHeader,      // 3 bytes of a block header, then close
  kOversizedHeader,  // a data-block header announcing 0x7FFFFFF0 bytes, then silence
  kWrongCommand,     // the message with another command byte
  kBadArgument,      // the message's argument with a wrong length
  kErrorReply,       // a plain reply with error 4 in place of the answer
  kWrongId,          // the answer with another transaction id
  kEmptyBlock,       // a data block of length 0 in place of the answer
  kDelay,            // wait TcpFaultHook::delayMs before the answer
};

struct TcpFaultHook {
  TcpStep step = TcpStep::kWakeup;
  int command = 1;
  TcpFault fault = TcpFault::kNone;
  int delayMs = 0;
};

struct TcpHandheldOptions {
  bool directCradle = false;
  uint32_t wakeupVersion = 1;
  TcpFaultHook fault;
  // Alive datagrams to the desktop's side socket while waiting; 0 = never.
  int aliveIntervalMs = 10000;
  // Longest wait for the desktop before the handheld gives up.
  int ioTimeoutMs = 60000;
  // Keep every command block in the report; a long run (a benchmark) only counts them.
  bool keepCommands = true;
};

struct TcpHandheldReport {
  bool handshakeDone = false;
  bool abortMessageReceived = false;  // the desktop's abort message (0x11)
  Bytes abortArg;
  Bytes preferencesArg;  // argument of the desktop's preferences message
  Bytes completeArg;
  int commandCount = 0;                // command blocks received
  std::vector<Bytes> commands;         // and their bytes, when kept
  std::vector<uint8_t> controlBlocks;  // kind bytes of cancel and abort blocks received
  std::vector<uint8_t> otherMessages;  // handshake commands it did not know (answered error 2)
  bool disconnectBlockReceived = false;
  int alivesReceived = 0;
  std::string
      end;  // "desktop closed", "disconnect block", "fault", "stopped", "timed out", or an error
};

class TcpHandheld {
 public:
  explicit TcpHandheld(CommandHandler handler, TcpHandheldOptions options = {});
  ~TcpHandheld();  // stops and joins
  TcpHandheld(const TcpHandheld&) = delete;
  TcpHandheld& operator=(const TcpHandheld&) = delete;

  // Connects to the listener (and makes the side socket); false on failure.
  bool ConnectTo(const std::string& address, uint16_t port);
  void Start();              // runs the session on its own thread
  TcpHandheldReport Join();  // waits for the end of the session
  void Stop();               // ends the session (thread-safe)
  int AlivesReceived() const { return alives_.load(); }

 private:
  struct Ended {};  // thrown inside the session thread to end it

  void Run();
  void SendWakeup();
  void OnHandshakeMessage(uint8_t id, const Bytes& data);
  void OnCommand(uint8_t id, const Bytes& data);
  // True when the fault replaced the answer.
  bool ApplyCommonFault(TcpFault fault, uint8_t id);
  const TcpFaultHook* FaultAt(TcpStep step, int command = 0) const;

  void Send(const Bytes& bytes);
  // A data block in one write, its data not copied.
  void SendBlock(uint8_t id, const Bytes& data);
  void ReadExact(uint8_t* out, size_t length);
  // Waits until the data socket is readable (when forData) or ms pass (when
  // ms >= 0), handling the side socket and alive sending meanwhile.
  bool Wait(int ms, bool forData = true);
  void SendAliveIfDue();
  void CloseAbruptly();
  [[noreturn]] void End(const std::string& why);

  CommandHandler handler_;
  TcpHandheldOptions options_;
  int tcp_ = -1;  // written only by the session thread, under tcpLock_
  int side_ = -1;
  std::mutex tcpLock_;
  std::atomic<bool> stopping_{false};
  bool deskSideKnown_ = false;
  uint8_t deskSide_[6] = {};  // address and port, network order
  int64_t lastAliveMs_ = 0;
  Bytes inbox_ = Bytes(128 * 1024);  // bytes read ahead of the block being parsed
  Bytes block_;                      // the block being handled
  size_t inboxAt_ = 0;
  size_t inboxEnd_ = 0;
  std::thread thread_;
  std::atomic<int> alives_{0};
  TcpHandheldReport report_;
};

}  // namespace handheld
