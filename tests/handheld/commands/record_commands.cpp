// The record, resource and category commands.
#include <algorithm>

#include "tests/handheld/commands/handlers.h"

namespace handheld {
namespace {

// An open database, or the error reply.
struct Target {
  // Null means that error holds the reply to send. Handlers test this one field before they touch
  // open.
  Database* db = nullptr;
  OpenDatabase* open = nullptr;
  Reply error;
};

// Resolves a handle to both its database and its table entry, since the "next" reads need the
// cursor as well. The pointers reach into the model's containers and are meant for use within a
// single command.
Target Open(Model& m, uint8_t handle) {
  Target t;
  auto found = m.open.find(handle);
  if (found != m.open.end()) {
    t.open = &found->second;
    t.db = m.FindDatabase(t.open->name, t.open->card);
  }
  // A handle whose database no longer exists is answered like one that was never opened.
  if (t.db == nullptr) t.error = Reply::Error(kErrNoneOpen);
  return t;
}

// Cuts out the requested part and clamps it to the data. With 100 bytes, offset 90 and 50 wanted,
// from is 90 and n is 10; an offset of 100 or more gives an empty result.
Bytes Slice(const Bytes& data, uint16_t offset, uint16_t wanted) {
  const size_t from = std::min<size_t>(offset, data.size());
  const size_t n = std::min<size_t>(wanted, data.size() - from);
  return Bytes(data.begin() + static_cast<long>(from), data.begin() + static_cast<long>(from + n));
}

// {record id 4, index 2, size 2, attributes 1, category 1, data}.
Reply RecordReply(const Database& db, size_t index, uint16_t offset, uint16_t wanted) {
  // The index isn't checked here; callers make sure it is below the record count.
  const Record& r = db.records[index];
  // The size field gives the full length of the record, not of the slice, so a client reading in
  // pieces knows when it has everything.
  return With(0x20, FieldWriter()
                        .U32(r.id)
                        .U16(static_cast<uint16_t>(index))
                        .U16(static_cast<uint16_t>(r.data.size()))
                        .U8(r.attributes)
                        .U8(r.category)
                        .Put(Slice(r.data, offset, wanted))
                        .Done());
}

// The next record from the cursor that passes the test, or "not found".
template <typename Test>
Reply NextRecord(Target& t, Test test) {
  // Starts at the handle's own cursor, so two handles on the same database advance independently.
  for (size_t i = t.open->cursor; i < t.db->records.size(); ++i) {
    if (test(t.db->records[i])) {
      // Set one past the match, so the next call doesn't return the same record again. With
      // matches at 2 and 5, the calls answer 2, then 5, then not found.
      t.open->cursor = i + 1;
      // Asks for the largest 16-bit length, since these commands carry no offset or length of
      // their own.
      return RecordReply(*t.db, i, 0, 0xFFFF);
    }
  }
  // Stays at the end, so further calls keep answering not found until the cursor is reset or
  // records are appended.
  t.open->cursor = t.db->records.size();
  return Reply::Error(kErrNotFound);
}

}  // namespace

// 0x1F <- 0x20 {handle 1}.
Reply ReadNextModifiedRec(Model& m, const Request& r) {
  const Argument* a = r.Find(0x20);
  if (a == nullptr) return Missing();
  FieldReader in(a->data);
  // The handle is looked up before the reader is checked. That does no harm, because the lookup
  // changes nothing and a malformed request is answered by the next line whatever was found.
  Target t = Open(m, in.U8());
  if (!in.ok()) return Bad();
  if (t.db == nullptr) return t.error;
  // Modified() accepts dirty or deleted records, so deletions are reported as well as changes.
  return NextRecord(t, [](const Record& rec) { return rec.Modified(); });
}

// 0x32, 0x33 <- 0x20 {handle 1, category 1}.
Reply ReadNextRecInCategory(Model& m, const Request& r) {
  const Argument* a = r.Find(0x20);
  if (a == nullptr) return Missing();
  FieldReader in(a->data);
  Target t = Open(m, in.U8());
  const uint8_t category = in.U8();
  if (!in.ok()) return Bad();
  if (t.db == nullptr) return t.error;
  // The two commands differ in this test alone. They advance the same cursor as
  // ReadNextModifiedRec, so mixing them on one handle skips records unless the cursor is reset
  // between passes.
  const bool modifiedOnly = r.command == 0x33;
  return NextRecord(t, [&](const Record& rec) {
    return rec.category == category && (!modifiedOnly || rec.Modified());
  });
}

// 0x20 <- by id 0x20 {handle 1, 0 1, id 4, offset 2, wanted 2}; by index 0x21
// {handle 1, 0 1, index 2, offset 2, wanted 2}.
Reply ReadRecord(Model& m, const Request& r) {
  const Argument* byId = r.Find(0x20);
  // The id form is preferred if both arguments are present.
  const Argument* a = byId != nullptr ? byId : r.Find(0x21);
  if (a == nullptr) return Missing();
  FieldReader in(a->data);
  Target t = Open(m, in.U8());
  in.Skip(1);
  // The key is 4 bytes wide as an id but 2 as an index, so the choice also decides where offset
  // and wanted are read from.
  const uint32_t key = byId != nullptr ? in.U32() : in.U16();
  const uint16_t offset = in.U16();
  const uint16_t wanted = in.U16();
  if (!in.ok()) return Bad();
  if (t.db == nullptr) return t.error;
  size_t index = key;
  if (byId != nullptr) {
    auto found = std::find_if(t.db->records.begin(), t.db->records.end(),
                              [&](const Record& rec) { return rec.id == key; });
    // An id that isn't found yields the record count as index, so the range check below covers a
    // missing id and a bad index alike. The handle's cursor is not moved.
    index = static_cast<size_t>(found - t.db->records.begin());
  }
  if (index >= t.db->records.size()) return Reply::Error(kErrNotFound);
  return RecordReply(*t.db, index, offset, wanted);
}

// 0x21 <- 0x20 {handle 1, flags 1, id 4 (0: new), attributes 1, category 1,
// data} -> 0x20 {id 4}.
Reply WriteRecord(Model& m, const Request& r) {
  const Argument* a = r.Find(0x20);
  if (a == nullptr) return Missing();
  FieldReader in(a->data);
  Target t = Open(m, in.U8());
  in.Skip(1);
  Record rec;
  rec.id = in.U32();
  rec.attributes = in.U8();
  rec.category = in.U8();
  // The data has no length field; it is whatever remains of the argument.
  rec.data = in.Rest();
  if (!in.ok()) return Bad();
  if (t.db == nullptr) return t.error;
  if (t.db->inRom) return Reply::Error(kErrReadOnly);
  // Checked before an id is drawn, so a refused record doesn't use up a number.
  if (rec.data.size() > m.maxRecordSize) return Reply::Error(kErrLimit);
  if (rec.id == 0) rec.id = m.NewRecordId();
  // Copied because rec is moved from before the reply is built.
  const uint32_t id = rec.id;
  // An existing record is replaced as a whole, attributes and category included, and keeps its
  // position. A non-zero id that isn't in the database is appended under that id.
  if (Record* old = t.db->FindRecord(id)) {
    *old = std::move(rec);
  } else {
    t.db->records.push_back(std::move(rec));
  }
  return With(0x20, FieldWriter().U32(id).Done());
}

// 0x22 <- 0x20 {handle 1, flags 1, value 4}: flags 0 the record with that id,
// 0x80 all records, 0x40 the records of the category in the value.
Reply DeleteRecord(Model& m, const Request& r) {
  const Argument* a = r.Find(0x20);
  if (a == nullptr) return Missing();
  FieldReader in(a->data);
  Target t = Open(m, in.U8());
  const uint8_t flags = in.U8();
  const uint32_t value = in.U32();
  if (!in.ok()) return Bad();
  if (t.db == nullptr) return t.error;
  if (t.db->inRom) return Reply::Error(kErrReadOnly);
  std::vector<Record>& records = t.db->records;
  // Bit 0x80 takes precedence over 0x40, and the value is then ignored.
  if ((flags & 0x80) != 0) {
    records.clear();
  } else if ((flags & 0x40) != 0) {
    // Succeeds even if no record is in the category, unlike deletion by id, which reports a
    // missing record.
    std::erase_if(records, [&](const Record& rec) { return rec.category == value; });
  } else {
    // The record is taken out of the list at once, not just flagged as deleted, so a later
    // modified read won't report it.
    if (std::erase_if(records, [&](const Record& rec) { return rec.id == value; }) == 0) {
      return Reply::Error(kErrNotFound);
    }
  }
  // Removal shifts the records behind it, so the old cursor could skip some; the next read starts
  // from the first record. A failed deletion returns earlier and leaves the cursor alone.
  t.open->cursor = 0;
  return Reply{};
}

// 0x23 <- 0x20 {handle 1, 0 1, index 2, offset 2, wanted 2} -> 0x20 {type 4,
// id 2, index 2, size 2, data}.
Reply ReadResource(Model& m, const Request& r) {
  const Argument* a = r.Find(0x20);
  if (a == nullptr) return Missing();
  FieldReader in(a->data);
  Target t = Open(m, in.U8());
  in.Skip(1);
  const uint16_t index = in.U16();
  const uint16_t offset = in.U16();
  const uint16_t wanted = in.U16();
  if (!in.ok()) return Bad();
  if (t.db == nullptr) return t.error;
  // Resources are addressed by position here, while WriteResource and DeleteResource go by type
  // and id.
  if (index >= t.db->resources.size()) return Reply::Error(kErrNotFound);
  const Resource& res = t.db->resources[index];
  return With(0x20, FieldWriter()
                        .U32(res.type)
                        .U16(res.id)
                        .U16(index)
                        .U16(static_cast<uint16_t>(res.data.size()))
                        .Put(Slice(res.data, offset, wanted))
                        .Done());
}

// 0x24 <- 0x20 {handle 1, 0 1, type 4, id 2, size 2, data}.
Reply WriteResource(Model& m, const Request& r) {
  const Argument* a = r.Find(0x20);
  if (a == nullptr) return Missing();
  FieldReader in(a->data);
  Target t = Open(m, in.U8());
  in.Skip(1);
  Resource res;
  res.type = in.U32();
  res.id = in.U16();
  const uint16_t size = in.U16();
  // Takes exactly the announced number of bytes, unlike WriteRecord, which takes the rest of the
  // argument.
  res.data = in.Take(size);
  if (!in.ok()) return Bad();
  if (t.db == nullptr) return t.error;
  if (t.db->inRom) return Reply::Error(kErrReadOnly);
  for (Resource& old : t.db->resources) {
    // Type and id together are the key: the same id under another type is a separate resource. A
    // replaced resource keeps its index; a new one goes to the end.
    if (old.type == res.type && old.id == res.id) {
      old = std::move(res);
      return Reply{};
    }
  }
  t.db->resources.push_back(std::move(res));
  return Reply{};
}

// 0x25 <- 0x20 {handle 1, flags 1 (0x80 all), type 4, id 2}.
Reply DeleteResource(Model& m, const Request& r) {
  const Argument* a = r.Find(0x20);
  if (a == nullptr) return Missing();
  FieldReader in(a->data);
  Target t = Open(m, in.U8());
  const uint8_t flags = in.U8();
  // Type and id are read before the flag is looked at, so a request to delete everything must
  // carry them too.
  const uint32_t type = in.U32();
  const uint16_t id = in.U16();
  if (!in.ok()) return Bad();
  if (t.db == nullptr) return t.error;
  if (t.db->inRom) return Reply::Error(kErrReadOnly);
  if ((flags & 0x80) != 0) {
    t.db->resources.clear();
    return Reply{};
  }
  // The number of erased resources tells a missing one from a deleted one.
  if (std::erase_if(t.db->resources,
                    [&](const Resource& res) { return res.type == type && res.id == id; }) == 0) {
    return Reply::Error(kErrNotFound);
  }
  return Reply{};
}

// 0x26 <- 0x20 {handle 1}: the deleted and archived records go.
Reply CleanUpDatabase(Model& m, const Request& r) {
  const Argument* a = r.Find(0x20);
  if (a == nullptr) return Missing();
  FieldReader in(a->data);
  Target t = Open(m, in.U8());
  if (!in.ok()) return Bad();
  if (t.db == nullptr) return t.error;
  // The test is on the deleted bit alone: attributes 0xC0 go, 0x40 stay.
  std::erase_if(t.db->records,
                [](const Record& rec) { return (rec.attributes & kAttrDeleted) != 0; });
  // Positions may have shifted, so the next sequential read starts over.
  t.open->cursor = 0;
  return Reply{};
}

// 0x27 <- 0x20 {handle 1}: every record's dirty flag is cleared.
Reply ResetSyncFlags(Model& m, const Request& r) {
  const Argument* a = r.Find(0x20);
  if (a == nullptr) return Missing();
  FieldReader in(a->data);
  Target t = Open(m, in.U8());
  if (!in.ok()) return Bad();
  if (t.db == nullptr) return t.error;
  // Clears one bit and keeps the others. A record with 0xC0 becomes 0x80 and still counts as
  // modified, because it remains flagged as deleted until CleanUpDatabase runs.
  for (Record& rec : t.db->records) rec.attributes &= static_cast<uint8_t>(~kAttrDirty);
  return Reply{};
}

// 0x2C <- 0x20 {handle 1, from 1, to 1, 0 1}.
Reply MoveCategory(Model& m, const Request& r) {
  const Argument* a = r.Find(0x20);
  if (a == nullptr) return Missing();
  FieldReader in(a->data);
  Target t = Open(m, in.U8());
  const uint8_t from = in.U8();
  const uint8_t to = in.U8();
  if (!in.ok()) return Bad();
  if (t.db == nullptr) return t.error;
  for (Record& rec : t.db->records) {
    // Just the category changes; the dirty flag isn't set, so the move by itself doesn't make a
    // record show up in modified reads.
    if (rec.category == from) rec.category = to;
  }
  return Reply{};
}

// 0x30 <- 0x20 {handle 1}.
Reply ResetRecordIndex(Model& m, const Request& r) {
  const Argument* a = r.Find(0x20);
  if (a == nullptr) return Missing();
  FieldReader in(a->data);
  Target t = Open(m, in.U8());
  if (!in.ok()) return Bad();
  if (t.db == nullptr) return t.error;
  t.open->cursor = 0;
  return Reply{};
}

// 0x31 <- 0x20 {handle 1, flags 1, start 2, wanted 2} -> 0x20 {count 2, ids 4 each}.
Reply ReadRecordIdList(Model& m, const Request& r) {
  const Argument* a = r.Find(0x20);
  if (a == nullptr) return Missing();
  FieldReader in(a->data);
  Target t = Open(m, in.U8());
  in.Skip(1);
  const uint16_t start = in.U16();
  const uint16_t wanted = in.U16();
  if (!in.ok()) return Bad();
  if (t.db == nullptr) return t.error;
  const std::vector<Record>& records = t.db->records;
  // Also answers an empty database, where even start 0 is out of range. It guarantees that the
  // subtraction below can't go under zero.
  if (start >= records.size()) return Reply::Error(kErrNotFound);
  // The smallest of what was asked for, the per-reply limit and what is left. With 450 records, a
  // limit of 200 and 500 wanted, starts 0, 200 and 400 give 200, 200 and 50 ids, so a client
  // continues from start plus count.
  const size_t n = std::min<size_t>({wanted, m.idsPerReply, records.size() - start});
  FieldWriter out;
  out.U16(static_cast<uint16_t>(n));
  for (size_t i = start; i < start + n; ++i) out.U32(records[i].id);
  return With(0x20, out.Done());
}

}  // namespace handheld
