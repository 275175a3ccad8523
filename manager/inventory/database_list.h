// Reading the list of the databases on the handheld's card 0, and the log
// line of one entry.
#pragma once

#include <string>
#include <vector>

#include "manager/inventory/inventory_host.h"
#include "synclib/sync_records.h"
#include "synclib/sync_result.h"

namespace inventory {

// Replaces the list with the card's databases: ROM then RAM, only RAM in
// flash-ROM mode. The list has as many entries as the card information
// counts; those the handheld did not deliver stay all zero, as do entries it
// listed with a name that does not end within its field or listed again (both
// logged). On failure the list is left empty and the result returned.
SyncResult ReadDatabaseList(const InventoryHost& host, std::vector<DatabaseListEntry>& list);

// The entry's log line: name, version, creator, creation and modification
// dates (local time) and attributes.
std::string DatabaseEntryLine(const DatabaseListEntry& entry);
void LogDatabaseEntry(const InventoryHost& host, const std::vector<DatabaseListEntry>& list,
                      size_t index);

// The entry's name: up to its NUL, at most the field's 32 bytes.
std::string EntryName(const DatabaseListEntry& entry);
bool NameIsTerminated(const DatabaseListEntry& entry);

}  // namespace inventory
