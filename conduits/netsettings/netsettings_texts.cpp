#include "conduits/netsettings/netsettings_texts.h"

#include "suite/vorncmn/own_table.h"

namespace {

constexpr LangString kEntries[] = {
#define LSTR TANDRY_LANG_ENTRY
#include "conduits/netsettings/strings/netsettings.inc"
#undef LSTR
};
static_assert(LangIdsUnique(kEntries), "two network-settings texts share a number");
constexpr OwnStringTable kOwnTexts = MakeOwnStringTable(kEntries);

}  // namespace

const OwnStringTable& NetSettingsOwnTexts() {
  return kOwnTexts;
}

std::string NetSettingsText(HLANG languageLibrary, uint32_t id) {
  if (languageLibrary != nullptr) {
    std::string text = vorncmn::LoadString(languageLibrary, id);
    if (!text.empty()) return text;
  }
  const char* own = kOwnTexts.Find(id);
  return own != nullptr ? own : "";
}
