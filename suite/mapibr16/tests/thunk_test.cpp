// The thunk as the mail conduit reaches it: Kernel32.so's UTRegister loads
// mapibr16.so by its Windows name and hands back the procedure; each command
// goes in a buffer of cells built here by hand.
#include <dlfcn.h>
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>

#include "platform/files/paths.h"
#include "suite/mailsys/mime_parse.h"
#include "suite/mailsys/tests/mail_fixture.h"
#include "suite/mapibr16/thunk_commands.h"

namespace {

using mailtest::Mail;

// A row of cells: each an address (8 bytes) or a 32-bit value, packed.
class Cells {
 public:
  // Stores the pointer itself, not what it points to, so the target has to outlive the call.
  Cells& Address(const void* p) {
    Put(&p, sizeof p);
    return *this;
  }
  Cells& Value(uint32_t v) {
    Put(&v, 4);
    return *this;
  }
  void* data() { return bytes_; }

 private:
  // Appends without padding, so a value after two addresses lies at offset 16. A row must stay
  // within the 64 bytes; the longest here takes 20.
  void Put(const void* p, size_t n) {
    std::memcpy(bytes_ + size_, p, n);
    size_ += n;
  }
  alignas(8) char bytes_[64] = {};
  size_t size_ = 0;
};

// Registers the thunk for each test with the fixture's own address as the module, which the
// unregistering must repeat to have an effect.
class ThunkTest : public ::testing::Test {
 protected:
  void SetUp() override {
    kernel_ = dlopen((platform::PluginDir() + "/Kernel32.so").c_str(), RTLD_NOW | RTLD_LOCAL);
    ASSERT_NE(kernel_, nullptr) << dlerror();
    register_ = reinterpret_cast<thunk::RegisterFn>(dlsym(kernel_, "UTRegister"));
    unregister_ = reinterpret_cast<thunk::UnRegisterFn>(dlsym(kernel_, "UTUnRegister"));
    ASSERT_TRUE(register_ && unregister_);
    // The name ends in .DLL as a Windows caller would give it; the shim turns it into mapibr16.so.
    ASSERT_NE(register_(this, "mapibr16.DLL", "UTInit", "UTProc", &proc_, nullptr, nullptr), 0);
    ASSERT_NE(proc_, nullptr);
  }
  void TearDown() override {
    // Comes before the dlclose because the function lives in Kernel32.so. It does nothing if the
    // test has already unregistered.
    if (unregister_) unregister_(this);
    if (kernel_) dlclose(kernel_);
  }
  // Null cells go through as a null buffer. The list only fills the third argument, which the
  // procedure does not use.
  uint32_t Call(uint32_t command, Cells* cells) {
    void* list[3] = {};
    return proc_(cells ? cells->data() : nullptr, command, list);
  }
  // The init command is accepted only with 1 in its first cell.
  uint32_t Init() {
    Cells c;
    c.Value(1);
    return Call(thunk::kInit, &c);
  }

  mailtest::MailHome home_;
  void* kernel_ = nullptr;
  thunk::RegisterFn register_ = nullptr;
  thunk::UnRegisterFn unregister_ = nullptr;
  thunk::ThunkProc proc_ = nullptr;
};

// Walks through a whole conduit session in order; the later results depend on what the earlier
// commands did to the mailbox.
TEST_F(ThunkTest, CommandsZeroToNineOverTheProvider) {
  home_.Deliver("1.a", Mail("Subject: one\n"));
  home_.Deliver("2.b", Mail("Subject: two\n"));
  ASSERT_EQ(Init(), 0u);
  Cells logon;
  logon.Address("ann").Address("secret");
  ASSERT_EQ(Call(thunk::kLogon, &logon), 0u);

  char found[512] = {};
  Cells find;
  // The row is seed, result buffer and flags, with 0x4000 allowing ids up to the size of found.
  find.Address("").Address(found).Value(0x4000);
  ASSERT_EQ(Call(thunk::kFindNext, &find), 0u);
  EXPECT_STREQ(found, "1.a");

  MapiMessage* msg = nullptr;
  Cells read;
  // The cell holds the address of msg, through which the read hands back its record.
  read.Address(found).Address(&msg).Value(0x80);
  ASSERT_EQ(Call(thunk::kRead, &read), 0u);
  ASSERT_NE(msg, nullptr);
  EXPECT_STREQ(msg->subject, "one");
  Cells freeRead;
  // This holds the address of msg and not its value, so the same row also frees the record of the
  // second read below.
  freeRead.Address(&msg).Value(0);
  ASSERT_EQ(Call(thunk::kFree, &freeRead), 0u);
  EXPECT_NE(msg, nullptr);  // the caller's pointer is left as it was

  Cells markRead;
  // Without the peek bit 0x80 the read marks the message, which moves it to cur.
  markRead.Address(found).Address(&msg).Value(0x40);
  ASSERT_EQ(Call(thunk::kRead, &markRead), 0u);
  ASSERT_EQ(Call(thunk::kFree, &freeRead), 0u);
  EXPECT_EQ(home_.Files("cur"), std::vector<std::string>{"1.a:2,S"});

  Cells del;
  del.Address("2.b");
  ASSERT_EQ(Call(thunk::kDelete, &del), 0u);
  char seed[512] = "1.a";
  Cells next;
  next.Address(seed).Address(found).Value(0x4000);
  // With 2.b deleted nothing follows 1.a, so the answer is 16, kNoMessages.
  EXPECT_EQ(Call(thunk::kFindNext, &next), 16u);

  MapiRecipDesc* recip = nullptr;
  Cells resolve;
  resolve.Address("carol").Address(&recip);
  ASSERT_EQ(Call(thunk::kResolve, &resolve), 0u);
  EXPECT_STREQ(recip->address, "carol@example.org");
  Cells freeRecip;
  // Kind 1 goes with a recipient record, kind 0 above with a message.
  freeRecip.Address(&recip).Value(1);
  EXPECT_EQ(Call(thunk::kFree, &freeRecip), 0u);

  char bob[] = "bob@example.org", subject[] = "hi";
  MapiRecipDesc to{0, 1, bob, bob, 0, nullptr};
  MapiMessage out{};
  out.subject = subject;
  out.recipCount = 1;
  out.recips = &to;
  // The send cell is one level deeper than the record: it holds the address of a pointer to the
  // message.
  MapiMessage* second = &out;
  Cells send;
  send.Address(&second);
  ASSERT_EQ(Call(thunk::kSend, &send), 0u);
  mailsys::ParsedMessage sent;
  ASSERT_TRUE(mailsys::ParseMessage(home_.SentToSendmail(), sent));
  EXPECT_EQ(sent.message.subject, "hi");
  EXPECT_EQ(sent.message.from.address, "ann@example.org");

  EXPECT_EQ(Call(thunk::kLogoff, nullptr), 0u);
  // The logoff ended the session but not the init, so the answer is kInvalidSession and not
  // kFailure.
  EXPECT_EQ(Call(thunk::kFindNext, &find), mapi::kInvalidSession);
  EXPECT_EQ(Call(thunk::kTerm, nullptr), 0u);
}

TEST_F(ThunkTest, BadCallsAreRefusedNotFollowed) {
  Cells logon;
  logon.Address("ann").Address("secret");
  // The cells are good; only the init command is missing.
  EXPECT_EQ(Call(thunk::kLogon, &logon), mapi::kFailure);  // before the init command
  Cells notOne;
  notOne.Value(2);
  EXPECT_EQ(Call(thunk::kInit, &notOne), mapi::kFailure);
  EXPECT_EQ(Call(thunk::kInit, nullptr), mapi::kFailure);
  ASSERT_EQ(Init(), 0u);
  // The init has been done, so kFailure now comes from the missing buffer. Logoff and term are not
  // in this list because they work without one.
  for (uint32_t command : {0u, 2u, 3u, 4u, 5u, 6u, 7u}) {
    EXPECT_EQ(Call(command, nullptr), mapi::kFailure) << command;
  }
  // 10 lies above kTerm and is turned down by number before the cells are looked at.
  EXPECT_EQ(Call(10, &logon), mapi::kNotSupported);
  Cells wrongKind;
  void* p = nullptr;
  // p is null, but the kind is tested first and 7 is above 1, so nothing is freed.
  wrongKind.Address(&p).Value(7);
  EXPECT_EQ(Call(thunk::kFree, &wrongKind), mapi::kFailure);
  ASSERT_EQ(Call(thunk::kLogon, &logon), 0u);
  Cells badLogon;
  badLogon.Address("ann").Address("wrong");
  // The attempt closes the good session before it fails, so nobody is logged on afterwards.
  EXPECT_EQ(Call(thunk::kLogon, &badLogon), mapi::kLoginFailure);
  mailsys::SetFault(mailsys::Operation::kLogon, 77);
  // The thunk hands on the provider's code as it is, without mapping it to one of its own results.
  EXPECT_EQ(Call(thunk::kLogon, &logon), 77u);
  EXPECT_EQ(Call(thunk::kTerm, nullptr), 0u);
}

// Logoff has to be the last case. The thunk forgets its session even when the logoff reports a
// fault, so a command after it would run without one.
TEST_F(ThunkTest, EachCommandGivesTheFaultSwitchsCode) {
  home_.Deliver("1.a", Mail("Subject: one\n"));
  ASSERT_EQ(Init(), 0u);
  Cells logon;
  logon.Address("ann").Address("secret");
  ASSERT_EQ(Call(thunk::kLogon, &logon), 0u);
  char found[512] = {};
  MapiMessage* msg = nullptr;
  MapiRecipDesc* recip = nullptr;
  char bob[] = "bob@example.org";
  MapiRecipDesc to{0, 1, bob, bob, 0, nullptr};
  MapiMessage out{};
  out.recipCount = 1;
  out.recips = &to;
  MapiMessage* outCell = &out;
  Cells find, del, read, resolve, send;
  find.Address("").Address(found).Value(0x4000);
  del.Address("1.a");
  read.Address("1.a").Address(&msg).Value(0x80);
  resolve.Address("carol").Address(&recip);
  send.Address(&outCell);
  struct Case {
    mailsys::Operation op;
    uint32_t command;
    Cells* cells;
  } cases[] = {{mailsys::Operation::kFind, thunk::kFindNext, &find},
               {mailsys::Operation::kTrash, thunk::kDelete, &del},
               {mailsys::Operation::kRead, thunk::kRead, &read},
               {mailsys::Operation::kResolve, thunk::kResolve, &resolve},
               {mailsys::Operation::kSend, thunk::kSend, &send},
               {mailsys::Operation::kLogoff, thunk::kLogoff, nullptr}};
  // Raised before each use, which gives 301 to 306 for the six cases.
  uint32_t code = 300;
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(mailsys::OperationName(c.op)));
    mailsys::ClearFaults();
    mailsys::SetFault(c.op, ++code);
    EXPECT_EQ(Call(c.command, c.cells), code);
  }
  mailsys::ClearFaults();
  // Neither the faulted delete nor the faulted read touched the message.
  EXPECT_EQ(home_.Files("new"), std::vector<std::string>{"1.a"});
  EXPECT_FALSE(std::filesystem::exists(home_.sendmail() + ".argv"));
  EXPECT_EQ(Call(thunk::kTerm, nullptr), 0u);
}

TEST_F(ThunkTest, RegistrationIsOneAtATimeAndByTheLibrarysOwnName) {
  thunk::ThunkProc other = nullptr;
  // Only its address matters, as a module other than the one that registered.
  int marker;
  EXPECT_EQ(register_(&marker, "mapibr16.DLL", "UTInit", "UTProc", &other, nullptr, nullptr), 0);
  unregister_(&marker);  // not the module that registered: nothing happens
  // Succeeds only because the call with the wrong module left the registration in place.
  ASSERT_EQ(Init(), 0u);
  unregister_(this);
  Cells one;
  one.Value(1);
  // The procedure itself belongs to Kernel32.so, so it can still be called after the other library
  // is unloaded; with nothing registered it answers 0x1100.
  EXPECT_EQ(Call(thunk::kInit, &one), 0x1100u);
  // The first three are refused for a slash or "..". "nothere.DLL" passes that test and fails when
  // nothere.so cannot be loaded.
  for (const char* name : {"../lib/mapibr16.DLL", "sub/mapibr16.dll", "..", "nothere.DLL"}) {
    EXPECT_EQ(register_(this, name, "UTInit", "UTProc", &other, nullptr, nullptr), 0) << name;
  }
  // The library loads but lacks the procedure. It is closed again and nothing is recorded, which
  // the successful registration on the next line depends on.
  EXPECT_EQ(register_(this, "mapibr16.DLL", "UTInit", "NoSuchProc", &other, nullptr, nullptr), 0);
  ASSERT_NE(register_(this, "mapibr16.DLL", "UTInit", "UTProc", &proc_, nullptr, nullptr), 0);
  EXPECT_EQ(Init(), 0u);
}

}  // namespace
