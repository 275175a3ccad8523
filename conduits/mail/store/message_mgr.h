// The message store: every message the mail conduit has seen on either side,
// kept between runs in mail.dat in the conduit's folder of the user.
//
// mail.dat: a signed 32-bit message count, then each message's record
// (CMessage::Serialize); no header, no class records; integers 32-bit
// little-endian, texts as the archive writes them.
//
// A store file that could not be read, or was damaged, is never lost to the
// partial copy the run writes back: Save moves it aside to "<path>.bad"
// first and tells so (BadCopyPath), so that the engine can log it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "conduits/mail/store/indexed_collection.h"
#include "conduits/mail/store/message.h"

// Results of Load and Save.
inline constexpr int32_t kMessageStoreOk = 0;
inline constexpr int32_t kMessageStoreUnreadable = 1;  // cannot be read (or too large)
inline constexpr int32_t kMessageStoreNotWritten = 2;  // cannot be written; the old file stays
inline constexpr int32_t kMessageStoreDamaged = 3;     // ends early, or a count it cannot hold
inline constexpr int32_t kMessageStoreMissing = 0x1102;

// A larger mail.dat is refused as unreadable.
inline constexpr size_t kMaxMessageStoreBytes = size_t{512} << 20;

enum class MessageStoreState {
  kNotLoaded,   // Load not called
  kLoaded,      // read whole
  kMissing,     // no file: the save creates it
  kUnreadable,  // the file is there and could not be read
  kDamaged,     // read up to a fault; the messages before it are kept
};

class CMessageMgr : public CIndexedCollection<CMessage> {
 public:
  static constexpr std::string_view kClassName = "CMessageMgr";
  static constexpr uint16_t kSchema = 1;

  // 0; kMessageStoreMissing or kMessageStoreUnreadable with the store left
  // as it is; kMessageStoreDamaged with the messages read whole before the
  // fault. LastError() tells what went wrong.
  int32_t Load(const std::string& path);
  // Drops the messages with a drop mark (the other indexes keep theirs) and
  // writes the rest in index order, atomically under the file's lock. After
  // a load that found the file unreadable or damaged, that file is first
  // renamed to "<path>.bad"; when that fails nothing is written. 0 or
  // kMessageStoreNotWritten.
  int32_t Save(const std::string& path);

  // The first by index order; -1 and none when no message has the id.
  int32_t FindByRecordId(uint32_t recordId, CMessage** message) const;
  CMessage* FindByDesktopId(const std::string& desktopId) const;
  // Same date and subject, and not known to the mail system by id or reference.
  CMessage* FindByDateAndSubject(const CMessage& message) const;
  // A handheld record whose id the store does not know: a message not on the
  // handheld, of the same subject, sender address, category and body (or
  // a truncated one whose body m's body continues), dated less than 60
  // seconds after m.
  CMessage* FindByContent(const CMessage& message) const;
  // 1 when the index held a message, now destroyed and replaced; 0 when not,
  // the given message then destroyed.
  int32_t Replace(int32_t index, std::unique_ptr<CMessage> message);

  MessageStoreState State() const { return state_; }
  // What the last Load or Save that failed found, naming the file.
  const std::string& LastError() const { return error_; }
  // Where the last Save put the file it would not overwrite; empty otherwise.
  const std::string& BadCopyPath() const { return badCopy_; }

 private:
  MessageStoreState state_ = MessageStoreState::kNotLoaded;
  std::string error_;
  std::string badCopy_;
};
