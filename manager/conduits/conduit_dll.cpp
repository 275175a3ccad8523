// Loading, freeing and calling a conduit's library, and the answers kept
// with the entry.
#include "manager/conduits/conduit_dll.h"

#include <cstring>

#include "manager/conduit/run_info_template.h"
#include "manager/conduit/text_field.h"
#include "manager/conduit/vorn41_api.h"
#include "manager/conduits/conduit_list.h"
#include "manager/conduits/plugin_module.h"
#include "platform/msgloop/message_loop.h"
#include "synclib/profile_clock.h"

// The class repeats these two values as its own constants; the build stops if the copies drift
// apart.
static_assert(std::string_view(CConduitDLL::kAdapterFile) == kVorn41FileName);
static_assert(uint32_t(CConduitDLL::kOlderInterface) == kOlderInterfaceVersion);

namespace {

constexpr char kNoDisplayName[] = "Component";
constexpr size_t kNameBuffer = 261;

// One host with empty callbacks serves entries without an owner, so host() can return a reference
// in both cases.
const ConduitHost& DefaultHost() {
  static const ConduitHost host;
  return host;
}

}  // namespace

// The array must come from new[]. Clearing the field makes a second call harmless, and a run
// without an array passes through unchanged.
void FreeRunDatabases(ConduitRunInfo* run) {
  if (run == nullptr) return;
  delete[] run->databases;
  run->databases = nullptr;
}

CConduitDLL::CConduitDLL(CConduitList* owner, int32_t creationIndex)
    : creationIndex_(creationIndex), owner_(owner) {}

CConduitDLL::~CConduitDLL() {
  UnloadModule();
}

const ConduitHost& CConduitDLL::host() const {
  return owner_ ? owner_->host() : DefaultHost();
}

void CConduitDLL::Verbose(const std::string& line) const {
  if (host().verbose) host().verbose(line);
}

void* CConduitDLL::SymbolAddress(const char* name) const {
  return conduits::PluginSymbol(module_, name);
}

// Loads are not counted: a second call returns true at once, and a single UnloadModule then frees
// the library. An empty file name fails before an owner is begun.
bool CConduitDLL::LoadModule() {
  if (module_ != nullptr) return true;
  if (fileName_.empty()) return false;
  // A fresh owner for each load: the one of the last load was ended when
  // its registrations were removed.
  const platform::RegistrationOwner owner = platform::MessageLoop::BeginOwner();
  void* handle = nullptr;
  {
    // The library's constructors may already register on the loop.
    platform::OwnerScope scope(owner);
    handle = conduits::OpenPlugin(fileName_);
  }
  if (handle == nullptr) {
    // Constructors may have registered something before the open failed; no module is kept, so a
    // later UnloadModule would not remove it.
    platform::MessageLoop::Current().RemoveAllOf(owner);
    return false;
  }
  module_ = handle;
  loopOwner_ = owner;
  return true;
}

bool CConduitDLL::UnloadModule() {
  if (module_ == nullptr) return true;
  const auto owner = static_cast<platform::RegistrationOwner>(loopOwner_);
  // Nothing of the library may stay on the loop once its code is gone.
  platform::MessageLoop::Current().RemoveAllOf(owner);
  {
    platform::OwnerScope scope(owner);
    conduits::ClosePlugin(module_);
  }
  module_ = nullptr;
  loopOwner_ = 0;
  return true;
}

uint32_t CConduitDLL::QueryVersion() {
  auto* fn = Symbol<GetConduitVersionFn>(kGetConduitVersionExport);
  if (fn == nullptr) return kNoConduitVersion;
  platform::OwnerScope scope(static_cast<platform::RegistrationOwner>(loopOwner_));
  return fn();
}

// Asks once and keeps the answer across unloads. A library that lacks the info entry point or
// refuses the question counts as the older interface, which sends its runs through the adapter.
// Without a library the answer stays -1 and can still be asked for later.
int32_t CConduitDLL::QueryMfcVersion() {
  if (mfcVersion_ != -1 || module_ == nullptr) return mfcVersion_;
  auto* info = Symbol<GetConduitInfoFn>(kGetConduitInfoExport);
  int32_t version = kOlderInterface;
  if (info != nullptr) {
    int32_t answer = 0;
    uint32_t size = sizeof answer;
    platform::OwnerScope scope(static_cast<platform::RegistrationOwner>(loopOwner_));
    if (info(INFO_MFC_VERSION, nullptr, &answer, &size) == 0) version = answer;
  }
  mfcVersion_ = version;
  return mfcVersion_;
}

bool CConduitDLL::GetDefaultSyncType(int32_t& out) {
  if (defaultType_ == -1 && module_ != nullptr) {
    auto* info = Symbol<GetConduitInfoFn>(kGetConduitInfoExport);
    int32_t type = FallbackSyncType();
    if (info != nullptr) {
      int32_t answer = 0;
      uint32_t size = sizeof answer;
      platform::OwnerScope scope(static_cast<platform::RegistrationOwner>(loopOwner_));
      if (info(INFO_DEFAULT_TYPE, nullptr, &answer, &size) == 0) type = answer;
    }
    defaultType_ = type;
  }
  // An entry that was not asked yet gets the fallback without keeping it, so a later call with the
  // library loaded still asks.
  out = defaultType_ == -1 ? FallbackSyncType() : defaultType_;
  return true;
}

bool CConduitDLL::SyncTypeToAction(int32_t& out) {
  int32_t type = 0;
  GetDefaultSyncType(type);
  // The member hides the global function of the same name; the leading :: picks the one that
  // converts a type.
  out = ::SyncTypeToAction(type);
  return true;
}

// Tries the known title, then INFO_NAME, then the name entry point, then the placeholder. Whatever
// wins is kept in title_, the placeholder too, so the library has to be loaded first, as
// LoadDisplayName does, and a later call with another account gets the same text.
std::string CConduitDLL::QueryDisplayName(const CUser* account) {
  if (!title_.empty()) return title_;
  std::string found;
  if (module_ != nullptr) {
    platform::OwnerScope scope(static_cast<platform::RegistrationOwner>(loopOwner_));
    char buffer[kNameBuffer] = {};
    if (auto* info = Symbol<GetConduitInfoFn>(kGetConduitInfoExport)) {
      ConduitInfoRequest request{};
      request.version = kInfoRequestVersion;
      request.size = sizeof request;
      request.creator = creator_;
      if (account != nullptr) {
        request.userId = account->GetId();
        SetTextField(request.userName, account->GetName());
      }
      uint32_t size = sizeof buffer;
      // The assignment reads up to a NUL, so a filled buffer without one must be refused first.
      if (info(INFO_NAME, &request, buffer, &size) == 0 && IsTextTerminated(buffer)) found = buffer;
    }
    if (found.empty()) {
      if (auto* name = Symbol<GetConduitNameFn>(kGetConduitNameExport)) {
        std::memset(buffer, 0, sizeof buffer);
        // The plug-in is told 260 of the 261 bytes; the last stays zero and ends the text even if
        // it fills the rest.
        if (name(buffer, sizeof buffer - 1) == kConduitNameCopied) found = buffer;
      }
    }
  }
  title_ = found.empty() ? kNoDisplayName : found;
  return title_;
}

bool CConduitDLL::LoadDisplayName(std::string& out, const CUser* account) {
  out.clear();
  if (!LoadModule()) return false;
  out = QueryDisplayName(account);
  UnloadModule();
  return true;
}

// The pointer leads into the entry's own string and can go stale when remoteDatabases_ grows.
const char* CConduitDLL::GetRemoteName(int32_t index) const {
  if (index < 0 || index >= static_cast<int32_t>(remoteDatabases_.size())) return nullptr;
  return remoteDatabases_[index].c_str();
}

// LoadModule opens whatever fileName_ names, so the adapter is loaded by putting its name there.
// On success the caller owes RestoreAfterAdapter with the same string; on failure the name is
// already back.
bool CConduitDLL::LoadAdapter(std::string& conduitFile) {
  conduitFile = fileName_;
  fileName_ = kAdapterFile;
  if (LoadModule()) return true;
  fileName_ = conduitFile;
  return false;
}

void CConduitDLL::RestoreAfterAdapter(std::string& conduitFile) {
  UnloadModule();
  fileName_ = conduitFile;
}

int32_t CConduitDLL::RunOpenConduit(ConduitCallback callback, ConduitRunInfo* run) {
  if (module_ == nullptr) return kConduitUnknownError;
  CProfileClock clock(host().debugLevel ? host().debugLevel() : 0);
  clock.StartClock("");
  const std::string endText = "Time spent in " + fileName_;
  int32_t result = kConduitUnknownError;
  if (QueryMfcVersion() != kOlderInterface) {
    if (auto* open = Symbol<OpenConduitFn>(kOpenConduitExport)) {
      platform::OwnerScope scope(static_cast<platform::RegistrationOwner>(loopOwner_));
      result = open(callback, run);
    }
  } else {
    // The conduit's own library must go first: with module_ set, LoadModule would return true
    // without opening the adapter, and the symbol would be looked up in the wrong library.
    UnloadModule();
    std::string conduitFile;
    if (LoadAdapter(conduitFile)) {
      if (auto* sync = Symbol<Synchronize41ConduitFn>(kSynchronize41ConduitExport)) {
        platform::OwnerScope scope(static_cast<platform::RegistrationOwner>(loopOwner_));
        result = sync(callback, run, &conduitFile);
      }
      RestoreAfterAdapter(conduitFile);
      LoadModule();  // the caller frees it
    }
  }
  clock.EndClock(endText.c_str());
  return result;
}

int32_t CConduitDLL::RunConfigureConduit(ConduitActionRecord* record) {
  auto* configure = Symbol<ConfigureConduitFn>(kConfigureConduitExport);
  // A library without this entry point counts as a cancelled dialog.
  if (configure == nullptr) return kConfigCancelled;
  platform::OwnerScope scope(static_cast<platform::RegistrationOwner>(loopOwner_));
  return configure(record);
}

int32_t CConduitDLL::RunConfigure41Conduit(ConduitActionRecord* record,
                                           const std::string& fileName) {
  auto* configure = Symbol<Configure41ConduitFn>(kConfigure41ConduitExport);
  if (configure == nullptr) return kConfigCancelled;
  platform::OwnerScope scope(static_cast<platform::RegistrationOwner>(loopOwner_));
  return configure(record, &fileName);
}

// Folds the adapter's answer into 0 for confirmed and 1 for the rest; the raw answer goes to
// result, which is left untouched when the adapter does not load.
int32_t CConduitDLL::ConfigureVia41(ConduitActionRecord* record, int32_t* result) {
  std::string conduitFile;
  if (!LoadAdapter(conduitFile)) return 1;
  const int32_t answer = RunConfigure41Conduit(record, conduitFile);
  if (result) *result = answer;
  RestoreAfterAdapter(conduitFile);
  return answer == kConfigConfirmed ? 0 : 1;
}
