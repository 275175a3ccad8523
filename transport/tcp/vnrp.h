// Host-name resolution of our own on UDP port 14237: every listening network
// transport answers queries for this PC's name, and the network client asks
// for a name before it falls back to name service.
#pragma once

#include <cstdint>

#include "transport/host_info.h"

inline constexpr uint16_t kVnrpPort = 14237;

// 0, or the error number (the responder window or its socket failed).
int32_t StartVnrpResponder();
void StopVnrpResponder();
// Fills the record's address text (and its mask text when an answer came);
// true when an address was found.
bool ResolveHost(HostInfoType* host);
// The local address the system would use to reach the probe address (a
// setting), in network order; 0 on failure. Nothing is sent.
uint32_t ProbeLocalAddress();

// The settings section the network code reads, and the probe setting.
inline constexpr const char* kProbeAddressValue = "ProbeAddress";
inline constexpr const char* kProbeAddressDefault = "192.0.2.1";  // TEST-NET-1, routed nowhere
inline constexpr uint16_t kProbePort = 7;
const char* ManagerSettingsKey();

namespace linkserv::vnrp {
// Tests: the UDP port the responder binds and the queries go to (0 = any free
// port for the responder), and the port it got.
void SetPortForTest(uint16_t port);
uint16_t ResponderPort();
}  // namespace linkserv::vnrp

namespace linkserv::vnrp {
// Resolution sends from a socket of its own: the responder's socket is closed
// for that time and opened again afterwards (when the responder runs).
void CloseResponderSocket();
void ReopenResponderSocket();
// The port queries go to.
uint16_t QueryPort();
}  // namespace linkserv::vnrp
