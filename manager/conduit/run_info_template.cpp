/*
 * Builds a session's run record template, copies its shared part into the record of a run, and
 * turns sync types and first-sync kinds into actions and log lines. BuildRunInfoTemplate clears
 * and fills the template and ends in SetFirstSyncKind, which can also be called alone to work out
 * that one field again. CopyRunInfoTemplate then needs a template that has been built, since it
 * reads the fields without checking them.
 */
#include "manager/conduit/run_info_template.h"

#include <cstring>

#include "manager/conduit/text_field.h"

FirstSyncKind ComputeFirstSyncKind(bool h, bool l, bool s) {
  // Must be asked before the next test: with h false and l and s true both hold, and the
  // handheld's answer has to win. With h and l true and s false neither holds, which leaves
  // FIRST_SYNC_DESKTOP.
  if ((h && !l) || (s && l)) return FIRST_SYNC_HANDHELD;
  if (s && !h) return FIRST_SYNC_NONE;
  return FIRST_SYNC_DESKTOP;
}

FirstSyncKind FirstSyncKindOf(const RunInfoSessionFacts& facts) {
  const bool noUserId = facts.handheldUserId == 0;
  return ComputeFirstSyncKind(facts.userRecordRead && noUserId, noUserId && facts.lastSyncPcId != 0,
                              facts.accountSyncedBefore);
}

void SetFirstSyncKind(ConduitRunInfo& tmpl, const RunInfoSessionFacts& facts,
                      const ConduitLogLine& log) {
  tmpl.firstSync = FirstSyncKindOf(facts);
  if (log) log(FirstSyncKindLogText(tmpl.firstSync));
}

void BuildRunInfoTemplate(ConduitRunInfo& tmpl, const RunInfoSessionFacts& facts,
                          const ConduitLogLine& log) {
  // Clears the pointers and the count too, so the template names no databases.
  std::memset(&tmpl, 0, sizeof tmpl);
  tmpl.card = 0;
  tmpl.dbType = kConduitDatabaseType;
  tmpl.remoteLink = facts.cameThroughCradle ? 0 : 1;
  SetTextField(tmpl.userName, facts.userName);
  if (log) log("   User is  " + facts.userName);
  SetFirstSyncKind(tmpl, facts, log);
}

void CopyRunInfoTemplate(const ConduitRunInfo& tmpl, ConduitRunInfo& run) {
  std::memset(&run, 0, sizeof run);
  run.card = tmpl.card;
  run.dbType = tmpl.dbType;
  run.firstSync = tmpl.firstSync;
  run.remoteLink = tmpl.remoteLink;
  // Both fields have the same width, so the template's NUL comes along with the text.
  std::memcpy(run.userName, tmpl.userName, sizeof run.userName);
}

int32_t SyncTypeToAction(int32_t type) {
  switch (type) {
    case SYNC_FAST:
    case SYNC_SLOW:
      return ACTION_SYNCHRONIZE;
    case SYNC_HANDHELD_OVERWRITES:
    case SYNC_BACKUP:
      return ACTION_HANDHELD_OVERWRITES;
    case SYNC_DESKTOP_OVERWRITES:
    case SYNC_INSTALL:
    case SYNC_PROFILE_INSTALL:
      return ACTION_DESKTOP_OVERWRITES;
    case SYNC_DO_NOTHING:
      return ACTION_DO_NOTHING;
    default:
      return kUnknownAction;
  }
}

const char* SyncTypeLogText(int32_t type) {
  switch (type) {
    case SYNC_FAST:
      return "   Sync type is Fast";
    case SYNC_SLOW:
      return "   Sync type is Slow";
    case SYNC_HANDHELD_OVERWRITES:
      return "   Sync type is handheld overwrites Desktop";
    case SYNC_DESKTOP_OVERWRITES:
      return "   Sync type is Desktop overwrites handheld";
    case SYNC_INSTALL:
      return "   Sync type is Install-Restore";
    case SYNC_BACKUP:
      return "   Sync type is Backup";
    case SYNC_DO_NOTHING:
      return "   Sync type is Do Nothing";
    default:
      return "   Sync type is unknown";
  }
}

const char* FirstSyncKindLogText(int32_t kind) {
  switch (kind) {
    case FIRST_SYNC_DESKTOP:
      return "   The Vorn Desktop is performing its first Tandry operation";
    case FIRST_SYNC_HANDHELD:
      return "   The handheld is performing its first Tandry operation";
    // Never null, because SetFirstSyncKind makes a std::string of the result.
    default:
      return "";
  }
}
