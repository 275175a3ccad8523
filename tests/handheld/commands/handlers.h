// The command handlers of the simulated handheld, one per command id, and
// what they share.
#pragma once

#include "tests/handheld/commands/command_layer.h"
#include "tests/handheld/commands/model.h"
#include "tests/handheld/commands/wire.h"

namespace handheld {

using CommandFn = Reply (*)(Model&, const Request&);

// System, user, clock, card, log, conduit, calls, preferences, features,
// network-sync information.
Reply ReadUserInfo(Model&, const Request&);
Reply WriteUserInfo(Model&, const Request&);
Reply ReadSysInfo(Model&, const Request&);
Reply GetSysDateTime(Model&, const Request&);
Reply SetSysDateTime(Model&, const Request&);
Reply ReadStorageInfo(Model&, const Request&);
Reply CallApplication(Model&, const Request&);
Reply ResetSystem(Model&, const Request&);
Reply AddSyncLogEntry(Model&, const Request&);
Reply OpenConduit(Model&, const Request&);
Reply EndOfSync(Model&, const Request&);
Reply ReadAppPreference(Model&, const Request&);
Reply WriteAppPreference(Model&, const Request&);
Reply ReadNetSyncInfo(Model&, const Request&);
Reply WriteNetSyncInfo(Model&, const Request&);
Reply ReadFeature(Model&, const Request&);

// Databases and blocks.
Reply ReadDBList(Model&, const Request&);
Reply OpenDB(Model&, const Request&);
Reply CreateDB(Model&, const Request&);
// Accepts its handle in either of two arguments; one of them also carries an option.
Reply CloseDB(Model&, const Request&);
// Also closes the handles that are open on the database.
Reply DeleteDB(Model&, const Request&);
// Serves 0x1B and 0x1D, so the request's command must be set correctly even when a test calls it
// directly.
Reply ReadBlock(Model&, const Request&);
Reply WriteBlock(Model&, const Request&);
Reply ReadOpenDBInfo(Model&, const Request&);
// Can continue an earlier search, so its answer depends on the calls before it.
Reply FindDB(Model&, const Request&);

// Records and resources.
Reply ReadNextModifiedRec(Model&, const Request&);
Reply ReadRecord(Model&, const Request&);
Reply WriteRecord(Model&, const Request&);
Reply DeleteRecord(Model&, const Request&);
Reply ReadResource(Model&, const Request&);
Reply WriteResource(Model&, const Request&);
Reply DeleteResource(Model&, const Request&);
Reply CleanUpDatabase(Model&, const Request&);
Reply ResetSyncFlags(Model&, const Request&);
Reply MoveCategory(Model&, const Request&);
// Rewinds the cursor that the two "next" reads of a handle share.
Reply ResetRecordIndex(Model&, const Request&);
Reply ReadRecordIdList(Model&, const Request&);
// Serves 0x32 and 0x33; the second returns modified records only.
Reply ReadNextRecInCategory(Model&, const Request&);

// Shared pieces.
inline Reply Missing() {
  // For a request that lacks the argument a handler needs.
  return Reply::Error(kErrArgumentMissing);
}
// For an argument whose fields could not all be read; handlers ask the reader once, after the last
// field.
inline Reply Bad() {
  return Reply::Error(kErrBadWrapper);
}
Reply With(uint8_t id, Bytes data);
Bytes DateBytes(const Date& date);
// Reads back the 8 bytes DateBytes writes, so the two must change together.
Date ReadDate(FieldReader& in);

}  // namespace handheld
