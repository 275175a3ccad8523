// Numbers of the network-settings conduit's texts (strings/netsettings.inc)
// and where they are loaded from.
#pragma once

#include <cstdint>
#include <string>

#include "suite/vorncmn/lang_table.h"
#include "suite/vorncmn/vorncmn.h"

namespace netset_text {
inline constexpr uint32_t kHeading = 81702;
inline constexpr uint32_t kCantOpenDb = 81703;
inline constexpr uint32_t kCantPurgeDb = 81704;
inline constexpr uint32_t kCantRemoveFile = 81705;
inline constexpr uint32_t kCantOpenFile = 81706;
inline constexpr uint32_t kFileEmpty = 81707;
inline constexpr uint32_t kName = 81708;
inline constexpr uint32_t kException = 81709;
inline constexpr uint32_t kSetTooFew = 81710;
inline constexpr uint32_t kSetUnknown = 81711;
inline constexpr uint32_t kSetProtocol = 81712;
inline constexpr uint32_t kSetBadIp = 81713;
inline constexpr uint32_t kUnknownCommand = 81714;
inline constexpr uint32_t kClosing = 81715;
inline constexpr uint32_t kCantWrite = 81716;
inline constexpr uint32_t kCantCount = 81717;
inline constexpr uint32_t kCantRead = 81718;
inline constexpr uint32_t kCantCreateDb = 81719;
inline constexpr uint32_t kTooManyScriptLines = 81721;
inline constexpr uint32_t kDoNothing = 81725;
inline constexpr uint32_t kCantRegister = 81730;
inline constexpr uint32_t kEmptyRecord = 81731;
inline constexpr uint32_t kBadStoredRecord = 81732;
inline constexpr uint32_t kActionFor = 81750;
inline constexpr uint32_t kDialogGroup = 81751;
inline constexpr uint32_t kDialogInstall = 81752;
inline constexpr uint32_t kDialogDoNothing = 81753;
inline constexpr uint32_t kDialogSetAsDefault = 81754;
inline constexpr uint32_t kDialogOk = 81755;
inline constexpr uint32_t kDialogCancel = 81756;
inline constexpr uint32_t kDialogHelp = 81757;
}  // namespace netset_text

const OwnStringTable& NetSettingsOwnTexts();

// From the language library when it is open and has the text, else from the
// conduit's own table; empty when neither has it.
std::string NetSettingsText(HLANG languageLibrary, uint32_t id);
