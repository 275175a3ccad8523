// A fake modem on the master of a pseudo terminal: in command mode it records
// the desktop's AT commands and answers "OK"; once a call is answered it
// carries bytes between the line and a peer (the simulated handheld's end of
// a socket pair) until the desktop escapes with "+++" after a pause.
#pragma once

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace handheld {

struct FakeModemOptions {
  uint32_t escapeGuardMs = 1000;  // silence that must come before "+++"
  bool echo = false;
};

class FakeModem {
 public:
  explicit FakeModem(FakeModemOptions options = {});
  ~FakeModem();
  FakeModem(const FakeModem&) = delete;
  FakeModem& operator=(const FakeModem&) = delete;

  void Open(int lineFd);  // borrowed
  void Start();
  void Stop();
  void Join();

  // A call comes in: "RING", "CONNECT", then data mode with peerFd (borrowed).
  void Call(int peerFd);

  std::vector<std::string> Commands() const;  // "+++" and each command with its "\r"
  void ClearCommands();
  bool InDataMode() const { return dataMode_; }
  bool OffHook() const { return offHook_; }
  int Hangups() const { return hangups_; }
  // Waits until at least count commands were recorded.
  bool WaitForCommands(size_t count, int timeoutMs = 30000) const;

 private:
  void Run();
  void OnLineBytes(const uint8_t* data, size_t length);
  void Record(const std::string& command);
  void Answer(const std::string& text);
  void WriteAll(int fd, const uint8_t* data, size_t length);

  FakeModemOptions options_;
  int line_ = -1;
  std::atomic<int> peer_{-1};
  std::atomic<int> pendingPeer_{-1};
  std::thread thread_;
  std::atomic<bool> stop_{false};
  std::atomic<bool> dataMode_{false};
  std::atomic<bool> offHook_{false};
  std::atomic<int> hangups_{0};
  mutable std::mutex mutex_;
  mutable std::condition_variable changed_;
  std::vector<std::string> commands_;
  std::string pending_;
  uint64_t lastLineByteMs_ = 0;
};

}  // namespace handheld
