// Two PCs on one machine for tests that need a second one: two network
// namespaces joined by a veth pair, each PC with its own host name, address
// and TANDRY_HOME, and a real tandry that runs inside its namespace. Making
// namespaces needs root; where they cannot be made, Make says why and the
// test skips.
//
//   e2e::TwoHosts hosts;
//   std::string why;
//   if (!hosts.Make(&why)) GTEST_SKIP() << why;
//   hosts.Use(hosts.second());   // settings and accounts go to its home
//   ...
//   ASSERT_TRUE(hosts.Start(hosts.second()));
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "tests/e2e/tandry_fixture.h"

namespace e2e {

struct Pc {
  std::string hostName;
  std::string address;  // dotted, on its end of the veth pair
  std::string netns;    // the namespace's name for ip netns
  std::string home;     // its TANDRY_HOME
  int netnsFd = -1;
  TandryProcess tandry;
};

class TwoHosts {
 public:
  // The subnet mask of the pair's addresses.
  static constexpr const char* kMask = "255.255.255.0";

  TwoHosts();
  ~TwoHosts();  // the programs stopped, the namespaces and homes removed
  TwoHosts(const TwoHosts&) = delete;
  TwoHosts& operator=(const TwoHosts&) = delete;

  // False, with the reason, when the namespaces or the pair cannot be made.
  bool Make(std::string* why);

  Pc& first() { return *pcs_[0]; }
  Pc& second() { return *pcs_[1]; }

  // TANDRY_HOME becomes the PC's home: what this process writes and reads
  // from now on (settings, accounts, the ping of WaitReady) is that PC's.
  void Use(Pc& pc);
  // Starts the PC's tandry in its namespace and waits until it answers.
  bool Start(Pc& pc, const std::vector<std::string>& script = {},
             const std::vector<std::string>& args = {"-v"});
  // Runs work on a thread inside the PC's network namespace, and waits for
  // it: the sockets it makes (a handheld's connection, say) stay there.
  // False when the namespace could not be entered.
  bool InNetworkOf(Pc& pc, const std::function<void()>& work);
  // Settings a PC of the pair needs: its connection kinds, and the address
  // its host identity is probed against (the other PC's).
  bool Configure(Pc& pc, bool local, bool network, const std::string& directPort = "");

 private:
  std::vector<std::unique_ptr<Pc>> pcs_;
  std::string oldHome_;
  bool hadHome_ = false;
  bool made_ = false;
};

}  // namespace e2e
