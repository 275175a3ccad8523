/*
 * Pins the byte layout of the command socket's packets: a request is message, wParam and lParam in
 * twelve bytes, an answer one value in four. The expected bytes are spelled out by hand, so an
 * encoder and decoder that share the same mistake still fail.
 */
#include "manager/instance/manager_command.h"

#include <gtest/gtest.h>

#include <vector>

namespace instance {
namespace {

TEST(ManagerCommandWire, RequestIsThreeLittleEndianWords) {
  uint8_t out[kRequestSize];
  // The negative lParam shows that the sign survives as two's complement: -2 becomes FE FF FF FF.
  EncodeRequest(ManagerMessage{WM_MANAGER_COMMAND, MGRCMD_DEVICE_REMOVED, -2}, out);
  EXPECT_EQ(std::vector<uint8_t>(out, out + kRequestSize),
            (std::vector<uint8_t>{0xC5, 0xBE, 0x00, 0x00, 0x04, 0x80, 0x00, 0x00, 0xFE, 0xFF, 0xFF,
                                  0xFF}));
  const uint8_t in[kRequestSize] = {0xC5, 0xBE, 0, 0, 0x06, 0, 0, 0, 0x01, 0x01, 0, 0};
  ManagerMessage m = DecodeRequest(in);
  EXPECT_EQ(m.message, 0xBEC5u);
  EXPECT_EQ(m.wParam, 6u);
  // Bytes 01 01 00 00 give 1 + 1 * 256 = 257, which a decoder reading only the lowest byte would
  // miss.
  EXPECT_EQ(m.lParam, 257);
}

TEST(ManagerCommandWire, AnswerIsOneSignedLittleEndianWord) {
  uint8_t out[kAnswerSize];
  EncodeAnswer(-1, out);
  EXPECT_EQ(std::vector<uint8_t>(out, out + kAnswerSize),
            (std::vector<uint8_t>{0xFF, 0xFF, 0xFF, 0xFF}));
  const uint8_t ping[kAnswerSize] = {0xC5, 0xBE, 0x00, 0x00};
  EXPECT_EQ(DecodeAnswer(ping), 0xBEC5);
}

}  // namespace
}  // namespace instance
