// The socket error numbers, their results and their texts.
#include <gtest/gtest.h>

#include <cerrno>

#include "transport/tcp/socket_errors.h"
#include "transport/trans_error.h"

namespace {

using linkserv::net::DescribeSocketError;
using linkserv::net::SocketErrorFromErrno;

// Runs two tables over the socket error mapping: errno to the Winsock-style number, then that
// number to a transport result and a message text. Different errno values may share one number, as
// ECONNRESET and EPIPE both give 10054, while EIO has no such number and passes through unchanged.
TEST(SocketErrors, ErrnoBecomesTheSocketNumber) {
  const std::pair<int, int> cases[] = {
      {0, 0},
      {EINVAL, 10022},
      {EAGAIN, 10035},
      {EAFNOSUPPORT, 10047},
      {EADDRINUSE, 10048},
      {ECONNRESET, 10054},
      {EPIPE, 10054},
      {ETIMEDOUT, 10060},
      {ECONNREFUSED, 10061},
      {EHOSTUNREACH, 10065},
      {EIO, EIO},
  };
  for (auto [err, expected] : cases) EXPECT_EQ(SocketErrorFromErrno(err), expected) << err;
}

TEST(SocketErrors, ResultAndTextOfEachNumber) {
  struct Case {
    int error;
    int32_t result;
    const char* text;
  };
  // 10022 and 10092 share the bad-state result and 10091 has one of its own. An untranslated
  // number such as 5 still gives the link error and a text naming it, while 0 gives result 0 and
  // an empty text.
  const Case cases[] = {
      {0, 0, ""},
      {10022, TRANS_ERR_BAD_STATE, "Socket error: 10022"},
      {10092, TRANS_ERR_BAD_STATE, "Socket error: 10092"},
      {10047, TRANS_ERR_LINK,
       "The Tandry Manager was unable to initialize the TCP/IP connection socket.\nPlease check "
       "your Network Configuration from the Windows\nControl Panel. Make sure you have a TCP/IP "
       "network component\ninstalled and configured correctly."},
      {10091, TRANS_ERR_NET_CONFIG,
       "Your network connection is not properly configured (socket error: 10091 )"},
      {10054, TRANS_ERR_LINK, "Socket error: 10054"},
      {5, TRANS_ERR_LINK, "Socket error: 5"},
  };
  for (const Case& c : cases) {
    auto mapped = DescribeSocketError(c.error);
    EXPECT_EQ(mapped.result, c.result) << c.error;
    EXPECT_EQ(mapped.text, c.text) << c.error;
  }
}

}  // namespace
