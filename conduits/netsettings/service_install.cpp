#include "conduits/netsettings/service_install.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <filesystem>

#include "conduits/framework/conduit_codes.h"
#include "conduits/netsettings/netsettings_texts.h"
#include "platform/text/format.h"
#include "suite/instqueue/instqueue.h"
#include "suite/tdlog/tdlog.h"
#include "synclib/sync_api.h"

namespace {

constexpr uint8_t kOpenReadWrite = 0xE0;

std::string WithSeparator(std::string path) {
  if (path.empty() || (path.back() != '/' && path.back() != '\\')) path += '/';
  return path;
}

std::string FieldText(const char* field, size_t size) {
  return std::string(field, strnlen(field, size));
}

}  // namespace

int32_t RunServiceConduit(ConduitRunInfo* info, HLANG languageLibrary) {
  if (info->syncType == SYNC_DO_NOTHING) {
    const std::string line = NetSettingsText(languageLibrary, netset_text::kName) + " - " +
                             NetSettingsText(languageLibrary, netset_text::kDoNothing);
    LogWriteLine(line.c_str(), kLogPlain, 0);
    return 0;
  }
  CServiceInstaller installer(info, languageLibrary);
  return installer.Run();
}

std::vector<std::string> ListTemplateFiles(const std::string& folder) {
  namespace fs = std::filesystem;
  std::vector<std::string> names;
  std::error_code error;
  for (fs::directory_iterator it(folder, error), end; !error && it != end; it.increment(error)) {
    const std::string name = it->path().filename().string();
    std::error_code statError;
    const fs::file_status status = it->symlink_status(statError);
    if (statError || !fs::is_regular_file(status) || name.empty() || name[0] == '.') continue;
    names.push_back(name);
  }
  std::sort(names.begin(), names.end());
  return names;
}

CServiceInstaller::CServiceInstaller(ConduitRunInfo* info, HLANG languageLibrary)
    : info_(info),
      log_(std::make_unique<CConduitLog>(languageLibrary, netset_text::kHeading,
                                         netset_text::kClosing)) {
  log_->SetDetail(true);
}

CServiceInstaller::~CServiceInstaller() = default;

bool CServiceInstaller::Failed(int32_t result) {
  if (result != 0 && linkError_ == 0 && IsCommsError(result)) linkError_ = result;
  return result != 0;
}

int32_t CServiceInstaller::Run() {
  int32_t token = 0;
  if (const int32_t registered = SyncRegisterConduit(&token); registered != 0) {
    log_->LogTextMessage(netset_text::kCantRegister,
                         platform::FormatPrintf("0x%X", static_cast<unsigned>(registered)),
                         registered);
    log_->Close();
    return registered;
  }

  info_->syncType = SYNC_DESKTOP_OVERWRITES;
  InstallKindRecord kind{};
  int32_t kindSize = sizeof kind;
  const int32_t kindCode =
      ReadInstallKindRecord(INSTQUEUE_KIND_SERVICE_TEMPLATES, &kind, &kindSize) < 0
          ? kBuiltInServiceKindCode
          : kind.code;

  const std::string folder =
      WithSeparator(FieldText(info_->localFolder, sizeof info_->localFolder));
  const std::vector<std::string> files = ListTemplateFiles(folder);
  std::vector<std::string> installed;
  uint16_t count = 0;
  if (!files.empty() && OpenOrCreateDatabase(kNetworkDbName, kNetworkDbCreator, kNetworkDbType,
                                             &handle_, &count, false) == 0) {
    ReadStoredServices(handle_, count);
    for (const std::string& name : files) {
      if (linkError_ != 0) break;
      CServiceTemplate service(log_.get());
      if (service.ParseTemplateFile(folder, name) == 0) continue;
      service.PackServiceRecord();
      if (InstallTemplate(service)) installed.push_back(name);
    }
    if (handle_ != 0 && linkError_ == 0) SyncCloseDB(handle_);
    log_->SetCurrentItem(nullptr);
    // Only what was written goes; what failed waits for the next session.
    for (const std::string& name : installed) {
      const std::string path = folder + name;
      if (std::remove(path.c_str()) != 0)
        log_->LogTextMessage(netset_text::kCantRemoveFile, path, 0);
    }
  }
  if (linkError_ == 0) SyncUnRegisterConduit(token);
  if (log_->errorCode() == 0 && linkError_ == 0)
    CompleteInstalls(FieldText(info_->userName, sizeof info_->userName).c_str(), kindCode);
  log_->Close();
  if (linkError_ != 0) return linkError_;
  return log_->errorCode();
}

int32_t CServiceInstaller::OpenOrCreateDatabase(const char* name, uint32_t creator, uint32_t type,
                                                uint8_t* handle, uint16_t* count, bool purge) {
  const int32_t opened = SyncOpenDB(name, 0, handle, kOpenReadWrite);
  if (opened != 0 && opened != SR_NOT_FOUND) {
    Failed(opened);
    log_->LogTextMessage(netset_text::kCantOpenDb, name, kDatabaseFailed);
    return kDatabaseFailed;
  }
  if (opened == SR_NOT_FOUND) {
    CreateDbBlock block{};
    block.creator = creator;
    block.flags = 0;
    block.card = 0;
    std::snprintf(block.name, sizeof block.name, "%s", name);
    block.type = type;
    block.version = 0;
    if (Failed(SyncCreateDB(&block))) {
      log_->LogTextMessage(netset_text::kCantCreateDb, name, kDatabaseFailed);
      return kDatabaseFailed;
    }
    *handle = block.handle;
  }
  if (purge && Failed(SyncPurgeAllRecs(*handle))) {
    log_->LogTextMessage(netset_text::kCantPurgeDb, name, kDatabaseFailed);
    return kDatabaseFailed;
  }
  if (!Failed(SyncGetDBRecordCount(*handle, count))) return 0;
  if (*handle != 0 && linkError_ == 0) SyncCloseDB(*handle);
  *handle = 0;
  log_->LogTextMessage(netset_text::kCantCount, name, kDatabaseFailed);
  return kDatabaseFailed;
}

void CServiceInstaller::ReadStoredServices(uint8_t handle, uint16_t count) {
  std::vector<uint8_t> buffer(kStoredRecordBuffer);
  for (uint16_t index = 0; index < count && linkError_ == 0; ++index) {
    auto service = std::make_unique<CServiceTemplate>(log_.get());
    std::fill(buffer.begin(), buffer.end(), 0);
    HandheldRecordBlock block{};
    block.handle = handle;
    block.index = index;
    block.buffer = buffer.data();
    block.bufferSize = static_cast<uint16_t>(buffer.size());
    if (Failed(SyncReadRecordByIndex(&block))) {
      log_->LogMessage(netset_text::kCantRead, 0);
      continue;
    }
    service->SetStoredRecord(block.recordId, buffer.data(),
                             std::min<size_t>(block.dataSize, buffer.size()));
    if (service->UnpackServiceRecord() == 0) {
      log_->LogTextMessage(netset_text::kBadStoredRecord,
                           platform::FormatPrintf("0x%08X", block.recordId), 0);
      continue;
    }
    stored_.push_back(std::move(service));
  }
}

const CServiceTemplate* CServiceInstaller::FindServiceByName(
    const CServiceTemplate& service) const {
  for (const auto& stored : stored_) {
    if (stored->IsSameService(service)) return stored.get();
  }
  return nullptr;
}

bool CServiceInstaller::InstallTemplate(CServiceTemplate& service) {
  if (service.packedSize() == 0) {
    log_->LogTextMessage(netset_text::kEmptyRecord, service.fileName(), 0);
    return false;
  }
  if (const CServiceTemplate* stored = FindServiceByName(service))
    service.SetRecordId(stored->recordId());
  service.SetHandle(handle_);
  std::vector<uint8_t> data = service.packedRecord();
  HandheldRecordBlock block{};
  block.handle = handle_;
  block.recordId = service.recordId();
  block.attributes = 0;
  block.category = 0;
  block.dataSize = service.packedSize();
  block.bufferSize = static_cast<uint16_t>(service.packedSize());
  block.buffer = data.data();
  const int32_t written = SyncWriteRec(&block);
  if (Failed(written)) {
    if (writeError_ == 0) writeError_ = written;
    log_->LogMessage(netset_text::kCantWrite, written);
    return false;
  }
  return true;
}
