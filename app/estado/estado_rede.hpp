// The office network's run-time state and this computer's role on it.
//
// EstadoRede lives in the application state as a shared value under its own lock; the role is
// read through papel_atual, which turns an unusable lock into `caixa`, the most restricted role.
// The network itself (server, stations, discovery) is not part of the program yet: iniciar_rede
// only records the role, which stays `sozinho`. Safe from several threads (through the lock).
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "app/estado/plataforma_cliente.hpp"
#include "base/resultado.hpp"
#include "base/trava.hpp"
#include "dados/banco.hpp"
#include "so/sinal.hpp"

namespace quorvel::app {

enum class PapelRede : std::uint8_t { sozinho = 0, servidor = 1, caixa = 2 };

struct EstadoRede {
    PapelRede papel = PapelRede::sozinho;
};

inline constexpr std::string_view kTextoRedeIndisponivel =
    "A rede ficou indisponível. Feche e abra o programa.";

// This computer's role; `caixa` when the lock is unusable. Takes the lock only for the read.
PapelRede papel_atual(base::Trava<EstadoRede>& rede);

// Starts the network in the stored role (the set-up waits for it; blocking). Success, or the
// data layer's text when the stored configuration can't be read (the role then stays sozinho).
Resultado<void> iniciar_rede(const std::string& computador,
                             const std::shared_ptr<base::Trava<EstadoRede>>& rede,
                             const std::shared_ptr<so::Sinal>& acordar_sincronizacao,
                             const std::shared_ptr<dados::Banco>& banco,
                             const std::shared_ptr<ClientePlataforma>& plataforma);

}  // namespace quorvel::app
