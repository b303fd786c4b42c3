// The IPv4 address by which other computers of the local network reach this one: the local
// address the system picks for a route out of this computer. It is found by connecting a UDP
// socket to a documentation address (192.0.2.1, port 9); connecting a UDP socket only chooses
// the route, nothing is sent.
//
// Blocks only for the system calls. Safe from several threads at once.
#pragma once

#include <optional>
#include <string>

namespace quorvel::so {

// The address in dotted decimal ("192.168.0.10"); none when the socket calls fail or the address
// is unspecified (0.0.0.0) or loopback (127.0.0.0/8), which no other computer can use.
std::optional<std::string> ipv4_de_saida();

}  // namespace quorvel::so
