// The mDNS browser of this computer: each search connects its own client to the Avahi daemon,
// browses the type on every interface, resolves each instance it hears to an IPv4 address, and
// lets everything go when the window ends. When the client can't reach the daemon (not running,
// or no system bus) the search answers FalhaMdns::SemServico at once. Safe from several threads
// at once (searches share nothing).
#pragma once

#include <memory>

#include "rede/descoberta.hpp"

namespace quorvel::rede {

std::shared_ptr<NavegadorMdns> navegador_avahi();

}  // namespace quorvel::rede
