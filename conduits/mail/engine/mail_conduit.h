// The mail engine: one object carries out one OpenConduit call of the mail
// conduit, synchronising the handheld's mail database with a desktop mail
// system that a derived class (an adapter) reaches through the virtual
// operations below. The engine itself never talks to a mail system.
//
// Where the work lives:
//   mail_conduit.cpp    construction, the run, opening the database, the
//                       preferences, the outbox, the base operations
//   mail_log.cpp        the log helpers and the description line
//   mail_passes.cpp     fast and slow sync, desktop overwrites handheld
//   mail_reconcile.cpp  the handheld's changes and the id list
//   mail_write.cpp      writing a record and the byte budget
#pragma once

#include <cstdint>
#include <ctime>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "conduits/mail/mail_text_ids.h"
#include "manager/conduit/conduit_api.h"
#include "suite/vorncmn/lang_table.h"
#include "suite/vorncmn/vorncmn.h"
#include "synclib/sync_records.h"

class CMessage;
class CMessageMgr;
class CFilter;
class CMailRecordCodec;
class CMailSettings;

// The engine's own results; any other nonzero result is a Sync API code or
// an adapter's result passed on.
inline constexpr int32_t kMailNoWriteBuffer = 0x1008;    // no record buffer for a write
inline constexpr int32_t kMailNoRecordBuffer = 0x100A;   // allocating a record buffer failed
inline constexpr int32_t kMailPackFailed = 0x100F;       // the codec could not pack a message
inline constexpr int32_t kMailUnpackFailed = 0x1010;     // the codec could not unpack a record
inline constexpr int32_t kMailUnknownSyncType = 0x1012;  // a sync type the engine refuses
inline constexpr int32_t kMailOverBudget = -1;           // a write skipped: over the byte budget

// Results of the base class's operations, the same numbers as their texts'
// old numbers so that an adapter that keeps them reports alike.
inline constexpr int32_t kMailSendFailed = 6105;
inline constexpr int32_t kMailNextFailed = 6110;
inline constexpr int32_t kMailDeleteFailed = 6104;
inline constexpr int32_t kMailMarkReadFailed = 6107;
inline constexpr int32_t kMailReadFailed = 6106;
inline constexpr int32_t kMailFreeFailed = 6111;
inline constexpr int32_t kMailLogonFailed = 6108;
inline constexpr int32_t kMailLogoffFailed = 6109;

// The category of a handheld mail record.
enum MailCategory : int32_t {
  kMailInbox = 0,
  kMailOutbox = 1,
  kMailDeleted = 2,
  kMailKept = 3,  // 3 and 4: mail the user keeps on the handheld
  kMailKept2 = 4,
};

inline constexpr uint16_t kMailRecordBufferSize = 0x7FFF;
inline constexpr uint8_t kMailOpenMode = 0xE0;
inline constexpr size_t kMailDesktopIdMax = 511;  // characters of a desktop id

// A lost link: after it no command goes to the handheld.
bool IsFatalSyncError(int32_t code);

// The byte budget of the loaded plug-in: the largest record the next write
// may send. Unlimited when the library loads.
uint32_t RecordByteBudget();
void SetRecordByteBudget(uint32_t bytes);
inline constexpr uint32_t kUnlimitedByteBudget = 0xFFFFFFFF;

// The mail conduit's own string table (strings/mail.inc), for every text while
// its language library POSTLANG is not open.
const OwnStringTable& MailOwnTexts();

// The numeric reference of a desktop message, for mail systems that number
// their messages; 0, 0 otherwise.
struct MailReference {
  uint32_t first = 0;
  uint32_t second = 0;
  bool IsZero() const { return first == 0 && second == 0; }
  bool operator==(const MailReference&) const = default;
};

class CMailConduit {
 public:
  // Keeps the callback and a copy of the run record; the adapter's
  // constructor then makes the codec. languageLibrary: POSTLANG when the
  // plug-in opened it, else null (the own table serves).
  CMailConduit(ConduitCallback callback, const ConduitRunInfo* info,
               HLANG languageLibrary = nullptr);
  CMailConduit(const CMailConduit&) = delete;
  CMailConduit& operator=(const CMailConduit&) = delete;

  // --- The mail system's operations, in the order of the class's table ------
  // The message was handed to the mail system; nonzero: not sent.
  virtual int32_t SendMail(CMessage& message);
  // Moves the current id and reference to the next inbox message; an empty id
  // with reference 0, 0 before the first and after the last one.
  virtual int32_t FindNextMail();
  // The current desktop message leaves the inbox.
  virtual int32_t DeleteMail();
  // The current desktop message is marked read.
  virtual int32_t MarkMailRead();
  // On success a new message, filled from the current desktop message and
  // not marked read, is the current message (AdoptReadMessage); the engine
  // owns it from then on.
  virtual int32_t ReadMail();
  virtual int32_t FreeReadMail();
  virtual int32_t ResolveRecipient(const std::string& name, std::string& outName,
                                   std::string& outAddress);
  // Nonzero when a message keeps its desktop id from one sync to the next.
  virtual int32_t HasStableMailIds();
  virtual int32_t BuildOutgoingMail(CMessage& message);
  virtual int32_t ConvertIncomingMail(CMessage& message);
  virtual int32_t ParseMailDate();
  virtual int32_t FormatMailDate(time_t time);
  virtual int32_t FreeOutgoingMail();
  // Destroys the codec, the store and the filter.
  virtual ~CMailConduit();
  virtual int32_t LogonMailSystem();
  // Only after a successful logon; the result is not used.
  virtual int32_t LogoffMailSystem();

  // --- The run ----------------------------------------------------------------
  // The whole run by the run record's sync type. 0 for a run that did its
  // work; the run's error otherwise (also after a lost link or a cancel), so
  // that the manager reports the failure.
  int32_t RunMailSync();

  // --- Log helpers --------------------------------------------------------------
  // The section header, the text with activity 13, and with a message its
  // description line.
  void LogMailSystemError(uint32_t textId, const CMessage* message);
  // The section header, the text and the description line, both plain.
  void LogMessageNotice(uint32_t textId, const CMessage& message);
  // "-- Mail" when the section has no problem line yet.
  void WriteMailLogHeader();
  // The one-line description of a message in error lines, at most 128
  // characters.
  std::string DescribeMessage(const CMessage& message) const;

  // The text of a number: POSTLANG's, else the own table's.
  std::string MailText(uint32_t id) const;

  // The settings the run loads and, after a desktop-overwrites run, saves: the
  // plug-in's one object. Without one the engine keeps its own.
  void UseMailSettings(CMailSettings* settings) { settings_ = settings; }
  CMailSettings& MailSettings();

  // --- The steps and passes (also called by the tests) -----------------------
  int32_t OpenMailDatabase();
  void ReadMailPreferences();
  int32_t SendHandheldOutbox();
  int32_t LoadMessageStore();
  int32_t SaveMessageStore();
  // Local folder + local file name, or + "mail.dat" without one.
  std::string StorePath() const;

  int32_t SynchronizeMail();
  int32_t OverwriteHandheldMail();
  int32_t RefreshOnHandheld();
  int32_t FetchDesktopInbox();
  int32_t ReconcileHandheld();
  int32_t ApplyHandheldDeletion(std::unique_ptr<CMessage> handheld);
  int32_t ApplyHandheldChange(std::unique_ptr<CMessage> handheld);
  int32_t RemoveDesktopDeleted();
  int32_t PushReadFlags();
  int32_t SendDesktopMail();
  int32_t WriteMailRecord(CMessage& message);
  // 1: the filter lets the message go to the handheld.
  int32_t PassesMailFilter(const CMessage& message) const;

  // --- State the adapters and the tests read ----------------------------------
  ConduitRunInfo& RunInfo() { return runInfo_; }
  const ConduitRunInfo& RunInfo() const { return runInfo_; }
  CMessageMgr* Store() { return store_.get(); }
  CFilter* Filter() { return filter_.get(); }
  CMailRecordCodec* Codec() { return codec_.get(); }
  uint8_t DatabaseHandle() const { return dbHandle_; }
  bool DatabaseOpen() const { return dbOpen_; }
  CMessage* CurrentMessage() { return currentMessage_; }
  const std::string& CurrentDesktopId() const { return currentId_; }
  const MailReference& CurrentReference() const { return currentRef_; }
  // At most kMailDesktopIdMax characters are kept.
  void SetCurrentDesktopId(std::string_view id);
  void SetCurrentReference(MailReference ref) { currentRef_ = ref; }
  // Both empty: before the first and after the last inbox message.
  void ClearCurrentDesktopMessage();
  // ReadMail's message becomes the current one; the engine takes it after
  // the call.
  void AdoptReadMessage(std::unique_ptr<CMessage> message);

 protected:
  // Makes the store message's desktop id and reference the current ones.
  void MakeCurrent(const CMessage& stored);
  // The message ReadMail adopted, now the caller's; null when there is none.
  std::unique_ptr<CMessage> TakeReadMessage();
  // The handheld's record ids (RefreshOnHandheld, ReconcileHandheld).
  // countFailed tells which call failed.
  int32_t ReadHandheldIds(std::vector<uint32_t>& ids, bool& countFailed);
  void LogReadFailure();
  void LogPurgeFailure();
  void LogWriteFailure(const CMessage& message, bool newRecord);
  void LogLine(uint32_t textId, int32_t activity) const;

  std::unique_ptr<CMailRecordCodec> codec_;  // made by the adapter's constructor
  ConduitCallback callback_;                 // kept; the engine never calls it
  ConduitRunInfo runInfo_;
  std::unique_ptr<CMessageMgr> store_;  // null until the store is loaded
  CMessage* currentMessage_ = nullptr;  // not owned
  std::unique_ptr<CFilter> filter_;     // null until the preferences are read
  uint8_t dbHandle_ = 0;
  bool dbOpen_ = false;
  MailReference currentRef_;
  std::string currentId_;

 private:
  // Steps 3 to 10 of a fast, slow or desktop-overwrites run; the run's error.
  int32_t RunRegistered();

  HLANG languageLibrary_;
  CMailSettings* settings_ = nullptr;
  std::unique_ptr<CMailSettings> ownSettings_;
  std::unique_ptr<CMessage> readMessage_;  // what ReadMail adopted
  bool loggedOn_ = false;
  // A command whose result the run otherwise ignores lost the link: no more
  // handheld calls, and the run fails with it.
  int32_t linkError_ = 0;
};
