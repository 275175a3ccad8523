// The manager's side of the run record: the template built once per session
// and the fresh copy each conduit run starts from, with the texts the session
// log names the codes by.
#pragma once

#include <cstdint>
#include <functional>
#include <string>

#include "manager/conduit/conduit_api.h"

// What the template is made from, taken from the session by the caller.
struct RunInfoSessionFacts {
  bool cameThroughCradle = false;  // the active transport has the cradle attribute
  std::string userName;            // the desktop account's name
  bool userRecordRead = false;     // the handheld's user record was read
  uint32_t handheldUserId = 0;
  uint32_t lastSyncPcId = 0;  // the PC the handheld last synchronised with, 0 for none
  bool accountSyncedBefore = false;
};

// The verbose session log (the caller decides whether a line is written).
using ConduitLogLine = std::function<void(const std::string& line)>;

// H: the handheld's user record was read and names no user id; L: the
// handheld names no user id but a last-sync PC; S: the account has
// synchronised before.
FirstSyncKind ComputeFirstSyncKind(bool h, bool l, bool s);
FirstSyncKind FirstSyncKindOf(const RunInfoSessionFacts& facts);

// Sets the template's first-sync kind and logs its text (an empty line for
// FIRST_SYNC_NONE).
void SetFirstSyncKind(ConduitRunInfo& tmpl, const RunInfoSessionFacts& facts,
                      const ConduitLogLine& log);
// Zeroes and fills the session template; logs the user and the first-sync kind.
void BuildRunInfoTemplate(ConduitRunInfo& tmpl, const RunInfoSessionFacts& facts,
                          const ConduitLogLine& log);
// A run's record: all zero but what every run shares (card, database type,
// first-sync kind, remote-link flag, user name).
void CopyRunInfoTemplate(const ConduitRunInfo& tmpl, ConduitRunInfo& run);

// Type to action in the manager; kUnknownAction for a type without one.
inline constexpr int32_t kUnknownAction = 4;
int32_t SyncTypeToAction(int32_t type);

// The session log's line for a sync type ("   Sync type is unknown" for one
// it has no name for) and for a first-sync kind ("" for none).
const char* SyncTypeLogText(int32_t type);
const char* FirstSyncKindLogText(int32_t kind);
