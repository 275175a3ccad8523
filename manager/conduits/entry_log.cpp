/*
 * Fills a numbered text with its argument or, when the filling fails, appends the argument after a
 * space so that it still shows.
 */
#include "manager/conduits/entry_log.h"

#include "manager/strings/tdlang_texts.h"
#include "platform/text/format.h"

namespace conduits {

std::string EntryText(TdlangId id, const std::string& argument) {
  const std::string text = tdlang::OwnText(id);
  return platform::FillTableText(text, {argument}).value_or(text + " " + argument);
}

}  // namespace conduits
