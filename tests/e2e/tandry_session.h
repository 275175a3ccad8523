// One session of the simulated handheld with the running tandry over its
// network port, and the checks' account of what went on. A request hook can
// answer for the handheld or cut the link at a request of its choosing.
#pragma once

#include <gtest/gtest.h>

#include <atomic>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "tests/e2e/tandry_fixture.h"
#include "tests/handheld/commands/model.h"
#include "tests/handheld/tcp/tcp_handheld.h"

namespace e2e {

// What the handheld does with a request before its command layer sees it.
struct RequestTurn {
  enum Kind { kPass, kReply, kCut };
  Kind kind = kPass;
  handheld::Bytes reply;  // for kReply
};
using RequestHook = std::function<RequestTurn(const handheld::Bytes& request)>;

struct SessionOutcome {
  bool ended = false;                     // the sync ended, or the link was cut as asked
  std::vector<handheld::Bytes> requests;  // those the command layer answered
};

// The model's end marks are cleared first. The first kCut takes the link
// down at that request (later ones pass); with endsWithCut the session is
// over once it has, else at the handheld's end of sync. Connecting is tried
// for a while: after a cut the desktop takes a moment to listen again.
inline SessionOutcome RunTcpSession(handheld::Model& model, const RequestHook& hook = {},
                                    bool endsWithCut = false) {
  model.syncEnded = false;
  model.endStatus = 0xFFFF;
  model.log.clear();
  WatchedLayer watched(model);
  handheld::TcpHandheldOptions options;
  options.ioTimeoutMs = kSessionSeconds * 1000;
  handheld::TcpHandheld* self = nullptr;
  std::atomic<bool> cut{false};
  handheld::CommandHandler inner = watched.Handler();
  handheld::TcpHandheld link(
      [&, inner](const handheld::Bytes& request) -> handheld::Bytes {
        if (hook) {
          RequestTurn turn = hook(request);
          if (turn.kind == RequestTurn::kCut && !cut.exchange(true)) {
            self->Stop();
            return {};
          }
          if (turn.kind == RequestTurn::kReply) return turn.reply;
        }
        return inner(request);
      },
      options);
  self = &link;
  SessionOutcome outcome;
  if (!WaitUntil([&] { return link.ConnectTo("127.0.0.1", kTandryTcpPort); }, 15)) return outcome;
  link.Start();
  outcome.ended = endsWithCut ? WaitUntil([&] { return cut.load(); }, 30) : watched.WaitSyncEnded();
  if (!outcome.ended || endsWithCut) link.Stop();
  link.Join();
  outcome.requests = watched.layer().Requests();
  return outcome;
}

// The requests of one command.
inline int CountCommand(const std::vector<handheld::Bytes>& requests, uint8_t command) {
  int count = 0;
  for (const handheld::Bytes& request : requests)
    count += !request.empty() && request[0] == command;
  return count;
}

// What tandry and the handheld said, for a failed check.
inline std::string Diagnose(const TandryProcess& tandry, const handheld::Model& model) {
  return "tandry said:\n" + tandry.Stderr() + "\nhandheld log:\n" + model.log;
}

// Starts tandry verbose with the answers to its prompts, and waits for it.
inline void StartTandry(TandryProcess& tandry, const handheld::Model& model,
                        const std::vector<std::string>& script = {}) {
  ASSERT_TRUE(tandry.Start(script, {"-v"}));
  ASSERT_TRUE(tandry.WaitReady()) << Diagnose(tandry, model);
}

}  // namespace e2e
