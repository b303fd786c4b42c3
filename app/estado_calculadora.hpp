// The Receita's reference calculator as the application state sees it: its situation and the
// process this run started, if any, in one shared record under one lock. Readers answer
// "Calculadora da Receita indisponível." when the lock is unusable; a change is then dropped and
// stopping does nothing. Starting and watching the calculator are not part of the program yet:
// iniciar_calculadora leaves the situation at `iniciando`. Safe from several threads.
#pragma once

#include <sys/types.h>

#include <filesystem>
#include <memory>
#include <optional>
#include <string>

#include "base/trava.hpp"

namespace quorvel::app {

struct EstadoCalculadora {
    enum class Fase { ausente, iniciando, pronta, falhou };
    Fase fase = Fase::ausente;
    std::string texto;  // the reason (ausente, falhou) or the calculator's version (pronta)
};

struct RegistroCalculadora {
    EstadoCalculadora situacao{EstadoCalculadora::Fase::ausente,
                               "A calculadora da Receita não foi iniciada."};
    std::optional<pid_t> processo;  // started by this run
};

inline constexpr std::string_view kTextoCalculadoraAusente =
    "A calculadora da Receita não está instalada neste computador.";

// Replaces the situation; dropped when the lock is unusable.
void definir_situacao_calculadora(base::Trava<RegistroCalculadora>& registro,
                                  EstadoCalculadora situacao);

// Starts the calculator from its folder (background task; blocking).
void iniciar_calculadora(std::filesystem::path pasta,
                         std::shared_ptr<base::Trava<RegistroCalculadora>> registro);

// At exit: ends the process this run started (if any) and waits for it. Never fails.
void parar_calculadora(base::Trava<RegistroCalculadora>& registro);

}  // namespace quorvel::app
