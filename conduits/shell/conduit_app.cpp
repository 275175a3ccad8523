/*
 * Starts the libraries a conduit needs, finds its help file and keeps a list of help requests. The
 * constructor runs InitInstance and the destructor ExitInstance, which share one counter: tables
 * and dialogs are started only when it is 0, while classes are registered for every instance. The
 * startup calls come in through ConduitStartup, and a null one is skipped.
 */
#include "conduits/shell/conduit_app.h"

#include <cstring>
#include <optional>
#include <vector>

#include "suite/condreg/condreg.h"
#include "suite/rowtab21/rowtab21.h"
#include "suite/vdcmn21/vdcmn21.h"

namespace {

constexpr int32_t kFirstHelpBuffer = 256;
constexpr std::string_view kHelpExtension = ".hlp";

// Per loaded library: the shell is compiled into each conduit.
int32_t startups = 0;

// The base path, asking once more with the size the registry names when
// the first buffer is too small; none when the registry has none.
std::optional<std::string> ReadHelpBasePath(int32_t (*query)(char*, int32_t*)) {
  if (query == nullptr) return std::nullopt;
  std::vector<char> buffer(kFirstHelpBuffer, '\0');
  int32_t size = kFirstHelpBuffer;
  int32_t result = query(buffer.data(), &size);
  if (result == CONDREG_BUFFER_TOO_SMALL && size > 0) {
    buffer.assign(static_cast<size_t>(size), '\0');
    result = query(buffer.data(), &size);
  }
  if (result != CONDREG_OK) return std::nullopt;
  // Stops at the buffer's end if the registry wrote no NUL.
  return std::string(buffer.data(), strnlen(buffer.data(), buffer.size()));
}

}  // namespace

ConduitStartup ConduitStartup::Library(void (*registerClasses)()) {
  return ConduitStartup{&InitTables5DLL, &InitVdcmn5DLL, &GetHelpBasePath, registerClasses};
}

std::string HelpFileFromBasePath(std::string_view basePath) {
  const size_t slash = basePath.find_last_of('/');
  const size_t nameStart = slash == std::string_view::npos ? 0 : slash + 1;
  const size_t dot = basePath.find_last_of('.');
  std::string file(basePath);
  // A dot in a folder name is not an extension: "/a.b/help" becomes "/a.b/help.hlp", while
  // "/a/help.txt" becomes "/a/help.hlp".
  if (dot != std::string_view::npos && dot >= nameStart) file.resize(dot);
  file += kHelpExtension;
  return file;
}

CConduitApp::CConduitApp(const ConduitStartup& startup) : startup_(startup) {
  InitInstance();
}

CConduitApp::~CConduitApp() {
  ExitInstance();
}

bool CConduitApp::InitInstance() {
  if (startups == 0) {
    if (startup_.initTables) startup_.initTables();
    if (startup_.initDialogs) startup_.initDialogs();
  }
  ++startups;
  if (startup_.registerClasses) startup_.registerClasses();
  helpFilePath_.clear();
  if (const auto base = ReadHelpBasePath(startup_.helpBasePath))
    helpFilePath_ = HelpFileFromBasePath(*base);
  return true;
}

void CConduitApp::ExitInstance() {
  // Once this is back to 0, the next instance starts the tables and dialogs again.
  --startups;
}

void CConduitApp::WinHelp(uint32_t context) {
  // Without a help file the request is dropped silently.
  if (helpFilePath_.empty()) return;
  helpRequests_.push_back({helpFilePath_, context});
}

int32_t CConduitApp::StartupCount() {
  return startups;
}
