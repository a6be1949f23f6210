#pragma once
// This computer's own IPv4 address on the route the system would take to the internet (the
// LAN address behind a router), learnt without sending anything.
#include <cstdint>
#include <string>

namespace orvane::local_address {

// Any stable public IPv4 address serves: a datagram socket connected to it only picks the
// route, no packet leaves.
inline const std::string LOOKUP_TARGET = "8.8.8.8";

// The dotted-decimal address, or "N/A" when there is none (no network, no route, no IPv4).
// Never throws, logs nothing.
std::string local_ipv4_address(const std::string& target = LOOKUP_TARGET, std::uint16_t port = 80);

}  // namespace orvane::local_address
