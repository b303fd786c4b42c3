// The office network's run-time state (EstadoRede) and this computer's role on it.
//
// EstadoRede lives in the application state as a shared value under its own lock: the role in
// force, the handles of what runs for that role (the office server's shared record and its mDNS
// announcement, or the station's synchronisation loop, each told to stop through the stop signal
// whose sender is kept here) and what the station last learnt about its server. Every operation
// below takes the lock, reads or writes fields and lets it go; none waits while holding it. When
// the lock is unusable, the writers do nothing, the readers report nothing running and the station
// unlinked, and papel_atual reads `caixa`, the most restricted role.
//
// iniciar_rede only records the role, which stays sozinho: neither the office server nor the
// station's loop is part of the program yet. Safe from several threads (through the lock).
#pragma once

#include <chrono>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "app/estado/plataforma_cliente.hpp"
#include "base/resultado.hpp"
#include "base/trava.hpp"
#include "dados/banco.hpp"
#include "dominio/rede.hpp"
#include "rede/anuncio_mdns.hpp"
#include "rede/servidor_estado.hpp"
#include "so/parada.hpp"
#include "so/sinal.hpp"

namespace quorvel::app {

using dominio::PapelRede;

struct EstadoRede {
    // The failure text of the station's last synchronisation pass.
    std::optional<std::string> aviso;
    // When the station's last pass succeeded (monotonic).
    std::optional<std::chrono::steady_clock::time_point> ultimo_contato;
    // Whether the station's last pass succeeded.
    bool conectado = false;
    // The office server's announcement on the local network; letting it go withdraws it.
    std::optional<rede::AnuncioMdns> anuncio;
    // The stop signal of what runs for the role (the server task or the station's loop).
    std::optional<so::EmissorParada> parar;
    // The running office server's shared record.
    std::shared_ptr<rede::EstadoServidor> servidor_rodando;
    // The role in force.
    PapelRede papel = PapelRede::sozinho;
};

// What the station knows of its link with the server, copied out of EstadoRede.
struct SituacaoEstacao {
    std::optional<std::string> aviso;
    std::optional<std::chrono::steady_clock::time_point> ultimo_contato;
    bool conectado = false;
};

inline constexpr std::string_view kTextoRedeIndisponivel =
    "A rede ficou indisponível. Feche e abra o programa.";

// This computer's role; `caixa` when the lock is unusable. Takes the lock only for the read.
PapelRede papel_atual(base::Trava<EstadoRede>& rede);
// Sets the role in force.
void definir_papel(base::Trava<EstadoRede>& rede, PapelRede papel);
// Stops what runs for the role: the stop signal is set and dropped, the server's record let go,
// the station fields cleared and the announcement withdrawn. The role stays; the stopped tasks
// end by themselves at their next wait. Harmless to repeat.
void parar_rede(base::Trava<EstadoRede>& rede);
SituacaoEstacao ler_situacao_estacao(base::Trava<EstadoRede>& rede);
// A new handle to the running server's record (it stays valid whatever parar_rede does), or null.
std::shared_ptr<rede::EstadoServidor> servidor_em_execucao(base::Trava<EstadoRede>& rede);

// Starts the network in the stored role (the set-up waits for it; blocking). Success, or the
// data layer's text when the stored configuration can't be read (the role then stays sozinho).
Resultado<void> iniciar_rede(const std::string& computador,
                             const std::shared_ptr<base::Trava<EstadoRede>>& rede,
                             const std::shared_ptr<so::Sinal>& acordar_sincronizacao,
                             const std::shared_ptr<dados::Banco>& banco,
                             const std::shared_ptr<ClientePlataforma>& plataforma);

}  // namespace quorvel::app
