// A PC's identity as the handheld and the relay record it.
#pragma once

#include <cstddef>
#include <cstdint>

#pragma pack(push, 1)
struct HostInfoType {
  uint8_t reserved[2];
  char hostName[256];  // "!!" or empty: use the address text
  char address[21];    // dotted IPv4
  char subnetMask[21];
};
#pragma pack(pop)
static_assert(sizeof(HostInfoType) == 300);
static_assert(offsetof(HostInfoType, hostName) == 2);
static_assert(offsetof(HostInfoType, address) == 258);
static_assert(offsetof(HostInfoType, subnetMask) == 279);
