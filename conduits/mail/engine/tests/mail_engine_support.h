// The mail engine against the simulated handheld in this process and the
// test mail system: a session open on the handheld, a private home with the
// user's mail folder and sync.ini, the log captured, a handheld command that
// can be made to fail the n-th time it arrives, and handheld mail records,
// preferences and desktop messages built by hand.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "conduits/mail/engine/mail_conduit.h"
#include "conduits/mail/engine/tests/test_mail_system.h"
#include "conduits/mail/settings/mail_settings.h"
#include "platform/files/read_file.h"
#include "platform/msgloop/message_loop.h"
#include "suite/tdlog/tdlog.h"
#include "synclib/sync_api.h"
#include "tests/handheld/commands/command_layer.h"
#include "tests/handheld/commands/model.h"
#include "tests/support/command_faults.h"
#include "tests/support/in_process_transport.h"
#include "tests/support/temp_home.h"

namespace mailtest {

using handheld::Bytes;

inline constexpr uint32_t kMailCreator = 0x6D61696C;  // 'mail'
inline constexpr const char* kMailDbName = "MailDB";

// Handheld command numbers the run sends.
inline constexpr uint8_t kCmdOpenDb = 0x17;
inline constexpr uint8_t kCmdCreateDb = 0x18;
inline constexpr uint8_t kCmdCloseDb = 0x19;
inline constexpr uint8_t kCmdReadNextModified = 0x1F;
inline constexpr uint8_t kCmdReadRecord = 0x20;
inline constexpr uint8_t kCmdWriteRecord = 0x21;
inline constexpr uint8_t kCmdDeleteRecord = 0x22;
inline constexpr uint8_t kCmdPurgeDeleted = 0x26;
inline constexpr uint8_t kCmdResetFlags = 0x27;
inline constexpr uint8_t kCmdAddLogEntry = 0x2A;
inline constexpr uint8_t kCmdRegister = 0x2E;
inline constexpr uint8_t kCmdResetIndex = 0x30;
inline constexpr uint8_t kCmdReadIdList = 0x31;
inline constexpr uint8_t kCmdReadNextInCategory = 0x32;
inline constexpr uint8_t kCmdReadPreference = 0x34;

// Flag bits of a handheld mail record, by hand.
inline constexpr uint16_t kFlagRead = 0x8000;
inline constexpr uint16_t kPriorityNormalBits = 1 << 10;

// A packed date word: year - 1904 in bits 15..9, month, day.
inline uint16_t DateWord(int year, int month, int day) {
  return static_cast<uint16_t>((year - 1904) << 9 | month << 5 | day);
}

// A time of the test's zone (UTC), seconds 0.
inline time_t TimeOf(int year, int month, int day, int hour, int minute) {
  struct tm t {};
  t.tm_year = year - 1900;
  t.tm_mon = month - 1;
  t.tm_mday = day;
  t.tm_hour = hour;
  t.tm_min = minute;
  return timegm(&t);
}

struct RecordTexts {
  std::string subject, from, to, cc, bcc, body;
};

// A handheld mail record by hand: date word, hour, minute, flags, then the
// eight texts each with its NUL (texts 5 and 6 empty).
inline Bytes MailRecord(uint16_t date, uint8_t hour, uint8_t minute, uint16_t flags,
                        const RecordTexts& t) {
  Bytes out{static_cast<uint8_t>(date >> 8),  static_cast<uint8_t>(date), hour, minute,
            static_cast<uint8_t>(flags >> 8), static_cast<uint8_t>(flags)};
  for (const std::string* text : {&t.subject, &t.from, &t.to, &t.cc, &t.bcc}) {
    out.insert(out.end(), text->begin(), text->end());
    out.push_back(0);
  }
  out.push_back(0);
  out.push_back(0);
  out.insert(out.end(), t.body.begin(), t.body.end());
  out.push_back(0);
  return out;
}

// The texts of a handheld record, split at its NULs: subject first.
inline std::vector<std::string> TextsOf(const Bytes& record) {
  std::vector<std::string> texts;
  std::string current;
  for (size_t i = 6; i < record.size(); ++i) {
    if (record[i] == 0) {
      texts.push_back(current);
      current.clear();
      if (texts.size() == 8) break;
    } else {
      current.push_back(static_cast<char>(record[i]));
    }
  }
  return texts;
}
inline uint16_t FlagsOf(const Bytes& record) {
  return record.size() < 6 ? 0 : static_cast<uint16_t>(record[4] << 8 | record[5]);
}

// A filter preference by hand: mode, high priority, sense, a byte not read,
// the truncation size (big-endian), the to, from and subject word lists.
inline Bytes FilterPreference(uint8_t mode, uint8_t highPriority, uint8_t sense,
                              uint16_t truncation, const std::string& to = "",
                              const std::string& from = "", const std::string& subject = "") {
  Bytes out{mode,
            highPriority,
            sense,
            0,
            static_cast<uint8_t>(truncation >> 8),
            static_cast<uint8_t>(truncation)};
  for (const std::string* list : {&to, &from, &subject}) {
    out.insert(out.end(), list->begin(), list->end());
    out.push_back(0);
  }
  return out;
}

inline InboxMessage Desktop(std::string id, std::string subject, time_t date,
                            std::string body = "Hello\r\nthere", bool read = false) {
  InboxMessage m;
  m.id = std::move(id);
  m.subject = std::move(subject);
  m.date = date;
  m.senderName = "Ann Lee";
  m.senderAddress = "ann@example.org";
  m.body = std::move(body);
  m.read = read;
  m.recipients.push_back({1, "Bob", "bob@example.org"});
  return m;
}

class MailEngineTest : public ::testing::Test, public testsupport::CommandFaults {
 protected:
  void SetUp() override {
    setenv("TZ", "UTC0", 1);
    tzset();
    SetRecordByteBudget(kUnlimitedByteBudget);
    platform::MessageLoop::Current().SetClock(&clock);
    tdlog::SetCaptureHook([this](const tdlog::Line& line) { log.push_back(line); });
    userFolder = home.path() + "/User";
    folder = userFolder + "/Mail/";
    std::filesystem::create_directories(folder);
    std::memset(&info, 0, sizeof info);
    info.syncType = SYNC_FAST;
    std::strcpy(info.localFolder, folder.c_str());
    std::strcpy(info.localFileName, "mail.dat");
    info.remoteNames[0] = kMailDbName;
    info.count = 1;
    info.creator = kMailCreator;
    info.dbType = kConduitDatabaseType;
    settings.SetSystem("Test Mail");
    settings.SetInterface("test");
    settings.SetUserAccount("bob@example.org");
    ASSERT_EQ(settings.Save(folder), 0);
    Reconnect();
  }
  void TearDown() override {
    SyncDeInit();
    tdlog::SetCaptureHook({});
    platform::MessageLoop::Current().SetClock(nullptr);
  }

  // A new session on the same handheld, through the hand that can fail a
  // command.
  void Reconnect() {
    SyncDeInit();
    failures.clear();
    transport = std::make_unique<testsupport::InProcessTransport>(
        [this](const Bytes& request) { return AnswerThrough(layer, request); }, &clock);
    ASSERT_EQ(SyncInit(transport.get()), 0);
    commands.clear();
  }

  handheld::Database& MailDb() {
    if (handheld::Database* db = model.FindDatabase(kMailDbName, 0)) return *db;
    handheld::Database db;
    db.name = kMailDbName;
    db.type = kConduitDatabaseType;
    db.creator = kMailCreator;
    return model.AddDatabase(std::move(db));
  }
  handheld::Record& AddRecord(uint32_t id, uint8_t attributes, uint8_t category,
                              const Bytes& data) {
    handheld::Database& db = MailDb();
    db.records.push_back(handheld::Record{id, attributes, category, data});
    return db.records.back();
  }
  handheld::Record* RecordOf(uint32_t id) { return MailDb().FindRecord(id); }
  // Every record of the mail database as it stands: id, attributes,
  // category and data.
  std::vector<std::string> Snapshot() {
    std::vector<std::string> out;
    for (const handheld::Record& r : MailDb().records) {
      out.push_back(std::to_string(r.id) + "/" + std::to_string(r.attributes) + "/" +
                    std::to_string(r.category) + "/" + std::string(r.data.begin(), r.data.end()));
    }
    return out;
  }
  // The live records (not deleted) of a category, by subject.
  std::vector<std::string> Subjects(int category = -1) {
    std::vector<std::string> out;
    for (const handheld::Record& r : MailDb().records) {
      if ((r.attributes & handheld::kAttrDeleted) != 0) continue;
      if (category >= 0 && r.category != category) continue;
      std::vector<std::string> texts = TextsOf(r.data);
      out.push_back(texts.empty() ? "" : texts[0]);
    }
    std::sort(out.begin(), out.end());
    return out;
  }
  void SetFilter(const Bytes& preference, uint16_t id = 1) {
    model.preferences[{kMailCreator, id, true}] = handheld::Preference{1, preference};
  }

  // Runs a fresh engine over the inbox; setup sees it before, after after.
  int32_t Run(SyncType type, const std::function<void(TestMailSystem&)>& setup = {},
              const std::function<void(TestMailSystem&)>& after = {}) {
    info.syncType = type;
    TestMailSystem engine(nullptr, &info, inbox);
    engine.UseMailSettings(&settings);
    engine.stableIds = stableIds;
    if (setup) setup(engine);
    const int32_t result = engine.RunMailSync();
    if (after) after(engine);
    return result;
  }

  std::string StorePath() const { return folder + "mail.dat"; }
  std::string StoreBytes() const {
    std::string bytes;
    platform::ReadFile(StorePath(), size_t{1} << 24, bytes);
    return bytes;
  }

  bool Logged(const std::string& text) const { return Lines(text) > 0; }
  int Lines(const std::string& text) const {
    int n = 0;
    for (const tdlog::Line& line : log) n += line.text == text;
    return n;
  }
  bool LoggedWith(const std::string& text, int32_t activity) const {
    for (const tdlog::Line& line : log) {
      if (line.text == text && line.activity == activity) return true;
    }
    return false;
  }
  int32_t EndActivity() const {
    for (auto it = log.rbegin(); it != log.rend(); ++it) {
      if (it->activity == kLogSectionEndOk || it->activity == kLogSectionEndError) {
        return it->activity;
      }
    }
    return -2;
  }
  std::string AllLog() const {
    std::string out;
    for (const tdlog::Line& line : log) out += line.text + "\n";
    return out;
  }
  // Whether the session's conduit token was given back.
  bool Unregistered() {
    int32_t token = 0;
    if (SyncRegisterConduit(&token) != 0) return false;
    SyncUnRegisterConduit(token);
    return true;
  }

  testsupport::TempHome home;
  testsupport::FakeClock clock;
  handheld::Model model;
  handheld::CommandLayer layer{model};
  std::unique_ptr<testsupport::InProcessTransport> transport;
  std::vector<tdlog::Line> log;
  std::string userFolder, folder;
  ConduitRunInfo info{};
  CMailSettings settings;
  Inbox inbox;
  bool stableIds = true;
};

}  // namespace mailtest
