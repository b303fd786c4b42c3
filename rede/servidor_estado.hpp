// The shared record of one running office server (EstadoServidor): the office name it shows to
// stations, its own certificate fingerprint, the pending pairing code and the pairings in
// progress; and ContextoServidor, what its route handlers need of the application. The server
// start makes one pair of each, new and empty, and lets the previous pair go; both live in memory
// only, as long as anybody holds them (the network state, the server task, its connections, a
// status being built).
//
// `nome` and `impressao` never change. `codigo` and `pendentes` each have a lock of their own,
// held only while a field is read or replaced, never across a wait, and never both at once. An
// unusable `codigo` lock reads as no code. Safe from several threads at once.
#pragma once

#include <array>
#include <chrono>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>

#include "base/relogio.hpp"
#include "base/trava.hpp"
#include "dados/banco.hpp"

namespace quorvel::rede {

// How long a new pairing code lasts and how many pairing starts it allows.
inline constexpr std::chrono::seconds kValidadeCodigo{600};
inline constexpr std::uint32_t kTentativasCodigo = 5;

// The pending pairing code; there is no stored copy.
struct CodigoPendente {
    std::string texto;  // six ASCII digits, leading zeros kept
    std::chrono::steady_clock::time_point expira_em;
    std::uint32_t tentativas = kTentativasCodigo;  // pairing starts still allowed
};

// A pairing started by a station and not yet confirmed, stored under its session id.
struct PareamentoPendente {
    std::array<std::uint8_t, 32> chave{};  // the key both sides derived
    std::string nome_caixa;
    std::string impressao;  // of the station's client certificate
    std::chrono::steady_clock::time_point criado;
};

struct EstadoServidor {
    EstadoServidor(std::string nome_escritorio, std::string impressao_servidor)
        : nome(std::move(nome_escritorio)), impressao(std::move(impressao_servidor)) {}
    EstadoServidor(const EstadoServidor&) = delete;
    EstadoServidor& operator=(const EstadoServidor&) = delete;

    // The office name shown to stations.
    const std::string nome;
    // The server's own fingerprint: SHA-256 of its certificate, 64 lower-case hex characters.
    const std::string impressao;
    base::Trava<std::optional<CodigoPendente>> codigo;
    base::Trava<std::map<std::string, PareamentoPendente>> pendentes;
};

// What the route handlers need of the application, fixed for the life of the server.
struct ContextoServidor {
    std::string computador;
    std::shared_ptr<dados::Banco> banco;
    // The clock of pairing ages and ids; the system's when none (tests pass a fake one).
    const base::Relogio* relogio = nullptr;
};

// A copy of the pending code while it can still be used: one is stored, `agora` is strictly
// before its expiry and attempts remain. None otherwise, and when the slot's lock is unusable.
std::optional<CodigoPendente> codigo_em_vigor(EstadoServidor& servidor,
                                              std::chrono::steady_clock::time_point agora);

// Draws at or above this bound (the largest multiple of 1,000,000 not above 2^32) are drawn again,
// so that every six-digit code is equally likely.
inline constexpr std::uint32_t kLimiteSorteioCodigo = 4'294'000'000u;
inline constexpr int kSorteiosCodigo = 64;

// The six-digit code of a draw (`n` modulo 1,000,000, zero-padded), or none for a rejected draw.
std::optional<std::string> codigo_do_sorteio(std::uint32_t n);
// A pairing code from up to kSorteiosCodigo draws of `sortear` (none: the source failed, which
// ends the drawing); none when the source failed or every draw was rejected.
using SorteioCodigo = std::function<std::optional<std::uint32_t>()>;
std::optional<std::string> gerar_codigo_pareamento(const SorteioCodigo& sortear);
// The same from the system's secure random source.
std::optional<std::string> gerar_codigo_pareamento();

// Puts a new code in the slot (any earlier one is discarded), valid from `agora` for
// kValidadeCodigo and kTentativasCodigo pairing starts. False, and nothing changes, when the
// slot's lock is unusable.
bool definir_codigo(EstadoServidor& servidor, std::string texto,
                    std::chrono::steady_clock::time_point agora);

}  // namespace quorvel::rede
