/*
 * Keeps the text in one function-local static, made on first use; an optional without value stands
 * for no text.
 */
#include "platform/ui/clipboard.h"

#include <utility>

namespace platform::ui {

namespace {
std::optional<std::string>& Held() {
  static std::optional<std::string> text;
  return text;
}
}  // namespace

std::optional<std::string> ClipboardText() {
  return Held();
}

void SetClipboardText(std::string text) {
  Held() = std::move(text);
}

void EmptyClipboard() {
  Held().reset();
}

}  // namespace platform::ui
