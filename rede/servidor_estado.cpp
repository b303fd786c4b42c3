#include "rede/servidor_estado.hpp"

namespace quorvel::rede {

std::optional<CodigoPendente> codigo_em_vigor(EstadoServidor& servidor,
                                              std::chrono::steady_clock::time_point agora) {
    auto slot = servidor.codigo.travar();
    if (!slot) return std::nullopt;
    const auto& codigo = **slot;
    if (!codigo || agora >= codigo->expira_em || codigo->tentativas == 0) return std::nullopt;
    return *codigo;
}

}  // namespace quorvel::rede
