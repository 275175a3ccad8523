// One run of the network-settings conduit: every template file of its folder
// becomes a record of the handheld's "NetworkDB", replacing the record of a
// service of the same name; the files installed are removed, and the install
// queue hears of a run that had no error.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "conduits/netsettings/conduit_log.h"
#include "conduits/netsettings/service_template.h"
#include "manager/conduit/conduit_api.h"
#include "suite/vorncmn/vorncmn.h"

inline constexpr char kNetworkDbName[] = "NetworkDB";
inline constexpr uint32_t kNetworkDbCreator = FourCharCode('n', 'e', 't', 'w');
inline constexpr uint32_t kNetworkDbType = FourCharCode('D', 'A', 'T', 'A');
inline constexpr size_t kStoredRecordBuffer = 512;
// Used when the install queue has no record of its kind.
inline constexpr int32_t kBuiltInServiceKindCode = 2;
inline constexpr int32_t kDatabaseFailed = 1;

// The whole entry point after the language library is open: a do-nothing
// run writes its one line; any other installs the folder's templates.
int32_t RunServiceConduit(ConduitRunInfo* info, HLANG languageLibrary);

// The plain files of a folder that may be templates, in name order: links,
// folders, pipes and names beginning with '.' (files on their way into the
// queue) are left alone.
std::vector<std::string> ListTemplateFiles(const std::string& folder);

class CServiceInstaller {
 public:
  // Opens the run log's section.
  CServiceInstaller(ConduitRunInfo* info, HLANG languageLibrary);
  ~CServiceInstaller();

  // From registration to the log's end, once: 0, kDatabaseFailed, the error of a
  // failed record write or of the link, or the registration's error.
  int32_t Run();

  // 0 with the handle and the record count, else kDatabaseFailed (logged).
  int32_t OpenOrCreateDatabase(const char* name, uint32_t creator, uint32_t type, uint8_t* handle,
                               uint16_t* count, bool purge);
  void ReadStoredServices(uint8_t handle, uint16_t count);
  // The first stored service of the same name, or null.
  const CServiceTemplate* FindServiceByName(const CServiceTemplate& service) const;
  // Packed template to the handheld: true when its record was written.
  bool InstallTemplate(CServiceTemplate& service);

  CConduitLog& log() { return *log_; }
  const std::vector<std::unique_ptr<CServiceTemplate>>& storedServices() const { return stored_; }
  // The first error of a handheld call that means the link is gone; 0 while up.
  int32_t linkError() const { return linkError_; }
  int32_t firstWriteError() const { return writeError_; }

 private:
  // Notes a link error; true when the call failed.
  bool Failed(int32_t result);

  ConduitRunInfo* info_;
  std::unique_ptr<CConduitLog> log_;
  std::vector<std::unique_ptr<CServiceTemplate>> stored_;
  uint8_t handle_ = 0;
  int32_t linkError_ = 0;
  int32_t writeError_ = 0;
};
