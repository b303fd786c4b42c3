// The result of the start-up check of the user seals, kept in the `estado_selo` part of the
// application state. None (std::nullopt in the state) when the check did not run: in
// demonstration mode, on a network station, and until the seal check is part of the start.
// A plain value.
#pragma once

#include <cstdint>
#include <vector>

namespace quorvel::app {

struct EstadoSelo {
    enum class Tipo { Intacto, Novo, Refeito, Violados };
    Tipo tipo = Tipo::Intacto;
    std::vector<std::int64_t> violados;  // ids of the altered users (Violados only)
};

}  // namespace quorvel::app
