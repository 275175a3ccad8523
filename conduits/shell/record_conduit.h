// The entry points every record conduit shares. A conduit defines one
// RecordConduit<Engine> for its library and forwards its exports to it:
//
//   RecordConduit<CToDoEngine> theConduit(
//       {"TASKLANG.DLL", kToDoNameText, &ToDoOwnTexts(), &RegisterToDoTableClass});
//   extern "C" int32_t OpenConduit(ConduitCallback c, ConduitRunInfo* i) {
//     return theConduit.OpenConduit(c, i);
//   }
//
// The object is the library's application too: it is made when the library
// is loaded and destroyed when it is freed.
#pragma once

#include <cstdint>
#include <memory>
#include <new>
#include <string>

#include "conduits/framework/conduit_engine.h"
#include "conduits/shell/conduit_app.h"
#include "conduits/shell/conduit_entry.h"
#include "manager/conduit/conduit_api.h"
#include "suite/vdcmn21/action_dialog.h"
#include "suite/vorncmn/lang_table.h"
#include "suite/vorncmn/vorncmn.h"

struct RecordConduitSpec {
  const char* languageLibrary;          // "TASKLANG.DLL"
  uint32_t nameText;                    // the display name's number in it
  const OwnStringTable* ownTexts;       // the same texts, for a library that did not open
  void (*registerClasses)() = nullptr;  // the conduit's table classes
};

// What the action dialog answered.
struct ActionAnswer {
  bool confirmed = false;
  int32_t choice = 0;  // a ConduitAction
  bool setAsDefault = false;
};

class CRecordConduit {
 public:
  static constexpr uint32_t kConfigureNameBuffer = 80;
  static constexpr uint32_t kCfgNameBuffer = 256;

  // The start-up's class registration, when it has none, is the spec's.
  CRecordConduit(const RecordConduitSpec& spec, const ConduitStartup& startup);
  virtual ~CRecordConduit();
  CRecordConduit(const CRecordConduit&) = delete;
  CRecordConduit& operator=(const CRecordConduit&) = delete;

  int32_t OpenConduit(ConduitCallback callback, ConduitRunInfo* info);
  int32_t GetConduitName(char* buffer, uint16_t capacity);
  uint32_t GetConduitVersion() const { return kConduitInterfaceVersion; }
  int32_t GetConduitInfo(ConduitInfoKind kind, const void* request, void* output, uint32_t* size);
  int32_t ConfigureConduit(ConduitActionRecord* record);
  int32_t CfgConduit(uint32_t flag, ConduitConfigRequest* request, uint32_t* size);

  CConduitApp& app() { return app_; }

 protected:
  // Null when it could not be made.
  virtual std::unique_ptr<CConduitEngine> CreateEngine(ConduitCallback callback,
                                                       const ConduitRunInfo* info,
                                                       HLANG languageLibrary) = 0;
  // Shows the action dialog, modal without a parent, with the choice marked.
  virtual ActionAnswer RunActionDialog(const std::string& conduitName, int32_t choice);
  // Runs the conduit's own action dialog the same way.
  ActionAnswer AskThrough(CTandryActionDlg& dialog, const std::string& conduitName, int32_t choice);

 private:
  // The name into buffer when it fits (with its NUL); false, and the buffer
  // emptied when there is room, otherwise.
  bool LoadName(HLANG languageLibrary, char* buffer, uint32_t capacity) const;
  // The action dialog over the type shown, its answer in the manager's terms.
  ConfigAnswer AskAction(const std::string& conduitName, int32_t shownType);

  RecordConduitSpec spec_;
  CConduitApp app_;
};

// Dialog is the conduit's action dialog: CTandryActionDlg or one derived
// from it, made with its parent window.
template <class Engine, class Dialog = CTandryActionDlg>
class RecordConduit final : public CRecordConduit {
 public:
  explicit RecordConduit(const RecordConduitSpec& spec,
                         const ConduitStartup& startup = ConduitStartup::Library())
      : CRecordConduit(spec, startup) {}

 protected:
  std::unique_ptr<CConduitEngine> CreateEngine(ConduitCallback callback, const ConduitRunInfo* info,
                                               HLANG languageLibrary) override {
    return std::unique_ptr<CConduitEngine>(new (std::nothrow)
                                               Engine(callback, info, languageLibrary));
  }
  ActionAnswer RunActionDialog(const std::string& conduitName, int32_t choice) override {
    Dialog dialog(0);
    return AskThrough(dialog, conduitName, choice);
  }
};
