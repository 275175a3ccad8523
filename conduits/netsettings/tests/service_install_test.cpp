// The conduit's run over its folder against the simulated handheld: what is
// written to "NetworkDB", which files go, what the log says, and what happens
// when the handheld refuses a write or the link goes down.
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "conduits/framework/conduit_codes.h"
#include "conduits/netsettings/service_install.h"
#include "conduits/netsettings/tests/netsettings_run_fixture.h"

namespace {

using netsettest::Bytes;
using netsettest::HandheldError;
using netsettest::kOpenDbCommand;
using netsettest::kReadRecordCommand;
using netsettest::kWriteRecordCommand;
using netsettest::RecordBuilder;

// Puts template files into the folder, runs the conduit against the simulated handheld and then
// checks four things: the result, the records in the database, the files left and the log.
// Failures are made by setting intercept before Run(), which answers chosen commands with an error
// or a dropped link. The pattern checked throughout is that a template's file goes once its record
// is written and stays when it is not. The last test calls the installer directly instead of
// making a whole run.
struct Line {
  int activity;
  std::string text;
  bool operator==(const Line&) const = default;
};
void PrintTo(const Line& l, std::ostream* os) {
  *os << "{" << l.activity << ", \"" << l.text << "\"}";
}

// The cast makes a negative code print as its 32-bit pattern, -1 as FFFFFFFF; there are no leading
// zeros.
std::string Hex(int32_t v) {
  char text[16];
  std::snprintf(text, sizeof text, "%X", static_cast<unsigned>(v));
  return text;
}

// A stored service record of that name.
Bytes StoredRecord(const std::string& name) {
  // The first three pieces make the 26-byte fixed block: 4 + 20 + 2, with the string count 8 at
  // offset 24 and the flags at 25. The name therefore starts at offset 26, and "MyISP" gives 26 +
  // 6 + 12 = 44 bytes.
  return RecordBuilder()
      .Raw({'p', 'p', 'p', '_'})
      .Zeros(20)
      .Raw({8, 3})
      .Text(name)
      .Zeros(12)
      .Done();
}

class ServiceRun : public netsettest::RunFixture {
 protected:
  int32_t Run() { return RunServiceConduit(&info, nullptr); }
  std::vector<Line> Lines() const {
    std::vector<Line> out;
    for (const tdlog::Line& l : captured.lines) out.push_back({l.activity, l.text});
    return out;
  }
  // The service name of a stored record.
  static std::string NameOf(const handheld::Record& r) {
    // Reads from the end of the fixed block to the first NUL, so the record must be longer than 26
    // bytes and its name must be terminated.
    return std::string(reinterpret_cast<const char*>(r.data.data() + 26));
  }
};

TEST_F(ServiceRun, AnEmptyFolderTouchesNoDatabaseAndEndsCleanly) {
  EXPECT_EQ(Run(), 0);
  EXPECT_EQ(Lines(), (std::vector<Line>{{19, ""}, {-1, "OK Install Service Templates"}, {20, ""}}));
  EXPECT_EQ(NetworkDb(), nullptr);
  EXPECT_EQ(Sent(kOpenDbCommand), 0u);
  // SetUp() asked for SYNC_INSTALL; the run has changed the caller's info to the action it carries
  // out.
  EXPECT_EQ(info.syncType, SYNC_DESKTOP_OVERWRITES);
}

TEST_F(ServiceRun, DoNothingWritesOneLine) {
  info.syncType = SYNC_DO_NOTHING;
  // Opening the session in SetUp() may already have sent requests, so the count after the run is
  // compared with this one.
  const size_t sent = transport->sent.size();
  EXPECT_EQ(Run(), 0);
  EXPECT_EQ(Lines(),
            (std::vector<Line>{{-1, "Install Service Templates - sync configured to Do Nothing"}}));
  EXPECT_EQ(transport->sent.size(), sent);
}

TEST_F(ServiceRun, TemplatesBecomeNewRecordsAndTheirFilesGo) {
  // No service name is set in this text, so the name comes from the file name without its
  // extension; ".txt" is accepted as well as ".svt".
  const std::string a = Put("MyISP.txt", "set userID bob\n");
  const std::string b = Put("copy.svt", "set serviceName MyISP\n");
  EXPECT_EQ(Run(), 0) << captured.Text();
  handheld::Database* db = NetworkDb();
  ASSERT_NE(db, nullptr);  // created
  EXPECT_EQ(db->creator, 0x6E657477u);
  EXPECT_EQ(db->type, 0x44415441u);
  // Two of the same name, none stored: both are new records.
  ASSERT_EQ(db->records.size(), 2u);
  EXPECT_NE(db->records[0].id, db->records[1].id);
  EXPECT_EQ(NameOf(db->records[0]), "MyISP");
  EXPECT_EQ(NameOf(db->records[1]), "MyISP");
  EXPECT_FALSE(Exists(a));
  EXPECT_FALSE(Exists(b));
  EXPECT_EQ(Lines().back(), (Line{20, ""}));
  EXPECT_TRUE(model.open.empty());  // closed
}

TEST_F(ServiceRun, AStoredServiceOfTheSameNameIsReplaced) {
  handheld::Database& db = AddNetworkDb();
  // Differs from the template's name in case alone, which still counts as the same service.
  db.records.push_back({0x555, 0, 0, StoredRecord("myisp")});
  db.records.push_back({0x556, 0, 0, StoredRecord("Other")});
  Put("MyISP.svt", "set userID bob\n");
  EXPECT_EQ(Run(), 0) << captured.Text();
  handheld::Database* after = NetworkDb();
  ASSERT_EQ(after->records.size(), 2u);
  // The record keeps its id but gets new contents, including the template's spelling of the name.
  handheld::Record* replaced = after->FindRecord(0x555);
  ASSERT_NE(replaced, nullptr);
  EXPECT_EQ(NameOf(*replaced), "MyISP");
  // The user name is the second string: 26 for the fixed block and 6 for "MyISP" with its NUL put
  // it at offset 32.
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(replaced->data.data() + 26 + 6)), "bob");
}

TEST_F(ServiceRun, AnUnknownCommandIsLoggedAndTheFileStillInstalled) {
  const std::string path = Put("MyISP.svt", "frobnicate now\n");
  // The message carries code 0, so the run succeeds and the section closes with 20 although the
  // heading says ERROR.
  EXPECT_EQ(Run(), 0);
  EXPECT_EQ(Lines(), (std::vector<Line>{
                         {19, ""},
                         {22, "ERROR Install Service Templates"},
                         {22, "  MyISP.svt"},
                         {22, "    Unknown or unsupported command (ignored): frobnicate now"},
                         {20, ""},
                     }));
  EXPECT_FALSE(Exists(path));
  ASSERT_NE(NetworkDb(), nullptr);
  EXPECT_EQ(NetworkDb()->records.size(), 1u);
}

TEST_F(ServiceRun, StrayEntriesOfTheFolderAreLeftAlone) {
  const std::string real = home.path() + "/elsewhere.svt";
  std::ofstream(real) << "set userID x\n";
  std::filesystem::create_symlink(real, folder + "link.svt");
  std::filesystem::create_directory(folder + "sub");
  Put("sub/inner.svt", "getip\n");
  // Opening a pipe without a writer for reading would normally block, so a run that did not skip
  // it could hang here.
  ASSERT_EQ(mkfifo((folder + "pipe.svt").c_str(), 0600), 0);
  // A half-written file under a temporary name: it begins with a dot and does not end in ".svt".
  const std::string partial = Put(".MyISP.svt.tmp-1", "set userID half");
  const std::string good = Put("good.svt", "getip\n");
  // The list holds bare names without the folder, and takes regular files of the folder itself,
  // not links, pipes or what lies in subfolders.
  EXPECT_EQ(ListTemplateFiles(folder), std::vector<std::string>{"good.svt"});
  EXPECT_EQ(Run(), 0) << captured.Text();
  EXPECT_FALSE(Exists(good));
  for (const std::string& kept :
       {folder + "link.svt", folder + "sub/inner.svt", folder + "pipe.svt", partial, real}) {
    EXPECT_TRUE(Exists(kept)) << kept;
  }
  ASSERT_NE(NetworkDb(), nullptr);
  EXPECT_EQ(NetworkDb()->records.size(), 1u);
}

// A refused write: that template stays for the next session, the others go,
// and the run reports the handheld's error.
TEST_F(ServiceRun, AFailedWriteLeavesItsTemplateAndFailsTheRun) {
  const std::string first = Put("a.svt", "getip\n");
  const std::string second = Put("b.svt", "getip\n");
  const std::string third = Put("c.svt", "getip\n");
  size_t writes = 0;
  intercept = [&](const Bytes& r) -> std::optional<handheld::Answer> {
    // The command is tested first, so the counter moves on writes alone. The templates are taken
    // in name order, which makes the second write that of b.svt.
    if (r[0] == kWriteRecordCommand && ++writes == 2)
      return HandheldError(r[0], handheld::kErrNoSpace);
    return std::nullopt;
  };
  const int32_t result = Run();
  EXPECT_NE(result, 0) << captured.Text();
  // An error from the handheld itself is not a link error, which is why the run went on to c.svt.
  EXPECT_FALSE(IsCommsError(result));
  EXPECT_FALSE(Exists(first));
  EXPECT_TRUE(Exists(second));
  EXPECT_FALSE(Exists(third));
  // The records of a.svt and c.svt; the refused write never reached the model.
  EXPECT_EQ(NetworkDb()->records.size(), 2u);
  EXPECT_TRUE(captured.Has("  b.svt"));
  EXPECT_TRUE(captured.Has("    Can't write preferences to database."));
  EXPECT_EQ(Lines().back(), (Line{21, ""}));
}

// After the link goes, the run asks the handheld nothing more and keeps every
// template that was not written.
TEST_F(ServiceRun, ALinkCutAtAWriteEndsTheRunWithTheLinkError) {
  const std::string first = Put("a.svt", "getip\n");
  const std::string second = Put("b.svt", "getip\n");
  const std::string third = Put("c.svt", "getip\n");
  size_t writes = 0;
  size_t sentAtCut = 0;
  intercept = [&](const Bytes& r) -> std::optional<handheld::Answer> {
    if (r[0] == kWriteRecordCommand && ++writes == 2) {
      // The write being answered is already in the list, so an equal count after the run means
      // that it was the last request, with not even a closing one behind it.
      sentAtCut = transport->sent.size();
      handheld::Answer drop;
      drop.dropLink = true;
      return drop;
    }
    return std::nullopt;
  };
  const int32_t result = Run();
  EXPECT_TRUE(IsCommsError(result)) << std::hex << result << "\n" << captured.Text();
  EXPECT_EQ(transport->sent.size(), sentAtCut);
  EXPECT_FALSE(Exists(first));
  EXPECT_TRUE(Exists(second));
  // c.svt was never tried, unlike after a refused write, where the run goes on.
  EXPECT_TRUE(Exists(third));
  EXPECT_EQ(Lines().back(), (Line{21, ""}));
}

TEST_F(ServiceRun, ALinkCutWhileReadingStoredServicesWritesNothing) {
  handheld::Database& db = AddNetworkDb();
  db.records.push_back({0x555, 0, 0, StoredRecord("one")});
  db.records.push_back({0x556, 0, 0, StoredRecord("two")});
  const std::string path = Put("a.svt", "getip\n");
  size_t sentAtCut = 0;
  intercept = [&](const Bytes& r) -> std::optional<handheld::Answer> {
    if (r[0] != kReadRecordCommand) return std::nullopt;
    // Set at the first read only. Were the run to ask again after the cut, the list would grow
    // past this value and the comparison below would fail.
    if (sentAtCut == 0) sentAtCut = transport->sent.size();
    handheld::Answer drop;
    drop.dropLink = true;
    return drop;
  };
  const int32_t result = Run();
  EXPECT_TRUE(IsCommsError(result)) << std::hex << result;
  EXPECT_EQ(transport->sent.size(), sentAtCut);
  EXPECT_EQ(Sent(kWriteRecordCommand), 0u);
  EXPECT_TRUE(Exists(path));
}

TEST_F(ServiceRun, ADatabaseThatCannotBeOpenedKeepsEveryFile) {
  const std::string path = Put("a.svt", "getip\n");
  intercept = [&](const Bytes& r) -> std::optional<handheld::Answer> {
    if (r[0] == kOpenDbCommand) return HandheldError(r[0], handheld::kErrCantOpen);
    return std::nullopt;
  };
  // A failed database step gives the plain code 1, not the error the handheld sent.
  EXPECT_EQ(Run(), 1);
  EXPECT_TRUE(Exists(path));
  EXPECT_TRUE(captured.Has("  Can't open remote database NetworkDB")) << captured.Text();
  EXPECT_EQ(Lines().back(), (Line{21, ""}));
}

// Each database step that fails: its line with code 1, no record written,
// no file taken away.
TEST_F(ServiceRun, EachDatabaseFailureEndsTheRunAsFailed) {
  struct Case {
    // Creating is reached only when the database is missing, so that case starts without one.
    bool stored;  // the database is there already
    uint8_t command;
    const char* line;
  };
  const Case cases[] = {
      {true, kOpenDbCommand, "  Can't open remote database NetworkDB"},
      {false, 0x18, "  Can't create database NetworkDB"},
      {true, 0x2B, "  Can't get the record count for NetworkDB"},
  };
  for (const Case& c : cases) {
    // The cases share one fixture, so the log and the databases of the case before have to be
    // cleared; the template file is simply written again.
    captured.lines.clear();
    model.databases.clear();
    if (c.stored) AddNetworkDb();
    const std::string path = Put("a.svt", "getip\n");
    intercept = [&](const Bytes& r) -> std::optional<handheld::Answer> {
      if (r[0] == c.command) return HandheldError(r[0], handheld::kErrNotPossible);
      return std::nullopt;
    };
    EXPECT_EQ(Run(), 1) << c.line;
    EXPECT_TRUE(Exists(path));
    EXPECT_TRUE(captured.Has(c.line)) << captured.Text();
    // Counts over the cases so far, which works because none of them may write.
    EXPECT_EQ(Sent(kWriteRecordCommand), 0u);
    // Also after a failure past the opening, such as the record count, the database must have been
    // closed again.
    EXPECT_TRUE(model.open.empty()) << c.line;
    EXPECT_EQ(Lines().back(), (Line{21, ""}));
  }
}

// A file that cannot be taken away is logged; the run still succeeds.
TEST_F(ServiceRun, AFileThatCannotBeRemovedIsLogged) {
  const std::string path = Put("a.svt", "getip\n");
  intercept = [&](const Bytes& r) -> std::optional<handheld::Answer> {
    if (r[0] == kWriteRecordCommand) {
      // Replaced meanwhile by a folder that holds something.
      std::filesystem::remove(path);
      // Makes a folder at the file's own path with another one in it, so that neither removing a
      // file nor removing an empty folder can succeed. The hook then returns nullopt and the write
      // itself goes through.
      std::filesystem::create_directories(path + "/inside");
    }
    return std::nullopt;
  };
  EXPECT_EQ(Run(), 0);
  // Indented by two blanks: the message stands outside the template's item.
  EXPECT_TRUE(captured.Has("  Can't remove script file " + path)) << captured.Text();
  EXPECT_EQ(NetworkDb()->records.size(), 1u);
}

TEST_F(ServiceRun, ARegistrationFailureIsLoggedAsAFailure) {
  Put("a.svt", "getip\n");
  intercept = [&](const Bytes& r) -> std::optional<handheld::Answer> {
    if (r[0] == netsettest::kOpenConduitCommand) return HandheldError(r[0], handheld::kErrSystem);
    return std::nullopt;
  };
  const int32_t result = Run();
  EXPECT_NE(result, 0);
  EXPECT_FALSE(captured.Has("OK Install Service Templates")) << captured.Text();
  EXPECT_TRUE(captured.Has("ERROR Install Service Templates")) << captured.Text();
  ASSERT_GE(captured.lines.size(), 2u);
  EXPECT_EQ(captured.lines.back().activity, kLogSectionEndError);
  // The log shows the same code that the run returns, in hexadecimal.
  EXPECT_TRUE(captured.Has("  Can't register the conduit, error 0x" + Hex(result)))
      << captured.Text();
  // The run stops at the failed registration, before it touches the database.
  EXPECT_EQ(Sent(kOpenDbCommand), 0u);
}

TEST_F(ServiceRun, BadStoredRecordsAreLoggedAndSkipped) {
  handheld::Database& db = AddNetworkDb();
  db.records.push_back({0x555, 0, 0, Bytes(10, 0)});  // shorter than the fixed block
  Bytes lies = StoredRecord("MyISP");
  // Offset 24 is the string count, which may be at most 8. The rest of the record, its name too,
  // is well formed, so the count alone gets it refused.
  lies[24] = 200;  // more strings than a record holds
  db.records.push_back({0x556, 0, 0, lies});
  Put("MyISP.svt", "getip\n");
  EXPECT_EQ(Run(), 0) << captured.Text();
  EXPECT_TRUE(
      captured.Has("  Badly formed service record in database (ignored), record id 0x00000555"))
      << captured.Text();
  EXPECT_TRUE(
      captured.Has("  Badly formed service record in database (ignored), record id 0x00000556"));
  // Not taken as the stored MyISP: a new record.
  EXPECT_EQ(NetworkDb()->records.size(), 3u);
  // The bad record still stands in its place with its old name; neither of the two was overwritten
  // or removed.
  EXPECT_EQ(NameOf(NetworkDb()->records[1]), "MyISP");
}

TEST_F(ServiceRun, AnUnreadableStoredRecordIsLoggedAndSkipped) {
  handheld::Database& db = AddNetworkDb();
  db.records.push_back({0x555, 0, 0, StoredRecord("MyISP")});
  intercept = [&](const Bytes& r) -> std::optional<handheld::Answer> {
    // A busy record is an error of that one record and not of the link, so the run goes on.
    if (r[0] == kReadRecordCommand) return HandheldError(r[0], handheld::kErrRecordBusy);
    return std::nullopt;
  };
  Put("MyISP.svt", "getip\n");
  EXPECT_EQ(Run(), 0) << captured.Text();
  EXPECT_TRUE(captured.Has("  Can't read preferences from database.")) << captured.Text();
  // The stored name could not be read and so could not match: the old MyISP stays and the template
  // becomes a second record.
  EXPECT_EQ(NetworkDb()->records.size(), 2u);
}

// A template with nothing packed is not written and is not taken as installed.
TEST_F(ServiceRun, ATemplateWithNoPackedRecordIsNotWritten) {
  Put("a.svt", "getip\n");
  CServiceInstaller installer(&info, nullptr);
  // The template writes its messages to the installer's log, so the installer must be built first
  // and outlive it.
  CServiceTemplate service(&installer.log());
  // Parsing alone packs nothing; PackServiceRecord() is left out on purpose, so the installer gets
  // an empty record.
  ASSERT_EQ(service.ParseTemplateFile(folder, "a.svt"), 1);
  EXPECT_FALSE(installer.InstallTemplate(service));
  EXPECT_EQ(Sent(kWriteRecordCommand), 0u);
  EXPECT_TRUE(captured.Has("    Service record is empty, not installed: a.svt")) << captured.Text();
}

}  // namespace
