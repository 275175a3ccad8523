// The Sync API of libdbrelay.so: one sync session per process, bound to a
// connected transport, through which the manager and the conduits talk to the
// handheld. Every export but SyncGetAPIVersion, the byte-order conversions and
// SyncGetHHOSVersion returns SR_NOT_INITIALIZED without a session.
#pragma once

#include <cstdint>

#include "synclib/profile_clock.h"
#include "synclib/sync_export.h"
#include "synclib/sync_records.h"
#include "synclib/sync_result.h"

class CTransportBase;

extern "C" {

// Session.
SYNC_API SyncResult SyncInit(CTransportBase* transport);
SYNC_API SyncResult SyncDeInit();
// Runs the pre-send hook on a packet the caller sends itself (the relay).
SYNC_API SyncResult SyncPreSendCmd(void* packet, uint32_t length);

// System.
SYNC_API SyncResult SyncGetAPIVersion(int32_t* major, int32_t* minor);  // 2.2, no session needed
SYNC_API SyncResult SyncReadSystemInfo(SystemInfoBlock* info);
SYNC_API uint16_t SyncGetHHOSVersion(uint16_t* minor);  // the major; 0 without a session
SYNC_API SyncResult SyncReadProdCompInfo(ProductCompatInfo* info);
SYNC_API SyncResult SyncMaxRemoteRecSize(uint32_t* size);
SYNC_API SyncResult SyncReadFeature(uint32_t creator, uint16_t number, uint32_t* value);
SYNC_API SyncResult SyncReadSysDateTime(SyncTime* time);
SYNC_API SyncResult SyncWriteSysDateTime(SyncTime time);
SYNC_API SyncResult SyncRebootSystem();
SYNC_API SyncResult SyncReadSingleCardInfo(StorageCardBlock* card);
// Dispatches at most 100 waiting messages; 1 when a quit message came.
SYNC_API SyncResult SyncYieldCycles(uint16_t unused);

// User.
SYNC_API SyncResult SyncReadUserID(UserIdentityBlock* user);
SYNC_API SyncResult SyncWriteUserID(UserIdentityBlock* user);

// Conduit bracket and the handheld's log.
SYNC_API SyncResult SyncRegisterConduit(int32_t* token);
SYNC_API SyncResult SyncUnRegisterConduit(int32_t token);
SYNC_API SyncResult SyncAddLogEntry(const char* text);
SYNC_API SyncResult SyncEndOfSync(uint16_t status);

// Network-sync information.
SYNC_API SyncResult SyncReadNetSyncInfo(NetSyncBlock* info);
SYNC_API SyncResult SyncWriteNetSyncInfo(const NetSyncBlock* info);

// Application and module calls.
SYNC_API SyncResult SyncCallApplication(const AppCallBlock* call, AppCallBlock* result);
SYNC_API SyncResult SyncCallRemoteModule(ModuleCallBlock* call);

// Byte order: the handheld is big-endian, the desktop little-endian.
SYNC_API uint16_t SyncHostToHHWord(uint16_t value);
SYNC_API uint16_t SyncHHToHostWord(uint16_t value);
SYNC_API uint32_t SyncHostToHHDWord(uint32_t value);
SYNC_API uint32_t SyncHHToHostDWord(uint32_t value);

// Databases.
SYNC_API SyncResult SyncOpenDB(const char* name, uint8_t card, uint8_t* handle, uint8_t mode);
SYNC_API SyncResult SyncCloseDB(uint8_t handle);
SYNC_API SyncResult SyncCloseDBEx(uint8_t handle, uint8_t option);
SYNC_API SyncResult SyncCreateDB(CreateDbBlock* db);
SYNC_API SyncResult SyncDeleteDB(const char* name, int32_t card);
// count: in the entries wanted, out the entries written.
SYNC_API SyncResult SyncReadDBList(uint8_t card, uint16_t startIndex, int32_t ram,
                                   DatabaseListEntry* list, int32_t* count);
SYNC_API SyncResult SyncGetDBRecordCount(uint8_t handle, uint16_t* count);
SYNC_API SyncResult SyncReadOpenDbInfo(const FindDbQuery* query, FindDbResult* result);
SYNC_API SyncResult SyncFindDbByTypeCreator(const FindDbQuery* query, FindDbResult* result);
SYNC_API SyncResult SyncFindDbByName(const FindDbQuery* query, FindDbResult* result);

// Records.
SYNC_API SyncResult SyncReadNextModifiedRec(HandheldRecordBlock* rec);
SYNC_API SyncResult SyncReadNextRecInCategory(HandheldRecordBlock* rec);
SYNC_API SyncResult SyncReadNextModifiedRecInCategory(HandheldRecordBlock* rec);
SYNC_API SyncResult SyncReadRecordById(HandheldRecordBlock* rec);
SYNC_API SyncResult SyncReadRecordByIndex(HandheldRecordBlock* rec);
SYNC_API SyncResult SyncWriteRec(HandheldRecordBlock* rec);
SYNC_API SyncResult SyncDeleteRec(HandheldRecordBlock* rec);
SYNC_API SyncResult SyncPurgeDeletedRecs(uint8_t handle);
SYNC_API SyncResult SyncPurgeAllRecs(uint8_t handle);
SYNC_API SyncResult SyncPurgeAllRecsInCategory(uint8_t handle, uint16_t category);
SYNC_API SyncResult SyncResetSyncFlags(uint8_t handle);
SYNC_API SyncResult SyncResetRecordIndex(uint8_t handle);
SYNC_API SyncResult SyncReadPositionXMap(RecordIdListBlock* list);
SYNC_API SyncResult SyncChangeCategory(uint8_t handle, uint8_t from, uint8_t to);

// Resources.
SYNC_API SyncResult SyncReadResRecordByIndex(HandheldRecordBlock* res, int32_t withData);
SYNC_API SyncResult SyncWriteResourceRec(HandheldRecordBlock* res);
SYNC_API SyncResult SyncDeleteResourceRec(HandheldRecordBlock* res);
SYNC_API SyncResult SyncDeleteAllResourceRec(uint8_t handle);

// Information blocks and preferences.
SYNC_API SyncResult SyncReadDBAppInfoBlock(uint8_t handle, InfoBlockBuffer* block);
SYNC_API SyncResult SyncWriteDBAppInfoBlock(uint8_t handle, InfoBlockBuffer* block);
SYNC_API SyncResult SyncReadDBSortInfoBlock(uint8_t handle, InfoBlockBuffer* block);
SYNC_API SyncResult SyncWriteDBSortInfoBlock(uint8_t handle, InfoBlockBuffer* block);
SYNC_API SyncResult SyncReadAppPreference(PreferenceBlock* pref);
SYNC_API SyncResult SyncWriteAppPreference(PreferenceBlock* pref);

// Debug options of the process's command line, as a DebugLevel word.
SYNC_API uint32_t ProcessCmdLineParameters();

}  // extern "C"
