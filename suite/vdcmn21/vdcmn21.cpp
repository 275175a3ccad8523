/*
 * Answers the library's texts by number from a constant table and counts initialisation calls in
 * one atomic counter.
 */
#include "suite/vdcmn21/vdcmn21.h"

#include <atomic>
#include <iterator>

#include "suite/vdcmn21/vdcmn21_texts.h"
#include "suite/vorncmn/own_table.h"

namespace {

// The header builds the TextId enum from the same list, so a number and its text cannot drift
// apart.
constexpr LangString kEntries[] = {
#define LSTR TANDRY_LANG_ENTRY
#include "suite/vdcmn21/strings/vdcmn21.inc"
#undef LSTR
};
static_assert(LangIdsUnique(kEntries), "two dialog texts share a number");
constexpr OwnStringTable kOwnTexts = MakeOwnStringTable(kEntries);

std::atomic<int32_t> initCount{0};

}  // namespace

namespace vdcmn21 {
std::string Text(TextId id) {
  const char* text = kOwnTexts.Find(id);
  // A std::string must not be built from a null pointer, so a failed lookup becomes an empty text.
  return text ? text : "";
}
}  // namespace vdcmn21

int32_t InitVdcmn5DLL() {
  ++initCount;
  return 0;
}

int32_t Vdcmn21InitCount() {
  return initCount.load();
}

extern "C" const char* Vdcmn21Identify() {
  return "VDCMN21 dialog base";
}
