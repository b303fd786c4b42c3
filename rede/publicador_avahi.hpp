// The mDNS publishing service of this computer: the Avahi daemon, reached through its client
// library on a thread of its own, made at the first announcement. Each announcement is one entry
// group with one service under the daemon's own host name; withdrawing frees the group. When the
// daemon can't be reached the announcement is refused, and the next one tries again.
// Safe from several threads at once.
#pragma once

#include <memory>

#include "rede/anuncio_mdns.hpp"

namespace quorvel::rede {

std::shared_ptr<PublicadorMdns> publicador_avahi();

}  // namespace quorvel::rede
