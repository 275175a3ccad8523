/*
 * Decodes the handheld's replies into fields. Except for CFindDbReply, a Parse asks Expect for one
 * argument by id and size, returns its result on failure, and otherwise reads the fields through a
 * single cursor. The order of the reads is therefore the wire format, and swapping two lines
 * misreads what follows. Variable-length tails are kept as views, and some accessors hide them
 * when the reply declares a size of zero.
 */
#include "synclib/core/replies.h"

#include "synclib/sync_result.h"

namespace dbrelay {
namespace {

// Takes eight bytes without testing for them, so the caller must have established that they are
// there, normally through the size given to Expect.
HandheldDateTime TakeDate(ArgumentReader& in) {
  return GetHandheldDate(in.Take(kHandheldDateSize));
}

// The view is just a pointer and a size, with no bytes copied here, so it must not outlive the
// memory behind the reader. Its size is the number of bytes obtained, which can be below n.
ByteView TakeUpTo(ArgumentReader& in, uint32_t n) {
  ByteView view;
  view.data = in.TakeUpTo(n, &view.size);
  return view;
}

}  // namespace

int32_t CReadUserInfoReply::Parse() {
  ArgumentReader in;
  int32_t result;
  // The 30 covers the fixed part: three 4-byte ids, two 8-byte dates and two length bytes. The
  // name and password come after it and may be cut short.
  if (!Expect(0x20, 30, &in, &result)) return result;
  userId = in.U32();
  viewerId = in.U32();
  lastSyncPcId = in.U32();
  firstDate = TakeDate(in);
  lastSyncDate = TakeDate(in);
  // Both lengths precede both texts, so they have to be read before either text is taken.
  nameLength = in.U8();
  passwordLength = in.U8();
  name = TakeUpTo(in, nameLength);
  password = TakeUpTo(in, passwordLength);
  return 0;
}

int32_t CReadSysInfoReply::Parse() {
  ArgumentReader in;
  int32_t result;
  if (!Expect(0x20, 10, &in, &result)) return result;
  romVersion = in.U32();
  systemValue = in.U32();
  in.Skip(1);
  productIdLength = in.U8();
  productId = TakeUpTo(in, productIdLength);
  ByteView compat;
  // This second argument is optional and its absence is no error; hasCompat tells whether it was
  // read. Its size must be exactly 12: four 16-bit numbers and one 32-bit number.
  if (FindArgument(0x21, &compat) && compat.size == 12) {
    ArgumentReader c(compat.data, compat.size);
    hasCompat = true;
    protocolMajor = c.U16();
    protocolMinor = c.U16();
    compatMajor = c.U16();
    compatMinor = c.U16();
    maxRecordSize = c.U32();
  }
  return 0;
}

int32_t CGetSysDateTimeReply::Parse() {
  ArgumentReader in;
  int32_t result;
  if (!Expect(0x20, kHandheldDateSize, &in, &result)) return result;
  date = TakeDate(in);
  return 0;
}

int32_t CReadStorageInfoReply::Parse() {
  ArgumentReader in;
  int32_t result;
  if (!Expect(0x20, 30, &in, &result)) return result;
  in.Skip(4);
  recordSize = in.U8();
  card = in.U8();
  version = in.U16();
  creationDate = TakeDate(in);
  for (uint32_t& v : values) v = in.U32();
  cardNameLength = in.U8();
  makerNameLength = in.U8();
  // A name is taken only when the card record has room for it.
  const int room = recordSize - 26;
  ByteView cardView = TakeUpTo(in, cardNameLength);
  // The 26 is the fixed 30 less the four bytes skipped before the record. A record size of 40
  // leaves room 14, and one below 26 makes the room negative, which rejects even an empty name.
  // The length must also match what was obtained, so a truncated name is left out.
  if (cardNameLength <= room && cardView.size == cardNameLength) cardName = cardView;
  ByteView makerView = TakeUpTo(in, makerNameLength);
  if (makerNameLength <= room && makerView.size == makerNameLength) makerName = makerView;
  ByteView counts;
  if (FindArgument(0x21, &counts) && counts.size >= 4) {
    hasCounts = true;
    romCount = ReadBe16(counts.data);
    ramCount = ReadBe16(counts.data + 2);
  }
  return 0;
}

int32_t CReadDBListReply::Parse() {
  ArgumentReader in;
  int32_t result;
  if (!Expect(0x20, 4, &in, &result)) return result;
  lastIndex = in.U16();
  flags = in.U8();
  count = in.U8();
  entries.reserve(count);
  for (int i = 0; i < count; ++i) {
    // The size byte may be read only after this test. A short or malformed tail ends the loop but
    // not the parse, so entries can hold fewer items than count.
    if (!in.Has(kEntryFixed)) break;
    const uint8_t size = in.Here()[0];
    // Refusing small sizes also guarantees progress, since a size of 0 would leave the cursor
    // where it is.
    if (size < kEntryFixed) break;
    // A separate reader confines the fields to their own entry, clipped to what is left of the
    // argument.
    ArgumentReader e(in.Here(), size < in.Left() ? size : in.Left());
    // The outer cursor must move before e is read, while e.Left() is still the full entry length.
    // This way a larger entry cannot misalign the next one.
    in.Skip(e.Left());
    Entry entry;
    e.Skip(1);
    entry.miscFlags = e.U8();
    entry.attributes = e.U16();
    entry.type = e.U32();
    entry.creator = e.U32();
    entry.version = e.U16();
    entry.modificationNumber = e.U32();
    entry.creationDate = TakeDate(e);
    entry.modificationDate = TakeDate(e);
    entry.backupDate = TakeDate(e);
    entry.index = e.U16();
    // The fields before the name take 44 bytes, so an entry of 52 has 8 left for it. The view ends
    // by size, so a terminator must not be assumed.
    entry.name = TakeUpTo(e, 32);
    entries.push_back(entry);
  }
  return 0;
}

int32_t CHandleReply::Parse() {
  ArgumentReader in;
  int32_t result;
  if (!Expect(0x20, 1, &in, &result)) return result;
  handle = in.U8();
  return 0;
}

int32_t CReadBlockReply::Parse() {
  ArgumentReader in;
  int32_t result;
  if (!Expect(0x20, 2, &in, &result)) return result;
  blockSize = in.U16();
  data_ = TakeUpTo(in, in.Left());
  return 0;
}

// blockSize is the size the reply declares, while data_ is what arrived after it. A declared zero
// yields an empty view even if bytes followed; otherwise use the view's own size.
ByteView CReadBlockReply::BlockData() const {
  return blockSize == 0 ? ByteView{} : data_;
}

// Shared by record and resource replies, whose Parse methods must copy their declared size into
// sizeField_ for this test to work.
ByteView CRecordDataReply::RecordData() const {
  return sizeField_ == 0 ? ByteView{} : data_;
}

int32_t CRecordReply::Parse() {
  ArgumentReader in;
  int32_t result;
  if (!Expect(0x20, 10, &in, &result)) return result;
  recordId = in.U32();
  index = in.U16();
  recordSize = in.U16();
  attributes = in.U8();
  category = in.U8();
  sizeField_ = recordSize;
  data_ = TakeUpTo(in, in.Left());
  return 0;
}

int32_t CResourceReply::Parse() {
  ArgumentReader in;
  int32_t result;
  if (!Expect(0x20, 10, &in, &result)) return result;
  type = in.U32();
  id = in.U16();
  index = in.U16();
  size = in.U16();
  sizeField_ = size;
  data_ = TakeUpTo(in, in.Left());
  return 0;
}

int32_t CWriteRecordReply::Parse() {
  ArgumentReader in;
  int32_t result;
  if (!Expect(0x20, 4, &in, &result)) return result;
  recordId = in.U32();
  return 0;
}

int32_t CCallApplicationReply::Parse() {
  ArgumentReader in;
  int32_t result;
  if (!Expect(0x20, 6, &in, &result)) return result;
  actionCode = in.U16();
  resultCode = in.U16();
  resultSize = in.U16();
  data_ = TakeUpTo(in, in.Left());
  return 0;
}

// Stricter than the block and record accessors: 8 bytes received for a declared 10 give an empty
// view, not a partial result.
ByteView CCallApplicationReply::ResultData() const {
  return resultSize == 0 || resultSize != data_.size ? ByteView{} : data_;
}

int32_t CCallRemoteModuleReply::Parse() {
  ArgumentReader in;
  int32_t result;
  // The result is in argument 0x21 here, not 0x20. Its 16 fixed bytes are two 32-bit numbers and
  // the eight skipped below.
  if (!Expect(0x21, 16, &in, &result)) return result;
  resultCode = in.U32();
  resultSize = in.U32();
  in.Skip(8);
  data = TakeUpTo(in, resultSize);
  return 0;
}

int32_t CRecordCountReply::Parse() {
  ArgumentReader in;
  int32_t result;
  if (!Expect(0x20, 2, &in, &result)) return result;
  count = in.U16();
  return 0;
}

int32_t CRecordIdListReply::Parse() {
  ArgumentReader in;
  int32_t result;
  if (!Expect(0x20, 2, &in, &result)) return result;
  count = in.U16();
  // An id takes 4 bytes, and the largest 16-bit count needs 262140, well within 32 bits.
  ids_ = TakeUpTo(in, uint32_t{count} * 4);
  return 0;
}

// The number of ids comes from the bytes received, not from the declared count. With count 10 and
// 22 bytes it reports 22 / 4 = 5 ids and a view of 20 bytes, dropping the partial id. The bytes
// are handed out as received, without conversion.
ByteView CRecordIdListReply::Ids(uint32_t* idCount) const {
  *idCount = count == 0 ? 0 : ids_.size / 4;
  return *idCount == 0 ? ByteView{} : ByteView{ids_.data, *idCount * 4};
}

int32_t CAppPreferenceReply::Parse() {
  ArgumentReader in;
  int32_t result;
  if (!Expect(0x20, 6, &in, &result)) return result;
  version = in.U16();
  handheldSize = in.U16();
  bytesReturned = in.U16();
  // The returned byte count limits the data, not handheldSize, which is reported separately.
  data = TakeUpTo(in, bytesReturned);
  return 0;
}

int32_t CNetSyncInfoReply::Parse() {
  ArgumentReader in;
  int32_t result;
  if (!Expect(0x20, 24, &in, &result)) return result;
  ferrylink = in.U8();
  in.Skip(17);
  // The three lengths stand together ahead of the three texts and complete the 24 fixed bytes: 1 +
  // 17 + 3 * 2.
  const uint16_t hostLength = in.U16();
  const uint16_t addressLength = in.U16();
  const uint16_t maskLength = in.U16();
  hostName = TakeUpTo(in, hostLength);
  address = TakeUpTo(in, addressLength);
  subnetMask = TakeUpTo(in, maskLength);
  return 0;
}

int32_t CFeatureReply::Parse() {
  ArgumentReader in;
  int32_t result;
  if (!Expect(0x20, 4, &in, &result)) return result;
  value = in.U32();
  return 0;
}

int32_t CFindDbReply::Parse() {
  // Expect is not used because either argument may be absent. With m_wError set this can return 0
  // with nothing parsed, so callers must look at m_wError, hasInfo and hasValues too.
  if (int32_t result = ParseReplyHeader(); result != 0 || m_wError != 0) return result;
  ByteView arg;
  if (FindArgument(0x20, &arg) && arg.size >= kInfoFixed) {
    ArgumentReader in(arg.data, arg.size);
    hasInfo = true;
    card = in.U8();
    in.Skip(1);
    databaseIdA = in.U32();
    databaseIdB = in.U32();
    in.Skip(1);
    miscFlags = in.U8();
    attributes = in.U16();
    type = in.U32();
    creator = in.U32();
    version = in.U16();
    modificationNumber = in.U32();
    creationDate = TakeDate(in);
    modificationDate = TakeDate(in);
    backupDate = TakeDate(in);
    index = in.U16();
    // The name has no length field and is whatever remains after the fixed part.
    name = TakeUpTo(in, in.Left());
  }
  // Looked up independently of 0x20, so values can be present without info. The elements are
  // 32-bit, which makes sizeof equal to their size on the wire.
  if (FindArgument(0x21, &arg) && arg.size >= sizeof values) {
    ArgumentReader in(arg.data, arg.size);
    hasValues = true;
    for (uint32_t& v : values) v = in.U32();
  }
  return 0;
}

}  // namespace dbrelay
