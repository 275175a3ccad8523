// Numbers of the mail action dialog's texts (conduits/mail/strings/mail_dialog.inc).
#pragma once

#include <cstdint>

namespace mail_dialog_text {
// CMailActionDlg::Text looks these numbers up in the language library or the dialog's own table,
// so each must match its entry in the list. Two entries sharing a number stop the build.
inline constexpr uint32_t kCaption = 81610;
inline constexpr uint32_t kSynchronize = 81611;
inline constexpr uint32_t kDesktopOverwrites = 81612;
inline constexpr uint32_t kDoNothing = 81613;
inline constexpr uint32_t kSetAsDefault = 81614;
inline constexpr uint32_t kOk = 81615;
inline constexpr uint32_t kCancel = 81616;
inline constexpr uint32_t kHelp = 81617;
inline constexpr uint32_t kSetup = 81618;
// Texts of the three bitmap buttons, in the same order as the choices above.
inline constexpr uint32_t kBitmapSync = 81619;
inline constexpr uint32_t kBitmapPcToHh = 81620;
inline constexpr uint32_t kBitmapDoNothing = 81621;
inline constexpr uint32_t kConfiguration = 81622;
inline constexpr uint32_t kSystem = 81623;
inline constexpr uint32_t kProfile = 81624;
inline constexpr uint32_t kUserName = 81625;
inline constexpr uint32_t kPostOffice = 81626;
inline constexpr uint32_t kGateway = 81627;
// From here on the texts belong to message boxes, not to controls.
inline constexpr uint32_t kSetupCaption = 81628;
inline constexpr uint32_t kSetupAsk = 81629;
inline constexpr uint32_t kSetupOpen = 81630;
inline constexpr uint32_t kSetupMissing = 81631;  // %s: the setup tool's file name
}  // namespace mail_dialog_text
