/*
 * Turns a text number into its words, asking the language library first and the table compiled in
 * here second. A missing library or an empty text thus still gives the built-in words, and a
 * number found in neither gives an empty string.
 */
#include "conduits/mail/adapters/adapter_texts.h"

#include "conduits/mail/engine/mail_conduit.h"
#include "suite/vorncmn/own_table.h"

namespace {

constexpr LangString kEntries[] = {
#define LSTR TANDRY_LANG_ENTRY
#include "conduits/mail/strings/mail_adapters.inc"
#undef LSTR
};
// Find looks a text up by its number alone, so a number used twice stops the build.
static_assert(LangIdsUnique(kEntries), "two mail adapter texts share a number");
constexpr OwnStringTable kOwnTexts = MakeOwnStringTable(kEntries);

}  // namespace

std::string AdapterText(const CMailConduit& conduit, uint32_t id) {
  std::string text = conduit.MailText(id);
  if (!text.empty()) return text;
  const char* own = kOwnTexts.Find(id);
  return own != nullptr ? own : "";
}

std::string AdapterText(HLANG library, uint32_t id) {
  if (library != nullptr) {
    std::string text = vorncmn::LoadString(library, id);
    if (!text.empty()) return text;
  }
  const char* own = kOwnTexts.Find(id);
  return own != nullptr ? own : "";
}
