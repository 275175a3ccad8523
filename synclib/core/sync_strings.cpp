/*
 * Looks up the library's log texts by number, fills in their arguments and writes the result to
 * the sync log.
 */
#include "synclib/core/sync_strings.h"

#include <iterator>

#include "suite/tdlog/tdlog.h"
#include "suite/vorncmn/lang_table.h"

namespace dbrelay {
namespace {

const LangString kTexts[] = {
    {kTextInitialized, "Initialized Relay Manager Successfully \n"},
    {kTextSendingCommand, "Sending Command %s . Packet size = %d"},
    {kTextPacketTrace, "Packet Trace: "},
    {kTextResponseTrace, "Response Received. Packet size = %d\nPacket Trace: \n%s \n"},
    {kTextOpenFailed, "Failed to open database %s \n"},
    {kTextTryingToOpen, "\nTrying to open database: %s \n"},
    {kTextRejectedRecord, "WriteRecord: Rejected Bad Record. ID %u, Attributes %d, Size %u."},
};

}  // namespace

// Never returns null, so LogSyncText can use the result without a check.
const char* SyncText(uint32_t id) {
  const OwnStringTable table{kTexts, static_cast<uint32_t>(std::size(kTexts))};
  const char* text = table.Find(id);
  return text != nullptr ? text : "";
}

void LogSyncText(int flag, uint32_t id, const std::vector<platform::FormatArg>& args) {
  const char* text = SyncText(id);
  // When filling yields no value, the raw text is logged with its placeholders.
  const std::string line = platform::FillTableText(text, args).value_or(text);
  // Passing the line through "%s" keeps percent signs in it, say from a database name, from being
  // read as format directives.
  LogAddFormattedEntry(kLogPlain, flag, "%s", line.c_str());
}

}  // namespace dbrelay
