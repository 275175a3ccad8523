// Small socket helpers shared by the network transport and the host-name code.
#pragma once

#include <netinet/in.h>
#include <poll.h>

#include <cstdint>
#include <string>
#include <vector>

#include "platform/text/format.h"

namespace linkserv::net {

uint64_t NowMs();  // steady clock

void CloseSocket(int& fd);  // closes a valid descriptor and marks it invalid
bool SetNonBlocking(int fd);
bool SetLingerZero(int fd);
void SetNoDelay(int fd);
int LastSocketError();  // errno as a socket error number

// Dotted text of a network-order address, and back (false when it does not parse).
std::string DottedText(uint32_t addressNet);
bool ParseDotted(const char* text, uint32_t* addressNet);
// The whole 127.0.0.0/8 range (Debian gives the host name 127.0.1.1).
bool IsLoopback(uint32_t addressNet);
// A bounded copy of a fixed-size text field that may lack its NUL.
std::string FieldText(const char* field, size_t size);
void SetFieldText(char* field, size_t size, const std::string& text);

sockaddr_in MakeAddress(uint32_t addressNet, uint16_t port);

// Marks a blocking network call (a connect wait) in progress; the host-name
// responder defers its reads while one is.
class BlockingCallScope {
 public:
  BlockingCallScope();
  ~BlockingCallScope();
  BlockingCallScope(const BlockingCallScope&) = delete;
  BlockingCallScope& operator=(const BlockingCallScope&) = delete;
};
bool BlockingCallInProgress();

// Waits in poll() as a blocking call does: marked in progress, in slices with
// one window message handled before each. The count of ready descriptors, 0
// when the deadline passed, -1 on a poll error (errno kept).
int BlockingPoll(pollfd* fds, nfds_t count, uint64_t deadlineMs);

// A progress line of the network code: written, with flag 1, when the debug
// level asks for connection lines.
void NetLog(uint32_t textId, const std::vector<platform::FormatArg>& args = {});
void NetLogText(const std::string& text);

}  // namespace linkserv::net
