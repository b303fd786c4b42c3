// The remote-support state and the support situation the interface asks for.
//
// EstadoSuporte is shared and holds its own locks: the support session's, which is the one lock
// of the program that is taken over when unusable (the session is reset to none and the lock
// works again), and the emergency key's record, which reads as not registered when unusable.
// The watcher runs every 5 seconds for the life of the process; sessions themselves (requests,
// screen sharing, control) are not part of the program yet, so the session stays `livre`.
// Safe from several threads (through the locks).
#pragma once

#include <chrono>
#include <memory>
#include <nlohmann/json_fwd.hpp>
#include <optional>
#include <string>

#include "base/trava.hpp"
#include "so/execucao.hpp"

namespace quorvel::app {

enum class FaseSuporte { livre, aceito, em_andamento };

struct SessaoSuporte {
    FaseSuporte fase = FaseSuporte::livre;
    std::optional<std::string> id;
    std::optional<std::string> atendente;
    bool controle = false;
    bool captura = false;  // a shared screen was described
    std::optional<std::chrono::steady_clock::time_point> iniciado_em;
};

struct EstadoSuporte {
    base::Trava<SessaoSuporte> sessao;
    base::Trava<bool> tecla_emergencia{false};
};

inline constexpr std::chrono::seconds kIntervaloSuporte{5};

// {"fase","id","atendente","controle","controlavel","segundos","teclaEmergencia"} at `agora`.
nlohmann::ordered_json situacao_suporte(EstadoSuporte& estado,
                                        std::chrono::steady_clock::time_point agora);

// Starts the watcher on the runtime: every 5 seconds it brings the banner window, the emergency
// key and the interface in step with the support session.
void acompanhar_suporte(so::Execucao& execucao, std::shared_ptr<EstadoSuporte> estado);

}  // namespace quorvel::app
