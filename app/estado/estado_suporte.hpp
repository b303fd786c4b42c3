// The remote-support state: in memory only, built empty with the application state and kept for
// the life of the process. It holds the support request last offered to the user, the one local
// support session (phase livre, aceito or em_andamento), whether the attendant may use the mouse
// and keyboard, the shared monitor, the instants of the remote input admitted during the last
// second, the emergency key's thread, the keys and buttons remote input holds down, the situation
// last announced to the interface, and the turn (`chamadas`) that lets one call to the support
// service, with the audit entry that follows it, run at a time.
//
// Locks: each part has its own, held only for a few field reads and writes (the emergency key's
// also while its thread starts or ends); none is held across a call to the support service.
// The session lock is the one lock of the program that is taken over when an earlier holder
// failed: the session is reset to `livre` (the pending request and the input instants stay) and
// the lock works again. The held-input lock may be held while the session lock is taken, never
// the other way round. `chamadas` is never awaited while another lock is held.
//
// Time rules (monotonic clock; "more than N s" means strictly more): an accepted session lapses
// after 240 s, a running one after 3600 s from its start, and control lapses 45 s after the last
// confirmation of the support service. A lapse changes only this record: the support service is
// not told and nothing is audited; the watcher notices it.
//
// Shared (std::shared_ptr) between the application state, the watcher and the emergency key;
// safe from several threads through the locks.
#pragma once

#include <chrono>
#include <cstdint>
#include <deque>
#include <memory>
#include <nlohmann/json_fwd.hpp>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/resultado.hpp"
#include "base/trava.hpp"
#include "base/trava_fifo.hpp"
#include "dominio/uuid.hpp"
#include "so/entrada_remota.hpp"
#include "so/execucao.hpp"

namespace quorvel::app {

using InstanteSuporte = std::chrono::steady_clock::time_point;

// The monitor whose whole surface the user shares, in pixels of the virtual desktop; a session
// without it is not controllable.
using MonitorCapturado = so::Retangulo;

enum class FaseSuporte { livre, aceito, em_andamento };

// The support service's status of a support request, in the service's order.
enum class StatusPedido { pedido, aceito, em_andamento, encerrado, recusado, cancelado, expirado };

// The support request last offered to the user.
struct PedidoPendente {
    std::string atendente;
    dominio::Uuid id{};
    bool operator==(const PedidoPendente&) const = default;
};

// The local session. Only the fields of its phase mean anything: none in `livre`; atendente, id,
// aceito_em and monitor in `aceito`; atendente, id, iniciado_em, confirmado_em, monitor and
// controle in `em_andamento`.
struct SessaoSuporte {
    FaseSuporte fase = FaseSuporte::livre;
    std::string atendente;
    dominio::Uuid id{};  // the id of the request it was accepted from
    InstanteSuporte aceito_em{};
    InstanteSuporte iniciado_em{};
    InstanteSuporte confirmado_em{};  // the support service's last word that it runs
    std::optional<MonitorCapturado> monitor;
    bool controle = false;
};

struct DadosSessaoSuporte {
    // The instants of the admitted remote input events, oldest first.
    std::deque<InstanteSuporte> entradas_admitidas;
    std::optional<PedidoPendente> pedido_pendente;
    SessaoSuporte sessao_suporte;
    // Withdrawals of control and changes of the shared monitor so far. A grant switches control
    // on only when this is unchanged since the grant began, so a withdrawal made while the grant
    // waits for the support service stays in force.
    std::uint64_t retiradas = 0;
    // How the last session was ended here ("cliente", "tecla de emergência"), kept until a
    // request is accepted again; none when it lapsed or the support service ended it.
    std::optional<std::string> encerrado_por;
};

// A key remote input holds down: its scan code and extended mark.
struct TeclaPresa {
    std::uint16_t scan = 0;
    bool estendida = false;
    bool operator==(const TeclaPresa&) const = default;
};

// The keys and buttons (0 main, 1 middle, 2 secondary) remote input holds down, each at most
// once, in the order of their last press.
struct EntradasPresas {
    std::vector<TeclaPresa> teclas;
    std::vector<std::uint8_t> botoes;
    bool vazia() const { return teclas.empty() && botoes.empty(); }
};

// The state as the interface sees it.
struct SituacaoSuporte {
    std::string fase = "livre";
    std::optional<std::string> id;
    std::optional<std::string> atendente;
    bool controle = false;
    bool controlavel = false;
    std::uint64_t segundos = 0;
    bool tecla_emergencia = false;
    // In `livre`: how the last session was ended here (DadosSessaoSuporte::encerrado_por).
    std::optional<std::string> encerrado_por;
    bool operator==(const SituacaoSuporte&) const = default;
};

enum class ErroSessaoSuporte { PedidoIndisponivel, SessaoAberta, SemSessao, TelaNaoControlavel };

inline constexpr std::string_view kTextoPedidoIndisponivel =
    "Este pedido de suporte não está mais disponível. Peça ao atendente para pedir de novo.";
inline constexpr std::string_view kTextoSessaoAberta =
    "Já existe um atendimento de suporte aberto neste computador.";
inline constexpr std::string_view kTextoSemSessaoSuporte =
    "Não há atendimento de suporte em andamento.";
inline constexpr std::string_view kTextoTelaNaoControlavel =
    "Para o atendente usar o mouse e o teclado, compartilhe a tela inteira (não uma janela).";

std::string_view texto_erro_sessao(ErroSessaoSuporte erro);

// The sharing session the program runs itself (app/servicos/compartilhamento_nativo.hpp).
class CompartilhamentoNativo;

struct EstadoSuporte {
    base::Trava<DadosSessaoSuporte> dados_sessao;
    // Present exactly while the emergency key's thread runs with the key registered.
    base::Trava<std::unique_ptr<so::GuardaTecla>> tecla_emergencia;
    base::Trava<EntradasPresas> entradas_presas;
    base::Trava<std::optional<SituacaoSuporte>> ultima_situacao;
    base::TravaFifo chamadas;
    // The program's own sharing session, the latest one started (ended or not); none before.
    base::Trava<std::shared_ptr<CompartilhamentoNativo>> compartilhamento;
};

inline constexpr std::chrono::seconds kIntervaloSuporte{5};
inline constexpr std::chrono::seconds kPrazoAceito{240};
inline constexpr std::chrono::seconds kPrazoSessao{3600};
inline constexpr std::chrono::seconds kPrazoConfirmacao{45};
// At most this many remote input events are admitted within any one second.
inline constexpr std::size_t kEntradasPorSegundo = 240;

// The session lock, taken as every reader takes it: an unusable lock has its session reset to
// `livre` first and works again.
base::Trava<DadosSessaoSuporte>::Guarda travar_sessao(EstadoSuporte& estado);

// On a record whose lock the caller holds.
// Replaces the session by `livre`; the id of the session it replaced, none when it was `livre`.
std::optional<dominio::Uuid> tomar_sessao(DadosSessaoSuporte& dados);
// Applies the time rules at `t`.
void atualizar_sessao(DadosSessaoSuporte& dados, InstanteSuporte t);
// atualizar_sessao at `t`, then the session described (tecla_emergencia false).
SituacaoSuporte descrever_sessao(DadosSessaoSuporte& dados, InstanteSuporte t);
// The pending request with this id, for accepting or refusing it; no time rule is applied.
Resultado<PedidoPendente, ErroSessaoSuporte> conferir_pedido(const DadosSessaoSuporte& dados,
                                                             const dominio::Uuid& id);

// The pending request becomes the session `aceito` at `t`, without a monitor.
void aceitar_sessao(DadosSessaoSuporte& dados, const PedidoPendente& pedido, InstanteSuporte t);
// The support service's status for the session `id`, heard at `t`: `em_andamento` starts or
// confirms it, `aceito` changes nothing, any other ends it. Nothing when the session is `livre`
// or another one.
void aplicar_status(DadosSessaoSuporte& dados, const dominio::Uuid& id, StatusPedido status,
                    InstanteSuporte t);
// Switches control off in a running session (counted as a withdrawal); whether it was on.
bool retirar_controle_sessao(DadosSessaoSuporte& dados);
// Keeps the shared monitor (none: a window or a tab). In `em_andamento` a different monitor, or
// one appearing or going, switches control off and counts as a withdrawal. SemSessao in `livre`.
Resultado<void, ErroSessaoSuporte> trocar_monitor(DadosSessaoSuporte& dados,
                                                  std::optional<MonitorCapturado> monitor);

// A grant's start: the running session's id and the withdrawals so far.
struct InicioControle {
    dominio::Uuid id{};
    std::uint64_t retiradas = 0;
};

// Each takes the session lock and releases it before returning.
// The id of the session in `aceito` or `em_andamento`; no time rule is applied.
std::optional<dominio::Uuid> id_sessao_atual(EstadoSuporte& estado);
// After the time rules: the running session that control may be granted to, or why not.
Resultado<InicioControle, ErroSessaoSuporte> conferir_controle(EstadoSuporte& estado,
                                                               InstanteSuporte agora);
// Grants control to the running session `inicio.id`: false (control left off) when control was
// withdrawn or the monitor changed since `inicio` was taken.
Resultado<bool, ErroSessaoSuporte> liberar_controle(EstadoSuporte& estado,
                                                    const InicioControle& inicio,
                                                    InstanteSuporte agora);
// The gate of every remote input event: the session's monitor when admitted (and the instant
// counted), none when refused.
std::optional<MonitorCapturado> admitir_entrada(EstadoSuporte& estado, InstanteSuporte agora);
// Whether the session runs with control on, after the time rules.
bool controle_ativo(EstadoSuporte& estado, InstanteSuporte agora);
// The state now; tecla_emergencia read under its own lock (false when that lock is unusable).
SituacaoSuporte situacao_suporte(EstadoSuporte& estado, InstanteSuporte agora);

// {"fase","id","atendente","controle","controlavel","segundos","teclaEmergencia","encerradoPor"},
// in order.
nlohmann::ordered_json serializar_situacao_suporte(const SituacaoSuporte& situacao);

// Starts the watcher on the runtime: every 5 seconds, `passo` (the synchronisation of the banner
// window, the emergency key and the interface with the session).
void acompanhar_suporte(so::Execucao& execucao, std::function<void()> passo);

}  // namespace quorvel::app
