/*
 * Cuts addresses, display names and list items out of mail text by narrowing string_views over the
 * given buffer, copying into a std::string at the end. Small cutters do the work, and the order in
 * which a function applies them decides which shape wins when a text holds several. A view must
 * not outlive the string under it, so results are copied before that string changes or goes away.
 * The one shared state is the yield pointer, which the replacement loop calls and the test seam
 * sets.
 */
#include "conduits/mail/text/mail_text.h"

#include "conduits/mail/text/ansi_case.h"
#include "synclib/sync_api.h"

namespace {

constexpr std::string_view kBlanks = " \t\r\n";
// CR and LF are blanks as well: "a@b\r\nc@d" splits at the CR, and the LF left in front of "c@d"
// is trimmed by the next call.
constexpr std::string_view kSeparators = "\r\n,;";
constexpr size_t kYieldEvery = 4096;

void YieldToLoop() {
  SyncYieldCycles(100);
}
TextYieldFn textYield = &YieldToLoop;

bool IsSeparator(char c) {
  return kSeparators.find(c) != std::string_view::npos;
}

std::string_view Trim(std::string_view text) {
  const size_t first = text.find_first_not_of(kBlanks);
  // A text of blanks only must leave here, since substr with npos as its start throws.
  if (first == std::string_view::npos) return {};
  return text.substr(first, text.find_last_not_of(kBlanks) - first + 1);
}

std::string_view Before(std::string_view text, std::string_view mark) {
  // Without the mark, find gives npos and substr keeps the whole text, so callers need not test
  // for it first.
  return text.substr(0, text.find(mark));
}

// What follows the first open up to the next close after it (or the end).
std::string_view Between(std::string_view text, char open, char close) {
  const size_t start = text.find(open);
  if (start == std::string_view::npos) return {};
  std::string_view rest = text.substr(start + 1);
  return rest.substr(0, rest.find(close));
}

// The part in parentheses: after the first '(', trimmed, without a final
// ')'; an address in angle brackets inside it wins.
std::string_view InParentheses(std::string_view text) {
  std::string_view part = Trim(text.substr(text.find('(') + 1));
  // One ')' at most is removed, so "(Ann (Home))" gives "Ann (Home)".
  if (!part.empty() && part.back() == ')') part.remove_suffix(1);
  if (HasAtSign(part) && part.find('<') != std::string_view::npos) part = Between(part, '<', '>');
  return part;
}

std::string_view Unquoted(std::string_view text, char quote) {
  // The length test keeps a single quote character from counting as both the opening and the
  // closing one.
  if (text.size() >= 2 && text.front() == quote && text.back() == quote) {
    return text.substr(1, text.size() - 2);
  }
  return text;
}

// True when "@" comes before the first " at ".
bool HasGatewayForm(std::string_view text) {
  const size_t at = text.find(kAtGatewayWord);
  return at != std::string_view::npos && text.substr(0, at).find('@') != std::string_view::npos;
}

// The first separator that is not inside double quotes, parentheses or angle
// brackets; when the list leaves one of these open, the first separator.
size_t FirstSeparator(std::string_view list) {
  bool quoted = false;
  int parentheses = 0;
  int angles = 0;
  for (size_t i = 0; i < list.size(); ++i) {
    const char c = list[i];
    if (quoted) {
      if (c == '\\') {
        // Skips the escaped character, so \" inside a quoted name does not close it.
        ++i;
      } else if (c == '"') {
        quoted = false;
      }
      continue;
    }
    if (c == '"') {
      quoted = true;
    } else if (c == '(') {
      ++parentheses;
    } else if (c == ')' && parentheses > 0) {
      // A stray ')' is not counted; a negative depth would keep later separators from being seen
      // as outside.
      --parentheses;
    } else if (c == '<') {
      ++angles;
    } else if (c == '>' && angles > 0) {
      --angles;
    } else if (parentheses == 0 && angles == 0 && IsSeparator(c)) {
      return i;
    }
  }
  if (!quoted && parentheses == 0 && angles == 0) return std::string_view::npos;
  return list.find_first_of(kSeparators);
}

// The value of attribute name= (name with its '='), starting at the text's
// start or after one of the attribute separators, up to end.
std::string_view AttributeValue(std::string_view text, std::string_view name, char end, bool last) {
  size_t found = std::string_view::npos;
  // Matches inside a longer name are passed over: "s=" is not taken from "ms=x". With last set the
  // scan runs on, so "/cn=recipients/cn=alee" gives "alee".
  for (size_t at = text.find(name); at != std::string_view::npos; at = text.find(name, at + 1)) {
    if (at == 0 || std::string_view(":;/").find(text[at - 1]) != std::string_view::npos) {
      found = at;
      if (!last) break;
    }
  }
  if (found == std::string_view::npos) return {};
  std::string_view value = text.substr(found + name.size());
  return Trim(value.substr(0, value.find(end)));
}

std::string DecodeX400(std::string_view text) {
  const std::string_view given = AttributeValue(text, "g=", ';', false);
  const std::string_view surname = AttributeValue(text, "s=", ';', false);
  std::string name(given);
  // The blank goes in only between two names, so a surname alone has none in front.
  if (!name.empty() && !surname.empty()) name += ' ';
  name += surname;
  return name;
}

}  // namespace

std::string NormalizeAddress(std::string_view text) {
  // The cut comes before the trim because it exposes the blank that stood in front of the
  // parenthesis.
  return AnsiLower(Trim(Before(text, "(")));
}

bool HasAtSign(std::string_view text) {
  return text.find('@') != std::string_view::npos;
}

std::string ExtractInternetAddress(std::string_view text) {
  if (!HasAtSign(text)) return std::string(Trim(text));
  for (std::string_view prefix : {"smtp:", "SMTP:"}) {
    if (const size_t at = text.find(prefix); at != std::string_view::npos) {
      text = text.substr(at + prefix.size());
      break;
    }
  }
  // Brackets are resolved first, so the two cuts below see only what was inside them. The " at "
  // of "Ann at Home <a@b>" is gone by then and cannot be taken for a gateway.
  if (text.find('<') != std::string_view::npos) text = Between(text, '<', '>');
  if (text.find('(') != std::string_view::npos) text = Before(text, "(");
  if (HasGatewayForm(text)) text = Before(text, kAtGatewayWord);
  return std::string(Trim(text));
}

std::string ExtractDisplayName(std::string_view text) {
  std::string_view name = text;
  if (HasAtSign(text)) {
    if (text.find('<') != std::string_view::npos) {
      name = Trim(Before(text, "<"));
      // With nothing before the bracket, as in "<a@b>", the address serves as the name.
      if (name.empty()) name = Between(text, '<', '>');
    } else if (text.find('(') != std::string_view::npos) {
      name = InParentheses(text);
    }
  } else if (text.find('(') != std::string_view::npos) {
    name = InParentheses(text);
  }
  // Single quotes come off before double ones: '"Ann"' loses both pairs, while "'Ann'" keeps the
  // inner single quotes.
  name = Unquoted(name, '\'');
  name = Unquoted(name, '"');
  return std::string(Trim(name));
}

std::string SplitFirstAddress(std::string& list) {
  // Leading separators and blanks are dropped together, so "a, ,b" yields no empty item in the
  // middle, which a caller would read as the end of the list.
  std::string_view rest = Trim(list);
  while (!rest.empty() && IsSeparator(rest.front())) rest = Trim(rest.substr(1));
  const size_t separator = FirstSeparator(rest);
  // Copied before list is assigned, because rest points into list's buffer.
  const std::string item(Trim(rest.substr(0, separator)));
  // npos needs its own case: npos + 1 wraps to 0 and would put the same item back on the list.
  list =
      separator == std::string_view::npos ? std::string() : std::string(rest.substr(separator + 1));
  return item;
}

std::string FormatAddress(std::string_view address, std::string_view name) {
  if (name.empty() || AnsiEqualNoCase(address, name)) return std::string(address);
  std::string text(address);
  text += " (";
  text += name;
  text += ')';
  return text;
}

bool ContainsNoCase(std::string_view text, std::string_view part) {
  return AnsiLower(text).find(AnsiLower(part)) != std::string::npos;
}

std::string DecodeNativeAddress(std::string_view native) {
  // Folding once lets the tags and attribute names below match in any case. The result views point
  // into this copy, so it has to live until the return.
  const std::string lower = AnsiLower(Trim(native));
  const std::string_view text = lower;
  std::string_view result;
  if (text.find("ex:") != std::string_view::npos || text.find("ms:") != std::string_view::npos) {
    const size_t slash = text.rfind('/');
    // "ex:vorn/site/alee" gives "alee"; without a slash the result stays empty.
    if (slash != std::string_view::npos) result = text.substr(slash + 1);
  } else if (const size_t smtp = text.find("smtp:"); smtp != std::string_view::npos) {
    const std::string_view rest = text.substr(smtp + 5);
    if (rest.find('<') != std::string_view::npos) result = Before(rest, "<");
  } else if (const size_t mhs = text.find("mhs:"); mhs != std::string_view::npos) {
    result = Before(text.substr(mhs + 4), "@");
  } else if (const size_t x400 = text.find("x400:"); x400 != std::string_view::npos) {
    // Returns at once because DecodeX400 builds a temporary string, which a view in result would
    // outlive.
    return std::string(Trim(DecodeX400(text.substr(x400 + 5))));
  } else if (const size_t x500 = text.find("x500:"); x500 != std::string_view::npos) {
    result = AttributeValue(text.substr(x500 + 5), "cn=", '/', true);
  } else if (HasGatewayForm(text)) {
    result = Before(Before(text, kAtGatewayWord), "<");
  }
  return std::string(Trim(result));
}

void ReplaceAllText(std::string& text, std::string_view search, std::string_view replacement) {
  // An empty search would match at the same place forever, as from would not advance.
  if (search.empty() || text.size() < search.size()) return;
  std::string result;
  result.reserve(text.size());
  const bool yields = text.size() > kYieldEvery;
  size_t nextYield = kYieldEvery;
  size_t from = 0;
  for (size_t at = text.find(search); at != std::string::npos; at = text.find(search, from)) {
    result.append(text, from, at - from);
    result += replacement;
    // The search resumes in the source behind the match, so replacement text is not searched
    // again.
    from = at + search.size();
    // A loop rather than a test, since one match can lie several steps further on.
    for (; yields && from >= nextYield; nextYield += kYieldEvery) textYield();
  }
  result.append(text, from, std::string::npos);
  // Makes up the steps passed in the tail: 12289 characters without a match yield here at 4096,
  // 8192 and 12288.
  for (; yields && text.size() >= nextYield; nextYield += kYieldEvery) textYield();
  // Assigned last, so search and replacement may be views into text itself.
  text = std::move(result);
}

void SetTextYieldForTest(TextYieldFn yield) {
  textYield = yield ? yield : &YieldToLoop;
}

uint32_t SwapLong(uint32_t value) {
  return __builtin_bswap32(value);
}

uint16_t SwapShort(uint16_t value) {
  return __builtin_bswap16(value);
}
