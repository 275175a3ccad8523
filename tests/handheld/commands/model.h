// The simulated handheld's memory: what its command layer reads and changes.
// Tests set it up, run a session, and look at it afterwards.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <tuple>
#include <vector>

#include "tests/handheld/command_handler.h"

namespace handheld {

// A date as the handheld keeps it; year 0 is no date.
struct Date {
  uint16_t year = 0;
  uint8_t month = 0, day = 0, hour = 0, minute = 0, second = 0;
  bool operator==(const Date&) const = default;
};

inline constexpr uint8_t kAttrDeleted = 0x80;
inline constexpr uint8_t kAttrDirty = 0x40;
inline constexpr uint8_t kAttrBusy = 0x20;
inline constexpr uint8_t kAttrPrivate = 0x10;
inline constexpr uint8_t kAttrArchive = 0x08;

struct Record {
  uint32_t id = 0;
  uint8_t attributes = 0;
  uint8_t category = 0;
  Bytes data;
  // Read by a fast sync: changed, deleted or archived since the last sync.
  bool Modified() const { return (attributes & (kAttrDirty | kAttrDeleted)) != 0; }
};

struct Resource {
  uint32_t type = 0;
  uint16_t id = 0;
  Bytes data;
};

struct Database {
  std::string name;
  uint8_t card = 0;
  bool inRom = false;
  uint16_t attributes = 0;
  uint32_t type = 0, creator = 0;
  uint16_t version = 0;
  uint32_t modificationNumber = 0;
  uint8_t miscFlags = 0;
  Date created, modified, backedUp;
  uint32_t localId = 0;  // the database ids FindDB reports
  uint32_t uniqueId = 0;
  std::vector<Record> records;
  std::vector<Resource> resources;
  std::optional<Bytes> appBlock, sortBlock;

  Record* FindRecord(uint32_t id);

 private:
  size_t findHint_ = 0;  // where the last id was found: runs of ids are found at once
};

struct OpenDatabase {
  std::string name;
  uint8_t card = 0;
  uint8_t mode = 0;
  size_t cursor = 0;  // the next record the "next" reads look at
};

struct Preference {
  uint16_t version = 0;
  Bytes data;
};

// What an application or module call answers.
struct CallResult {
  uint16_t error = 0;  // a handheld error: no result argument
  uint32_t resultCode = 0;
  Bytes data;
};
using Application =
    std::function<CallResult(uint32_t creator, uint32_t type, uint16_t action, const Bytes& data)>;

struct Model {
  // System information.
  uint32_t romVersion = 0x03503000;  // OS 3.5
  uint32_t systemValue = 0;
  Bytes productId;
  bool reportsCompat = true;  // the 12-byte argument 0x21
  uint16_t protocolMajor = 1, protocolMinor = 2, compatMajor = 3, compatMinor = 0;
  uint32_t maxRecordSize = 0xFFE1;

  // The user record.
  uint32_t userId = 0, viewerId = 0, lastSyncPcId = 0;
  Date successfulSync, lastSync;
  std::string userName;
  Bytes password;

  Date clock;

  struct Card {
    uint8_t number = 0;
    uint16_t version = 1;
    Date created;
    uint32_t romSize = 0, ramSize = 0, freeRam = 0;
    std::string name, maker;
    bool reportsCounts = true;
  } card;

  std::vector<Database> databases;
  std::map<uint8_t, OpenDatabase> open;                                    // by handle
  std::map<std::tuple<uint32_t, uint16_t, bool>, Preference> preferences;  // creator, id, backed up
  std::map<std::pair<uint32_t, uint16_t>, uint32_t> features;              // creator, number

  struct NetSync {
    uint8_t ferrylink = 0;
    std::string hostName, address, subnetMask;
  } netSync;

  std::string log;  // the handheld's sync log text

  Application application;  // null: every call answers "not found"

  // What the session did.
  int conduitsOpened = 0;
  bool syncEnded = false;
  uint16_t endStatus = 0;
  bool resetRequested = false;
  std::vector<uint8_t> closeOptions;

  // How the handheld answers.
  uint8_t listEntriesPerReply = 4;
  uint16_t idsPerReply = 200;
  bool longArguments = false;  // every reply argument in the long form
  enum class ListQuirk { kNone, kAlwaysMore, kRepeatLast } listQuirk = ListQuirk::kNone;
  size_t findCursor = 0;  // where a FindDB by type and creator goes on

  Database* FindDatabase(const std::string& name, uint8_t card);
  // The database of an open handle, or null.
  Database* OfHandle(uint8_t handle);
  // A database's index among the RAM or ROM databases of its card.
  uint16_t ListIndex(const Database& db) const;
  Database& AddDatabase(Database db);
  uint32_t NewRecordId();

 private:
  uint32_t nextRecordId_ = 0x00A00001;
  uint32_t nextLocalId_ = 0x00010000;
};

}  // namespace handheld
