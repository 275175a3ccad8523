// The conduit library's application object: made when the library is loaded
// (InitInstance) and destroyed when it is freed (ExitInstance). Its start-up
// initialises the record tables and the dialog library once per load and
// finds the help file.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

// What the start-up calls; tests replace them.
struct ConduitStartup {
  int32_t (*initTables)();
  int32_t (*initDialogs)();
  int32_t (*helpBasePath)(char* buffer, int32_t* size);
  void (*registerClasses)();  // the conduit's own table classes; may be null

  // rowtab21, VDCMN21 and condreg, with the conduit's classes.
  static ConduitStartup Library(void (*registerClasses)() = nullptr);
};

// One help request: the file and the context asked for.
struct ConduitHelpRequest {
  std::string file;
  uint32_t context = 0;
  bool operator==(const ConduitHelpRequest&) const = default;
};

class CConduitApp {
 public:
  explicit CConduitApp(const ConduitStartup& startup);  // runs InitInstance
  ~CConduitApp();                                       // runs ExitInstance
  CConduitApp(const CConduitApp&) = delete;
  CConduitApp& operator=(const CConduitApp&) = delete;

  // Never fails.
  bool InitInstance();
  void ExitInstance();

  // Empty when there is no help file.
  const std::string& helpFilePath() const { return helpFilePath_; }
  // Opens the help file at the context: recorded, so that whoever shows help
  // (and a test) sees it. Without a help file there is nothing to open.
  void WinHelp(uint32_t context);
  const std::vector<ConduitHelpRequest>& helpRequests() const { return helpRequests_; }

  // The library's start-ups less its ends: 0 when it is loaded.
  static int32_t StartupCount();

 private:
  ConduitStartup startup_;
  std::string helpFilePath_;
  std::vector<ConduitHelpRequest> helpRequests_;
};

// The help file for the suite's help base path: the path with its file
// name's extension replaced by ".hlp", or ".hlp" appended when the file name
// has none (a dot in a folder name is not an extension).
std::string HelpFileFromBasePath(std::string_view basePath);
