// Table texts filled with their arguments, from the library's own table: the
// printf texts as printf would fill them, the positional ones by position.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "transport/linkserv.h"
#include "transport/strings/lslang_ids.h"

namespace {

// Fills texts by their id through FormatText and compares the whole string, so argument order,
// letter case, trailing spaces and newlines all count. Each row is independent, and a failing one
// is reported by its id.
TEST(TableTexts, FilledAsTheirKindSays) {
  using Args = std::vector<platform::FormatArg>;
  struct Case {
    uint32_t id;
    Args args;
    const char* expected;
  };
  // The same text prints -1 as signed, while the block size text prints 4294967295 as unsigned and
  // the wakeup text prints 0xABCD0001 in upper-case hex. One argument may fill two places, as
  // /dev/ttyS0 does. An id without a text, 99999, gives an empty string even when an argument
  // comes with it.
  const Case cases[] = {
      {IDS_TCP_SOCKET_ERROR, {10061}, "Socket error: 10061"},
      {IDS_TCP_SOCKET_ERROR, {-1}, "Socket error: -1"},
      {IDS_TCP_WAKEUP_RECEIVED, {0xABCD0001u}, "Wakeup received: version ABCD0001 \n"},
      {IDS_TCP_VERIFYING_HOST,
       {"deskpc", "10.0.0.5", "255.0.0.0"},
       "Verifying host deskpc 10.0.0.5 255.0.0.0 \n"},
      {IDS_TCP_VERIFYING_HOST, {"!!", "127.0.0.1", ""}, "Verifying host !! 127.0.0.1  \n"},
      {IDS_TCP_BLOCK_TOO_LARGE,
       {4294967295u, 1048576},
       "The peer announced a block of 4294967295 bytes, more than the 1048576 bytes allowed"},
      {IDS_TCP_NET_NOT_CONFIGURED,
       {10091},
       "Your network connection is not properly configured (socket error: 10091 )"},
      {IDS_VNRP_INIT_CALLBACK, {10048}, "VNRP Initialization error 10048\n"},
      {IDS_TCP_LISTEN_ERROR, {}, "Error starting TCP listen"},
      {IDS_PORT_OPEN_FAILED,
       {"/dev/ttyS0"},
       "Could not open port /dev/ttyS0. Please verify that /dev/ttyS0 is available and make any "
       "changes in the Tandry Manager Setup."},
      {IDS_PORT_SPEED_LINE, {57600u}, "Port speed is 57600 bps"},
      {99999, {1}, ""},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(linkserv::FormatText(c.id, c.args), c.expected) << c.id;
  }
}

}  // namespace
