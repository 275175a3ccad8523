// An in-memory serial port on a simulated clock: bytes the far end sends are
// queued (at once or at a given time), every write is kept, and a read that
// finds too little costs its time-out on the clock instead of real time.
#pragma once

#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <utility>
#include <vector>

#include "transport/serial/port_base.h"
#include "transport/serial/port_speeds.h"
#include "transport/serial/serial_timings.h"

namespace serialtest {

using Bytes = std::vector<uint8_t>;

class FakeClock : public serial::SerialClock {
 public:
  uint64_t NowMs() override { return now; }
  void SleepMs(uint32_t ms) override { now += ms; }
  uint64_t now = 1000000;
};

class FakePort : public CPortBase {
 public:
  explicit FakePort(FakeClock* clock) : clock_(clock) {}

  // The far end.
  void Send(const Bytes& bytes) { input.insert(input.end(), bytes.begin(), bytes.end()); }
  void SendAt(uint64_t ms, const Bytes& bytes) { timed.emplace(ms, bytes); }
  // Called with each write; the far end answers through Send().
  std::function<void(const Bytes& written)> onWrite;

  std::deque<uint8_t> input;
  std::multimap<uint64_t, Bytes> timed;
  std::vector<Bytes> writes;
  std::vector<std::pair<uint64_t, Bytes>> timedWrites;  // (clock, bytes)
  std::vector<std::pair<uint32_t, int>> configured;     // (speed, flow control)
  std::vector<int32_t> purges;
  uint32_t readTimeoutMs = 515;  // what an empty one-byte read costs
  int32_t writeResult = PORT_OK;
  int32_t configureResult = PORT_OK;  // anything else: the device refuses the settings
  uint32_t maxSpeed = 115200;
  bool open = false;
  int32_t openResult = 0;

  int32_t Open() override {
    open = openResult == 0;
    return openResult;
  }
  int32_t Close() override {
    open = false;
    return PORT_OK;
  }
  int32_t Read(void* buffer, uint32_t count, uint32_t* got) override {
    *got = 0;
    if (!open) return PORT_NOT_OPEN;
    for (;;) {
      Arrive();
      if (input.size() >= count) {
        auto* out = static_cast<uint8_t*>(buffer);
        for (uint32_t i = 0; i < count; ++i) out[i] = input.front(), input.pop_front();
        *got = count;
        return PORT_OK;
      }
      uint64_t deadline = clock_->now + readTimeoutMs;
      if (!timed.empty() && timed.begin()->first <= deadline) {
        clock_->now = std::max(clock_->now, timed.begin()->first);
        continue;
      }
      // Too little came: what did come is lost with the time-out.
      input.clear();
      clock_->now = deadline;
      return PORT_SHORT_READ;
    }
  }
  int32_t ReadByte(uint8_t* byte) override {
    uint32_t got = 0;
    return Read(byte, 1, &got);
  }
  int InputPending() override {
    Arrive();
    return open && !input.empty();
  }
  int InputCount(uint32_t* first, uint32_t* second) override {
    if (!open) return 0;
    Arrive();
    if (first) *first = static_cast<uint32_t>(input.size());
    if (second) *second = static_cast<uint32_t>(input.size());
    return 1;
  }
  int32_t Write(const void* buffer, uint32_t count, uint32_t* written) override {
    *written = 0;
    if (!open) return PORT_NOT_OPEN;
    const auto* in = static_cast<const uint8_t*>(buffer);
    Bytes bytes(in, in + count);
    writes.push_back(bytes);
    timedWrites.emplace_back(clock_->now, bytes);
    if (writeResult != PORT_OK) return writeResult;
    *written = count;
    if (onWrite) onWrite(bytes);
    return PORT_OK;
  }
  int32_t Purge(int32_t which) override {
    purges.push_back(which);
    if (which != PURGE_TRANSMIT) input.clear();
    return open ? PORT_OK : PORT_NOT_OPEN;
  }
  int WaitInputEmpty(uint32_t) override { return input.empty(); }
  int32_t NoOp() override { return 0; }
  int IsOpen() override { return open; }
  int32_t Configure(uint32_t speed, uint8_t, int32_t, int32_t, int flow) override {
    if (!open || configureResult != PORT_OK) return PORT_FAILURE;
    configured.emplace_back(speed, flow);
    speed_ = speed;
    return PORT_OK;
  }
  uint32_t GetSpeed() override { return speed_; }
  uint32_t GetMaxSpeed(uint32_t*) override { return maxSpeed; }
  uint32_t NextSpeed(int down) override { return serial::NextLadderSpeed(speed_, down != 0); }

 private:
  void Arrive() {
    while (!timed.empty() && timed.begin()->first <= clock_->now) {
      const Bytes& b = timed.begin()->second;
      input.insert(input.end(), b.begin(), b.end());
      timed.erase(timed.begin());
    }
  }
  FakeClock* clock_;
  uint32_t speed_ = 0;
};

}  // namespace serialtest
