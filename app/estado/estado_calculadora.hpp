// The Receita's reference calculator as the application state sees it: one record for the life
// of the program, shared by the start task, the commands and the exit handler under one lock,
// holding the calculator's situation, the process this run started, the classification list
// kept after the first successful query and the port it listens on.
//
// The lock is held only for short reads and writes, never across a request to the calculator or
// the probe's pause; the one exception is parar_calculadora, which keeps it while the terminated
// process is waited for. When the lock is unusable (an earlier holder failed midway), readers
// answer "Calculadora da Receita indisponível.", a change is dropped and stopping does nothing.
// Safe from several threads.
#pragma once

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "base/resultado.hpp"
#include "base/trava.hpp"
#include "dominio/classificacoes.hpp"
#include "so/processos.hpp"

namespace quorvel::app {

struct EstadoCalculadora {
    enum class Fase { ausente, iniciando, pronta, falhou };
    Fase fase = Fase::ausente;
    std::string texto;  // the reason (ausente, falhou) or the calculator's version (pronta)

    bool operator==(const EstadoCalculadora&) const = default;
};

struct RegistroCalculadora {
    EstadoCalculadora situacao{EstadoCalculadora::Fase::ausente,
                               "A calculadora da Receita não foi iniciada."};
    std::optional<so::Processo> processo;  // started by this run
    // Kept after the first successful query of the run.
    std::optional<std::vector<dominio::ClassificacaoTributaria>> classificacoes;
    std::uint16_t porta = 0;  // 0 until a launch sets it
};

inline constexpr std::string_view kTextoCalculadoraAusente =
    "A calculadora da Receita não está instalada neste computador.";
inline constexpr std::string_view kTextoJavaAusente =
    "Java 21 não encontrado para rodar a calculadora da Receita.";
inline constexpr std::string_view kTextoCalculadoraForaDestaVersao =
    "A calculadora da Receita não vem nesta versão do programa.";
inline constexpr std::string_view kTextoCalculadoraNaoIniciou =
    "A calculadora da Receita não iniciou. Feche e abra o programa.";
inline constexpr std::string_view kTextoCalculadoraIniciando =
    "A calculadora da Receita ainda está iniciando. Tente em alguns segundos.";

// Replaces the situation; dropped when the lock is unusable.
void definir_situacao_calculadora(base::Trava<RegistroCalculadora>& registro,
                                  EstadoCalculadora situacao);

// What a caller copies of a ready calculator before it asks it anything.
struct CalculadoraPronta {
    std::uint16_t porta = 0;
    std::string versao;
    std::optional<std::vector<dominio::ClassificacaoTributaria>> classificacoes;  // when asked
};

// Under the lock: the port and version of a `pronta` calculator (and a copy of the kept list
// when `com_classificacoes`), or the text of its state: its reason (ausente, falhou), the
// "still starting" text (iniciando) or "Calculadora da Receita indisponível." (lock unusable).
Resultado<CalculadoraPronta> calculadora_pronta(base::Trava<RegistroCalculadora>& registro,
                                                bool com_classificacoes = false);

// How the start task launches and watches the calculator.
struct LancamentoCalculadora {
    bool ligado = false;                    // the launch switch; off in this release
    int tentativas = 60;                    // probe tries allowed
    std::chrono::milliseconds pausa{1000};  // before each try
};

// The launch switch of this run: follows the release gate (dominio/recurso.hpp).
LancamentoCalculadora lancamento_padrao();

// The start task, run once by the set-up on the blocking pool: checks the installation in
// `pasta` and, with the launch on, starts the calculator and probes it until it answers or is
// given up. Reports only through the record.
void iniciar_calculadora(std::filesystem::path pasta,
                         std::shared_ptr<base::Trava<RegistroCalculadora>> registro);
void iniciar_calculadora(std::filesystem::path pasta,
                         std::shared_ptr<base::Trava<RegistroCalculadora>> registro,
                         const LancamentoCalculadora& lancamento);

// Ends the process this run started (if any) and waits for it. Never fails.
void parar_calculadora(base::Trava<RegistroCalculadora>& registro);

}  // namespace quorvel::app
