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
// iniciar_servidor starts the office server and publishes it here; iniciar_rede brings up the
// stored role at program start (the office server again, or the station's synchronisation loop,
// iniciar_sincronizacao). Safe from several threads (through the lock).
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
#include "dados/rede.hpp"
#include "dominio/rede.hpp"
#include "rede/anuncio_mdns.hpp"
#include "rede/identidade.hpp"
#include "rede/servidor_estado.hpp"
#include "so/execucao.hpp"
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
inline constexpr std::string_view kTextoChaveRedeNaoAbre =
    "A chave de rede deste computador não abre aqui (o banco veio de outro computador?). Faça o "
    "pareamento de novo.";
// The office server's name for stations when the office has none (or it can't be read).
inline constexpr std::string_view kNomeServidorPadrao = "Servidor do escritório";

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

// The stored identity opened with the secret vault: the certificate and the plain key, or
// kTextoChaveRedeNaoAbre when the protected key is empty, too long or does not open here.
Resultado<rede::IdentidadeRede> abrir_chave_rede(const dados::ChaveRede& chave);
// The identity with its key protected by the secret vault, for storage; the vault's text when
// the key is too long or the vault refuses.
Resultado<dados::ChaveRede> proteger_chave_rede(const rede::IdentidadeRede& identidade);

// What a server start needs of the program besides its state: the runtime the server runs on and
// the mDNS publishing service (none: the server is not announced).
struct ServicosRede {
    so::Execucao& execucao;
    std::shared_ptr<rede::PublicadorMdns> publicador;
};

// Starts the office server on `porta` with `identidade` and publishes it in the network state
// (role servidor). In this order: the TLS configuration is built (IdentidadeFalhou's text when
// the identity can't make one: nothing has changed); whatever ran is stopped (parar_rede); the
// port is taken (PortaEmUso's text: no server runs); the server's record is made (its name the
// office's, or kNomeServidorPadrao); the server is announced (silently left unannounced when the
// publisher refuses); its task starts; then, under the lock, its stop signal, record and
// announcement replace whatever a concurrent start left there. kTextoRedeIndisponivel when the
// lock is unusable (the new server is stopped and withdrawn). Blocking; holds the lock only to
// stop and to publish.
Resultado<void> iniciar_servidor(const ServicosRede& servicos,
                                 const rede::IdentidadeRede& identidade,
                                 const std::shared_ptr<base::Trava<EstadoRede>>& rede,
                                 const std::shared_ptr<dados::Banco>& banco,
                                 const std::string& computador, std::uint16_t porta);

// How long the station's loop waits between passes when nothing wakes it.
inline constexpr std::chrono::seconds kIntervaloSincronizacao{15};

// Starts the station's synchronisation loop with its server (role caixa): whatever ran is stopped
// (parar_rede), the loop starts on a thread of its own (letting go of the database and this
// state when it ends) and its stop sender is published
// here. The loop runs a pass at once (rede/sincronizacao.hpp), records its outcome in the station
// fields (aviso, ultimo_contato, conectado) under the lock, then waits for the first of the stop,
// `acordar_sincronizacao` or `intervalo`; a stop ends it at that wait, never during a pass. With
// the lock unusable the role is not set and the loop ends after its first pass.
void iniciar_sincronizacao(so::Execucao& execucao,
                           const std::shared_ptr<base::Trava<EstadoRede>>& rede,
                           const std::shared_ptr<so::Sinal>& acordar_sincronizacao,
                           const std::shared_ptr<dados::Banco>& banco,
                           const std::string& endereco_servidor,
                           const rede::IdentidadeRede& identidade,
                           const std::string& impressao_servidor,
                           std::chrono::steady_clock::duration intervalo = kIntervaloSincronizacao);

// Starts the network in the stored role (the set-up waits for it; blocking). The role in force
// is set from the database first, so it holds even when nothing can be started. Then, with a
// stored identity: on a station with its server's address and fingerprint, its synchronisation;
// on the office server, the server on the stored port. Success, or the first failure's text (the
// data layer's, kTextoChaveRedeNaoAbre, or iniciar_servidor's); nothing runs after a failure.
Resultado<void> iniciar_rede(const ServicosRede& servicos, const std::string& computador,
                             const std::shared_ptr<base::Trava<EstadoRede>>& rede,
                             const std::shared_ptr<so::Sinal>& acordar_sincronizacao,
                             const std::shared_ptr<dados::Banco>& banco,
                             const std::shared_ptr<ClientePlataforma>& plataforma);

}  // namespace quorvel::app
