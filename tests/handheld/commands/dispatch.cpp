/*
 * Routes each request to its handler through a table keyed by command id, and holds the reply and
 * date helpers the handlers share. Dispatch passes the model and the request on unchanged, so a
 * handler registered under two ids can tell them apart by the request's command.
 */
#include <map>

#include "tests/handheld/commands/handlers.h"

namespace handheld {

Reply With(uint8_t id, Bytes data) {
  Reply reply;
  reply.arguments.push_back(Argument{id, false, std::move(data)});
  return reply;
}

// Always 8 bytes: a 2-byte year, five single bytes and a zero filler.
Bytes DateBytes(const Date& date) {
  return FieldWriter()
      .U16(date.year)
      .U8(date.month)
      .U8(date.day)
      .U8(date.hour)
      .U8(date.minute)
      .U8(date.second)
      .U8(0)
      .Done();
}

Date ReadDate(FieldReader& in) {
  Date d;
  d.year = in.U16();
  d.month = in.U8();
  d.day = in.U8();
  d.hour = in.U8();
  d.minute = in.U8();
  d.second = in.U8();
  // Steps over the filler so that the next field is read from the right place. Errors are left for
  // the caller to detect through ok().
  in.Skip(1);
  return d;
}

Reply Dispatch(Model& model, const Request& request) {
  // Built once, on the first call, and constant afterwards.
  static const std::map<uint8_t, CommandFn> kCommands = {
      {0x10, ReadUserInfo},
      {0x11, WriteUserInfo},
      {0x12, ReadSysInfo},
      {0x13, GetSysDateTime},
      {0x14, SetSysDateTime},
      {0x15, ReadStorageInfo},
      {0x16, ReadDBList},
      {0x17, OpenDB},
      {0x18, CreateDB},
      {0x19, CloseDB},
      {0x1A, DeleteDB},
      {0x1B, ReadBlock},
      {0x1C, WriteBlock},
      {0x1D, ReadBlock},
      {0x1E, WriteBlock},
      {0x1F, ReadNextModifiedRec},
      {0x20, ReadRecord},
      {0x21, WriteRecord},
      {0x22, DeleteRecord},
      {0x23, ReadResource},
      {0x24, WriteResource},
      {0x25, DeleteResource},
      {0x26, CleanUpDatabase},
      {0x27, ResetSyncFlags},
      {0x28, CallApplication},
      {0x29, ResetSystem},
      {0x2A, AddSyncLogEntry},
      {0x2B, ReadOpenDBInfo},
      {0x2C, MoveCategory},
      {0x2E, OpenConduit},
      {0x2F, EndOfSync},
      {0x30, ResetRecordIndex},
      {0x31, ReadRecordIdList},
      {0x32, ReadNextRecInCategory},
      {0x33, ReadNextRecInCategory},
      {0x34, ReadAppPreference},
      {0x35, WriteAppPreference},
      {0x36, ReadNetSyncInfo},
      {0x37, WriteNetSyncInfo},
      {0x38, ReadFeature},
      {0x39, FindDB},
  };
  auto found = kCommands.find(request.command);
  // An id without an entry, such as 0x2D, ends here with the model untouched.
  if (found == kCommands.end()) return Reply::Error(kErrNotSupported);
  return found->second(model, request);
}

}  // namespace handheld
