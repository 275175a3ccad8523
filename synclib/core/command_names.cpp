/*
 * Maps a command id to printable text by searching a constant table of id and string pairs from
 * the top. The row count is taken from that same table, so it follows when a row is added.
 */
#include <iterator>

#include "synclib/core/command_ids.h"

namespace dbrelay {
namespace {

struct NameRow {
  uint8_t id;
  const char* name;
};

// The id is stored in the row instead of being implied by its position, so the gap between 0x38
// and 0x3B shifts nothing. The run 0x0F to 0x38 gives 42 rows and 0x3B makes 43.
const NameRow kNames[] = {
    {0x0F, "ReservedFunc"},
    {0x10, "ReadUserInfo"},
    {0x11, "WriteUserInfo"},
    {0x12, "ReadSysInfo"},
    {0x13, "GetSysDateTime"},
    {0x14, "SetSysDateTime"},
    {0x15, "ReadStorageInfo"},
    {0x16, "ReadDBList"},
    {0x17, "OpenDB"},
    {0x18, "CreateDB"},
    {0x19, "CloseDB"},
    {0x1A, "DeleteDB"},
    {0x1B, "ReadAppBlock"},
    {0x1C, "WriteAppBlock"},
    {0x1D, "ReadSortBlock"},
    {0x1E, "WriteSortBlock"},
    {0x1F, "ReadNextModifiedRec"},
    {0x20, "ReadRecord"},
    {0x21, "WriteRecord"},
    {0x22, "DeleteRecord"},
    {0x23, "ReadResource"},
    {0x24, "WriteResource"},
    {0x25, "DeleteResource"},
    {0x26, "CleanUpDatabase"},
    {0x27, "ResetSyncFlags"},
    {0x28, "CallApplication"},
    {0x29, "ResetSystem"},
    {0x2A, "AddSyncLogEntry"},
    {0x2B, "ReadOpenDBInfo"},
    {0x2C, "MoveCategory"},
    {0x2D, "ProcessRPC"},
    {0x2E, "OpenConduit"},
    {0x2F, "EndOfSync"},
    {0x30, "ResetRecordIndex"},
    {0x31, "ReadRecordIdList"},
    {0x32, "ReadNextRecInCategory"},
    {0x33, "ReadNextModifiedRecInCategory"},
    {0x34, "ReadAppPreference"},
    {0x35, "WriteAppPreference"},
    {0x36, "ReadNetSyncInfo"},
    {0x37, "WriteNetSyncInfo"},
    {0x38, "ReadFeature"},
    {0x3B, "LastFunc"},
};

}  // namespace

const char* CommandName(uint8_t id) {
  for (const NameRow& row : kNames) {
    if (row.id == id) return row.name;
  }
  // An id without a row, such as 0x3A, ends here, so a caller must test for null before printing.
  return nullptr;
}

int CommandNameCount() {
  return static_cast<int>(std::size(kNames));
}

}  // namespace dbrelay
