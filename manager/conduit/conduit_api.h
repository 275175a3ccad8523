// The contract between the manager and its conduit plug-ins: the entry points
// a conduit exports, the records the manager hands them, and the codes both
// sides use. Every conduit compiles against this header alone.
//
// Records are packed, little-endian, fields in this order with these widths;
// a pointer field is a native pointer, so a record is 4 bytes larger per
// pointer field than on a 32-bit host. Texts are NUL-terminated 8-bit strings
// (Windows-1252) that must end within their field. Four-character codes keep
// their first character in the most significant byte.
#pragma once

#include <cstddef>
#include <cstdint>

struct DatabaseListEntry;  // synclib/sync_records.h

// ---------------------------------------------------------------------------
// Codes

// What a run is to do.
enum SyncType : int32_t {
  SYNC_FAST = 0,
  SYNC_SLOW = 1,
  SYNC_HANDHELD_OVERWRITES = 2,
  SYNC_DESKTOP_OVERWRITES = 3,
  SYNC_INSTALL = 4,  // and, for the backup entry, restore to the handheld
  SYNC_BACKUP = 5,
  SYNC_DO_NOTHING = 6,
  SYNC_PROFILE_INSTALL = 7,  // install for a profile (account id 1 to 255)
};

// The user's choice per conduit, as the action dialogs and the stored
// preferences hold it.
enum ConduitAction : int32_t {
  ACTION_SYNCHRONIZE = 0,
  ACTION_DESKTOP_OVERWRITES = 1,
  ACTION_HANDHELD_OVERWRITES = 2,
  ACTION_DO_NOTHING = 3,
};

// Which side performs its first operation; computed once per session.
enum FirstSyncKind : int32_t {
  FIRST_SYNC_NONE = 0,
  FIRST_SYNC_DESKTOP = 1,   // the desktop account has never synchronised
  FIRST_SYNC_HANDHELD = 2,  // the handheld has no user id
};

// The first argument of GetConduitInfo.
enum ConduitInfoKind : int32_t {
  INFO_NAME = 0,          // request: ConduitInfoRequest; output: the display name
  INFO_MFC_VERSION = 1,   // request: null; output: 32-bit class-library version
  INFO_DEFAULT_TYPE = 2,  // request: null; output: 32-bit default SyncType
};

// Failure results of GetConduitInfo and CfgConduit (0x1072 is not used).
enum ConduitCallError : int32_t {
  CCE_UNKNOWN_KIND = 0x1070,
  CCE_NO_OUTPUT = 0x1071,
  CCE_BAD_SIZE = 0x1073,
  CCE_NO_REQUEST = 0x1074,
  CCE_BAD_REQUEST = 0x1075,
  CCE_NO_NAME = 0x1076,
  CCE_NO_SIZE = 0x1077,
  CCE_NO_CONFIG_SIZE = 0x1078,
  CCE_BAD_FLAG = 0x1079,
  CCE_BAD_CONFIG_SIZE = 0x107A,
  CCE_BAD_VERSION = 0x107B,
};

inline constexpr uint32_t FourCharCode(char a, char b, char c, char d) {
  return (uint32_t(uint8_t(a)) << 24) | (uint32_t(uint8_t(b)) << 16) | (uint32_t(uint8_t(c)) << 8) |
         uint32_t(uint8_t(d));
}

inline constexpr uint32_t kConduitDatabaseType = FourCharCode('D', 'A', 'T', 'A');
// The settings root a filled registry key is relative to (HKEY_CURRENT_USER).
inline constexpr uint32_t kConduitRegistryRoot = 0x80000001;
inline constexpr int32_t kMaxRemoteNames = 32;

// GetConduitVersion: what this system's conduits answer, and the window the
// manager accepts (inclusive); a missing entry point counts as kNoConduitVersion.
inline constexpr uint32_t kConduitInterfaceVersion = 0x101;
inline constexpr uint32_t kMinConduitVersion = 0x101;
inline constexpr uint32_t kMaxConduitVersion = 0x200;
inline constexpr uint32_t kNoConduitVersion = 0xFFFFFFFF;
inline constexpr bool IsAcceptedConduitVersion(uint32_t version) {
  return version >= kMinConduitVersion && version <= kMaxConduitVersion;
}

// Class-library versions (INFO_MFC_VERSION): this system's conduits answer
// kClassLibraryVersion; kOlderInterfaceVersion marks a conduit that is run and
// configured only through the adapter.
inline constexpr uint32_t kClassLibraryVersion = 0x500;
inline constexpr uint32_t kOlderInterfaceVersion = 0x410;

// OpenConduit results: 0 is success, anything else a failed run.
inline constexpr int32_t kConduitSuccess = 0;
// "Unknown error."; also what a missing entry point counts as.
inline constexpr int32_t kConduitUnknownError = -1;
inline constexpr uint32_t kConduitFatalBit = 0x10000000;
// A fatal result ends the session's remaining conduit phases; -1 (which also
// stands for a missing entry point) does not, although all its bits are set.
inline constexpr bool IsFatalConduitResult(int32_t result) {
  return result != kConduitUnknownError && (uint32_t(result) & kConduitFatalBit) != 0;
}
// Results whose low 16 bits are all ones are reported with their text and
// counted as a problem.
inline constexpr bool IsReportedConduitResult(int32_t result) {
  return (uint32_t(result) & 0xFFFF) == 0xFFFF;
}

// GetConduitName, ConfigureConduit and CfgConduit: the other answers.
inline constexpr int32_t kConduitNameCopied = 0;
inline constexpr int32_t kConduitNameFailed = -1;
inline constexpr int32_t kConfigConfirmed = 0;
inline constexpr int32_t kConfigCancelled = -1;

// The flag fields of the configuration records on the way out.
inline constexpr int32_t kChoicePermanent = 1;    // "set as default" checked
inline constexpr int32_t kChoiceNextSession = 2;  // the next session only

// The only text a conduit passes to the notice callback.
inline constexpr char kNoUnloadNotice[] = "NoUnload";

// Action to type, on both sides: a stored ACTION_SYNCHRONIZE becomes fast or
// slow only when a session chooses the type.
inline constexpr SyncType ActionToSyncType(int32_t action) {
  switch (action) {
    case ACTION_SYNCHRONIZE:
      return SYNC_FAST;
    case ACTION_DESKTOP_OVERWRITES:
      return SYNC_DESKTOP_OVERWRITES;
    case ACTION_HANDHELD_OVERWRITES:
      return SYNC_HANDHELD_OVERWRITES;
    default:
      return SYNC_DO_NOTHING;
  }
}

// Type to action in the conduits' action dialogs: every type the dialog has no
// button for shows as do nothing.
inline constexpr ConduitAction SyncTypeToDialogAction(int32_t type) {
  switch (type) {
    case SYNC_FAST:
    case SYNC_SLOW:
      return ACTION_SYNCHRONIZE;
    case SYNC_DESKTOP_OVERWRITES:
      return ACTION_DESKTOP_OVERWRITES;
    case SYNC_HANDHELD_OVERWRITES:
      return ACTION_HANDHELD_OVERWRITES;
    default:
      return ACTION_DO_NOTHING;
  }
}

inline constexpr bool IsKnownSyncType(int32_t type) {
  return type >= SYNC_FAST && type <= SYNC_PROFILE_INSTALL;
}

// ---------------------------------------------------------------------------
// Records

#pragma pack(push, 1)

// Given to OpenConduit. It and everything its pointers reach belong to the
// manager and live for that call only. A conduit may overwrite fields during
// the call but never the databases pointer, which the manager frees.
struct ConduitRunInfo {
  SyncType syncType;
  char localFolder[256];        // the conduit's folder for this user, with a closing '/'
  char localFileName[256];      // first desktop file; "NONE" for install entries; or empty
  char userName[256];           // the desktop account's name
  const char* remoteNames[32];  // slot i: the i-th remote database name
  // Pointers to the handheld databases to handle, or null.
  DatabaseListEntry** databases;
  int32_t count;  // entries of databases when given, else remote names set
  uint32_t creator;
  uint16_t card;    // 0
  uint32_t dbType;  // for databases the conduit creates: kConduitDatabaseType
  uint8_t zero[8];
  FirstSyncKind firstSync;
  uint32_t remoteLink;    // 0 through the serial cradle, 1 modem or network
  char registryKey[256];  // the conduit's settings, relative to registryRoot
  uint32_t registryRoot;  // kConduitRegistryRoot when the key was filled (even empty), else 0
  uint32_t reserved;
};
static_assert(sizeof(ConduitRunInfo) == 1198 + 33 * 4);
static_assert(offsetof(ConduitRunInfo, remoteNames) == 772);
static_assert(offsetof(ConduitRunInfo, databases) == 772 + 32 * 8);
static_assert(offsetof(ConduitRunInfo, count) == 904 + 33 * 4);
static_assert(offsetof(ConduitRunInfo, firstSync) == 926 + 33 * 4);
static_assert(offsetof(ConduitRunInfo, registryKey) == 934 + 33 * 4);
static_assert(offsetof(ConduitRunInfo, reserved) == 1194 + 33 * 4);

// Passed with INFO_NAME. Conduits check only the version and the size.
struct ConduitInfoRequest {
  uint32_t version;  // 1
  uint32_t size;     // 80
  uint32_t creator;
  uint32_t userId;    // 0 when none
  char userName[64];  // empty when none or 64 characters or more
};
static_assert(sizeof(ConduitInfoRequest) == 80);
static_assert(offsetof(ConduitInfoRequest, userName) == 16);
inline constexpr uint32_t kInfoRequestVersion = 1;

// Passed to CfgConduit.
struct ConduitConfigRequest {
  uint32_t version;  // 1
  uint32_t size;     // 352
  uint32_t creator;
  uint32_t userId;
  char userName[64];       // empty when 64 characters or more
  char userFolder[256];    // from the action record
  SyncType permanentType;  // in
  SyncType currentType;    // in
  SyncType chosenType;     // in: the current type; out: the choice
  int32_t choiceFlag;      // in: kChoiceNextSession; out: permanent or next session
};
static_assert(sizeof(ConduitConfigRequest) == 352);
static_assert(offsetof(ConduitConfigRequest, userFolder) == 80);
static_assert(offsetof(ConduitConfigRequest, permanentType) == 336);
static_assert(offsetof(ConduitConfigRequest, choiceFlag) == 348);
inline constexpr uint32_t kConfigRequestVersion = 1;

// Passed to ConfigureConduit and to the adapter's Configure41Conduit.
struct ConduitActionRecord {
  char userFolder[256];  // the users' base folder and the account's folder name
  char registryKey[256];
  uint32_t registryRoot;  // kConduitRegistryRoot when the key was filled
  // in: 0 without a permanent preference, 1 when the shown type is it, 2 when
  // it differs; out: kChoicePermanent or kChoiceNextSession.
  int32_t choiceFlag;
  SyncType syncType;  // in: the type shown; out: the choice
};
static_assert(sizeof(ConduitActionRecord) == 524);
static_assert(offsetof(ConduitActionRecord, registryKey) == 256);
static_assert(offsetof(ConduitActionRecord, choiceFlag) == 516);

#pragma pack(pop)

// ---------------------------------------------------------------------------
// Entry points. Each is a plain exported C function bound by name; a missing
// one is never an error of the conduit, the manager falls back.

extern "C" {

// The manager's notice callback: one text in, 0 out.
typedef int32_t (*ConduitCallback)(const char* text);

// 0 success, else an error code (see the result helpers above).
typedef int32_t OpenConduitFn(ConduitCallback callback, ConduitRunInfo* info);
// kConduitNameCopied or kConduitNameFailed.
typedef int32_t GetConduitNameFn(char* buffer, uint16_t capacity);
typedef uint32_t GetConduitVersionFn(void);
// 0, else a ConduitCallError. size: in, the output's capacity; never written.
typedef int32_t GetConduitInfoFn(ConduitInfoKind kind, const void* request, void* output,
                                 uint32_t* size);
// kConfigConfirmed (choiceFlag and syncType written) or kConfigCancelled.
typedef int32_t ConfigureConduitFn(ConduitActionRecord* record);
// flag must be 0 and *size 352: kConfigConfirmed (chosenType and choiceFlag
// written), kConfigCancelled, else a ConduitCallError.
typedef int32_t CfgConduitFn(uint32_t flag, ConduitConfigRequest* request, uint32_t* size);

}  // extern "C"

// Only the install conduit exports it, under its C++ name; the manager never
// calls it. Answers kClassLibraryVersion.
typedef uint32_t GetMFCVersionFn();

inline constexpr char kOpenConduitExport[] = "OpenConduit";
inline constexpr char kGetConduitNameExport[] = "GetConduitName";
inline constexpr char kGetConduitVersionExport[] = "GetConduitVersion";
inline constexpr char kGetConduitInfoExport[] = "GetConduitInfo";
inline constexpr char kConfigureConduitExport[] = "ConfigureConduit";
inline constexpr char kCfgConduitExport[] = "CfgConduit";
inline constexpr char kGetMFCVersionExport[] = "_Z13GetMFCVersionv";

// What a conduit defines and exports, declared here so that a definition that
// strays from its type does not compile. Build conduits with hidden visibility:
// these are then the only names they export.
#define TANDRY_CONDUIT_EXPORT __attribute__((visibility("default")))
extern "C" {
TANDRY_CONDUIT_EXPORT OpenConduitFn OpenConduit;
TANDRY_CONDUIT_EXPORT GetConduitNameFn GetConduitName;
TANDRY_CONDUIT_EXPORT GetConduitVersionFn GetConduitVersion;
TANDRY_CONDUIT_EXPORT GetConduitInfoFn GetConduitInfo;
TANDRY_CONDUIT_EXPORT ConfigureConduitFn ConfigureConduit;
TANDRY_CONDUIT_EXPORT CfgConduitFn CfgConduit;
}
TANDRY_CONDUIT_EXPORT GetMFCVersionFn GetMFCVersion;
