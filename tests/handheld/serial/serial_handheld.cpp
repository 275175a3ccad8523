/*
 * Simulates the handheld's end of a serial link on one worker thread. Bytes read go through the
 * frame scanner to Handle, which acknowledges data fragments and lets OnData collect them into a
 * block; OnCommand passes a complete block to the handler, and QueueBlock cuts the reply into
 * fragments. One fragment is in flight at a time, and its acknowledgement releases the next. Tick
 * does what depends on time: wakeups, resends, delayed replies and keep-alives. Open must come
 * before Start, and tests follow progress through the statistics.
 */
#include "tests/handheld/serial/serial_handheld.h"

#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>

#include "tests/handheld/serial/pty_pair.h"

namespace handheld {

using namespace serialwire;

namespace {

uint64_t NowUs() {
  return static_cast<uint64_t>(std::chrono::duration_cast<std::chrono::microseconds>(
                                   std::chrono::steady_clock::now().time_since_epoch())
                                   .count());
}
uint64_t NowMs() {
  return NowUs() / 1000;
}

// The most that goes out per pacing step. At 9600 baud, 64 bytes take 64 * 10 / 9600 s, about 67
// ms, so a long frame arrives gradually.
constexpr size_t kPaceChunk = 64;

}  // namespace

SerialHandheld::SerialHandheld(CommandHandler handler, SerialHandheldOptions options)
    : handler_(std::move(handler)), options_(std::move(options)) {}

SerialHandheld::~SerialHandheld() {
  Stop();
  Join();
}

void SerialHandheld::Open(int fd) {
  fd_ = fd;
  // Only a terminal has a line speed to compare, so the speed check is left out for other
  // descriptors such as sockets.
  isTerminal_ = isatty(fd) != 0;
  fcntl(fd_, F_SETFL, fcntl(fd_, F_GETFL) | O_NONBLOCK);
}

void SerialHandheld::Start() {
  if (thread_.joinable() || fd_ < 0) return;
  stop_ = false;
  thread_ = std::thread([this] { Run(); });
}

void SerialHandheld::Stop() {
  stop_ = true;
}

void SerialHandheld::Join() {
  if (thread_.joinable()) thread_.join();
}

SerialHandheldStats SerialHandheld::Stats() const {
  std::lock_guard lock(mutex_);
  return stats_;
}

bool SerialHandheld::WaitFor(const std::function<bool(const SerialHandheldStats&)>& predicate,
                             int timeoutMs) const {
  std::unique_lock lock(mutex_);
  // The predicate runs with mutex_ held, so it must look only at its argument and not call Stats()
  // or WaitFor().
  return changed_.wait_for(lock, std::chrono::milliseconds(timeoutMs),
                           [&] { return predicate(stats_); });
}

uint8_t SerialHandheld::NextId() {
  // Ids run from 1 to 254 and then start at 1 again; 0 and 255 are not produced.
  lastId_ = lastId_ >= 254 ? 1 : static_cast<uint8_t>(lastId_ + 1);
  return lastId_;
}

void SerialHandheld::Run() {
  phase_ = Phase::kWakeup;
  wakeupDueMs_ = NowMs();
  while (!stop_) {
    pollfd p{fd_, POLLIN, 0};
    // The 5 ms limit keeps Tick and the stop flag served while the line is quiet.
    int ready = poll(&p, 1, 5);
    if (ready > 0 && (p.revents & POLLIN)) ReadAvailable();
    Tick();
  }
}

void SerialHandheld::PaceUntil(uint64_t us) {
  uint64_t now = NowUs();
  if (us > now) std::this_thread::sleep_for(std::chrono::microseconds(us - now));
}

void SerialHandheld::ReadAvailable() {
  uint8_t buffer[4096];
  ssize_t n = read(fd_, buffer, sizeof buffer);
  if (n <= 0) return;
  if (options_.pacedBaud) {
    // Bytes take the line's time to come in.
    readLineFreeUs_ = std::max(readLineFreeUs_, NowUs()) +
                      static_cast<uint64_t>(n) * 10 * 1000000 / options_.pacedBaud;
    PaceUntil(readLineFreeUs_);
  }
  // Bytes sent at a speed other than the agreed one are counted and thrown away before the scanner
  // sees them, as a real line would garble them.
  if (options_.checkLineSpeed && isTerminal_ && TerminalSpeed(fd_) != speed_) {
    Update([&](SerialHandheldStats& s) {
      s.bytesRead += static_cast<uint64_t>(n);
      s.bytesDropped += static_cast<uint64_t>(n);
    });
    return;
  }
  Update([&](SerialHandheldStats& s) { s.bytesRead += static_cast<uint64_t>(n); });
  scanner_.Feed(buffer, static_cast<size_t>(n));
  Frame frame;
  while (scanner_.Next(&frame)) Handle(frame);
  // The scanner's count is a running total, so it replaces the statistic instead of being added.
  int bad = scanner_.badFrames();
  Update([&](SerialHandheldStats& s) { s.badFramesReceived = bad; });
}

void SerialHandheld::WriteBytes(const Bytes& bytes) {
  size_t done = 0;
  while (done < bytes.size() && !stop_) {
    size_t n = bytes.size() - done;
    if (options_.pacedBaud) {
      // A piece reaches the far end when the line has carried it.
      n = std::min(n, kPaceChunk);
      writeLineFreeUs_ = std::max(writeLineFreeUs_, NowUs()) +
                         static_cast<uint64_t>(n) * 10 * 1000000 / options_.pacedBaud;
      PaceUntil(writeLineFreeUs_);
    }
    size_t chunkEnd = done + n;
    while (done < chunkEnd && !stop_) {
      ssize_t w = write(fd_, bytes.data() + done, chunkEnd - done);
      if (w > 0) {
        done += static_cast<size_t>(w);
      } else if (w < 0 && errno != EAGAIN && errno != EINTR) {
        return;
      } else {
        pollfd p{fd_, POLLOUT, 0};
        poll(&p, 1, 5);
      }
    }
  }
  Update([&](SerialHandheldStats& s) { s.bytesWritten += done; });
}

void SerialHandheld::WriteFragment(uint8_t transId, const Bytes& body, bool isData) {
  Bytes frame = EncodeFrame(transId, body);
  if (isData) {
    // Faults are keyed by the number of data sends, in which wakeups and resends count too. If
    // send 2 is corrupted, its resend is send 3 and goes out intact unless 3 is listed as well,
    // since the damage is done to a freshly encoded frame and not to the queued body.
    int n = ++dataSent_;
    const SerialFaults& f = options_.faults;
    if (f.garbageBefore.count(n)) WriteBytes(f.garbage);
    if (f.corruptHeaderSum.count(n)) frame[9] ^= 0x5A;
    if (f.corruptCrc.count(n)) frame.back() ^= 0xFF;
    Update([](SerialHandheldStats& s) { ++s.dataFragmentsSent; });
  }
  WriteBytes(frame);
}

void SerialHandheld::Handle(const Frame& frame) {
  Update([](SerialHandheldStats& s) { ++s.framesReceived; });
  Fragment f;
  if (!DecodeFragment(frame.body, &f)) return;
  if (f.type == kKeepAlive) {
    // A keep-alive is inside a block while a request is half received, or after a reply's fragment
    // was acknowledged with more of that block to come. It is counted even when the handheld has
    // gone silent.
    bool inside = assembling_ || sendingBlock_;
    Update([&](SerialHandheldStats& s) {
      ++s.keepAlivesReceived;
      if (inside) ++s.keepAlivesInsideBlocks;
    });
  }
  if (silent_) return;
  switch (f.type) {
    case kAck:
      // The size must match as well as the id, because all fragments of a block share the id.
      // Later fragments carry their offset there, so a late second acknowledgement of an earlier
      // fragment does not release the current one.
      if (inFlight_ && queue_.front().transId == frame.transId && queue_.front().size == f.size) {
        bool wakeup = queue_.front().wakeup;
        sendingBlock_ = !queue_.front().last;
        queue_.erase(queue_.begin());
        inFlight_ = false;
        // Leaving the wakeup phase stops Tick from queueing further wakeups while the desktop
        // prepares its init record.
        if (wakeup && phase_ == Phase::kWakeup) phase_ = Phase::kAwaitInit;
        SendNext();
      }
      break;
    case kData: {
      int n = ++dataReceived_;
      Update([](SerialHandheldStats& s) { ++s.dataFragmentsReceived; });
      uint8_t ackFlags = f.flags;
      // To refuse command 3, the test matches while commands_ is 2 and a first fragment arrives.
      // The id comparison keeps a resent fragment of command 2 from being refused in its place.
      if (phase_ == Phase::kConnected && (f.flags & kFirst) &&
          options_.faults.noMemoryAtCommand == commands_ + 1 &&
          static_cast<int>(frame.transId) != lastCompletedId_)
        ackFlags |= kNoMemory;
      if (ackFlags & kNoMemory) {
        // The block is refused: it counts as a command that gets no answer.
        ++commands_;
        // Noting the id makes a resend of the refused fragment count as a repeat and not as
        // another command.
        lastCompletedId_ = frame.transId;
        Update([](SerialHandheldStats& s) { ++s.commands; });
      } else {
        // What the fragment completes is noted before the acknowledgement
        // lets the desktop go on; a reply follows the acknowledgement.
        OnData(frame.transId, f);
      }
      if (!options_.faults.dropAck.count(n)) {
        Update([](SerialHandheldStats& s) { ++s.acksSent; });
        // The acknowledgement echoes the fragment's size, by which the sender can tell which
        // fragment is meant.
        WriteFragment(frame.transId, EncodeFragment({kAck, ackFlags, f.size, {}}), false);
      }
      if (abortPending_) {
        abortPending_ = false;
        WriteFragment(frame.transId, EncodeFragment({kAbort, 0, 0, {}}), false);
      }
      SendNext();
      break;
    }
    case kRenegotiate:
      // The link goes back to its starting state. Queued fragments, a half-received request and a
      // delayed reply are dropped so that nothing from the old session is sent after the new
      // wakeup, which Tick holds back for renegotiationPauseMs.
      speed_ = 9600;
      phase_ = Phase::kWakeup;
      queue_.clear();
      inFlight_ = false;
      sendingBlock_ = false;
      assembling_ = false;
      replyPending_ = false;
      wakeupDueMs_ = NowMs() + options_.renegotiationPauseMs;
      Update([](SerialHandheldStats& s) {
        ++s.acksSent;
        ++s.renegotiations;
        s.connected = false;
        s.speed = 9600;
      });
      WriteFragment(frame.transId, EncodeFragment({kAck, f.flags, f.size, {}}), false);
      break;
    default:
      break;
  }
}

void SerialHandheld::OnData(uint8_t transId, const Fragment& f) {
  if (phase_ != Phase::kConnected) {
    ConnectRecord r;
    // Until the link is connected, only a 10-byte init record has an effect. It is accepted even
    // if the wakeup's acknowledgement was lost, and clearing the queue then ends the wakeup's
    // resends.
    if ((f.flags & kFirst) && f.size == 10 && DecodeConnectRecord(f.data, &r) && r.kind == kInit) {
      if (r.flags & 0x80) speed_ = r.speed;
      phase_ = Phase::kConnected;
      queue_.clear();
      inFlight_ = false;
      sendingBlock_ = false;
      // If the desktop resends the init record, it arrives in the connected phase; the stored id
      // makes it a repeat instead of the start of a command.
      lastCompletedId_ = transId;
      uint32_t speed = speed_;
      Update([&](SerialHandheldStats& s) {
        s.initRecords.push_back(f.data);
        s.connected = true;
        s.speed = speed;
      });
    }
    return;
  }
  auto repeat = [this] { Update([](SerialHandheldStats& s) { ++s.repeatsReceived; }); };
  if (f.flags & kFirst) {
    if (static_cast<int>(transId) == lastCompletedId_ || (assembling_ && transId == blockId_))
      return repeat();
    assembling_ = true;
    blockId_ = transId;
    // In a first fragment size is the length of the whole block; in the later ones it is the
    // offset of their data.
    blockLength_ = f.size;
    block_.clear();
  } else {
    // With 1000 bytes held, a fragment at offset 500 is a repeat, one at 1000 is appended, and one
    // at 1500 leaves a gap and drops the block.
    if (!assembling_ || transId != blockId_ || f.size < block_.size()) return repeat();
    if (f.size > block_.size()) {
      assembling_ = false;
      Update([](SerialHandheldStats& s) { ++s.sequenceErrors; });
      return;
    }
  }
  // Data beyond the announced length is cut off: with 600 announced and 500 held, a fragment of
  // 200 bytes adds only 100. The inner min keeps the unsigned subtraction from wrapping.
  size_t room = blockLength_ - std::min<size_t>(blockLength_, block_.size());
  block_.insert(block_.end(), f.data.begin(),
                f.data.begin() + static_cast<std::ptrdiff_t>(std::min(room, f.data.size())));
  if ((f.flags & kLast) || block_.size() >= blockLength_) {
    assembling_ = false;
    lastCompletedId_ = transId;
    OnCommand(transId, block_);
  }
}

void SerialHandheld::OnCommand(uint8_t transId, const Bytes& request) {
  int n = ++commands_;
  Update([&](SerialHandheldStats& s) {
    ++s.commands;
    s.requests.push_back(request);
  });
  const SerialFaults& faults = options_.faults;
  // The command that starts the silence is still acknowledged, because Handle does that after this
  // returns. Later frames are counted but get no answer.
  if (faults.silentFromCommand && n >= faults.silentFromCommand) {
    silent_ = true;
    return;
  }
  if (faults.abortAtCommand == n) {
    abortPending_ = true;
    return;
  }
  // Without a handler the request itself is sent back. An empty reply means the command gets no
  // answer beyond the acknowledgement.
  Bytes reply = handler_ ? handler_(request) : request;
  if (reply.empty()) return;
  if (faults.replyDelayMs) {
    replyPending_ = true;
    replyId_ = transId;
    reply_ = std::move(reply);
    replyDueMs_ = NowMs() + faults.replyDelayMs;
    lastKeepAliveMs_ = NowMs();
    return;
  }
  // This only queues. Handle sends the first fragment once the request has been acknowledged.
  QueueBlock(transId, reply);
}

void SerialHandheld::QueueBlock(uint8_t transId, const Bytes& block) {
  // A block of exactly kMaxData bytes becomes one fragment flagged both first and last; one byte
  // more makes a second fragment with offset kMaxData and one data byte. An empty block queues
  // nothing.
  for (size_t offset = 0; offset < block.size(); offset += kMaxData) {
    size_t n = std::min(kMaxData, block.size() - offset);
    Fragment f;
    f.type = kData;
    f.flags =
        static_cast<uint8_t>((offset == 0 ? kFirst : 0) | (offset + n == block.size() ? kLast : 0));
    f.size = static_cast<uint16_t>(offset == 0 ? block.size() : offset);
    f.data.assign(block.begin() + static_cast<std::ptrdiff_t>(offset),
                  block.begin() + static_cast<std::ptrdiff_t>(offset + n));
    queue_.push_back({transId, EncodeFragment(f), f.size, false, (f.flags & kLast) != 0});
  }
}

void SerialHandheld::SendNext() {
  // The fragment stays at the front of the queue until it is acknowledged or given up, so that
  // Tick can send it again.
  if (inFlight_ || queue_.empty() || silent_) return;
  WriteFragment(queue_.front().transId, queue_.front().body, true);
  inFlight_ = true;
  sends_ = 1;
  lastSendMs_ = NowMs();
}

void SerialHandheld::Tick() {
  if (silent_) return;
  uint64_t now = NowMs();
  // A wakeup that was given up leaves the queue empty and the phase unchanged, so a new one with a
  // fresh id follows. Wakeups thus go on until the desktop answers.
  if (phase_ == Phase::kWakeup && queue_.empty() && now >= wakeupDueMs_) {
    ConnectRecord r{kWakeup, 0, options_.versionMajor, options_.versionMinor,
                    options_.offeredSpeed};
    Fragment f{kData, kFirst | kLast, 10, EncodeConnectRecord(r)};
    queue_.push_back({NextId(), EncodeFragment(f), 10, true, true});
    Update([](SerialHandheldStats& s) { ++s.wakeupsSent; });
    SendNext();
  }
  if (inFlight_ && now - lastSendMs_ >= options_.resendIntervalMs) {
    // sends_ includes the first send, so a maxSends of 3 allows two resends.
    if (sends_ < options_.maxSends) {
      Update([](SerialHandheldStats& s) { ++s.resends; });
      WriteFragment(queue_.front().transId, queue_.front().body, true);
      ++sends_;
      lastSendMs_ = now;
    } else {
      // Given up: a lost last fragment counts as sent, anything else drops the block.
      bool last = queue_.front().last;
      queue_.erase(queue_.begin());
      if (!last) queue_.clear();
      inFlight_ = false;
      sendingBlock_ = false;
      SendNext();
    }
  }
  if (replyPending_) {
    // With a reply delay of 1000 ms and keep-alives every 300, they go out at about 300, 600 and
    // 900 ms, and then the reply follows. They carry the id of the command being answered.
    if (now >= replyDueMs_) {
      replyPending_ = false;
      QueueBlock(replyId_, reply_);
      SendNext();
    } else if (options_.faults.keepAliveEveryMs &&
               now - lastKeepAliveMs_ >= options_.faults.keepAliveEveryMs) {
      lastKeepAliveMs_ = now;
      WriteFragment(replyId_, EncodeFragment({kKeepAlive, 0, 0, {}}), false);
    }
  }
}

}  // namespace handheld
