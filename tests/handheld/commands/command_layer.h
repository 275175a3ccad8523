// The simulated handheld's command layer: parses each request block, answers
// it from the model, and injects the faults it was given.
//
// A link side calls Answer() (or the plain CommandHandler of Handler()) with
// every command block it receives. Commands are counted from 1 in the order
// they arrive; a fault names the command it hits.
#pragma once

#include <cstdint>
#include <functional>
#include <mutex>
#include <vector>

#include "tests/handheld/command_handler.h"
#include "tests/handheld/commands/model.h"

namespace handheld {

struct Fault {
  enum class Kind {
    kHandheldError,   // the reply carries `error` and no argument
    kShortReply,      // the reply cut to `length` bytes
    kMalformedReply,  // an argument that claims more bytes than the reply holds
    kDelay,           // the reply comes after `delayMs`
    kDropLink,        // no reply; the link goes down
  };
  uint32_t command = 1;  // the n-th command received
  Kind kind = Kind::kHandheldError;
  uint16_t error = 0;
  uint32_t length = 0;
  uint32_t delayMs = 0;

  static Fault Error(uint32_t n, uint16_t error) { return {n, Kind::kHandheldError, error, 0, 0}; }
  static Fault Short(uint32_t n, uint32_t length) { return {n, Kind::kShortReply, 0, length, 0}; }
  static Fault Malformed(uint32_t n) { return {n, Kind::kMalformedReply, 0, 0, 0}; }
  static Fault Delay(uint32_t n, uint32_t ms) { return {n, Kind::kDelay, 0, 0, ms}; }
  static Fault Drop(uint32_t n) { return {n, Kind::kDropLink, 0, 0, 0}; }
};

struct Answer {
  Bytes reply;  // empty: nothing is sent
  uint32_t delayMs = 0;
  bool dropLink = false;
};

// Handheld error words the layer answers with.
enum HandheldError : uint16_t {
  kErrNone = 0,
  kErrSystem = 1,
  kErrNotSupported = 2,
  kErrMemory = 3,
  kErrBadArgument = 4,
  kErrNotFound = 5,
  kErrNoneOpen = 6,
  kErrAlreadyOpen = 7,
  kErrTooManyOpen = 8,
  kErrExists = 9,
  kErrCantOpen = 10,
  kErrRecordDeleted = 11,
  kErrRecordBusy = 12,
  kErrNotPossible = 13,
  kErrReadOnly = 15,
  kErrNoSpace = 16,
  kErrLimit = 17,
  kErrCancelled = 18,
  kErrBadWrapper = 19,
  kErrArgumentMissing = 20,
};

class CommandLayer {
 public:
  explicit CommandLayer(Model& model) : model_(model) {}

  Answer Handle(const Bytes& request);
  // For link sides that know only CommandHandler: a delay is slept on the
  // calling thread; a dropped link calls the drop hook and sends nothing.
  CommandHandler Handler();
  void SetDropHook(std::function<void()> hook) { dropHook_ = std::move(hook); }

  void AddFault(const Fault& fault);
  uint32_t CommandsReceived() const;
  // Every request block received, in order (unless not kept).
  std::vector<Bytes> Requests() const;
  // Long runs (benchmarks) keep only the count.
  void KeepRequests(bool keep) { keepRequests_ = keep; }

  Model& model() { return model_; }

 private:
  Bytes Respond(const Bytes& request);

  Model& model_;
  mutable std::mutex lock_;  // a link side may run on its own thread
  std::vector<Fault> faults_;
  std::vector<Bytes> requests_;
  uint32_t received_ = 0;
  bool keepRequests_ = true;
  std::function<void()> dropHook_;
};

// Answers one parsed request from the model (the command table).
struct Request;
struct Reply;
Reply Dispatch(Model& model, const Request& request);

}  // namespace handheld
