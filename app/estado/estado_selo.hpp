// The result of the start-up check of the user seals (Intacto, Novo, Refeito, or Violados with
// the ids of the altered users; see dados/selo.hpp), kept in the `estado_selo` part of the
// application state. None (std::nullopt in the state) when the check did not run: in
// demonstration mode and on a network station. Written once when the state is built, only read
// afterwards. A plain value.
#pragma once

#include "dados/selo.hpp"

namespace quorvel::app {

using EstadoSelo = dados::EstadoSelo;

}  // namespace quorvel::app
