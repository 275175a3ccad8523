// The library's exported entry points, its library-wide state and its load
// and unload work.
#include <atomic>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>

#include "shared/packet_buffer.h"
#include "suite/vorncmn/own_table.h"
#include "suite/vorncmn/vorncmn.h"
#include "transport/linkserv.h"
#include "transport/timer_service.h"

namespace {

constexpr LangString kOwnEntries[] = {
#define LSTR TANDRY_LANG_ENTRY
#include "core.inc"
#include "serial.inc"
#include "tcp.inc"
#include "vnrp.inc"
#undef LSTR
};
static_assert(LangIdsUnique(kOwnEntries), "two texts share a number");
constexpr OwnStringTable kOwnTexts = MakeOwnStringTable(kOwnEntries);

struct LibraryState {
  std::atomic<uint32_t> debugLevel{0};
  std::mutex initLock;
  bool initialised = false;
  // Read without the init lock: a keep-alive tick reads it while TransUnInit
  // holds that lock and waits for the timer thread.
  std::atomic<int> timerKind{0};
  int initArg = 0;

  // Texts: the language library while it is open, else the own table.
  std::mutex textLock;
  HLANG language = nullptr;
  int attachments = 0;
  std::unordered_map<uint32_t, std::string> loaded;
};

LibraryState& State() {
  static LibraryState* state = new LibraryState;  // outlives every static destructor
  return *state;
}

int gOwnInstance;  // the address stands for this module

// A positional text holds "%1" outside "%%".
bool IsPositional(std::string_view text) {
  for (size_t i = 0; i + 1 < text.size(); ++i) {
    if (text[i] != '%') continue;
    if (text[i + 1] == '1') return true;
    if (text[i + 1] == '%') ++i;
  }
  return false;
}

constexpr std::string_view kDigits = "0123456789";

// The first position from at on whose character is not in the set.
size_t SkipAny(std::string_view text, size_t at, std::string_view set) {
  size_t end = text.find_first_not_of(set, at);
  return end == std::string_view::npos ? text.size() : end;
}

// A printf text as a positional one, conversion n taking argument n ("%-5s"
// becomes "%01-5s"), so that no conversion ever reads a missing or mistyped
// argument. None when a conversion has no argument or is not one of the
// kinds s d i u x X c with flags -+#0, width, precision and length h hh l ll.
std::optional<std::string> PrintfAsPositional(std::string_view text, size_t argCount) {
  std::string out;
  out.reserve(text.size() + 8);
  size_t used = 0;
  for (size_t i = 0; i < text.size(); ++i) {
    if (text[i] != '%') {
      out += text[i];
      continue;
    }
    if (i + 1 < text.size() && text[i + 1] == '%') {
      out += "%%";
      ++i;
      continue;
    }
    size_t j = SkipAny(text, i + 1, "-+#0");
    j = SkipAny(text, j, kDigits);
    if (j < text.size() && text[j] == '.') j = SkipAny(text, j + 1, kDigits);
    if (j < text.size() && (text[j] == 'h' || text[j] == 'l')) {
      ++j;
      if (j < text.size() && text[j] == text[j - 1]) ++j;  // hh, ll
    }
    if (j >= text.size() || std::string_view("sdiuxXc").find(text[j]) == std::string_view::npos) {
      return std::nullopt;
    }
    if (++used > argCount || used > 99) return std::nullopt;
    out += '%';
    out += static_cast<char>('0' + used / 10);  // two digits: a width must not join the number
    out += static_cast<char>('0' + used % 10);
    out.append(text.substr(i + 1, j - i));
    i = j;
  }
  return out;
}

std::optional<std::string> FillText(std::string_view text,
                                    const std::vector<platform::FormatArg>& args) {
  if (IsPositional(text)) return platform::FormatPositional(text, args);
  std::optional<std::string> positional = PrintfAsPositional(text, args.size());
  if (!positional) return std::nullopt;
  return platform::FormatPositional(*positional, args);
}

__attribute__((constructor)) void OnProcessAttach() {
  LibraryState& s = State();
  std::lock_guard lock(s.textLock);
  if (s.attachments++ == 0) {
    int unused = 0;
    s.language = OpenLanguageLibrary("LSLANG", &gOwnInstance, &unused);
  }
}

__attribute__((destructor)) void OnProcessDetach() {
  LibraryState& s = State();
  std::lock_guard lock(s.textLock);
  if (--s.attachments <= 0 && s.language != nullptr) {
    if (CloseLanguageLibrary(s.language, &gOwnInstance) == 1) {
      s.language = nullptr;
      s.loaded.clear();
    }
  }
}

}  // namespace

namespace linkserv {

int TimerKind() {
  return State().timerKind;
}

int PlatformKind() {
  return 0;
}

const char* LoadText(uint32_t id) {
  LibraryState& s = State();
  std::lock_guard lock(s.textLock);
  auto found = s.loaded.find(id);
  if (found != s.loaded.end()) return found->second.c_str();
  std::string text;
  if (s.language != nullptr) text = vorncmn::LoadString(s.language, id);
  if (text.empty()) {
    if (const char* t = kOwnTexts.Find(id)) text = t;
  }
  // Map nodes keep their address, so the pointer stays valid.
  return s.loaded.emplace(id, std::move(text)).first->second.c_str();
}

std::string FormatText(uint32_t id, const std::vector<platform::FormatArg>& args) {
  const char* text = LoadText(id);
  if (std::optional<std::string> filled = FillText(text, args)) return *std::move(filled);
  if (const char* own = kOwnTexts.Find(id)) {
    if (std::optional<std::string> filled = FillText(own, args)) return *std::move(filled);
  }
  // Nothing fills it: the text with every conversion left as written.
  return platform::FormatPositional(text, {});
}

}  // namespace linkserv

extern "C" {

int32_t TransInit(int arg) {
  LibraryState& s = State();
  std::lock_guard lock(s.initLock);
  if (s.initialised) return -1;
  s.timerKind = timersvc::StartTimerService();
  s.initArg = arg;
  s.initialised = true;
  return 0;
}

int32_t TransUnInit() {
  LibraryState& s = State();
  std::lock_guard lock(s.initLock);
  if (!s.initialised) return -1;
  int kind = s.timerKind.exchange(0);
  timersvc::StopTimerService(kind);
  s.initialised = false;
  return 0;
}

void TransReturnRcvBuf(void* data) {
  if (data == nullptr) return;
  CTransportBase* owner = PacketHead(data)->owner;
  if (owner != nullptr) {
    owner->TakeBackReceiveBuffer(data);
  } else {
    PacketFree(data);
  }
}

uint32_t SetDebugLevel(uint32_t level) {
  State().debugLevel = level;
  return level;
}

uint32_t GetDebugLevel() {
  return State().debugLevel;
}

}  // extern "C"
