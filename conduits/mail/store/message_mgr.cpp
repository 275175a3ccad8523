/*
 * Holds the store in memory between one read and one write of the whole file, with linear searches
 * in between. Load records in state_ how the read went, and Save goes by it to decide whether the
 * file on disk must be moved aside first. A run therefore loads and saves the same path through
 * the same object. error_ starts empty in both and is filled on failure, except that a missing
 * file leaves it empty.
 */
#include "conduits/mail/store/message_mgr.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <vector>

#include "platform/archive/archive_reader.h"
#include "platform/archive/archive_writer.h"
#include "platform/files/locked_file.h"
#include "platform/files/read_file.h"
#include "platform/text/format.h"
#include "synclib/sync_api.h"

namespace {

constexpr unsigned kStoreFileMode = 0600;

// Lets the manager's window work while a large store is read or written.
void Yield() {
  SyncYieldCycles(100);
}

}  // namespace

int32_t CMessageMgr::Load(const std::string& path) {
  error_.clear();
  std::string bytes;
  if (!platform::ReadFile(path, kMaxMessageStoreBytes, bytes)) {
    // Copied at once, because the calls that build the message may change errno.
    const int readErrno = errno;
    if (readErrno == ENOENT) {
      state_ = MessageStoreState::kMissing;
      return kMessageStoreMissing;
    }
    state_ = MessageStoreState::kUnreadable;
    error_ = path + ": " +
             (readErrno == EFBIG    ? std::string("larger than a message store can be")
              : readErrno == EINVAL ? std::string("not a regular file")
                                    : std::string(std::strerror(readErrno)));
    return kMessageStoreUnreadable;
  }

  // Comes only after the file was read, which is why a missing or unreadable file leaves the store
  // as it is.
  RemoveAll();
  platform::ArchiveReader in(bytes);
  int32_t count = 0;
  bool whole = in.GetI32(count);
  if (whole && count < 0) {
    whole = in.FailAt(0, platform::FormatPrintf("a message count of %d", static_cast<int>(count)));
  }
  for (int32_t i = 0; whole && i < count; ++i) {
    // Tested inside the loop so that the messages that fit are kept: a count of 70000 reads 65536
    // of them, then fails.
    if (static_cast<size_t>(i) == kMaxCollectionElements) {
      whole = in.Fail(platform::FormatPrintf("a message count of %d, more than a store holds",
                                             static_cast<int>(count)));
      break;
    }
    Yield();
    auto message = std::make_unique<CMessage>();
    whole = message->Serialize(in);
    if (!whole) {
      // Numbered from 1: a fault at i = 2 of 5 reads "message 3 of 5". The reader's own text is
      // added further down.
      error_ = platform::FormatPrintf("%s: message %d of %d: ", path.c_str(),
                                      static_cast<int>(i + 1), static_cast<int>(count));
      break;
    }
    Append(std::move(message));
  }
  // Bytes left over count as damage even though every message was read, so Save will keep the old
  // file.
  if (whole && in.Remaining() != 0) {
    whole = in.Fail(platform::FormatPrintf("%zu bytes after the last message", in.Remaining()));
  }
  if (!whole) {
    // Already filled when a message failed; the other faults still need the path in front.
    if (error_.empty()) error_ = path + ": ";
    error_ += in.Error();
    state_ = MessageStoreState::kDamaged;
    return kMessageStoreDamaged;
  }
  state_ = MessageStoreState::kLoaded;
  return kMessageStoreOk;
}

int32_t CMessageMgr::Save(const std::string& path) {
  error_.clear();
  badCopy_.clear();

  // The indexes are collected first, because removing an element during Enumerate would break its
  // walk through the map.
  std::vector<int32_t> dropped;
  Enumerate([&dropped](int32_t index, const CMessage& message) {
    Yield();
    if (message.dropMark != 0) dropped.push_back(index);
  });
  for (int32_t index : dropped) RemoveAt(index);

  platform::ArchiveWriter out;
  out.PutI32(GetCount());
  Enumerate([&out](int32_t, const CMessage& message) {
    Yield();
    message.Serialize(out);
  });
  // Checked before anything on disk is touched, so a text that does not fit leaves the old file in
  // its place.
  if (!out.ok()) {
    error_ = path + ": a text too long for the file";
    return kMessageStoreNotWritten;
  }

  // What could not be read whole is kept for the user, never overwritten.
  if (state_ == MessageStoreState::kUnreadable || state_ == MessageStoreState::kDamaged) {
    const std::string bad = path + ".bad";
    if (std::rename(path.c_str(), bad.c_str()) == 0) {
      badCopy_ = bad;
    } else if (errno != ENOENT) {
      error_ = path + ": cannot be moved aside to " + bad + ": " + std::strerror(errno);
      return kMessageStoreNotWritten;
    }
  }

  platform::LockedFileOptions options{kMaxMessageStoreBytes};
  options.newFileMode = kStoreFileMode;
  const std::string& bytes = out.Bytes();
  // Ignores what is on disk and puts the whole new store in its place.
  auto replace = [&bytes](std::string& onDisk) {
    onDisk = bytes;
    return true;
  };
  if (!platform::UpdateFileLocked(path, replace, options)) {
    error_ = path + ": " + std::strerror(errno);
    return kMessageStoreNotWritten;
  }
  // Without this a second Save after a damaged load would move the good file just written to
  // ".bad".
  state_ = MessageStoreState::kLoaded;
  return kMessageStoreOk;
}

// A null message is allowed when only the index is wanted; otherwise it is set on both outcomes.
int32_t CMessageMgr::FindByRecordId(uint32_t recordId, CMessage** message) const {
  for (int32_t i = 0; i < GetCount(); ++i) {
    CMessage* candidate = Lookup(i);
    if (candidate != nullptr && candidate->recordId == recordId) {
      if (message != nullptr) *message = candidate;
      return i;
    }
  }
  if (message != nullptr) *message = nullptr;
  return -1;
}

// The match is exact; an empty id finds the first message whose own id is empty.
CMessage* CMessageMgr::FindByDesktopId(const std::string& desktopId) const {
  for (int32_t i = 0; i < GetCount(); ++i) {
    CMessage* candidate = Lookup(i);
    if (candidate != nullptr && candidate->desktopId == desktopId) return candidate;
  }
  return nullptr;
}

// Enumerate cannot be stopped early, so the test of found keeps the first match.
CMessage* CMessageMgr::FindByDateAndSubject(const CMessage& message) const {
  CMessage* found = nullptr;
  Enumerate([&](int32_t, CMessage& stored) {
    if (found == nullptr && stored.date == message.date && stored.subject == message.subject &&
        stored.desktopId.empty() && stored.desktopReference[0] == 0 &&
        stored.desktopReference[1] == 0) {
      found = &stored;
    }
  });
  return found;
}

CMessage* CMessageMgr::FindByContent(const CMessage& message) const {
  CMessage* found = nullptr;
  Enumerate([&](int32_t, CMessage& stored) {
    if (found != nullptr || stored.onHandheld != 0) return;
    // Handheld times carry no seconds: a stored message dated earlier passes.
    if (int64_t{stored.date} - int64_t{message.date} >= 60) return;
    if (stored.subject != message.subject || stored.senderAddress != message.senderAddress ||
        stored.category != message.category) {
      return;
    }
    const bool sameBody = stored.body == message.body;
    // A truncated stored "Hello wor" matches an incoming "Hello world". The reverse, a shorter
    // incoming body, does not match.
    const bool continuesTruncated = stored.truncated != 0 &&
                                    message.body.size() > stored.body.size() &&
                                    message.body.compare(0, stored.body.size(), stored.body) == 0;
    if (sameBody || continuesTruncated) found = &stored;
  });
  return found;
}

// A null message also gives 0, and the stored one then stays.
int32_t CMessageMgr::Replace(int32_t index, std::unique_ptr<CMessage> message) {
  return ReplaceAt(index, std::move(message)) ? 1 : 0;
}
