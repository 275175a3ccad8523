// The install conduit's engine: installs the handheld database files (".VRC"
// applications, ".VDB" databases) that wait in the local folder, and, in the
// restore phase, those of the user's backup folder. Only the install run and
// the section name are its own; the record synchronisation of the framework
// is never used.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "conduits/framework/conduit_engine.h"
#include "conduits/install/install_file.h"
#include "suite/instqueue/instqueue.h"
#include "suite/tdlog/tdlog.h"

// The install conduit's texts (conduits/install/strings/install.inc).
const OwnStringTable& InstallOwnTexts();
inline constexpr uint32_t kInstallNameText = 81400;
inline constexpr uint32_t kRestoreNameText = 81401;
inline constexpr uint32_t kInstalledText = 81402;
inline constexpr uint32_t kInvalidDeletedText = 81403;
inline constexpr uint32_t kAlreadyExistsText = 81404;
inline constexpr uint32_t kInstallFailedText = 81405;
inline constexpr uint32_t kNameTooLongText = 81406;

// Used when the install queue has no record of its kind.
inline constexpr const char* kBuiltInInstallFilter =
    "Vorn Applications(*.vrc)|*.vrc|Vorn Databases (*.vdb)|*.vdb";
inline constexpr int32_t kBuiltInInstallKindCode = 1;

// A file whose database name the handheld cannot take: logged, left in the
// folder, and the run goes on. Never leaves the folder run.
inline constexpr int32_t kNameRefused = 4115;

// Used only for its byte-order conversions.
class CInstallAdaptor : public CRecordAdaptor {};

class CInstallEngine : public CConduitEngine {
 public:
  CInstallEngine(ConduitCallback callback, const ConduitRunInfo* info, HLANG languageLibrary);
  ~CInstallEngine() override;

  int32_t RunInstall() override;
  // "Restore" over a folder that holds "system" (any case), else "Install".
  void GetLogConduitName(char* buffer, size_t size) override;

  // The steps of the run.
  void ReadInstallKind();
  // The ROM's update folder, with its files kept.
  int32_t InstallUpdateFolder();
  int32_t RunFolder(const std::string& path, uint32_t mode);
  int32_t InstallFile(const std::string& path, uint32_t mode);

  const std::string& Filter() const { return filter_; }
  int32_t InstallKindCode() const { return kind_.code; }
  bool RestartWanted() const { return restart_; }
  const DatabaseFileHeader& Header() const { return header_; }
  const std::string& DatabaseName() const { return databaseName_; }
  const std::string& CopyFileName() const { return copyName_; }

 protected:
  // Creates the database and writes its application block: 0, 4114 for a file
  // that is not valid, kNameRefused, or the handheld's answer.
  int32_t Prepare(const InstallFileView& file);
  // The name under which the database goes: the header's, made unique on the
  // handheld when the file asks for that.
  int32_t ChooseName(std::string& name);
  // 0 with the creator and type of the handheld's database of that name,
  // SR_NOT_FOUND when there is none, else the handheld's error.
  int32_t FindHandheldDatabase(const std::string& name, uint32_t& creator, uint32_t& type);
  int32_t WriteEntries(const InstallFileView& file);
  int32_t CloseAfterEntries();
  // The file as installed (header with its changes) at path, atomically.
  bool WriteCopy(const std::string& folder);
  void LogFileLine(uint32_t textId, const std::string& path, LogActivity activity);

  uint8_t handle_ = 0;
  int32_t databaseListCount_ = 0;
  InfoBlockBuffer appInfoBlock_{};
  std::string fileBuffer_;
  DatabaseFileHeader header_{};
  std::string databaseName_;
  uint16_t card_ = 0;
  uint16_t entryCount_ = 0;
  int32_t resourceFlag_ = 0;
  std::string copyName_;
  std::string filter_;
  InstallKindRecord kind_{};
  bool restart_ = false;
  bool created_ = false;  // the database of the file being installed is this run's
};
