/*
 * Answers numbered command blocks from the model and turns chosen answers into faults. Handle does
 * the work under the lock and only describes a delay or a dropped link; the function from Handler
 * carries them out after the lock is released.
 */
#include "tests/handheld/commands/command_layer.h"

#include <chrono>
#include <thread>

#include "tests/handheld/commands/wire.h"

namespace handheld {

Bytes CommandLayer::Respond(const Bytes& block) {
  Request request;
  // An unreadable block is still answered under its first byte, or under 0 when it is empty.
  if (!ParseRequest(block, &request)) {
    const uint8_t command = block.empty() ? 0 : block[0];
    return EncodeReply(command, Reply::Error(kErrBadWrapper), model_.longArguments);
  }
  return EncodeReply(request.command, Dispatch(model_, request), model_.longArguments);
}

Answer CommandLayer::Handle(const Bytes& request) {
  std::lock_guard guard(lock_);
  if (keepRequests_) requests_.push_back(request);
  const uint32_t n = ++received_;
  const Fault* fault = nullptr;
  // Looked through to the end, so the last fault added for a number wins.
  for (const Fault& f : faults_) {
    if (f.command == n) fault = &f;
  }
  const uint8_t command = request.empty() ? 0 : request[0];
  Answer answer;
  // This fault, like the dropped link and the malformed reply, returns before the model is
  // touched; a shortened or delayed reply belongs to a command that was dispatched.
  if (fault != nullptr && fault->kind == Fault::Kind::kHandheldError) {
    answer.reply = EncodeReply(command, Reply::Error(fault->error), model_.longArguments);
    return answer;
  }
  if (fault != nullptr && fault->kind == Fault::Kind::kDropLink) {
    answer.dropLink = true;
    return answer;
  }
  if (fault != nullptr && fault->kind == Fault::Kind::kMalformedReply) {
    // One long argument that claims 0xFFFF bytes and carries two.
    answer.reply = {static_cast<uint8_t>(command | 0x80), 1, 0, 0, 0xA0, 0, 0xFF, 0xFF, 1, 2};
    return answer;
  }
  answer.reply = Respond(request);
  // A length at or above the reply's size leaves it whole.
  if (fault != nullptr && fault->kind == Fault::Kind::kShortReply &&
      fault->length < answer.reply.size()) {
    answer.reply.resize(fault->length);
  }
  if (fault != nullptr && fault->kind == Fault::Kind::kDelay) answer.delayMs = fault->delayMs;
  return answer;
}

CommandHandler CommandLayer::Handler() {
  return [this](const Bytes& request) {
    Answer answer = Handle(request);
    if (answer.delayMs != 0) std::this_thread::sleep_for(std::chrono::milliseconds(answer.delayMs));
    if (answer.dropLink) {
      // Copied under the lock and called without it, so the hook may call the layer itself.
      std::function<void()> hook;
      {
        std::lock_guard guard(lock_);
        hook = dropHook_;
      }
      if (hook) hook();
      return Bytes{};
    }
    return answer.reply;
  };
}

void CommandLayer::AddFault(const Fault& fault) {
  std::lock_guard guard(lock_);
  faults_.push_back(fault);
}

uint32_t CommandLayer::CommandsReceived() const {
  std::lock_guard guard(lock_);
  return received_;
}

std::vector<Bytes> CommandLayer::Requests() const {
  std::lock_guard guard(lock_);
  return requests_;
}

}  // namespace handheld
