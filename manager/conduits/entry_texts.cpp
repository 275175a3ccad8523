// The entry's desktop file name and the labels of its actions, by kind.
#include "manager/conduits/conduit_dll.h"
#include "manager/strings/tdlang_texts.h"

namespace {

constexpr char kInstallFileName[] = "NONE";

std::string ActionLabel(int32_t action) {
  switch (action) {
    case ACTION_SYNCHRONIZE:
      return tdlang::OwnText(IDS_ACTION_SYNCHRONIZE);
    case ACTION_DESKTOP_OVERWRITES:
      return tdlang::OwnText(IDS_ACTION_DESKTOP_OVERWRITES);
    case ACTION_HANDHELD_OVERWRITES:
      return tdlang::OwnText(IDS_ACTION_HANDHELD_OVERWRITES);
    case ACTION_DO_NOTHING:
      return tdlang::OwnText(IDS_ACTION_DO_NOTHING);
    default:
      return tdlang::OwnText(IDS_ACTION_UNKNOWN);
  }
}

}  // namespace

// An index outside the list returns false and leaves out as it was, so an entry without local
// files fails even for index 0.
bool CConduitDLL::GetEntryFileName(int32_t index, std::string& out) const {
  if (index < 0 || index >= static_cast<int32_t>(localFiles_.size())) return false;
  out = localFiles_[index];
  return true;
}

// The index is ignored: every one gives the same fixed name and succeeds.
bool CInstallConduitDLL::GetEntryFileName(int32_t, std::string& out) const {
  out = kInstallFileName;
  return true;
}

// An unknown action still succeeds, with the text for unknown actions; false means that the text
// itself came back empty.
bool CConduitDLL::GetActionText(int32_t action, std::string& out) const {
  out = ActionLabel(action);
  return !out.empty();
}

// Only the desktop-overwrites action is worded differently here; the others share the labels of
// the sync entries.
bool CInstallConduitDLL::GetActionText(int32_t action, std::string& out) const {
  out = action == ACTION_DESKTOP_OVERWRITES ? tdlang::OwnText(IDS_ACTION_ENABLED)
                                            : ActionLabel(action);
  return !out.empty();
}
