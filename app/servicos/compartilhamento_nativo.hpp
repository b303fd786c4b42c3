// The screen-sharing session run by the program itself, for a window whose web view has no peer
// connection: the same session the interface runs in a browser, step for step, with the
// program's own peer (so/par_tela.hpp) in place of the web view's. It captures the monitor the
// user picked, describes it as a whole monitor ("monitor", "screen:<index>:0"), opens the data
// channel `kx-suporte`, creates the offer, waits until every local candidate is gathered (10 s
// at most), relays the offer, then polls the session's status (1.5 s until the attendant's
// answer is applied, 10 s afterwards, never two polls at once) and applies the answer. The
// attendant's input goes where suporte_entrada takes it; his requests for control, his giving
// it back, the channel's opening and the end (with its reason: atendente, prazo, captura,
// conexao) become events the interface collects (`tirar_eventos`) after the nudge `avisar`.
// As soon as the link counts as disconnected, whatever keys and buttons the attendant holds are
// released (he can't let go of them any more); the session itself waits out the grace.
//
// Time: every wait goes through an Agenda (timers on the runtime in the program, a hand-moved
// one in the tests); the session never sleeps, except that `iniciar` waits for the gathering.
//
// Safe from several threads: the peer's events, the timers and the commands meet under one lock,
// which is never held while the peer, the support service or the interface is called.
#pragma once

#include <chrono>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/resultado.hpp"
#include "so/par_tela.hpp"

namespace quorvel::so {
class Execucao;
}

namespace quorvel::app {

inline constexpr int kQuadrosPorSegundo = 15;
inline constexpr std::chrono::milliseconds kConsultaRapida{1500};
inline constexpr std::chrono::milliseconds kConsultaLenta{10000};
inline constexpr std::chrono::milliseconds kEsperaCandidatos{10000};
inline constexpr std::chrono::milliseconds kToleranciaDesconexao{12000};
inline constexpr std::chrono::milliseconds kAtrasoFecharConexao{250};
inline constexpr std::chrono::milliseconds kAtrasoDespedida{1500};
inline constexpr std::size_t kMaximoBytesMensagem = 512;
inline constexpr std::string_view kRotuloCanal = "kx-suporte";

// Timers: `tarefa` runs once, `espera` from now, on a thread that may block.
class Agenda {
  public:
    virtual ~Agenda() = default;
    virtual std::uint64_t agendar(std::chrono::milliseconds espera,
                                  std::function<void()> tarefa) = 0;
    // A timer that has not fired yet never will.
    virtual void cancelar(std::uint64_t id) = 0;
};

// Timers on the runtime's event loop; the tasks run on its blocking pool.
std::shared_ptr<Agenda> agenda_da_execucao(so::Execucao& execucao);

// What the session asks of the rest of the program.
struct PortasCompartilhamento {
    // Describes the capture (suporte_captura): whether the monitor is controllable.
    std::function<Resultado<bool>(std::uint32_t indice, std::int32_t largura, std::int32_t altura)>
        descrever;
    // Relays the offer (suporte_oferta).
    std::function<Resultado<void>(std::string sdp)> ofertar;
    // Polls the session's status (suporte_estado): the status's name and the answer.
    struct Estado {
        std::string status;
        std::optional<std::string> resposta;
    };
    std::function<Resultado<Estado>()> consultar;
    // The attendant's input, exactly as received (suporte_entrada).
    std::function<void(const std::string& mensagem)> entrada;
    // Lets go of every key and button the attendant holds (his link dropped); control stays as
    // it is.
    std::function<void()> soltar_entradas;
    // Tells the interface there are events to collect.
    std::function<void()> avisar;
};

// An event for the interface: "conectado", "pedir_controle", "soltar_controle", or "fim" with
// the reason.
struct EventoTela {
    std::string t;
    std::string motivo;
    bool operator==(const EventoTela&) const = default;
};

enum class MensagemAtendente { ignorada, entrada, pedir_controle, soltar_controle, fim };

// What a data-channel text of the attendant asks: at most 512 UTF-8 bytes of a JSON object with
// a text "t"; "mouse", "roda" and "tecla" with any members are input; "pedir_controle",
// "soltar_controle" and "fim" only alone. Anything else is ignored.
MensagemAtendente classificar_mensagem(std::string_view texto);

// A start that did not return a session: no screen could be captured (`sem_tela`), or a refusal.
struct FalhaCompartilhamento {
    bool sem_tela = false;
    std::string texto;
};

struct PedidoCompartilhamento {
    so::Retangulo area;      // the monitor picked
    std::uint32_t indice{};  // its place in the monitor list
    std::vector<so::ServidorIce> servidores;
};

class CompartilhamentoNativo : public std::enable_shared_from_this<CompartilhamentoNativo> {
  public:
    // Starts a session: captures, describes, offers (waiting for the gathering) and starts the
    // polls. Blocks up to the gathering's limit.
    static Resultado<std::shared_ptr<CompartilhamentoNativo>, FalhaCompartilhamento> iniciar(
        so::FabricaParTela& fabrica, std::shared_ptr<Agenda> agenda, PortasCompartilhamento portas,
        const PedidoCompartilhamento& pedido);

    ~CompartilhamentoNativo();

    bool controlavel() const;
    // Tells the attendant whether control is his, while the channel is open.
    void avisar_controle(bool concedido);
    // One poll now, unless one runs.
    void conferir();
    // The graceful end: the picture stops now, {"t":"fim"} 1.5 s later, then the teardown.
    void encerrar();
    // Whether the session ended (by a reason or gracefully).
    bool terminada() const;
    // The events not collected yet, oldest first.
    std::vector<EventoTela> tirar_eventos();

    explicit CompartilhamentoNativo(std::shared_ptr<Agenda> agenda, PortasCompartilhamento portas);

  private:
    void ao_canal_aberto();
    void ao_mensagem(const std::string& texto);
    void ao_estado_conexao(so::EstadoConexaoPar estado);
    void terminar(std::string_view motivo);
    // Marks the end, cancels the timers, stops the picture and closes the peer 250 ms later.
    // The caller holds the lock; what must run without it is returned.
    std::function<void()> desmontar_travado();
    void consultar();
    void agendar_consulta(std::chrono::milliseconds espera);
    void enviar(const std::string& texto);
    void empilhar(EventoTela evento);

    std::shared_ptr<Agenda> agenda_;
    PortasCompartilhamento portas_;
    std::shared_ptr<so::ParTela> par_;
    mutable std::mutex mutex_;
    bool terminada_ = false;
    bool fechamento_agendado_ = false;
    bool encerrando_ = false;
    bool consultando_ = false;
    bool resposta_aplicada_ = false;
    bool controlavel_ = false;
    std::int32_t largura_ = 0;
    std::int32_t altura_ = 0;
    std::optional<std::uint64_t> consulta_;
    std::optional<std::uint64_t> desconexao_;
    std::deque<EventoTela> eventos_;
};

}  // namespace quorvel::app
