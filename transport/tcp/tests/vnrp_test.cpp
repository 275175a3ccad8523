// Host-name resolution: the responder against queries built by hand, and
// ResolveHost against a peer that answers (or not) with bytes built by hand.
#include <gtest/gtest.h>
#include <netinet/in.h>

#include <atomic>
#include <cstring>
#include <functional>
#include <mutex>
#include <thread>

#include "net_test_support.h"
#include "platform/settings/settings_store.h"
#include "tests/support/temp_home.h"
#include "transport/linkserv.h"
#include "transport/tcp/net_support.h"
#include "transport/tcp/transport_tcp.h"
#include "transport/tcp/vnrp.h"

namespace {

using namespace nettest;

// Exercises both ends of the host-name protocol with real UDP sockets on this machine. The
// Responder tests send queries from asker and pump the test thread's loop until the answer
// arrives; the Resolve tests call ResolveHost on the test thread while AnsweringPeer records and
// answers queries on a thread of its own. Both sides share this builder: two magic bytes, type (1
// asks, 2 answers), sequence, four address bytes, four mask bytes, then the name with or without
// its nul.
Bytes Datagram(uint8_t type, uint8_t seq, Bytes address, Bytes mask, const std::string& name,
               bool nul = true) {
  Bytes d = Concat({{0xFA, 0xDE, type, seq}, address, mask, Bytes(name.begin(), name.end())});
  if (nul) d.push_back(0);
  return d;
}

class Responder : public testing::Test {
 protected:
  void SetUp() override {
    platform::SettingsStore::ForCurrentUser().SetText(ManagerSettingsKey(), "SubnetMask",
                                                      "255.255.255.0");
    lookup.localName = "DeskPC";
    lookup.entries.push_back({"DeskPC", {"deskpc", {}, {Ip("127.0.1.1"), Ip("10.1.2.3")}}});
    linkserv::vnrp::SetPortForTest(0);
    ASSERT_EQ(StartVnrpResponder(), 0);
    // Read after the start, because port 0 becomes a real number only once the responder's socket
    // is bound.
    to = Address(Loopback(), linkserv::vnrp::ResponderPort());
  }
  void TearDown() override {
    StopVnrpResponder();
    DrainMessageQueue();
  }
  void SendQuery(const Bytes& d) {
    sendto(asker.get(), d.data(), d.size(), 0, reinterpret_cast<sockaddr*>(&to), sizeof to);
  }
  Bytes NextAnswer() {
    // The responder works from this thread's message loop, so the wait has to pump it; a blocking
    // receive here would keep the answer from being sent.
    EXPECT_TRUE(PumpUntil([&] { return Readable(asker.get(), 0); }));
    Bytes d(300);
    ssize_t n = recv(asker.get(), d.data(), d.size(), MSG_DONTWAIT);
    // A failed receive becomes an empty vector, which cannot be mistaken for a datagram of 300
    // zero bytes.
    d.resize(n > 0 ? static_cast<size_t>(n) : 0);
    return d;
  }

  testsupport::TempHome home;
  FakeLookup lookup;
  Fd asker = Udp();
  sockaddr_in to{};
};

TEST_F(Responder, AnswersOnlyQueriesForThisPc) {
  // Answers go out in order, so the first one received shows that the
  // datagrams before it went unanswered.
  SendQuery(Datagram(1, 5, {10, 0, 0, 1}, {0, 0, 0, 0}, "otherpc"));
  SendQuery(Datagram(2, 6, {10, 0, 0, 1}, {0, 0, 0, 0}, "deskpc"));  // an answer
  SendQuery(Bytes{0xFA, 0xDE, 1, 7, 0, 0, 0, 0, 0, 0, 0, 0});        // no name
  SendQuery(Bytes{0xFA, 0xDF, 1, 8, 0, 0, 0, 0, 0, 0, 0, 0, 'd', 'e', 's', 'k', 'p', 'c', 0});
  SendQuery(Datagram(1, 9, {10, 0, 0, 1}, {0, 0, 0, 0}, "deskpc"));
  // The answer repeats the sequence of its query, so 9 shows that none of the datagrams 5 to 8 was
  // answered before it.
  EXPECT_EQ(NextAnswer(), Datagram(2, 9, {10, 1, 2, 3}, {255, 255, 255, 0}, "deskpc"));
}

TEST_F(Responder, NameWithoutItsNulIsBoundedByTheDatagram) {
  // The name matches whatever its letter case and comes back as it was asked, again without a nul:
  // 18 bytes in, 18 bytes out.
  SendQuery(Datagram(1, 3, {0, 0, 0, 0}, {0, 0, 0, 0}, "DESKPC", false));
  EXPECT_EQ(NextAnswer(), Datagram(2, 3, {10, 1, 2, 3}, {255, 255, 255, 0}, "DESKPC", false));
}

TEST_F(Responder, WithoutAnAddressTheQueryComesBackAsItWas) {
  lookup.entries.clear();  // only the host name is known: no usable address
  lookup.probe = 0;
  SendQuery(Datagram(1, 4, {10, 0, 0, 1}, {255, 0, 0, 0}, "deskpc"));
  EXPECT_EQ(NextAnswer(), Datagram(2, 4, {10, 0, 0, 1}, {255, 0, 0, 0}, "deskpc"));
}

TEST_F(Responder, DatagramsWaitWhileABlockingCallRuns) {
  ScopedTimings timings(10);  // the retry comes after 10 ms
  {
    // While this scope lives the thread counts as inside a blocking call; leaving the block lets a
    // later retry answer the waiting query.
    linkserv::net::BlockingCallScope blocking;
    SendQuery(Datagram(1, 1, {0, 0, 0, 0}, {0, 0, 0, 0}, "deskpc"));
    // Twenty passes leave room for several 10 ms retries, so the silence checked next is not just
    // a retry that has not come yet.
    for (int i = 0; i < 20; ++i) platform::MessageLoop::Current().RunOnce(10);
    EXPECT_FALSE(Readable(asker.get(), 0));
  }
  EXPECT_EQ(NextAnswer(), Datagram(2, 1, {10, 1, 2, 3}, {255, 255, 255, 0}, "deskpc"));
}

TEST(ResponderStart, PortInUseFailsStartListenWithItsNumber) {
  testsupport::TempHome home;
  // Holding the UDP port makes the responder's bind fail with EADDRINUSE, number 10048, at a point
  // where the TCP socket is already listening.
  Fd taken = Udp();
  linkserv::vnrp::SetPortForTest(PortOf(taken.get()));
  CTransportTCP listener;
  listener.SetPortForTest(0);
  struct Call {
    std::string text;
    int value;
  };
  // Static, so that the lambda can reach it without a capture.
  static std::vector<Call> calls;
  listener.SetLogFunc([](const char* text, int value) { calls.push_back({text, value}); }, 0);
  EXPECT_EQ(listener.StartListen(), 10048);
  EXPECT_STREQ(listener.GetLastErrorString(), "Error Initializing VNRP");
  ASSERT_EQ(calls.size(), 1u);
  EXPECT_EQ(calls[0].text, "VNRP Initialization error 10048\n");
  EXPECT_EQ(calls[0].value, 1);
  EXPECT_NE(listener.ListenPort(), 0);  // the TCP listener stays open
  listener.StopListen();
  DrainMessageQueue();
}

// A PC that answers queries on its own thread as the policy says.
class AnsweringPeer {
 public:
  using Policy = std::function<std::vector<Bytes>(const Bytes& query)>;
  explicit AnsweringPeer(Policy policy) : policy_(std::move(policy)) {
    int on = 1;
    // Has the kernel attach the destination address to each datagram. The socket is bound to any
    // address, so without this a broadcast query would look like a direct one.
    setsockopt(socket_.get(), IPPROTO_IP, IP_PKTINFO, &on, sizeof on);
    linkserv::vnrp::SetPortForTest(PortOf(socket_.get()));
    // Started after the option and the port are set. thread_ is also the last member declared, so
    // everything Run touches is constructed by now.
    thread_ = std::thread([this] { Run(); });
  }
  // Run leaves its poll after at most 20 ms to look at stop_, so the join is short; it must come
  // before the socket, mutex and records are destroyed.
  ~AnsweringPeer() {
    stop_ = true;
    thread_.join();
  }
  struct Received {
    Bytes datagram;
    uint32_t destination;
  };
  // Hands out a copy made under the lock, so a test can walk through it while the peer thread goes
  // on recording.
  std::vector<Received> Seen() {
    std::lock_guard lock(mutex_);
    return seen_;
  }
  bool WaitForCount(size_t n) {
    auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(kPatienceMs);
    // Sleeps instead of pumping the loop, so waiting inside a name lookup handles no messages of
    // the test thread.
    while (Seen().size() < n) {
      if (std::chrono::steady_clock::now() > until) return false;
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return true;
  }

 private:
  void Run() {
    while (!stop_) {
      if (!Readable(socket_.get(), 20)) continue;
      Bytes d(300);
      sockaddr_in from{};
      char control[64];
      iovec io{d.data(), d.size()};
      msghdr msg{};
      msg.msg_name = &from;
      msg.msg_namelen = sizeof from;
      msg.msg_iov = &io;
      msg.msg_iovlen = 1;
      msg.msg_control = control;
      msg.msg_controllen = sizeof control;
      ssize_t n = recvmsg(socket_.get(), &msg, 0);
      if (n < 0) continue;
      d.resize(static_cast<size_t>(n));
      uint32_t destination = 0;
      for (cmsghdr* c = CMSG_FIRSTHDR(&msg); c != nullptr; c = CMSG_NXTHDR(&msg, c)) {
        if (c->cmsg_level == IPPROTO_IP && c->cmsg_type == IP_PKTINFO) {
          destination = reinterpret_cast<in_pktinfo*>(CMSG_DATA(c))->ipi_addr.s_addr;
        }
      }
      {
        // Recorded before the answer goes out, so a query that ResolveHost got an answer to is
        // already in Seen when it returns. The lock is released before the policy runs.
        std::lock_guard lock(mutex_);
        seen_.push_back({d, destination});
      }
      for (const Bytes& answer : policy_(d)) {
        sendto(socket_.get(), answer.data(), answer.size(), 0, reinterpret_cast<sockaddr*>(&from),
               sizeof from);
      }
    }
  }
  Policy policy_;
  Fd socket_ = Udp();
  std::atomic<bool> stop_{false};
  std::mutex mutex_;
  std::vector<Received> seen_;
  std::thread thread_;
};

class Resolve : public testing::Test {
 protected:
  HostInfoType Host(const char* name, const char* address, const char* mask) {
    HostInfoType h{};
    std::strcpy(h.hostName, name);
    std::strcpy(h.address, address);
    std::strcpy(h.subnetMask, mask);
    return h;
  }
  testsupport::TempHome home;
  ScopedTimings timings{10};  // an unanswered query waits 20 ms
  FakeLookup lookup;
};

TEST_F(Resolve, QueryBytesAndOnlyTheMatchingAnswerCounts) {
  AnsweringPeer peer([](const Bytes& q) {
    // The first three answers each break one rule, in turn the sequence, the name and the type,
    // and go out before the right one. Accepting one of them would show as its own address, such
    // as 10.9.9.9. The last differs from the query's name only in letter case.
    uint8_t seq = q[3];
    return std::vector<Bytes>{
        Datagram(2, static_cast<uint8_t>(seq + 1), {10, 9, 9, 9}, {255, 0, 0, 0}, "DeskPC"),
        Datagram(2, seq, {10, 8, 8, 8}, {255, 0, 0, 0}, "OtherPC"),
        Datagram(1, seq, {10, 7, 7, 7}, {255, 0, 0, 0}, "DeskPC"),
        Datagram(2, seq, {10, 9, 8, 7}, {255, 255, 0, 0}, "deskpc"),
    };
  });
  HostInfoType host = Host("DeskPC", "127.0.0.1", "");
  ASSERT_TRUE(ResolveHost(&host));
  EXPECT_STREQ(host.address, "10.9.8.7");
  EXPECT_STREQ(host.subnetMask, "255.255.0.0");
  std::vector<AnsweringPeer::Received> seen = peer.Seen();
  // Repeats of the query may arrive as well, so their number is left open and the first one is
  // examined.
  ASSERT_GE(seen.size(), 1u);
  const Bytes& q = seen[0].datagram;
  // Four head bytes, four address bytes, four mask bytes, six letters and the nul make 19.
  ASSERT_EQ(q.size(), 19u);
  EXPECT_EQ(q, Datagram(1, q[3], {127, 0, 0, 1}, {0, 0, 0, 0}, "DeskPC"));
  EXPECT_EQ(seen[0].destination, Loopback());
}

TEST_F(Resolve, WithoutAMaskDirectThenNameServiceThenGuessedBroadcasts) {
  AnsweringPeer peer([](const Bytes& q) {
    // Only the query of the 255.255.255.192 broadcast finds the PC.
    if (q[8] == 255 && q[11] == 192) {
      return std::vector<Bytes>{Datagram(2, q[3], {127, 0, 0, 9}, {255, 255, 255, 192}, "deskpc")};
    }
    return std::vector<Bytes>{};
  });
  size_t seenAtNameService = 0;
  lookup.onByName = [&](const std::string&) {
    // The three direct queries went out before name service was asked.
    peer.WaitForCount(3);
    // Counted inside the lookup to pin the order: 3 means that no broadcast had gone out yet.
    seenAtNameService = peer.Seen().size();
  };
  HostInfoType host = Host("deskpc", "127.0.0.1", "");
  ASSERT_TRUE(ResolveHost(&host));
  EXPECT_STREQ(host.address, "127.0.0.9");
  EXPECT_EQ(lookup.byNameCalls, 1);
  EXPECT_EQ(seenAtNameService, 3u);

  struct Sent {
    const char* destination;
    uint8_t maskLast;
    uint8_t maskFirst;
  };
  const Sent expected[] = {{"127.0.0.1", 0, 0},
                           {"127.0.0.255", 0, 255},
                           {"127.0.0.127", 128, 255},
                           {"127.0.0.63", 192, 255}};
  // All were sent; the last two may still be on their way to the peer.
  ASSERT_TRUE(peer.WaitForCount(12));
  std::vector<AnsweringPeer::Received> seen = peer.Seen();
  ASSERT_EQ(seen.size(), 12u);
  for (size_t i = 0; i < seen.size(); ++i) {
    // Each query goes out three times, so i / 3 is its row and i / 3 * 3 its first copy: datagram
    // 7 belongs to row 2, whose first copy is 6.
    const Sent& e = expected[i / 3];
    SCOPED_TRACE(i);
    EXPECT_EQ(seen[i].destination, Ip(e.destination));
    EXPECT_EQ(seen[i].datagram[8], e.maskFirst);
    EXPECT_EQ(seen[i].datagram[11], e.maskLast);
    EXPECT_EQ(seen[i].datagram[3], seen[i / 3 * 3].datagram[3]);  // one sequence per query
  }
  // The next query has a new sequence, so a late answer to the direct one cannot pass for an
  // answer to the broadcast.
  EXPECT_NE(seen[0].datagram[3], seen[3].datagram[3]);
}

TEST_F(Resolve, WithAMaskDirectThenSubnetThenNameService) {
  AnsweringPeer peer([](const Bytes&) { return std::vector<Bytes>{}; });
  lookup.entries.push_back({"deskpc", {"deskpc", {}, {Ip("127.0.0.20")}}});
  HostInfoType host = Host("deskpc", "127.0.0.1", "255.255.255.0");
  ASSERT_TRUE(ResolveHost(&host));
  EXPECT_STREQ(host.address, "127.0.0.20");
  // Name service supplies an address only; the mask given by the caller stays.
  EXPECT_STREQ(host.subnetMask, "255.255.255.0");
  ASSERT_TRUE(peer.WaitForCount(6));
  std::vector<AnsweringPeer::Received> seen = peer.Seen();
  ASSERT_EQ(seen.size(), 6u);
  EXPECT_EQ(seen[0].destination, Ip("127.0.0.1"));
  EXPECT_EQ(seen[3].destination, Ip("127.0.0.255"));
  EXPECT_EQ(seen[3].datagram[11], 0);
  EXPECT_EQ(seen[3].datagram[10], 255);
}

TEST_F(Resolve, MessagesAreHandledWhileNoAnswerComes) {
  // Replaces the fixture's timings until the test ends. Two unanswered queries then last about 400
  // ms, ample room for the two ticks of a 10 ms timer asked for below.
  ScopedTimings slower(100);  // each unanswered query waits 200 ms
  AnsweringPeer peer([](const Bytes&) { return std::vector<Bytes>{}; });
  lookup.entries.push_back({"deskpc", {"deskpc", {}, {Ip("127.0.0.20")}}});
  int ticks = 0;
  bool allInBlockingCall = true;
  platform::MessageLoop& loop = platform::MessageLoop::Current();
  uint32_t timer = loop.SetTimer(10, [&](uint32_t) {
    ++ticks;
    // Once a tick finds no blocking call in progress this stays false, so a single stray tick is
    // enough to fail the test.
    allInBlockingCall = allInBlockingCall && linkserv::net::BlockingCallInProgress();
  });
  HostInfoType host = Host("deskpc", "127.0.0.1", "255.255.255.0");
  EXPECT_TRUE(ResolveHost(&host));  // two queries unanswered, then name service
  // The callback refers to locals of this test, so the timer has to go before they do.
  loop.KillTimer(timer);
  EXPECT_GE(ticks, 2);
  EXPECT_TRUE(allInBlockingCall);
  EXPECT_FALSE(linkserv::net::BlockingCallInProgress());
}

TEST_F(Resolve, WithoutAnAddressOnlyNameServiceIsAsked) {
  AnsweringPeer peer([](const Bytes&) { return std::vector<Bytes>{}; });
  HostInfoType host = Host("deskpc", "", "");
  EXPECT_FALSE(ResolveHost(&host));
  EXPECT_EQ(lookup.byNameCalls, 1);
  host = Host("", "127.0.0.1", "");
  EXPECT_FALSE(ResolveHost(&host));
  // Still 1 from the first call: an empty name asks neither name service nor the peer, even with
  // an address at hand.
  EXPECT_EQ(lookup.byNameCalls, 1);
  EXPECT_TRUE(peer.Seen().empty());
}

}  // namespace
