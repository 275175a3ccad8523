// The system, user, clock, card, log, conduit, call, preference, feature and
// network-sync commands.
#include "tests/handheld/commands/handlers.h"

namespace handheld {

// 0x10 -> 0x20 {user id 4, viewer id 4, last-sync PC 4, successful-sync date
// 8, last-sync date 8, name length with NUL 1, password length 1, name,
// password}.
Reply ReadUserInfo(Model& m, const Request&) {
  const uint8_t nameLength = m.userName.empty() ? 0 : static_cast<uint8_t>(m.userName.size() + 1);
  FieldWriter out;
  out.U32(m.userId).U32(m.viewerId).U32(m.lastSyncPcId);
  out.Put(DateBytes(m.successfulSync)).Put(DateBytes(m.lastSync));
  out.U8(nameLength).U8(static_cast<uint8_t>(m.password.size()));
  if (nameLength != 0) out.Put(m.userName, true);
  out.Put(m.password);
  return With(0x20, out.Done());
}

// 0x11 <- 0x20 {user id 4, viewer id 4, last-sync PC 4, last-sync date 8,
// modify flags 1, name length 1, name}.
Reply WriteUserInfo(Model& m, const Request& r) {
  const Argument* a = r.Find(0x20);
  if (a == nullptr) return Missing();
  FieldReader in(a->data);
  const uint32_t userId = in.U32();
  const uint32_t viewerId = in.U32();
  const uint32_t pcId = in.U32();
  const Date lastSync = ReadDate(in);
  const uint8_t flags = in.U8();
  const uint8_t nameLength = in.U8();
  Bytes name = in.Take(nameLength);
  if (!in.ok()) return Bad();
  if (flags == 0) return Reply{};
  m.userId = userId;
  m.viewerId = viewerId;
  m.lastSyncPcId = pcId;
  m.lastSync = lastSync;
  m.userName.clear();
  for (uint8_t c : name) {
    if (c == 0) break;
    m.userName += static_cast<char>(c);
  }
  return Reply{};
}

// 0x12 <- 0x20 {desktop protocol major 2, minor 2} -> 0x20 {ROM version 4,
// system value 4, 0 1, product-id length 1, product id}, 0x21 {protocol 2+2,
// compatibility 2+2, maximum record size 4}.
Reply ReadSysInfo(Model& m, const Request&) {
  Reply reply = With(0x20, FieldWriter()
                               .U32(m.romVersion)
                               .U32(m.systemValue)
                               .U8(0)
                               .U8(static_cast<uint8_t>(m.productId.size()))
                               .Put(m.productId)
                               .Done());
  if (m.reportsCompat) {
    reply.arguments.push_back(Argument{0x21, false,
                                       FieldWriter()
                                           .U16(m.protocolMajor)
                                           .U16(m.protocolMinor)
                                           .U16(m.compatMajor)
                                           .U16(m.compatMinor)
                                           .U32(m.maxRecordSize)
                                           .Done()});
  }
  return reply;
}

Reply GetSysDateTime(Model& m, const Request&) {
  return With(0x20, DateBytes(m.clock));
}

Reply SetSysDateTime(Model& m, const Request& r) {
  const Argument* a = r.Find(0x20);
  if (a == nullptr) return Missing();
  FieldReader in(a->data);
  Date d = ReadDate(in);
  if (!in.ok()) return Bad();
  m.clock = d;
  return Reply{};
}

// 0x15 <- 0x20 {card 1, 0 1} -> 0x20 {last card 1, more 1, 0 1, count 1, card
// record {size 1, card 1, version 2, created 8, ROM size 4, RAM size 4, free
// RAM 4, name length 1, maker length 1, name, maker}}, 0x21 {ROM databases 2,
// RAM databases 2}.
Reply ReadStorageInfo(Model& m, const Request& r) {
  const Argument* a = r.Find(0x20);
  if (a == nullptr) return Missing();
  FieldReader in(a->data);
  const uint8_t card = in.U8();
  if (!in.ok()) return Bad();
  if (card != m.card.number) return Reply::Error(kErrNotFound);
  const Model::Card& c = m.card;
  FieldWriter out;
  out.U8(c.number).U8(0).U8(0).U8(1);
  out.U8(static_cast<uint8_t>(26 + c.name.size() + c.maker.size())).U8(c.number).U16(c.version);
  out.Put(DateBytes(c.created)).U32(c.romSize).U32(c.ramSize).U32(c.freeRam);
  out.U8(static_cast<uint8_t>(c.name.size())).U8(static_cast<uint8_t>(c.maker.size()));
  out.Put(c.name, false).Put(c.maker, false);
  Reply reply = With(0x20, out.Done());
  if (c.reportsCounts) {
    uint16_t rom = 0, ram = 0;
    for (const Database& db : m.databases) {
      if (db.card == card) ++(db.inRom ? rom : ram);
    }
    reply.arguments.push_back(Argument{0x21, false, FieldWriter().U16(rom).U16(ram).Done()});
  }
  return reply;
}

// 0x28, older form <- 0x20 {creator 4, action 2, size 2, data} -> 0x20
// {action 2, result code 2, result size 2, data}; newer form <- 0x21 {creator
// 4, type 4, action 2, size 4, 8 zero, data} -> 0x21 {result code 4, result
// size 4, 8 zero, data}.
Reply CallApplication(Model& m, const Request& r) {
  if (const Argument* a = r.Find(0x20)) {
    FieldReader in(a->data);
    const uint32_t creator = in.U32();
    const uint16_t action = in.U16();
    const uint16_t size = in.U16();
    Bytes data = in.Take(size);
    if (!in.ok()) return Bad();
    if (!m.application) return Reply::Error(kErrNotFound);
    CallResult result = m.application(creator, 0, action, data);
    if (result.error != 0) return Reply::Error(result.error);
    return With(0x20, FieldWriter()
                          .U16(action)
                          .U16(static_cast<uint16_t>(result.resultCode))
                          .U16(static_cast<uint16_t>(result.data.size()))
                          .Put(result.data)
                          .Done());
  }
  const Argument* a = r.Find(0x21);
  if (a == nullptr) return Missing();
  FieldReader in(a->data);
  const uint32_t creator = in.U32();
  const uint32_t type = in.U32();
  const uint16_t action = in.U16();
  const uint32_t size = in.U32();
  in.Skip(8);
  Bytes data = in.Take(size);
  if (!in.ok()) return Bad();
  if (!m.application) return Reply::Error(kErrNotFound);
  CallResult result = m.application(creator, type, action, data);
  if (result.error != 0) return Reply::Error(result.error);
  return With(0x21, FieldWriter()
                        .U32(result.resultCode)
                        .U32(static_cast<uint32_t>(result.data.size()))
                        .Zeros(8)
                        .Put(result.data)
                        .Done());
}

Reply ResetSystem(Model& m, const Request&) {
  m.resetRequested = true;
  return Reply{};
}

// 0x2A <- 0x20 {text, possibly ending in a NUL}.
Reply AddSyncLogEntry(Model& m, const Request& r) {
  const Argument* a = r.Find(0x20);
  if (a == nullptr) return Missing();
  FieldReader in(a->data);
  m.log += in.CString();
  return Reply{};
}

Reply OpenConduit(Model& m, const Request&) {
  ++m.conduitsOpened;
  return Reply{};
}

Reply EndOfSync(Model& m, const Request& r) {
  const Argument* a = r.Find(0x20);
  if (a == nullptr) return Missing();
  FieldReader in(a->data);
  const uint16_t status = in.U16();
  if (!in.ok()) return Bad();
  m.syncEnded = true;
  m.endStatus = status;
  return Reply{};
}

// 0x34 <- 0x20 {creator 4, id 2, bytes wanted 2, flags 1 (0x80 backed up), 0 1}
// -> 0x20 {version 2, size 2, bytes returned 2, data}.
Reply ReadAppPreference(Model& m, const Request& r) {
  const Argument* a = r.Find(0x20);
  if (a == nullptr) return Missing();
  FieldReader in(a->data);
  const uint32_t creator = in.U32();
  const uint16_t id = in.U16();
  const uint16_t wanted = in.U16();
  const bool backedUp = (in.U8() & 0x80) != 0;
  if (!in.ok()) return Bad();
  auto found = m.preferences.find({creator, id, backedUp});
  if (found == m.preferences.end()) return Reply::Error(kErrNotFound);
  const Preference& p = found->second;
  const size_t n = wanted < p.data.size() ? wanted : p.data.size();
  return With(0x20, FieldWriter()
                        .U16(p.version)
                        .U16(static_cast<uint16_t>(p.data.size()))
                        .U16(static_cast<uint16_t>(n))
                        .Put(Bytes(p.data.begin(), p.data.begin() + static_cast<long>(n)))
                        .Done());
}

// 0x35 <- 0x20 {creator 4, id 2, version 2, size 2, flags 1, 0 1, data}.
Reply WriteAppPreference(Model& m, const Request& r) {
  const Argument* a = r.Find(0x20);
  if (a == nullptr) return Missing();
  FieldReader in(a->data);
  const uint32_t creator = in.U32();
  const uint16_t id = in.U16();
  const uint16_t version = in.U16();
  const uint16_t size = in.U16();
  const bool backedUp = (in.U8() & 0x80) != 0;
  in.Skip(1);
  Bytes data = in.Take(size);
  if (!in.ok()) return Bad();
  m.preferences[{creator, id, backedUp}] = Preference{version, std::move(data)};
  return Reply{};
}

// 0x36 -> 0x20 {Ferrylink 1, 17 zero, host-name length 2, address length 2,
// subnet-mask length 2, the strings with their NULs}.
Reply ReadNetSyncInfo(Model& m, const Request&) {
  const Model::NetSync& n = m.netSync;
  auto sent = [](const std::string& s) {
    return static_cast<uint16_t>(s.empty() ? 0 : s.size() + 1);
  };
  FieldWriter out;
  out.U8(n.ferrylink).Zeros(17);
  out.U16(sent(n.hostName)).U16(sent(n.address)).U16(sent(n.subnetMask));
  for (const std::string* s : {&n.hostName, &n.address, &n.subnetMask}) {
    if (!s->empty()) out.Put(*s, true);
  }
  return With(0x20, out.Done());
}

// 0x37 <- 0x20 {modify flags 1, Ferrylink 1, 16 zero, three lengths 2 each,
// the strings}: 0x80 Ferrylink, 0x40 host name, 0x20 address, 0x10 mask.
Reply WriteNetSyncInfo(Model& m, const Request& r) {
  const Argument* a = r.Find(0x20);
  if (a == nullptr) return Missing();
  FieldReader in(a->data);
  const uint8_t flags = in.U8();
  const uint8_t ferrylink = in.U8();
  in.Skip(16);
  const uint16_t lengths[3] = {in.U16(), in.U16(), in.U16()};
  Bytes texts[3];
  for (int i = 0; i < 3; ++i) texts[i] = in.Take(lengths[i]);
  if (!in.ok()) return Bad();
  auto text = [](const Bytes& b) {
    std::string s;
    for (uint8_t c : b) {
      if (c == 0) break;
      s += static_cast<char>(c);
    }
    return s;
  };
  if (flags & 0x80) m.netSync.ferrylink = ferrylink;
  if (flags & 0x40) m.netSync.hostName = text(texts[0]);
  if (flags & 0x20) m.netSync.address = text(texts[1]);
  if (flags & 0x10) m.netSync.subnetMask = text(texts[2]);
  return Reply{};
}

// 0x38 <- 0x20 {creator 4, number 2} -> 0x20 {value 4}.
Reply ReadFeature(Model& m, const Request& r) {
  const Argument* a = r.Find(0x20);
  if (a == nullptr) return Missing();
  FieldReader in(a->data);
  const uint32_t creator = in.U32();
  const uint16_t number = in.U16();
  if (!in.ok()) return Bad();
  auto found = m.features.find({creator, number});
  if (found == m.features.end()) return Reply::Error(kErrNotFound);
  return With(0x20, FieldWriter().U32(found->second).Done());
}

}  // namespace handheld
