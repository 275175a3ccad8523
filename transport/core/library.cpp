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
  if (std::optional<std::string> filled = platform::FillTableText(text, args))
    return *std::move(filled);
  if (const char* own = kOwnTexts.Find(id)) {
    if (std::optional<std::string> filled = platform::FillTableText(own, args))
      return *std::move(filled);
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
