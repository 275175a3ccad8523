/*
 * Looks up and creates what the command handlers work on: databases, open handles and record ids.
 * Handles resolve through name and card, and lists are scanned in stored order. Returned pointers
 * and references point into vectors, so adding or removing elements can invalidate them.
 */
#include "tests/handheld/commands/model.h"

namespace handheld {

Record* Database::FindRecord(uint32_t id) {
  // Tries the last hit and its successor before a full scan, which makes reading ids in stored
  // order cheap. The id is compared each time, so a stale hint costs a scan, not a wrong record.
  for (size_t at : {findHint_, findHint_ + 1}) {
    if (at < records.size() && records[at].id == id) {
      findHint_ = at;
      return &records[at];
    }
  }
  for (size_t i = 0; i < records.size(); ++i) {
    if (records[i].id == id) {
      findHint_ = i;
      return &records[i];
    }
  }
  return nullptr;
}

Database* Model::FindDatabase(const std::string& name, uint8_t cardNumber) {
  for (Database& db : databases) {
    if (db.name == name && db.card == cardNumber) return &db;
  }
  return nullptr;
}

Database* Model::OfHandle(uint8_t handle) {
  auto found = open.find(handle);
  // Null covers both an unknown handle and one whose database is gone.
  return found == open.end() ? nullptr : FindDatabase(found->second.name, found->second.card);
}

uint16_t Model::ListIndex(const Database& db) const {
  uint16_t index = 0;
  for (const Database& other : databases) {
    if (&other == &db) break;
    if (other.card == db.card && other.inRom == db.inRom) ++index;
  }
  return index;
}

Database& Model::AddDatabase(Database db) {
  // Ids already set by a test are kept. The first generated local id is 0x00010100, giving unique
  // id 0x00C1FEEE.
  if (db.localId == 0) db.localId = nextLocalId_ += 0x100;
  if (db.uniqueId == 0) db.uniqueId = db.localId ^ 0x00C0FFEE;
  databases.push_back(std::move(db));
  return databases.back();
}

uint32_t Model::NewRecordId() {
  while (true) {
    // Skips ids in use in any database, since tests can store records with ids of their own.
    const uint32_t id = nextRecordId_++;
    bool used = false;
    for (const Database& db : databases) {
      for (const Record& r : db.records) used = used || r.id == id;
    }
    if (!used) return id;
  }
}

}  // namespace handheld
