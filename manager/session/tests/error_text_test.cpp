/*
 * Checks how result codes become text, class and log line. A code goes through ErrorTextId to a
 * text number and through tdlang::OwnText to the words, so these tests cover the mapping and the
 * string table together. Text lookup depends on the whole 32-bit code, while the class and the
 * printed number come from its low word; the cases keep those two rules apart.
 */
#include "manager/session/error_text.h"

#include <gtest/gtest.h>

#include <set>
#include <string>

#include "manager/strings/tdlang_texts.h"

namespace {

// OwnText gives an empty string for a number without a text, so a mapping to a missing entry shows
// up as a failed comparison, not as a crash.
std::string TextOf(SyncResult code) {
  return tdlang::OwnText(static_cast<TdlangId>(ErrorTextId(code)));
}

struct KnownText {
  SyncResult code;
  const char* text;
};

// Two checks in one pass: each code gives the expected words, and no two codes share a text
// number, which equal wording alone could not show.
TEST(ErrorText, EveryKnownCodeHasItsOwnText) {
  const KnownText known[] = {
      {0x1001, "No remote categories."},
      {0x1002, "No local categories."},
      {0x1003, "Save remote categories."},
      {0x1004, "Bad remote table."},
      {0x1005, "Bad local table."},
      {0x1006, "Bad local backup."},
      {0x1007, "Add local record."},
      {0x1008, "Add remote record."},
      {0x1009, "Modify remote record."},
      {0x100A, "Raw record allocate."},
      {0x100B, "Remote changes not sent."},
      {0x100C, "Local memory allocation failed."},
      {0x100D, "Convert to remote categories."},
      {0x100E, "Convert to local categories."},
      {0x100F, "Convert to remote record."},
      {0x1010, "Convert from remote record."},
      {0x1011, "Remote records not purged."},
      {0x1012, "Invalid synchronization type."},
      {0x1050, "Translated date."},
      {0x4002,
       "Could not completely determine handheld configuration. Please check connection and try "
       "again."},
      {0x4003, "Handheld file not found."},
      {0x4004, "Handheld file could not be opened."},
      {0x4006, "Handheld record in use."},
      {0x4007, "Handheld record deleted."},
      {0x4009, "Read-only."},
      {0x400A, "Communications not initialized."},
      {0x400B, "File already exists."},
      {0x400C, "File already open."},
      {0x400D, "No files open."},
      {0x400E, "Bad operation."},
      {0x400F, "Remote bad argument."},
      {0x4010, "Bad argument wrapper."},
      {0x4011, "Argument missing."},
      {0x4012, "Local buffer too small."},
      {0x4013, "Remote memory."},
      {0x4014, "Insufficient space."},
      {0x4015, "Remote system."},
      {0x4016, "Insufficient memory."},
      {0x4017, "Invalid parameter to local function"},
      {0x4018, "Data limit exceeded on remote"},
      {0x4019, "The requested command is not supported"},
      {0x10004403, "Too many files."},
      {0x10004405, "Handheld canceled synchronization."},
      {0x10004411, "A cancellation of the Tandry operation was requested from the Vorn Desktop"},
      {0x10006410, "Connection is lost"},
      {0x10008001, "Tandry operation canceled."},
      {0x10008002, "Failed log file creation."},
      {0x10008003, "Failed to read remote database list."},
      {0x10008004, "Failed to resolve user name."},
      {0x10008005, "Failed to receive wakeup."},
      {0x10008006, "Failed to create tasks."},
      {0x10008007, "Failed to configure conduits."},
      {0x10008008, "Failed to configure connection."},
      {0x10008009,
       "\nAn application failed to respond to a\nTandry notification. Please check the Vorn "
       "Desktop for details."},
      {0x1000800A, "Insufficient disk space."},
      {0x1000800B, "Failed to provide correct handheld password."},
  };
  // A set drops duplicates, so two codes mapped to one number would leave it smaller than the
  // list.
  std::set<unsigned> ids;
  for (const KnownText& k : known) {
    EXPECT_EQ(TextOf(k.code), k.text) << std::hex << k.code;
    ids.insert(ErrorTextId(k.code));
  }
  // One number for each of the 56 rows above; a row added to the list must raise this count.
  EXPECT_EQ(ids.size(), 56u);
  // 0x4001 is a code without a row, so its number is the one for unknown codes. No known code may
  // fall back to it.
  EXPECT_EQ(ids.count(ErrorTextId(0x4001)), 0u);
}

TEST(ErrorText, CodesOutsideTheTableAreUnknown) {
  // Near misses of known codes. 0x10001001 is 0x1001 with bit 28 added, 0x00004405 is 0x10004405
  // without it, and 0x20004405 has another high bit; none of them may match on the low word. The
  // others are gaps in the list, numbers just past its ranges, zero and -1.
  for (SyncResult code : {0, 0x4001, 0x4005, 0x4008, 0x1000800C, 0x10008040, 0x10001001, 0x00004405,
                          0x20004405, -1, 0x1013, 0x1000800D}) {
    EXPECT_EQ(TextOf(code), "Unknown error.") << std::hex << code;
  }
}

TEST(ErrorText, TheClassComesFromTheLowWordOnly) {
  // Both edges of each range are tried: 0x1000 to 0x1FFF, 0x2000 to 0x2FFF and 0x4000 to 0x4FFF
  // have classes of their own, the rest is general. High bits are dropped first, so 0x10011001
  // counts as 0x1001 and -1 as 0xFFFF.
  const struct {
    SyncResult code;
    ErrorClass errorClass;
  } cases[] = {
      {0x0FFF, ERRCLASS_GENERAL},
      {0x1000, ERRCLASS_CONDUIT},
      {0x1FFF, ERRCLASS_CONDUIT},
      {0x2000, ERRCLASS_COMMUNICATIONS},
      {0x2FFF, ERRCLASS_COMMUNICATIONS},
      {0x3000, ERRCLASS_GENERAL},
      {0x3FFF, ERRCLASS_GENERAL},
      {0x4000, ERRCLASS_PROTOCOL},
      {0x4FFF, ERRCLASS_PROTOCOL},
      {0x5000, ERRCLASS_GENERAL},
      {0x10002005, ERRCLASS_COMMUNICATIONS},
      {0x10011001, ERRCLASS_CONDUIT},
      {0x10008001, ERRCLASS_GENERAL},
      {-1, ERRCLASS_GENERAL},
      {1, ERRCLASS_GENERAL},
  };
  for (const auto& c : cases) EXPECT_EQ(ErrorClassOf(c.code), c.errorClass) << std::hex << c.code;
}

TEST(ErrorText, TheLineTakesTheTextAsItIs) {
  // %2 stands for the text and %1 for the low word in hex, here 800A. The text holds marks of its
  // own, which must come out unchanged: they are neither filled in again nor read as printf
  // formats.
  EXPECT_EQ(FormatErrorLine("Tandry Error: %2  (%1)", 0x1000800A, "disk %1 %s %n 100%"),
            "Tandry Error: disk %1 %s %n 100%  (800A)");
  // A low word of zero still prints one digit.
  EXPECT_EQ(FormatErrorLine("%2  (%1)", 0x10000000, "zero"), "zero  (0)");
}

}  // namespace
