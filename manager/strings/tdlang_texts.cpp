/*
 * Builds the manager's own string table from the .inc lists at compile time and looks texts up by
 * number. The numbers come from the same lists through TdlangId.
 */
#include "manager/strings/tdlang_texts.h"

#include "suite/vorncmn/own_table.h"

namespace tdlang {
namespace {

constexpr LangString kEntries[] = {
#define LSTR TANDRY_LANG_ENTRY
#include "manager/strings/commands.inc"
#include "manager/strings/conduits.inc"
#include "manager/strings/controls.inc"
#include "manager/strings/dialogs.inc"
#include "manager/strings/identity.inc"
#include "manager/strings/inventory.inc"
#include "manager/strings/notifiers.inc"
#include "manager/strings/relay.inc"
#include "manager/strings/session.inc"
#include "manager/strings/session_log.inc"
#include "manager/strings/setup.inc"
#include "manager/strings/startup.inc"
#include "manager/strings/user_dialogs.inc"
#undef LSTR
};
// Lookup goes by number alone, so a duplicate stops the build.
static_assert(LangIdsUnique(kEntries), "two texts of the manager share a number");
constexpr OwnStringTable kTable = MakeOwnStringTable(kEntries);

}  // namespace

const OwnStringTable& OwnTexts() {
  return kTable;
}

std::string OwnText(TdlangId id) {
  // Find gives null for an unknown number, and a std::string must not be built from null.
  const char* text = kTable.Find(id);
  return text ? text : "";
}

}  // namespace tdlang
