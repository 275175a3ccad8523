// Feeds arbitrary replies to the Sync API: every exchange of one API call is
// answered with the same block, lent in a buffer of exactly its size, and
// the caller's buffers are sized exactly too, so that a read or write past
// either is caught. An operation that keeps exchanging is a hang: abort.
//
// Input: byte 0 picks the operation (bit 7: the rest is the whole reply;
// otherwise the harness writes the reply header for the operation's command
// and the rest are its arguments), byte 1 picks small or large caller
// buffers, byte 2 is the handheld error, byte 3 the argument count.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <vector>

#include "shared/packet_buffer.h"
#include "synclib/sync_api.h"
#include "tests/support/linkless_transport.h"
#include "transport/linkserv.h"
#include "transport/transport_base.h"

namespace {

using Bytes = std::vector<uint8_t>;

class FuzzTransport : public testsupport::LinklessTransport {
 public:
  int32_t SendCommand(void* request, uint32_t length, void** reply,
                      uint32_t* replyLength) override {
    if (length < 2 || static_cast<uint8_t*>(request)[0] == 0) abort();  // a packet we never build
    if (++exchanges > 70000) abort();                                   // a loop that does not end
    const Bytes& block =
        static_cast<uint8_t*>(request)[0] == 0x12 && !fuzzSysInfo ? sysInfo : answer;
    void* data = PacketAlloc(static_cast<uint32_t>(block.size()));
    if (!block.empty()) std::memcpy(data, block.data(), block.size());
    *reply = data;
    *replyLength = static_cast<uint32_t>(block.size());
    return 0;
  }

  Bytes sysInfo{0x92, 0x01, 0x00, 0x00, 0x20, 0x0B, 0x03, 0x50, 0x30,
                0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x01, 'p'};
  Bytes answer;
  bool fuzzSysInfo = false;
  int exchanges = 0;
};

// A caller buffer of exactly n bytes.
struct Buffer {
  explicit Buffer(size_t n) : bytes(n) {}
  uint8_t* data() { return bytes.empty() ? nullptr : bytes.data(); }
  Bytes bytes;
};

// A record read into a buffer of the given size.
template <typename Read>
void ReadRecordInto(uint16_t size, Read read) {
  Buffer b(size);
  HandheldRecordBlock r{};
  r.bufferSize = size;
  r.buffer = b.data();
  read(&r);
}

struct Operation {
  uint8_t command;
  std::function<void(uint16_t size)> call;
};

std::vector<Operation> Operations() {
  return {
      {0x12,
       [](uint16_t size) {
         Buffer id(size);
         SystemInfoBlock s{};
         s.productIdBufSize = static_cast<uint8_t>(size);
         s.productId = id.data();
         SyncReadSystemInfo(&s);
       }},
      {0x10,
       [](uint16_t) {
         UserIdentityBlock u{};
         SyncReadUserID(&u);
       }},
      {0x13,
       [](uint16_t) {
         SyncTime t;
         SyncReadSysDateTime(&t);
       }},
      {0x15,
       [](uint16_t) {
         StorageCardBlock c{};
         SyncReadSingleCardInfo(&c);
       }},
      {0x16,
       [](uint16_t size) {
         std::vector<DatabaseListEntry> list(size % 64 + 1);
         int32_t n = static_cast<int32_t>(list.size());
         SyncReadDBList(0, 0, size & 1, list.data(), &n);
       }},
      {0x17,
       [](uint16_t) {
         uint8_t h;
         SyncOpenDB("db", 0, &h, 0x80);
       }},
      {0x18,
       [](uint16_t) {
         CreateDbBlock db{};
         db.name[0] = 'd';
         SyncCreateDB(&db);
       }},
      {0x1B,
       [](uint16_t size) {
         Buffer b(size);
         InfoBlockBuffer info{};
         info.bufferSize = size;
         info.buffer = b.data();
         SyncReadDBAppInfoBlock(1, &info);
       }},
      {0x1F, [](uint16_t size) { ReadRecordInto(size, SyncReadNextModifiedRec); }},
      {0x20, [](uint16_t size) { ReadRecordInto(size, SyncReadRecordByIndex); }},
      {0x23,
       [](uint16_t size) {
         ReadRecordInto(size,
                        [](HandheldRecordBlock* r) { return SyncReadResRecordByIndex(r, 1); });
       }},
      {0x21,
       [](uint16_t) {
         uint8_t one = 1;
         HandheldRecordBlock r{};
         r.dataSize = 1;
         r.buffer = &one;
         SyncWriteRec(&r);
       }},
      {0x28,
       [](uint16_t size) {
         Buffer b(size);
         AppCallBlock call{1, 1, 0, 0, nullptr};
         AppCallBlock result{0, 0, 0, size, b.data()};
         SyncCallApplication(&call, &result);
       }},
      {0x28,
       [](uint16_t size) {
         Buffer b(size);
         ModuleCallBlock m{};
         m.resultBufferSize = size;
         m.resultBuffer = b.data();
         SyncCallRemoteModule(&m);
       }},
      {0x2B,
       [](uint16_t) {
         uint16_t n;
         SyncGetDBRecordCount(1, &n);
       }},
      {0x31,
       [](uint16_t size) {
         std::vector<uint32_t> ids(size % 300 + 1);
         RecordIdListBlock l{1,
                             static_cast<uint16_t>(size & 0xFF00),
                             static_cast<uint16_t>(ids.size()),
                             0,
                             0,
                             ids.data()};
         SyncReadPositionXMap(&l);
       }},
      {0x34,
       [](uint16_t size) {
         Buffer b(size);
         PreferenceBlock p{};
         p.bytesWanted = size;
         p.bufferSize = size;
         p.buffer = b.data();
         SyncReadAppPreference(&p);
       }},
      {0x36,
       [](uint16_t) {
         NetSyncBlock n{};
         SyncReadNetSyncInfo(&n);
       }},
      {0x38,
       [](uint16_t) {
         uint32_t v;
         SyncReadFeature(1, 0, &v);
       }},
      {0x39,
       [](uint16_t) {
         FindDbQuery q{};
         FindDbResult r;
         SyncReadOpenDbInfo(&q, &r);
       }},
  };
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const std::vector<Operation> operations = Operations();
  if (size < 4) return 0;
  const uint8_t pick = data[0];
  const Operation& op = operations[(pick & 0x7F) % operations.size()];
  const uint16_t bufferSize = (data[1] & 1) != 0 ? 0xFFFF : data[1] >> 1;

  FuzzTransport transport;
  if ((pick & 0x80) != 0) {
    transport.answer.assign(data + 1, data + size);
  } else {
    transport.answer = {static_cast<uint8_t>(op.command | 0x80), data[3], 0, data[2]};
    transport.answer.insert(transport.answer.end(), data + 4, data + size);
  }
  transport.fuzzSysInfo = op.command == 0x12;
  if (SyncInit(&transport) == 0) {
    op.call(bufferSize);
    SyncDeInit();
  }
  return 0;
}
