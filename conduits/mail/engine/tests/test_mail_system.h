// A mail system for the engine's tests: a CMailConduit over an in-memory
// inbox, with a sent list, an address book and a fault switch for every
// operation. Its inbox can be kept in a small text file, so that the test
// plug-in over it remembers between runs what the desktop holds.
#pragma once

#include <cstdint>
#include <ctime>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "conduits/mail/engine/mail_conduit.h"

namespace mailtest {

struct Person {
  int32_t type = 1;  // recipients: 1 to, 2 cc, 3 bcc
  std::string name;
  std::string address;
  bool operator==(const Person&) const = default;
};

struct InboxMessage {
  std::string id;  // the mail system's own id, kept from run to run
  time_t date = 0;
  std::string subject;
  std::string senderName;
  std::string senderAddress;
  std::string body;  // lines end in CR LF
  int32_t priority = 1;
  bool read = false;
  bool deleted = false;  // gone from the inbox
  std::vector<Person> recipients;
};

struct SentMessage {
  std::string subject;
  std::string body;
  std::vector<Person> recipients;
};

enum class Op {
  kSend,
  kFindNext,
  kDelete,
  kMarkRead,
  kRead,
  kFree,
  kLogon,
  kLogoff,
};
inline constexpr Op kAllOps[] = {Op::kSend, Op::kFindNext, Op::kDelete, Op::kMarkRead,
                                 Op::kRead, Op::kFree,     Op::kLogon,  Op::kLogoff};
const char* OpName(Op op);
std::optional<Op> OpOfName(const std::string& name);

struct Inbox {
  std::vector<InboxMessage> messages;
  std::vector<SentMessage> sent;
  std::map<std::string, Person> addressBook;  // by the name a sender types
  std::string password;                       // the logon needs it when set
  uint32_t logons = 0;                        // successful logons so far
  // The operations that fail every time they are called.
  std::vector<Op> failing;

  // The messages still in the inbox.
  std::vector<const InboxMessage*> Present() const;
  InboxMessage* Find(const std::string& id);
};

// One line a field, texts escaped; false when the file cannot be written or
// read, or holds a line it does not know.
bool SaveInbox(const std::string& path, const Inbox& inbox);
bool LoadInbox(const std::string& path, Inbox& inbox);

class TestMailSystem : public CMailConduit {
 public:
  TestMailSystem(ConduitCallback callback, const ConduitRunInfo* info, Inbox& inbox,
                 HLANG languageLibrary = nullptr);

  // The occurrence-th call (from 1) of the operation fails; 0: every call.
  void Fail(Op op, int occurrence = 0) { faults_[op] = occurrence; }
  // Unstable: an id is new at every logon, so the engine matches by date and
  // subject.
  bool stableIds = true;
  int Calls(Op op) const {
    auto it = calls_.find(op);
    return it == calls_.end() ? 0 : it->second;
  }

  int32_t SendMail(CMessage& message) override;
  int32_t FindNextMail() override;
  int32_t DeleteMail() override;
  int32_t MarkMailRead() override;
  int32_t ReadMail() override;
  int32_t FreeReadMail() override;
  int32_t ResolveRecipient(const std::string& name, std::string& outName,
                           std::string& outAddress) override;
  int32_t HasStableMailIds() override { return stableIds ? 1 : 0; }
  int32_t LogonMailSystem() override;
  int32_t LogoffMailSystem() override;

 private:
  // Counts the call; true when it is to fail.
  bool Failing(Op op);
  // The inbox message the current id names, or null.
  InboxMessage* Current();
  std::string IdFor(const InboxMessage& message) const;

  Inbox& inbox_;
  std::map<Op, int> faults_;
  std::map<Op, int> calls_;
  size_t cursor_ = 0;  // the next inbox position FindNextMail looks at
};

}  // namespace mailtest
