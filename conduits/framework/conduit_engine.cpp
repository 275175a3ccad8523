#include "conduits/framework/conduit_engine.h"

// Stubs until the engine core is written.
CConduitEngine::CConduitEngine(ConduitCallback callback, const ConduitRunInfo* info,
                               HLANG languageLibrary, const OwnStringTable& ownTexts)
    : callback_(callback), runInfo_(*info), languageLibrary_(languageLibrary), ownTexts_(ownTexts) {}
CConduitEngine::~CConduitEngine() = default;
int32_t CConduitEngine::Run() { return -1; }
int32_t CConduitEngine::AllocRecordBuffer(HandheldRecordBlock*, uint16_t, std::unique_ptr<uint8_t[]>&) { return -1; }
int32_t CConduitEngine::CreateTable(std::unique_ptr<CBaseTable>&) { return -1; }
int32_t CConduitEngine::CreateRecord(std::unique_ptr<CBaseRecord>&, CBaseTable&, int16_t) { return -1; }
void CConduitEngine::SetArchiveExtension() {}
int32_t CConduitEngine::OpenRemoteDatabase() { return -1; }
int32_t CConduitEngine::OpenDesktopTables() { return -1; }
int32_t CConduitEngine::SaveDesktopFile(const std::string&) { return -1; }
int32_t CConduitEngine::PurgeDesktopDeleted() { return -1; }
int32_t CConduitEngine::GetDesktopRecordCount() { return 0; }
int32_t CConduitEngine::NeedsSortWarning() { return 0; }
int32_t CConduitEngine::PrepareDesktopRecords() { return 0; }
int32_t CConduitEngine::OnRecordChanged(CBaseRecord&, int32_t) { return 0; }
int32_t CConduitEngine::OnCategoriesSynced(CCategoryMgr&) { return 0; }
int32_t CConduitEngine::GuardDeviceName(std::string&) { return 0; }
int32_t CConduitEngine::OnDesktopRowAdded(CBaseRecord&, int32_t) { return 0; }
int32_t CConduitEngine::OnDesktopRowModified(CBaseRecord&, int32_t) { return 0; }
int32_t CConduitEngine::OnRecordSentToHandheld(CBaseRecord&, int32_t) { return 0; }
int32_t CConduitEngine::RunRecordSync() { return -1; }
int32_t CConduitEngine::RunInstall() { return -1; }
int32_t CConduitEngine::RunBackup() { return -1; }
int32_t CConduitEngine::RunDoNothing() { return 0; }
void CConduitEngine::DescribeRecord(CBaseRecord&, char*) {}
void CConduitEngine::GetLogConduitName(char*, size_t) {}
int32_t CConduitEngine::FilterConvertError(int32_t error, CBaseRecord&) { return error != 0; }
std::string CConduitEngine::DesktopPath() const { return {}; }
std::string CConduitEngine::BackupPath() const { return {}; }
std::string CConduitEngine::LanguageText(uint32_t) const { return {}; }
std::string CConduitEngine::OwnText(uint32_t) const { return {}; }
bool IsCommsError(int32_t) { return false; }
bool IsHandheldFull(int32_t) { return false; }
