/*
 * Runs one mail sync: RunMailSync registers the conduit and frames the run in the log, and
 * RunRegistered logs on, loads the store, opens the handheld's database, sends its outbox and then
 * synchronizes or overwrites. The first error skips the remaining transfer steps, but the store is
 * still saved and the mail system logged off. A fatal error also ends the calls to the handheld,
 * such as closing and unregistering. Preferences must be read before the outbox, because unpacking
 * a record uses the filter they fill. The mail system's own operations here are base versions that
 * fail or do nothing.
 */
#include "conduits/mail/engine/mail_conduit.h"

#include <cstring>
#include <new>
#include <optional>
#include <set>

#include "conduits/mail/codec/filter.h"
#include "conduits/mail/codec/mail_codec.h"
#include "conduits/mail/engine/record_block.h"
#include "conduits/mail/settings/mail_settings.h"
#include "conduits/mail/store/message.h"
#include "conduits/mail/store/message_mgr.h"
#include "platform/text/format.h"
#include "suite/tdlog/tdlog.h"
#include "suite/vorncmn/own_table.h"
#include "synclib/sync_api.h"

namespace {

// The table is built by including the list of texts with LSTR defined as an entry maker, so a text
// added to that list appears here without further work.
constexpr LangString kEntries[] = {
#define LSTR TANDRY_LANG_ENTRY
#include "conduits/mail/strings/mail.inc"
#undef LSTR
};
static_assert(LangIdsUnique(kEntries), "two mail texts share a number");
constexpr OwnStringTable kOwnTexts = MakeOwnStringTable(kEntries);

constexpr uint16_t kYieldCycles = 100;
// More than the buffer can take, 65535 against 32767 bytes; the buffer size goes along in the same
// block to state the real room.
constexpr uint16_t kPreferenceBytesWanted = 0xFFFF;
constexpr uint32_t kPreferenceBufferSize = 0x7FFF;
// The filter is kept twice, once for syncs in the cradle and once for remote ones. The signature
// has a single number for both.
constexpr uint16_t kCradlePreference = 1;
constexpr uint16_t kRemotePreference = 2;
constexpr uint16_t kSignaturePreference = 3;
constexpr const char* kDefaultStoreFile = "mail.dat";

// One value for the whole program, not one for each conduit, and unlimited until
// SetRecordByteBudget is called.
uint32_t budget = kUnlimitedByteBudget;

void Yield() {
  SyncYieldCycles(kYieldCycles);
}

// A text field of the run record, which need not end in a NUL.
std::string FieldText(const char* field, size_t size) {
  // The search for the NUL stops at the field's size, so a completely filled field is returned
  // whole and nothing beyond it is read.
  return std::string(field, strnlen(field, size));
}

}  // namespace

// The bit 0x2000 marks a fatal code: 0x2001 is fatal, 0x1FFF and 0 are not. -1 has every bit set
// and would pass the test by accident, so it is ruled out first.
bool IsFatalSyncError(int32_t code) {
  return code != -1 && (code & 0x2000) != 0;
}

uint32_t RecordByteBudget() {
  return budget;
}

void SetRecordByteBudget(uint32_t bytes) {
  budget = bytes;
}

const OwnStringTable& MailOwnTexts() {
  return kOwnTexts;
}

// info is read at once and must not be null. The language library may be null; MailText then uses
// the built-in texts.
CMailConduit::CMailConduit(ConduitCallback callback, const ConduitRunInfo* info,
                           HLANG languageLibrary)
    : callback_(callback), runInfo_(*info), languageLibrary_(languageLibrary) {}

CMailConduit::~CMailConduit() {
  codec_.reset();
  readMessage_.reset();
  // This pointer owns nothing and may point at the message just released, so it is cleared with
  // it.
  currentMessage_ = nullptr;
  store_.reset();
  filter_.reset();
}

// --- The base class's operations ------------------------------------------------

int32_t CMailConduit::SendMail(CMessage& message) {
  // The nonzero result makes SendHandheldOutbox count the message as not sent and leave it on the
  // handheld.
  LogMailSystemError(mail_text::kSendFailed, &message);
  return kMailSendFailed;
}

int32_t CMailConduit::FindNextMail() {
  LogMailSystemError(mail_text::kNextFailed, nullptr);
  return kMailNextFailed;
}

int32_t CMailConduit::DeleteMail() {
  LogMailSystemError(mail_text::kDeleteFailed, currentMessage_);
  return kMailDeleteFailed;
}

int32_t CMailConduit::MarkMailRead() {
  LogMailSystemError(mail_text::kMarkReadFailed, currentMessage_);
  return kMailMarkReadFailed;
}

int32_t CMailConduit::ReadMail() {
  LogMailSystemError(mail_text::kReadMailFailed, nullptr);
  return kMailReadFailed;
}

int32_t CMailConduit::FreeReadMail() {
  LogMailSystemError(mail_text::kFreeFailed, nullptr);
  return kMailFreeFailed;
}

int32_t CMailConduit::ResolveRecipient(const std::string&, std::string&, std::string&) {
  return 0;
}

int32_t CMailConduit::HasStableMailIds() {
  return 0;
}

int32_t CMailConduit::BuildOutgoingMail(CMessage&) {
  return 0;
}

int32_t CMailConduit::ConvertIncomingMail(CMessage&) {
  return 0;
}

int32_t CMailConduit::ParseMailDate() {
  return 0;
}

int32_t CMailConduit::FormatMailDate(time_t) {
  return 0;
}

int32_t CMailConduit::FreeOutgoingMail() {
  return 0;
}

int32_t CMailConduit::LogonMailSystem() {
  // The nonzero result ends RunRegistered before a store exists or a database is open, so there is
  // nothing to save, close or log off.
  LogMailSystemError(mail_text::kLogonFailed, nullptr);
  return kMailLogonFailed;
}

int32_t CMailConduit::LogoffMailSystem() {
  LogMailSystemError(mail_text::kLogoffFailed, nullptr);
  return kMailLogoffFailed;
}

// --- Current message --------------------------------------------------------------

void CMailConduit::SetCurrentDesktopId(std::string_view id) {
  // A longer id is cut to kMailDesktopIdMax characters, so ids that differ only beyond that become
  // the same.
  currentId_.assign(id.substr(0, kMailDesktopIdMax));
}

void CMailConduit::ClearCurrentDesktopMessage() {
  currentId_.clear();
  currentRef_ = {};
}

// Takes ownership and makes the message the current one; the message adopted before is destroyed.
void CMailConduit::AdoptReadMessage(std::unique_ptr<CMessage> message) {
  readMessage_ = std::move(message);
  currentMessage_ = readMessage_.get();
}

// currentMessage_ still points at the message handed out, so it is good only while the new owner
// keeps it.
std::unique_ptr<CMessage> CMailConduit::TakeReadMessage() {
  return std::move(readMessage_);
}

void CMailConduit::MakeCurrent(const CMessage& stored) {
  SetCurrentDesktopId(stored.desktopId);
  currentRef_ = {stored.desktopReference[0], stored.desktopReference[1]};
}

// Settings supplied from elsewhere come first; otherwise one object is made on first use and kept,
// so that the Save after an overwrite writes the same settings that RunMailSync loaded.
CMailSettings& CMailConduit::MailSettings() {
  if (settings_ != nullptr) return *settings_;
  if (!ownSettings_) ownSettings_ = std::make_unique<CMailSettings>();
  return *ownSettings_;
}

// An empty text from the library counts as missing and falls through to the built-in one. An id
// unknown to both gives an empty string.
std::string CMailConduit::MailText(uint32_t id) const {
  if (languageLibrary_ != nullptr) {
    std::string text = vorncmn::LoadString(languageLibrary_, id);
    if (!text.empty()) return text;
  }
  const char* own = kOwnTexts.Find(id);
  return own != nullptr ? own : "";
}

// --- The run ------------------------------------------------------------------------

int32_t CMailConduit::RunMailSync() {
  // Decided before registering, so a type not listed here, such as SYNC_HANDHELD_OVERWRITES, is
  // refused without touching the handheld or the log.
  switch (runInfo_.syncType) {
    case SYNC_DO_NOTHING:
      LogWriteLine((MailText(mail_text::kName) + " - " + MailText(mail_text::kDoNothing)).c_str(),
                   kLogPlain, 0);
      return 0;
    case SYNC_FAST:
    case SYNC_SLOW:
    case SYNC_DESKTOP_OVERWRITES:
      break;
    default:
      return kMailUnknownSyncType;
  }

  int32_t token = 0;
  if (const int32_t r = SyncRegisterConduit(&token); r != 0) return r;
  LogWriteLine("", kLogSectionStart, 0);
  Yield();

  const std::string folder = FieldText(runInfo_.localFolder, sizeof runInfo_.localFolder);
  CMailSettings& settings = MailSettings();
  settings.SetLanguageLibrary(languageLibrary_);
  // Settings that do not load end the run without an error: the log section closes as good and the
  // conduit is unregistered.
  if (settings.Load(folder) != 0) {
    LogWriteLine(MailText(mail_text::kName).c_str(), kLogSectionEndOk, 0);
    SyncUnRegisterConduit(token);
    return 0;
  }

  if (codec_) codec_->SetUserAccount(settings.GetUserAccount());
  const int32_t error = RunRegistered();
  LogWriteLine(MailText(mail_text::kName).c_str(),
               error != 0 ? kLogSectionEndError : kLogSectionEndOk, 0);
  if (!IsFatalSyncError(error)) SyncUnRegisterConduit(token);
  // The manager tells a failed run by its result: a run that ended early
  // (a lost link, a cancel, a refused write) is not "successful".
  return error;
}

int32_t CMailConduit::RunRegistered() {
  Yield();
  int32_t error = LogonMailSystem();
  if (error == 0) {
    loggedOn_ = true;
    Yield();
    // A damaged store does not stop the run; SaveMessageStore tells the user about it at the end.
    LoadMessageStore();
    error = OpenMailDatabase();
    if (error == 0) {
      ReadMailPreferences();
      // ReadMailPreferences returns nothing, so a fatal error met there arrives through linkError_
      // and must be checked before the handheld is used again. The outbox goes out before either
      // kind of sync, so mail written on the handheld is sent before its records can be
      // overwritten.
      error = linkError_ != 0 ? linkError_ : SendHandheldOutbox();
    }
    if (error == 0) {
      if (runInfo_.syncType == SYNC_DESKTOP_OVERWRITES) {
        error = OverwriteHandheldMail();
        if (error == 0) {
          const std::string folder = FieldText(runInfo_.localFolder, sizeof runInfo_.localFolder);
          error = MailSettings().Save(folder);
        }
      } else {
        error = SynchronizeMail();
      }
    }
  }

  // Also reached after an ordinary error, so that an opened database is closed again.
  if (!IsFatalSyncError(error) && dbOpen_) {
    const int32_t closed = SyncCloseDB(dbHandle_);
    dbOpen_ = false;
    // A link lost at the very end is still a failed run.
    if (error == 0 && IsFatalSyncError(closed)) error = closed;
  }
  Yield();
  // The store is saved after failed runs too, which keeps the marks set on messages already sent.
  // A failed save is logged but does not change the run's result.
  if (store_ && SaveMessageStore() != 0) {
    WriteMailLogHeader();
    LogLine(mail_text::kSaveFailed, kLogSaveFailed);
    LogLine(mail_text::kDiskFullHint, kLogPlain);
  }
  Yield();
  if (loggedOn_) {
    LogoffMailSystem();
    loggedOn_ = false;
  }
  return error;
}

std::string CMailConduit::StorePath() const {
  std::string name = FieldText(runInfo_.localFileName, sizeof runInfo_.localFileName);
  if (name.empty()) name = kDefaultStoreFile;
  // The two parts are joined as they are, so the folder has to end in a separator: "/users/Ann/"
  // gives "/users/Ann/mail.dat" when no file name is set.
  return FieldText(runInfo_.localFolder, sizeof runInfo_.localFolder) + name;
}

int32_t CMailConduit::LoadMessageStore() {
  store_ = std::make_unique<CMessageMgr>();
  return store_->Load(StorePath());
}

int32_t CMailConduit::SaveMessageStore() {
  if (!store_) return 0;
  const int32_t saved = store_->Save(StorePath());
  // A file that could not be read whole is not overwritten by what was read
  // of it: the store kept it aside, and the user learns where.
  if (!store_->BadCopyPath().empty()) {
    WriteMailLogHeader();
    LogWriteLine(
        platform::FormatPositional(MailText(mail_text::kStoreDamaged), {store_->BadCopyPath()})
            .c_str(),
        kLogSaveFailed, 0);
  }
  return saved;
}

int32_t CMailConduit::OpenMailDatabase() {
  const char* name = runInfo_.remoteNames[0] != nullptr ? runInfo_.remoteNames[0] : "";
  int32_t result = SyncOpenDB(name, 0, &dbHandle_, kMailOpenMode);
  // A missing database is created, as on a handheld that has none yet; other errors are reported
  // and returned.
  if (result == SR_NOT_FOUND) {
    CreateDbBlock block;
    std::memset(&block, 0, sizeof block);
    block.creator = runInfo_.creator;
    block.flags = 0;
    block.card = static_cast<uint8_t>(runInfo_.card & 0xFF);
    std::strncpy(block.name, name, sizeof block.name - 1);
    block.type = runInfo_.dbType;
    block.version = 0;
    result = SyncCreateDB(&block);
    if (result == 0) dbHandle_ = block.handle;
  }
  if (result == 0) {
    dbOpen_ = true;
    return 0;
  }
  WriteMailLogHeader();
  LogLine(mail_text::kDbOpenFailed, kLogReadFailed);
  return result;
}

void CMailConduit::ReadMailPreferences() {
  // Made before the first early return, so that SendHandheldOutbox has a filter to pass on even
  // when no preference could be read.
  filter_ = std::make_unique<CFilter>();
  std::unique_ptr<uint8_t[]> buffer(new (std::nothrow) uint8_t[kPreferenceBufferSize]());
  if (!buffer) return;
  PreferenceBlock block;
  std::memset(&block, 0, sizeof block);
  block.creator = runInfo_.creator;
  block.preferenceId = runInfo_.remoteLink != 0 ? kRemotePreference : kCradlePreference;
  block.bytesWanted = kPreferenceBytesWanted;
  block.backedUp = 1;
  block.bufferSize = kPreferenceBufferSize;
  block.buffer = buffer.get();
  const int32_t filterRead = SyncReadAppPreference(&block);
  if (IsFatalSyncError(filterRead)) {
    linkError_ = filterRead;
    return;
  }
  if (filterRead == 0 && codec_ && codec_->ReadFilterPreference(*filter_, block) != 0) {
    WriteMailLogHeader();
    LogLine(mail_text::kPrefsFailed, kLogReadFailed);
  }

  // The buffer and block are used a second time. Clearing them keeps bytes and counts of the
  // filter from being taken for part of the signature.
  std::memset(buffer.get(), 0, kPreferenceBufferSize);
  block.preferenceId = kSignaturePreference;
  block.bytesCopied = 0;
  block.handheldSize = 0;
  const int32_t signatureRead = SyncReadAppPreference(&block);
  if (IsFatalSyncError(signatureRead)) linkError_ = signatureRead;
  if (signatureRead == 0 && codec_) {
    std::string signature;
    codec_->ReadSignaturePreference(signature, block);
    if (!signature.empty()) filter_->signature = signature;
  }
}

int32_t CMailConduit::SendHandheldOutbox() {
  HandheldRecordBlock block;
  std::unique_ptr<uint8_t[]> buffer = NewMailRecordBlock(dbHandle_, block);
  if (!buffer) return kMailNoRecordBuffer;
  block.category = kMailOutbox;
  int failures = 0;

  int32_t readError = SyncResetRecordIndex(dbHandle_);
  int32_t result = 0;
  // A delete sends the handheld's read position back to the first record:
  // a record the mail system refused is met again and passed over.
  std::set<uint32_t> refused;
  while (readError == 0 && result == 0) {
    readError = SyncReadNextRecInCategory(&block);
    if (readError != 0) break;
    const uint32_t recordId = block.recordId;  // the block is packed
    // With A refused and B sent, deleting B puts the reading back at A. Its id is in the set, so
    // it is passed over and C comes next; otherwise A would be sent and counted again.
    if (refused.count(recordId) != 0) {
      std::memset(buffer.get(), 0, block.bufferSize);
      block.category = kMailOutbox;
      continue;
    }
    auto message = std::make_unique<CMessage>();
    currentMessage_ = message.get();
    // A record that cannot be unpacked ends the loop, while one that the mail system refuses is
    // counted and the next is tried.
    if (!codec_ || codec_->UnpackMailRecord(*filter_, *message, block) != 0) {
      result = kMailUnpackFailed;
    } else if (SendMail(*message) != 0) {
      ++failures;
      refused.insert(recordId);
    } else {
      CMessage* stored = nullptr;
      // The stored copy of a sent message is marked before its handheld record is deleted.
      if (store_ && store_->FindByRecordId(message->recordId, &stored) >= 0) stored->dropMark = 1;
      HandheldRecordBlock del = block;
      del.recordId = message->recordId;
      result = SyncDeleteRec(&del);
    }
    // Cleared first, since it points at the message destroyed on the next line.
    currentMessage_ = nullptr;
    message.reset();
    std::memset(buffer.get(), 0, block.bufferSize);
    block.category = kMailOutbox;
  }
  // SR_NOT_FOUND is the normal end of the category, not a failure.
  if (readError != 0 && readError != SR_NOT_FOUND) {
    LogReadFailure();
    // A read that failed is the run's error: on a lost link nothing more may
    // go to the handheld.
    if (result == 0) result = readError;
  }
  if (failures > 0 && !IsFatalSyncError(result)) {
    // If the translated text cannot be filled with the count, the built-in one is used instead,
    // and an empty entry if that fails too.
    std::optional<std::string> text =
        platform::FillTableText(MailText(mail_text::kNotSent), {int64_t{failures}});
    if (!text)
      text = platform::FillTableText(kOwnTexts.Find(mail_text::kNotSent), {int64_t{failures}});
    const int32_t logged = SyncAddLogEntry(text.value_or("").c_str());
    if (result == 0 && IsFatalSyncError(logged)) result = logged;
  }
  return result;
}
