// The simulated handheld's side of the serial link, on a thread of its own
// over a file descriptor (the master of a pseudo terminal, or the far side of
// the fake modem): the wakeup with its version and offered speed, the answer
// to the desktop's init record, fragments and acknowledgements, keep-alives
// and renegotiation, with hooks that inject faults.
//
//   handheld::PtyPair pty;
//   handheld::SerialHandheld hh(handler, options);
//   hh.Open(pty.master());
//   ... transport->Reset(), StartListen() on pty.slavePath() ...
//   hh.Start();  ... poll, connect, send commands ...
//   hh.Stop(); hh.Join();
#pragma once

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <mutex>
#include <set>
#include <thread>
#include <vector>

#include "tests/handheld/command_handler.h"
#include "tests/handheld/serial/serial_wire.h"

namespace handheld {

struct SerialFaults {
  // Counted over the data fragments the handheld sends (wakeups and resends
  // included), from 1.
  std::set<int> corruptHeaderSum;
  std::set<int> corruptCrc;
  std::set<int> garbageBefore;  // garbage bytes written just before that fragment
  Bytes garbage = {0x00, 0xBE, 0x17, 0xBE, 0xEF, 0x42, 0xFF, 0xED, 0xBE};
  // Counted over the data fragments the handheld receives, from 1: no
  // acknowledgement goes out for these.
  std::set<int> dropAck;
  // Counted over the commands, from 1.
  int abortAtCommand = 0;         // answered with an abort fragment
  int noMemoryAtCommand = 0;      // its first fragment acknowledged with the no-memory flag
  int silentFromCommand = 0;      // from then on the handheld sends nothing at all
  uint32_t replyDelayMs = 0;      // before each reply
  uint32_t keepAliveEveryMs = 0;  // keep-alives sent while a reply is delayed
};

struct SerialHandheldOptions {
  uint8_t versionMajor = 1;
  uint8_t versionMinor = 2;
  uint32_t offeredSpeed = 57600;
  uint32_t resendIntervalMs = 5000;
  int maxSends = 12;
  uint32_t renegotiationPauseMs = 200;  // at 9600 before the new wakeup
  // Bytes that arrive while the desktop's line speed differs from the
  // handheld's are what a real line would garble: they are dropped.
  bool checkLineSpeed = true;
  // 0: bytes move at once; else both directions take the line's time at this speed.
  uint32_t pacedBaud = 0;
  SerialFaults faults;
};

struct SerialHandheldStats {
  bool connected = false;
  uint32_t speed = 9600;
  int wakeupsSent = 0;
  int framesReceived = 0;
  int badFramesReceived = 0;
  int dataFragmentsReceived = 0;
  int repeatsReceived = 0;
  int sequenceErrors = 0;
  int acksSent = 0;
  int dataFragmentsSent = 0;
  int resends = 0;
  int keepAlivesReceived = 0;
  // Keep-alives that came between the fragments of a block on its way, in
  // either direction: the desktop's timer must stay out of a transfer.
  int keepAlivesInsideBlocks = 0;
  int renegotiations = 0;
  int commands = 0;
  uint64_t bytesWritten = 0;
  uint64_t bytesRead = 0;
  uint64_t bytesDropped = 0;       // arrived at the wrong line speed
  std::vector<Bytes> initRecords;  // the 10-byte records the desktop sent
  std::vector<Bytes> requests;     // command blocks, in order
};

class SerialHandheld {
 public:
  explicit SerialHandheld(CommandHandler handler = nullptr, SerialHandheldOptions options = {});
  ~SerialHandheld();  // stops and joins
  SerialHandheld(const SerialHandheld&) = delete;
  SerialHandheld& operator=(const SerialHandheld&) = delete;

  void Open(int fd);  // borrowed: stays open until Join()
  void Start();       // sends the wakeup and answers the desktop
  void Stop();
  void Join();

  SerialHandheldStats Stats() const;
  // Wait (generously) until the predicate over the stats holds; false on time-out.
  bool WaitFor(const std::function<bool(const SerialHandheldStats&)>& predicate,
               int timeoutMs = 30000) const;

 private:
  struct Outgoing {
    uint8_t transId;
    Bytes body;  // the fragment
    uint16_t size;
    bool wakeup;
    bool last;
  };

  void Run();
  void Handle(const serialwire::Frame& frame);
  void OnData(uint8_t transId, const serialwire::Fragment& fragment);
  void OnCommand(uint8_t transId, const Bytes& request);
  void QueueBlock(uint8_t transId, const Bytes& block);
  void SendNext();
  void Tick();
  void WriteFragment(uint8_t transId, const Bytes& body, bool isData);
  void WriteBytes(const Bytes& bytes);
  void ReadAvailable();
  void PaceUntil(uint64_t us);
  uint8_t NextId();

  template <typename F>
  void Update(F f) {
    std::lock_guard lock(mutex_);
    f(stats_);
    changed_.notify_all();
  }

  CommandHandler handler_;
  SerialHandheldOptions options_;
  int fd_ = -1;
  bool isTerminal_ = false;
  std::thread thread_;
  std::atomic<bool> stop_{false};
  mutable std::mutex mutex_;
  mutable std::condition_variable changed_;
  SerialHandheldStats stats_;

  // Protocol state, touched only by the handheld's thread.
  enum class Phase { kWakeup, kAwaitInit, kConnected } phase_ = Phase::kWakeup;
  serialwire::FrameScanner scanner_;
  uint32_t speed_ = 9600;
  uint8_t lastId_ = 0x40;
  std::vector<Outgoing> queue_;
  bool inFlight_ = false;
  bool sendingBlock_ = false;  // the first fragment of a longer block is acknowledged
  int sends_ = 0;
  uint64_t lastSendMs_ = 0;
  uint64_t wakeupDueMs_ = 0;
  bool silent_ = false;
  bool abortPending_ = false;
  int commands_ = 0;
  // A reply held back by the reply delay.
  bool replyPending_ = false;
  uint8_t replyId_ = 0;
  Bytes reply_;
  uint64_t replyDueMs_ = 0;
  uint64_t lastKeepAliveMs_ = 0;
  // The block being received.
  bool assembling_ = false;
  uint8_t blockId_ = 0;
  uint16_t blockLength_ = 0;
  Bytes block_;
  int lastCompletedId_ = -1;
  int dataReceived_ = 0;
  int dataSent_ = 0;
  // Pacing: when each direction of the line has carried what it was given (us).
  uint64_t readLineFreeUs_ = 0;
  uint64_t writeLineFreeUs_ = 0;
};

}  // namespace handheld
