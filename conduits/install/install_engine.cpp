/*
 * Installs the database files of a folder on the handheld, one at a time and in name order, and
 * logs how each one ended. Every file is read whole into one buffer and parsed, then passes
 * through the choice of a name, creation, the writing of its entries and closing. These steps
 * share the header, handle, created flag and database name, which belong to the current file,
 * while the restart flag gathers over the whole run. A failed install is deleted from the
 * handheld; if the link is lost, its name is noted on disk instead, so that a later session can
 * replace it.
 */
#include "conduits/install/install_engine.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <vector>

#include "conduits/framework/engine_text_ids.h"
#include "conduits/install/install_names.h"
#include "platform/files/atomic_file.h"
#include "platform/files/paths.h"
#include "platform/files/read_file.h"
#include "suite/tdlog/tdlog.h"
#include "suite/vorncmn/own_table.h"
#include "synclib/sync_api.h"

namespace {

constexpr LangString kEntries[] = {
#define LSTR TANDRY_LANG_ENTRY
#include "conduits/install/strings/install.inc"
#undef LSTR
};
static_assert(LangIdsUnique(kEntries), "two install texts share a number");
constexpr OwnStringTable kOwnTexts = MakeOwnStringTable(kEntries);

// The largest file taken, as the install queue takes.
constexpr size_t kMaxFileBytes = size_t{64} << 20;

constexpr uint32_t kMacroCreator = FourCharCode('q', 'v', 'm', 'x');
constexpr uint32_t kMacroType = FourCharCode('m', 'a', 'c', 'r');
// Databases of this type and the next set the restart flag once created, even when their
// attributes do not ask for it.
constexpr uint32_t kExtensionType = FourCharCode('e', 'x', 't', 'n');
constexpr uint32_t kPatchType = FourCharCode('p', 't', 'c', 'h');

constexpr uint8_t kCloseKeepDates = 0x80;
constexpr uint8_t kOpenRead = 0x80;
constexpr uint8_t kFindWithDates = 0x80;

std::string WithSeparator(std::string path) {
  if (path.empty() || (path.back() != '/' && path.back() != '\\')) path += '/';
  return path;
}

// The databases this folder's installs created on the handheld but could not
// finish because the link went down: one name a line, in a file that is no
// install file and no queued file.
constexpr const char* kUnfinishedNote = ".unfinished";

std::string UnfinishedNotePath(const std::string& folder) {
  return WithSeparator(folder) + kUnfinishedNote;
}

// A note that cannot be read counts as an empty list. Empty lines are dropped and the last line
// needs no line feed: "A", an empty line and "B" give two names.
std::vector<std::string> ReadUnfinished(const std::string& folder) {
  std::vector<std::string> names;
  std::string text;
  if (!platform::ReadFile(UnfinishedNotePath(folder), 64 * 1024, text)) return names;
  size_t start = 0;
  while (start < text.size()) {
    size_t end = text.find('\n', start);
    if (end == std::string::npos) end = text.size();
    if (end > start) names.push_back(text.substr(start, end - start));
    start = end + 1;
  }
  return names;
}

void WriteUnfinished(const std::string& folder, const std::vector<std::string>& names) {
  const std::string path = UnfinishedNotePath(folder);
  // No names means no file. The removal's error is ignored because the note may never have been
  // written.
  if (names.empty()) {
    std::error_code ignored;
    std::filesystem::remove(path, ignored);
    return;
  }
  std::string text;
  for (const std::string& name : names) text += name + '\n';
  platform::WriteFileAtomic(path, text);
}

}  // namespace

const OwnStringTable& InstallOwnTexts() {
  return kOwnTexts;
}

CInstallEngine::CInstallEngine(ConduitCallback callback, const ConduitRunInfo* info,
                               HLANG languageLibrary)
    : CConduitEngine(callback, info, languageLibrary, kOwnTexts) {
  adaptor_ = std::make_unique<CInstallAdaptor>();
  // Without a list the count is 0, which makes FindHandheldDatabase ask the handheld instead of
  // searching the list. A negative count is treated the same way.
  databaseListCount_ = runInfo_.databases != nullptr ? std::max(runInfo_.count, 0) : 0;
  dbCount_ = runInfo_.count;
  card_ = runInfo_.card;
}

CInstallEngine::~CInstallEngine() = default;

void CInstallEngine::LogFileLine(uint32_t textId, const std::string& path, LogActivity activity) {
  LogWriteLine((LanguageText(textId) + path).c_str(), activity, 0);
}

void CInstallEngine::GetLogConduitName(char* buffer, size_t size) {
  const bool restore = LowerCase(runInfo_.localFolder).find("system") != std::string::npos;
  CopyText(buffer, size, LanguageText(restore ? kRestoreNameText : kInstallNameText));
}

void CInstallEngine::ReadInstallKind() {
  int32_t size = sizeof kind_;
  // A negative answer means there is no usable record, so the built-in kind and filter take over.
  // The stored filter is measured with a bound because it may fill its field without a NUL.
  if (ReadInstallKindRecord(INSTQUEUE_KIND_APPLICATIONS, &kind_, &size) < 0) {
    kind_ = InstallKindRecord{};
    kind_.code = kBuiltInInstallKindCode;
    filter_ = kBuiltInInstallFilter;
  } else {
    filter_.assign(kind_.filter, strnlen(kind_.filter, sizeof kind_.filter));
  }
  // Lowered once for either source, so "*.VRC" and "*.vrc" in a filter mean the same.
  filter_ = LowerCase(filter_);
}

int32_t CInstallEngine::RunInstall() {
  int32_t token = 0;
  // A failed registration returns before the log section is opened, so there is neither a section
  // to end nor a token to give back.
  if (const int32_t registered = SyncRegisterConduit(&token); registered != 0) return registered;
  LogWriteLine("", kLogSectionStart, 0);

  // Must come before any folder is run: the filter decides which files are taken, and the kind's
  // directory is needed for the mode below.
  ReadInstallKind();
  if (runInfo_.firstSync == FIRST_SYNC_HANDHELD) InstallUpdateFolder();

  // Files are kept unless the local folder's mode says otherwise. A profile install does not ask
  // for that mode, so its files stay.
  uint32_t mode = kKeepFiles;
  if (runInfo_.syncType != SYNC_PROFILE_INSTALL) {
    const std::string directory(kind_.directory, strnlen(kind_.directory, sizeof kind_.directory));
    mode = LocalFolderMode(runInfo_.localFolder, directory);
  }
  const int32_t result = RunFolder(runInfo_.localFolder, mode);

  // Any non-zero result, SR_EXISTS included, leaves the installs uncompleted, and so does a mode
  // that keeps the files.
  if (result == 0 && (mode & kKeepFiles) == 0) CompleteInstalls(runInfo_.userName, kind_.code);
  // The reboot and the unregistering both need the handheld, so both are left out once the link is
  // lost. Other errors do not stop a restart that an earlier file asked for.
  const bool linkGone = IsCommsError(result);
  if (restart_ && !linkGone) SyncRebootSystem();
  if (result == SR_REMOTE_MEMORY || result == SR_NO_SPACE) {
    const uint32_t hint =
        RomMajorVersion() < 3 ? engine_text::kHandheldFullHint : engine_text::kHandheldFullHintRom3;
    LogWriteLine(LanguageText(hint).c_str(), kLogPlain, 0);
  }
  char name[40] = {};
  GetLogConduitName(name, sizeof name);
  LogWriteLine(name, result != 0 ? kLogSectionEndError : kLogSectionEndOk, 0);
  if (!linkGone) SyncUnRegisterConduit(token);
  return result;
}

int32_t CInstallEngine::InstallUpdateFolder() {
  return RunFolder(UpdateFolder(runInfo_.localFolder, systemInfo_.romVersion), kKeepFiles);
}

// Lists the folder, installs what the filter takes and descends into subfolders with the same
// mode. Files that are done with are collected and removed only after the loop, so a later failure
// does not keep the earlier ones from going.
int32_t CInstallEngine::RunFolder(const std::string& path, uint32_t mode) {
  namespace fs = std::filesystem;
  const std::string folder = WithSeparator(path);
  std::error_code error;
  std::vector<fs::directory_entry> listing;
  // The listing is complete before the first install, because installing may write copies into a
  // folder and subfolders may be removed during the loop.
  for (fs::directory_iterator it(folder, error), end; !error && it != end; it.increment(error)) {
    listing.push_back(*it);
  }
  // A folder that does not exist simply has nothing to install. Any other listing error fails the
  // run before a file is touched.
  if (error) return error == std::errc::no_such_file_or_directory ? 0 : -1;
  // The order of a directory listing is not defined, so sorting makes runs repeatable. The
  // comparison is by character code: "B.vdb" comes before "a.vdb".
  std::sort(listing.begin(), listing.end(),
            [](const fs::directory_entry& a, const fs::directory_entry& b) {
              return a.path().filename() < b.path().filename();
            });

  int32_t last = 0;
  int32_t exists = 0;
  std::vector<std::string> installed;
  for (const fs::directory_entry& entry : listing) {
    if (last != 0) break;
    const std::string name = entry.path().filename().string();
    const std::string full = folder + name;
    // Links are never followed: neither into another folder nor to a file.
    const fs::file_status status = entry.symlink_status(error);
    if (error) continue;
    if (fs::is_directory(status)) {
      last = RunFolder(full, mode);
      if (last == 0 && (mode & kKeepFiles) == 0) ::rmdir(full.c_str());  // only an empty one goes
      continue;
    }
    if (!fs::is_regular_file(status) || !FilterTakesFile(filter_, name)) continue;
    const int32_t result = InstallFile(full, mode);
    // Only the default case sets the result that ends the loop. An invalid file, an existing
    // database or a refused name is logged and the next file follows. A refused name is not
    // collected, so its file stays in the folder.
    switch (result) {
      case 0:
        LogFileLine(kInstalledText, full, kLogPlain);
        installed.push_back(full);
        break;
      case kUnknownSyncType:  // not a valid file: it goes like an installed one
        LogFileLine(kInvalidDeletedText, full, kLogChangeOnHandheldFailed);
        installed.push_back(full);
        break;
      case SR_EXISTS:
        LogFileLine(kAlreadyExistsText, full, kLogChangeOnHandheldFailed);
        installed.push_back(full);
        exists = SR_EXISTS;
        break;
      case kNameRefused:
        LogFileLine(kNameTooLongText, full, kLogChangeOnHandheldFailed);
        break;
      default:
        LogFileLine(kInstallFailedText, full, kLogChangeOnHandheldFailed);
        last = result;
        break;
    }
  }
  if ((mode & kKeepFiles) == 0) {
    for (const std::string& file : installed) ::unlink(file.c_str());
  }
  return exists != 0 ? exists : last;
}

// Takes one file from disk to a closed database on the handheld, undoes a partial install, and
// afterwards writes the copy that the mode or the backup attribute asks for. The parsed view only
// holds ranges into the file buffer, so the buffer must keep its content until the copy is
// written.
int32_t CInstallEngine::InstallFile(const std::string& path, uint32_t mode) {
  fileBuffer_.clear();
  if (!platform::ReadFile(path, kMaxFileBytes, fileBuffer_)) return -1;
  const std::span<const uint8_t> bytes(reinterpret_cast<const uint8_t*>(fileBuffer_.data()),
                                       fileBuffer_.size());
  const InstallFileParse parse = ParseInstallFile(bytes);
  // Cleared for each file, since the clean-up below relies on them. A created flag left from the
  // previous file would delete that file's finished database when this one fails.
  handle_ = 0;
  created_ = false;
  databaseName_.clear();
  copyName_.clear();

  int32_t result = 0;
  // Kept apart from the other refusals because RunFolder leaves such a file in place, while an
  // invalid one is removed with the installed files.
  if (parse.refusal == InstallFileRefusal::kNameTooLong) {
    result = kNameRefused;
  } else if (!parse.ok()) {
    result = kUnknownSyncType;
  } else {
    header_ = parse.file.header;
    result = Prepare(parse.file);
    if (result == 0) result = WriteEntries(parse.file);
    if (result == 0) result = CloseAfterEntries();
    // The created flag guards the user's data: when ChooseName answers SR_EXISTS, the database of
    // that name is not this run's and must not be deleted.
    if (result != 0 && created_ && !IsCommsError(result)) {
      // Half a database is worse than none: the next session tries again.
      if (handle_ != 0) SyncCloseDB(handle_);
      SyncDeleteDB(databaseName_.c_str(), card_);
    }
    if (result != 0 && created_ && IsCommsError(result)) {
      // The half-written database stays on the handheld: the next session
      // replaces it rather than taking it for one the user already has.
      std::vector<std::string> unfinished = ReadUnfinished(runInfo_.localFolder);
      // A name goes into the note once, however many sessions break off at the same database.
      if (std::find(unfinished.begin(), unfinished.end(), databaseName_) == unfinished.end()) {
        unfinished.push_back(databaseName_);
        WriteUnfinished(runInfo_.localFolder, unfinished);
      }
    }
    handle_ = 0;
  }
  if (result == 0) {
    // A copy to the local folder takes precedence over the backup copy. For applications Prepare
    // has already set the backup attribute, so they reach the second branch even if their file did
    // not carry it.
    if ((mode & kCopyToLocal) != 0) {
      WriteCopy(runInfo_.localFolder);
    } else if ((header_.attributes & kDbBackup) != 0) {
      const std::string folder = BackupCopyFolder(runInfo_.localFolder, mode);
      if (platform::MakeDirs(folder)) WriteCopy(folder);
    }
  }
  fileBuffer_.clear();
  // Clearing alone keeps the capacity, which can be up to 64 MB after a large file.
  fileBuffer_.shrink_to_fit();
  return result;
}

// Tries three sources in turn: the run's own list, a query by name, and the handheld's database
// list read in chunks. Creator and type are set only when the answer is 0.
int32_t CInstallEngine::FindHandheldDatabase(const std::string& name, uint32_t& creator,
                                             uint32_t& type) {
  // A list that came with the run is final: a name missing from it is answered with SR_NOT_FOUND
  // without asking the handheld. Names are measured with a bound, as they may fill their field
  // without a NUL.
  if (databaseListCount_ > 0) {
    for (int32_t i = 0; i < databaseListCount_; ++i) {
      const DatabaseListEntry* entry = runInfo_.databases[i];
      if (entry == nullptr ||
          std::string(entry->name, strnlen(entry->name, sizeof entry->name)) != name) {
        continue;
      }
      creator = entry->creator;
      type = entry->type;
      return 0;
    }
    return SR_NOT_FOUND;
  }
  // No list in the install phase: ask the handheld. FindDB by name answers
  // without opening anything, and with the owner's creator and type.
  FindDbQuery query{};
  query.select = static_cast<uint8_t>(card_);
  query.byName.name = name.c_str();
  FindDbResult found{};
  const int32_t result = SyncFindDbByName(&query, &found);
  if (result == 0) {
    creator = found.creator;
    type = found.type;
  }
  // Only an unsupported query goes on to the slower list; success, not found and real errors are
  // answers already.
  if (result != SR_UNSUPPORTED) return result;
  // A handheld too old for FindDB: its database list says the same.
  constexpr int32_t kChunk = 64;
  std::vector<DatabaseListEntry> entries(kChunk);
  uint16_t start = 0;
  while (true) {
    int32_t count = kChunk;
    const int32_t read =
        SyncReadDBList(static_cast<uint8_t>(card_), start, 1, entries.data(), &count);
    // SR_NOT_FOUND is let through because it can mark the end of the list; the count then decides
    // whether there are entries left to compare.
    if (read != 0 && read != SR_NOT_FOUND) return read;
    for (int32_t i = 0; i < count; ++i) {
      const DatabaseListEntry& e = entries[i];
      if (std::string(e.name, strnlen(e.name, sizeof e.name)) == name) {
        creator = e.creator;
        type = e.type;
        return 0;
      }
    }
    // A chunk that is not full is the last one, and testing this first keeps an empty chunk from
    // being indexed. After a full chunk ending at index 63 the next read starts at 64. An index of
    // 0xFFFF has to stop here, because adding 1 would wrap to 0 and start the list again.
    if (count < kChunk || entries[count - 1].index == 0xFFFF) return SR_NOT_FOUND;
    start = static_cast<uint16_t>(entries[count - 1].index + 1);
  }
}

// Settles the name and clears the way for it, so it may delete a database on the handheld before
// the new one is created. Three cases are tried in order: a name that must be unique, a leftover
// of a broken session, and an application that replaces itself.
int32_t CInstallEngine::ChooseName(std::string& name) {
  name = HeaderName(header_);
  const bool unique = (header_.creator == kMacroCreator && header_.type == kMacroType) ||
                      (header_.attributes & kDbUniqueName) != 0;
  uint32_t creator = 0;
  uint32_t type = 0;
  if (unique) {
    // A space for each name that is taken, until one is free.
    while (true) {
      // If "Tool" is taken, "Tool" with one space is tried, then with two. The search ends with
      // kNameRefused when the name has reached its full length and is still taken.
      const int32_t found = FindHandheldDatabase(name, creator, type);
      if (found == SR_NOT_FOUND) break;
      if (found != 0) return found;
      if (name.size() >= kMaxDatabaseNameLength) return kNameRefused;
      name += ' ';
    }
    // The header is changed too, because WriteCopy writes it into the copy, which then carries the
    // name used on the handheld. Zeroing first leaves nothing of the old name behind the new one.
    std::memset(header_.name, 0, sizeof header_.name);
    std::memcpy(header_.name, name.data(), name.size());
    restart_ = true;
    return 0;
  }
  std::vector<std::string> unfinished = ReadUnfinished(runInfo_.localFolder);
  if (const auto left = std::find(unfinished.begin(), unfinished.end(), name);
      left != unfinished.end()) {
    // Our own half-written database from a session that lost its link.
    const int32_t deleted = SyncDeleteDB(name.c_str(), card_);
    // Only a lost link stops here, and the name then stays in the note for the next session. After
    // any other answer, such as the database being gone already, the name is struck off and the
    // install goes on.
    if (IsCommsError(deleted)) return deleted;
    unfinished.erase(left);
    WriteUnfinished(runInfo_.localFolder, unfinished);
    return 0;
  }
  if ((header_.attributes & kDbResource) == 0) return 0;  // the handheld refuses a taken name
  // An application replaces the handheld's database of its name only when
  // that one is the same application.
  const int32_t found = FindHandheldDatabase(name, creator, type);
  if (found == SR_NOT_FOUND) return 0;
  if (found != 0) return found;
  if (creator != header_.creator || type != header_.type) return SR_EXISTS;
  const int32_t deleted = SyncDeleteDB(name.c_str(), card_);
  // A deletion that fails with the link still up is not reported here; the creation that follows
  // gives the deciding answer.
  return IsCommsError(deleted) ? deleted : 0;
}

int32_t CInstallEngine::Prepare(const InstallFileView& file) {
  std::string name;
  if (const int32_t chosen = ChooseName(name); chosen != 0) return chosen;

  CreateDbBlock create{};
  create.creator = header_.creator;
  create.card = static_cast<uint8_t>(card_);
  // The block starts zeroed, so the bytes after a shorter name are already 0.
  std::memcpy(create.name, name.data(), name.size());
  create.type = header_.type;
  create.version = header_.version;
  // Has to happen before the flags are copied into the creation block, so that the handheld's
  // database and the file copy both carry the attribute.
  if (file.resource) header_.attributes |= kDbBackup;  // every application gets a backup copy
  create.flags = header_.attributes;
  resourceFlag_ = file.resource ? 1 : 0;
  if (const int32_t created = SyncCreateDB(&create); created != 0) return created;
  handle_ = create.handle;
  // Set only after the handheld has accepted the creation, together with the name: from here on
  // InstallFile deletes or notes this database if a later step fails.
  created_ = true;
  databaseName_ = name;
  entryCount_ = header_.entryCount;
  copyName_ = CopyName(name, file.resource);

  if (!file.resource && file.hasAppInfo) {
    // At least one byte is allocated, so an application block of size 0 still has a buffer. The
    // non-throwing form turns a lack of memory into a result that InstallFile can clean up after.
    std::unique_ptr<uint8_t[]> storage(new (std::nothrow)
                                           uint8_t[std::max<uint32_t>(file.appInfo.size, 1)]);
    if (!storage) return kNoAppInfoBuffer;
    std::memcpy(storage.get(), fileBuffer_.data() + file.appInfo.offset, file.appInfo.size);
    appInfoBlock_ = InfoBlockBuffer{};
    std::memcpy(appInfoBlock_.name, name.data(), name.size());
    appInfoBlock_.bufferSize = static_cast<uint16_t>(file.appInfo.size);
    appInfoBlock_.blockSize = static_cast<uint16_t>(file.appInfo.size);
    appInfoBlock_.buffer = storage.get();
    const int32_t written = SyncWriteDBAppInfoBlock(handle_, &appInfoBlock_);
    // The block is a member and outlives the storage, so the pointer is dropped before the storage
    // is freed.
    appInfoBlock_.buffer = nullptr;
    if (written != 0) return written;
  }
  if ((header_.attributes & kDbRestart) != 0 || header_.type == kExtensionType ||
      header_.type == kPatchType) {
    restart_ = true;
  }
  return 0;
}

// Writes the entries in file order straight from the file buffer, without copying them. This
// relies on the parser having accepted only ranges that lie inside the file.
int32_t CInstallEngine::WriteEntries(const InstallFileView& file) {
  auto* data = reinterpret_cast<uint8_t*>(fileBuffer_.data());
  for (const InstallEntry& entry : file.entries) {
    HandheldRecordBlock block{};
    block.handle = handle_;
    block.dataSize = entry.size;
    block.bufferSize = static_cast<uint16_t>(entry.size);
    block.buffer = data + entry.offset;
    int32_t result = 0;
    if (file.resource) {
      // Resources have no unique id: the id field carries the resource type and the index its
      // number.
      block.recordId = entry.resourceType;
      block.index = entry.resourceId;
      result = SyncWriteResourceRec(&block);
    } else {
      // Handhelds with a ROM of major version 1 or lower are sent id 0 instead of the file's own.
      block.recordId = RomMajorVersion() <= 1 ? 0 : entry.uniqueId;
      block.attributes = entry.attributes;
      block.category = entry.category;
      result = SyncWriteRec(&block);
    }
    // An entry without data may be refused without failing the install, unless the link is lost.
    // The same refusal for an entry of 10 bytes ends the writing.
    if (result != 0 && !(entry.size == 0 && !IsCommsError(result))) return result;
  }
  return 0;
}

int32_t CInstallEngine::CloseAfterEntries() {
  // The handle is given up before closing, so if the close fails InstallFile deletes the database
  // without closing it a second time.
  const uint8_t handle = std::exchange(handle_, 0);
  // Before ROM 3 there is only the plain close, and the header keeps the dates of the file.
  if (RomMajorVersion() < 3) return SyncCloseDB(handle);
  const int32_t closed = SyncCloseDBEx(handle, kCloseKeepDates);
  if (closed != 0) return closed;
  uint8_t reopened = 0;
  // The database is installed by now and is reopened only to read its dates for the copy. If that
  // fails, the file's dates stay and the install still counts as done.
  if (SyncOpenDB(databaseName_.c_str(), static_cast<uint8_t>(card_), &reopened, kOpenRead) == 0) {
    FindDbQuery query{};
    query.optionFlags = kFindWithDates;
    query.select = reopened;
    FindDbResult info{};
    if (SyncReadOpenDbInfo(&query, &info) == 0) {
      // A handheld without a date keeps the file's: a copy dated 0 would be
      // refused when it is restored.
      if (info.creationDate != 0) header_.creationDate = static_cast<uint32_t>(info.creationDate);
      if (info.modificationDate != 0) {
        header_.modificationDate = static_cast<uint32_t>(info.modificationDate);
      }
    }
    SyncCloseDBEx(reopened, 0);
  }
  return 0;
}

bool CInstallEngine::WriteCopy(const std::string& folder) {
  // The header is replaced in a second copy of the file, so the shared buffer keeps the bytes as
  // read. InstallFile calls this only after a successful install, when the header holds the final
  // name, attributes and dates.
  std::string copy = fileBuffer_;
  WriteDatabaseFileHeader(header_, reinterpret_cast<uint8_t*>(copy.data()));
  return platform::WriteFileAtomic(platform::JoinPath(folder, copyName_), copy);
}
