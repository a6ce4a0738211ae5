#pragma once

#include <QString>
#include <array>
#include <cstdint>

struct sockaddr;

namespace kelora::address_check {

// Loopback, private, link-local, multicast, documentation and unspecified addresses: never
// reached on an outside party's word.
bool isPrivateV4(uint32_t address);
bool isPrivateV6(const std::array<unsigned char, 16>& bytes);

// Whether a connection to `address` may be opened for a URL whose host is `host`. Outside
// addresses always may; a refused address only for the demo provider's name at the demo's own
// address, or for a name the test harness lists in KELORA_TEST_LOCAL_NAMES at a loopback address.
bool connectionAllowed(const QString& host, const sockaddr* address);

// The account server this process talks to, which nothing fetched on an outside party's word may
// reach, wherever it runs.
void setAccountServer(const QString& url);
// Whether `url` names the account server's host and port.
bool isAccountServer(const QString& url);

} // namespace kelora::address_check
