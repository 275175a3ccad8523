// The to-do conduit's engine: the record framework with the to-do table and
// record, the ".TDA" archives and the to-do log texts.
#pragma once

#include "conduits/framework/conduit_engine.h"

inline constexpr uint16_t kToDoRecordBuffer = 4480;

// The to-do conduit's texts (conduits/todo/strings/todo.inc).
const OwnStringTable& ToDoOwnTexts();
inline constexpr uint32_t kToDoNameText = 81100;
inline constexpr uint32_t kToDoDateMovedText = 81101;
inline constexpr uint32_t kToDoNoDueDateText = 81102;

// The to-do table with a run-time class of its own, so that a file it wrote
// is read back as one.
class CDllToDoTable : public CToDoTable {
 public:
  static constexpr const char* kClassName = "CDllToDoTable";
  const char* GetClassName() const override { return kClassName; }
};
// Registers CDllToDoTable for CreateTableFromFile; safe to call again.
void RegisterToDoTableClass();

class CToDoEngine : public CConduitEngine {
 public:
  CToDoEngine(ConduitCallback callback, const ConduitRunInfo* info, HLANG languageLibrary);

  int32_t CreateTable(std::unique_ptr<CBaseTable>& table) override;
  int32_t CreateRecord(std::unique_ptr<CBaseRecord>& record, CBaseTable& table,
                       int16_t recordFlag) override;
  void SetArchiveExtension() override;
  void DescribeRecord(CBaseRecord& record, char* text) override;
  void GetLogConduitName(char* buffer, size_t size) override;
  int32_t FilterConvertError(int32_t error, CBaseRecord& record) override;
};
