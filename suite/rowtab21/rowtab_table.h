// Tables, their schemas, records bound to rows, and iterators over rows.
#pragma once

#include <cstdint>
#include <ctime>
#include <memory>
#include <string>
#include <vector>

#include "suite/rowtab21/rowtab_category.h"
#include "suite/rowtab21/rowtab_fields.h"

#define ROWTAB_API __attribute__((visibility("default")))

enum RecordStatus : int32_t {
  kStatusNone = 0,
  kStatusAdded = 1,
  kStatusModified = 2,
  kStatusDeleted = 4,
  kStatusPending = 8,
  kStatusMask = 0xF,
};

// Field numbers every schema starts with.
enum BaseField : int32_t {
  kFieldRecordId = 0,
  kFieldStatus = 1,
  kFieldCategory = 2,
  kFirstOwnField = 3
};
// The archive bit, kept in the status field beside the status bits.
inline constexpr int32_t kArchiveFlag = 0x100;

struct ROWTAB_API FieldSpec {
  int32_t kind;
  std::string name;  // the column name: lower-case letters, digits and "_"
};

class ROWTAB_API CBaseSchema {
 public:
  explicit CBaseSchema(uint32_t number);
  virtual ~CBaseSchema() = default;
  // Declares the schema's own fields with AddField, in field order.
  virtual void DeclareFields() {}

  uint32_t GetNumber() const { return number_; }
  const std::vector<FieldSpec>& GetFields() const { return fields_; }  // base fields included
  // Field kinds and names in one text, kept in the file to recognise it.
  std::string Describe() const;

 protected:
  void AddField(int32_t kind, std::string name);

 private:
  uint32_t number_;
  std::vector<FieldSpec> fields_;
};

struct Row;
class CBaseRecord;

class ROWTAB_API CBaseTable {
 public:
  explicit CBaseTable(uint32_t tag);
  virtual ~CBaseTable();
  CBaseTable(const CBaseTable&) = delete;
  CBaseTable& operator=(const CBaseTable&) = delete;

  // The run-time class: its name is kept in the file, and a table of the class
  // is created from a file by that name (CreateTableFromFile).
  virtual const char* GetClassName() const { return "CBaseTable"; }

  // 0x6006 when the file is missing or empty (a first save that never
  // committed), 0x6004 for a damaged file, 0x6005 for a foreign one; on any
  // failure the table is left empty.
  int32_t OpenFrom(const std::string& path, int32_t flag);
  // The whole table in one transaction; the file is created with mode 0600.
  // A file that is not a table of this class and schema is never overwritten.
  int32_t SaveTo(const std::string& path);

  int32_t PurgeDeletedRecords();  // drops rows whose status has the deleted bit
  int32_t PurgeAllRecords();
  int32_t GetRecordCount() const { return static_cast<int32_t>(rows_.size()); }
  CCategoryMgr* GetCategoryManager() { return &categories_; }
  const std::string& GetTableString() const { return tableString_; }
  void SetTableString(std::string text) { tableString_ = std::move(text); }
  uint32_t GetTag() const { return tag_; }
  const CBaseSchema& GetSchema() const { return *schema_; }

  // Rows appended while tracking is off leave their records' setters untracked.
  void SetChangeTracking(bool on) { tracking_ = on; }

  // Binds the record to a new row with empty fields.
  virtual int32_t AppendBlankRecord(CBaseRecord& record);
  // Binds target to a new row with source's fields; the record id, status and
  // archive bit are copied only with copyState 1 (else id 0, status none).
  virtual int32_t AppendDuplicateRecord(const CBaseRecord& source, CBaseRecord& target,
                                        int32_t copyState);
  static std::unique_ptr<CBaseField> ConstructProperField(int32_t kind);

 protected:
  // Called by a derived table's constructor with its own schema.
  void SetSchema(std::unique_ptr<CBaseSchema> schema);

 private:
  friend class CBaseRecord;
  friend class CBaseIterator;
  friend struct TableStore;
  std::shared_ptr<Row> NewRow() const;
  void Clear();
  // Anything that may put a row out of id order calls this.
  void ForgetIdOrder() { sortedById_ = false; }
  void KeepIdOrderAfterAppend();

  uint32_t tag_;
  std::unique_ptr<CBaseSchema> schema_;
  std::vector<std::shared_ptr<Row>> rows_;
  CCategoryMgr categories_;
  std::string tableString_;
  bool tracking_ = true;
  // The rows are in record id order since the last SortByRecordId: sorting
  // again is not needed and ids are found by binary search.
  bool sortedById_ = false;
};

class ROWTAB_API CBaseRecord {
 public:
  // flag 1: the archive walk, with change tracking off; 0 otherwise.
  CBaseRecord(CBaseTable& table, int16_t flag);
  virtual ~CBaseRecord() = default;

  bool IsBound() const;
  CBaseTable& GetTable() const { return *table_; }

  int32_t GetRecordId(uint32_t& id) const;
  int32_t SetRecordId(uint32_t id);
  int32_t GetCategoryId(int32_t& category) const;
  int32_t SetCategoryId(int32_t category);
  int32_t GetStatus(int32_t& status) const;  // the status bits, without the archive bit
  int32_t SetStatus(int32_t status);         // 0x6002 outside the four bits
  int32_t SetArchiveBit(bool on);
  bool IsNone() const;
  bool IsAdded() const;
  bool IsModified() const;  // added or modified
  bool IsDeleted() const;
  bool IsPending() const;
  bool IsArchived() const;

  void SetChangeTracking(bool on) { tracking_ = on; }
  bool IsChangeTracking() const;

  // The content fields (3 on) all equal; an unbound record is never equal.
  virtual bool Equals(const CBaseRecord& other) const;
  // Takes over every field of the other record; -1 when either is unbound
  // or the schemas differ.
  virtual int32_t CopyFrom(const CBaseRecord& other);
  // Bytes of the row's field values.
  virtual int32_t GetRawDataSize() const;

  CBaseField* GetField(int32_t index) const;

 protected:
  // Typed access to field `index`; 0x6001 when unbound or of another kind.
  int32_t GetIntField(int32_t index, int32_t& value) const;
  int32_t SetIntField(int32_t index, int32_t value);
  int32_t GetDateField(int32_t index, time_t& value) const;
  int32_t SetDateField(int32_t index, time_t value);
  int32_t GetStringField(int32_t index, std::string& value) const;
  int32_t SetStringField(int32_t index, std::string value);
  int32_t GetBoolField(int32_t index, bool& value) const;
  int32_t SetBoolField(int32_t index, bool value);

 private:
  friend class CBaseTable;
  friend class CBaseIterator;
  template <typename Field, typename Value>
  int32_t SetTracked(int32_t index, Value value);
  int32_t StatusWord() const;
  void MarkModified();

  CBaseTable* table_;
  std::shared_ptr<Row> row_;
  bool tracking_;
};

class ROWTAB_API CBaseIterator {
 public:
  explicit CBaseIterator(CBaseTable& table) : table_(&table) {}

  // Bind the record to the first or next row; nonzero at the end.
  // flag 1 passes over archived rows.
  int32_t FindFirst(CBaseRecord& record, int32_t flag);
  int32_t FindNext(CBaseRecord& record, int32_t flag);
  // 0 with the record bound to the first row with the id; 4 when none.
  // A binary search while the table is still sorted by id, else a walk.
  int32_t FindByRecordId(uint32_t id, CBaseRecord& record, int32_t flag);
  // Row number of the row last bound, -1 before the first.
  int32_t GetCurrentRowPosition() const { return position_; }

  // Stable sorts of the table's rows; records stay bound to their rows.
  // Sorting by id again before anything broke the order does nothing.
  int32_t SortByRecordId();
  int32_t SortByCatId();
  // Archived, deleted and pending rows first, then added and modified, then the rest.
  int32_t SortByRecordStatus();

 private:
  int32_t Bind(int32_t from, CBaseRecord& record, int32_t flag);

  CBaseTable* table_;
  int32_t position_ = -1;
};

// Creates a table of the class named in the file (registered with
// RegisterTableClass) and loads the file into it.
using TableFactory = std::unique_ptr<CBaseTable> (*)();
ROWTAB_API void RegisterTableClass(const std::string& className, TableFactory factory);
ROWTAB_API std::unique_ptr<CBaseTable> CreateTableByName(const std::string& className);
ROWTAB_API int32_t CreateTableFromFile(const std::string& path, std::unique_ptr<CBaseTable>& out);
