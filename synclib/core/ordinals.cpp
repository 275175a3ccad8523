/*
 * Holds a constant table that ties export numbers to a readable name and a dynamic symbol, and
 * offers it whole or by single lookup. Both functions hand out pointers into static storage, which
 * callers must not free. The numbers are a binding contract with callers, so an existing row must
 * keep its ordinal even if its neighbours change.
 */
#include "synclib/core/ordinals.h"

#include <iterator>

namespace dbrelay {
namespace {

// The # operator turns the name into text for both strings: SYNC(26, SyncOpenDB) becomes {26,
// "SyncOpenDB", "SyncOpenDB"}. This suits exports whose symbol equals their plain name. The
// CProfileClock members are written out because their symbols are mangled and encode the parameter
// types, for example "Ej" for one unsigned int. Changing such a signature means editing its string
// by hand, as the compiler does not compare the two.
#define SYNC(ordinal, name) \
  { ordinal, #name, #name }

// The profile clock's members carry their C++ symbols.
const ExportOrdinal kOrdinals[] = {
    SYNC(22, SyncRegisterConduit),
    SYNC(23, SyncUnRegisterConduit),
    SYNC(24, SyncReadUserID),
    SYNC(25, SyncWriteUserID),
    SYNC(26, SyncOpenDB),
    SYNC(27, SyncCreateDB),
    SYNC(28, SyncCloseDB),
    SYNC(29, SyncDeleteDB),
    SYNC(30, SyncReadDBList),
    SYNC(31, SyncResetSyncFlags),
    SYNC(32, SyncWriteRec),
    SYNC(33, SyncDeleteRec),
    {34, "CProfileClock::CProfileClock", "_ZN13CProfileClockC1Ej"},
    SYNC(35, SyncReadRecordById),
    SYNC(36, SyncReadRecordByIndex),
    SYNC(37, SyncReadNextModifiedRec),
    SYNC(38, SyncReadDBAppInfoBlock),
    SYNC(39, SyncWriteDBAppInfoBlock),
    SYNC(40, SyncPurgeDeletedRecs),
    SYNC(41, SyncPurgeAllRecs),
    SYNC(42, SyncAddLogEntry),
    SYNC(43, SyncWriteResourceRec),
    {44, "CProfileClock::operator=", "_ZN13CProfileClockaSERKS_"},
    {45, "CProfileClock::EndClock", "_ZN13CProfileClock8EndClockEPKc"},
    {46, "CProfileClock::PauseClock", "_ZN13CProfileClock10PauseClockEPKc"},
    {47, "CProfileClock::ResumeClock", "_ZN13CProfileClock11ResumeClockEPKc"},
    {48, "CProfileClock::SetLogLevel", "_ZN13CProfileClock11SetLogLevelEj"},
    {49, "CProfileClock::StartClock", "_ZN13CProfileClock10StartClockEPKc"},
    SYNC(50, ProcessCmdLineParameters),
    SYNC(51, SyncCallApplication),
    SYNC(52, SyncCallRemoteModule),
    SYNC(53, SyncChangeCategory),
    SYNC(54, SyncCloseDBEx),
    SYNC(55, SyncDeInit),
    SYNC(56, SyncDeleteAllResourceRec),
    SYNC(57, SyncDeleteResourceRec),
    SYNC(58, SyncEndOfSync),
    SYNC(59, SyncFindDbByName),
    SYNC(60, SyncFindDbByTypeCreator),
    SYNC(61, SyncGetAPIVersion),
    SYNC(62, SyncGetDBRecordCount),
    SYNC(63, SyncGetHHOSVersion),
    SYNC(64, SyncHHToHostDWord),
    SYNC(65, SyncHHToHostWord),
    SYNC(66, SyncHostToHHDWord),
    SYNC(67, SyncHostToHHWord),
    SYNC(68, SyncInit),
    SYNC(69, SyncMaxRemoteRecSize),
    SYNC(70, SyncPreSendCmd),
    SYNC(71, SyncPurgeAllRecsInCategory),
    SYNC(72, SyncReadAppPreference),
    SYNC(73, SyncReadDBSortInfoBlock),
    SYNC(74, SyncReadFeature),
    SYNC(75, SyncReadNetSyncInfo),
    SYNC(76, SyncReadNextModifiedRecInCategory),
    SYNC(77, SyncReadNextRecInCategory),
    SYNC(78, SyncReadOpenDbInfo),
    SYNC(79, SyncReadPositionXMap),
    SYNC(80, SyncReadProdCompInfo),
    SYNC(81, SyncReadResRecordByIndex),
    SYNC(82, SyncReadSingleCardInfo),
    SYNC(83, SyncReadSysDateTime),
    SYNC(84, SyncReadSystemInfo),
    SYNC(85, SyncRebootSystem),
    SYNC(86, SyncResetRecordIndex),
    SYNC(87, SyncWriteAppPreference),
    SYNC(88, SyncWriteDBSortInfoBlock),
    SYNC(89, SyncWriteNetSyncInfo),
    SYNC(90, SyncWriteSysDateTime),
    SYNC(91, SyncYieldCycles),
};

#undef SYNC

}  // namespace

// The count is written without a null test, so the caller must pass a valid pointer. It is 70
// here, for 22 to 91 inclusive.
const ExportOrdinal* ExportOrdinals(size_t* count) {
  *count = std::size(kOrdinals);
  return kOrdinals;
}

// Compares the stored ordinal instead of indexing with ordinal - 22, so the lookup does not depend
// on row order. Ordinal 21 or 92 matches nothing and gives null.
const char* SymbolForOrdinal(uint16_t ordinal) {
  for (const ExportOrdinal& row : kOrdinals) {
    if (row.ordinal == ordinal) return row.symbol;
  }
  return nullptr;
}

}  // namespace dbrelay
