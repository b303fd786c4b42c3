/*
 * Shares a monitor with a remote attendant over a peer connection, from the offer to the closing.
 * The start blocks until the offer is reported; from then on the peer's handlers and the polls
 * timed on the agenda drive the session. They meet in state guarded by one mutex, which is
 * released before any port or the peer is called, since such a call may block or come back into
 * the session. An ending the session notices by itself leaves a "fim" event for the interface,
 * while one asked for through `encerrar` sends the attendant a farewell and leaves no event.
 */
#include "app/servicos/compartilhamento_nativo.hpp"

#include <boost/asio/post.hpp>
#include <boost/asio/steady_timer.hpp>
#include <condition_variable>
#include <map>
#include <nlohmann/json.hpp>
#include <utility>

#include "so/execucao.hpp"

namespace quorvel::app {

namespace {

// At most this many events wait for the interface; the oldest go first.
constexpr std::size_t kMaximoEventos = 64;

// Each wait is a timer on the execution's loop, known by an id in a map. Whoever removes the id
// first decides the outcome: the firing handler goes on to run the task, a cancellation drops it.
// The due task is handed to `bloqueante` instead of running inside the loop's handler.
class AgendaExecucao : public Agenda, public std::enable_shared_from_this<AgendaExecucao> {
  public:
    explicit AgendaExecucao(so::Execucao& execucao) : execucao_(execucao) {}

    std::uint64_t agendar(std::chrono::milliseconds espera, std::function<void()> tarefa) override {
        auto relogio = std::make_shared<boost::asio::steady_timer>(execucao_.laco(), espera);
        std::uint64_t id = 0;
        {
            std::lock_guard<std::mutex> l(mutex_);
            id = ++ultimo_;
            // Entered before the wait starts, so that even a wait of 0 ms finds its id. The map
            // also keeps the timer alive: the handler holds only the id, and destroying a
            // steady_timer cancels its wait.
            timers_[id] = relogio;
        }
        // A pending wait doesn't keep the agenda alive; if the agenda is gone when the timer ends,
        // the task is dropped.
        std::weak_ptr<AgendaExecucao> fraca = shared_from_this();
        relogio->async_wait(
            [fraca, id, tarefa = std::move(tarefa)](const boost::system::error_code& erro) mutable {
                auto agenda = fraca.lock();
                if (!agenda) return;
                {
                    std::lock_guard<std::mutex> l(agenda->mutex_);
                    if (agenda->timers_.erase(id) == 0 || erro) return;
                }
                agenda->execucao_.bloqueante(std::move(tarefa));
            });
        return id;
    }

    void cancelar(std::uint64_t id) override {
        std::shared_ptr<boost::asio::steady_timer> relogio;
        {
            std::lock_guard<std::mutex> l(mutex_);
            auto i = timers_.find(id);
            if (i == timers_.end()) return;
            // A steady_timer must not be used by two threads at once, so the cancel is posted to
            // the loop, and the posted call holds the timer until it has run.
            relogio = std::move(i->second);
            timers_.erase(i);
        }
        // The handler finds its id gone and runs nothing, even when it was already due.
        boost::asio::post(execucao_.laco(), [relogio] { relogio->cancel(); });
    }

  private:
    so::Execucao& execucao_;
    std::mutex mutex_;
    std::uint64_t ultimo_ = 0;
    std::map<std::uint64_t, std::shared_ptr<boost::asio::steady_timer>> timers_;
};

// The wait for the gathering of the local candidates (or its limit).
struct EsperaColeta {
    std::mutex mutex;
    std::condition_variable pronto;
    // Stays true once set: a gathering that ends before the wait begins is not missed, and a
    // second signal changes nothing.
    bool feito = false;
    void sinalizar() {
        {
            std::lock_guard<std::mutex> l(mutex);
            feito = true;
        }
        pronto.notify_all();
    }
    void esperar() {
        std::unique_lock<std::mutex> l(mutex);
        pronto.wait(l, [this] { return feito; });
    }
};

}  // namespace

std::shared_ptr<Agenda> agenda_da_execucao(so::Execucao& execucao) {
    return std::make_shared<AgendaExecucao>(execucao);
}

MensagemAtendente classificar_mensagem(std::string_view texto) {
    // Checked before parsing, so an oversized text costs no parsing.
    if (texto.size() > kMaximoBytesMensagem) return MensagemAtendente::ignorada;
    // With exceptions turned off, malformed text comes back as discarded instead of throwing
    // inside the peer's handler.
    const nlohmann::json lido = nlohmann::json::parse(texto, nullptr, false);
    if (lido.is_discarded() || !lido.is_object()) return MensagemAtendente::ignorada;
    auto t = lido.find("t");
    if (t == lido.end() || !t->is_string()) return MensagemAtendente::ignorada;
    const std::string& nome = t->get_ref<const std::string&>();
    if (nome == "mouse" || nome == "roda" || nome == "tecla") return MensagemAtendente::entrada;
    // Input messages carry further members and were sorted out above; a command must have "t"
    // alone. So {"t":"fim"} ends the session, while {"t":"fim","x":1} is ignored.
    if (lido.size() != 1) return MensagemAtendente::ignorada;
    if (nome == "pedir_controle") return MensagemAtendente::pedir_controle;
    if (nome == "soltar_controle") return MensagemAtendente::soltar_controle;
    if (nome == "fim") return MensagemAtendente::fim;
    return MensagemAtendente::ignorada;
}

CompartilhamentoNativo::CompartilhamentoNativo(std::shared_ptr<Agenda> agenda,
                                               PortasCompartilhamento portas)
    : agenda_(std::move(agenda)), portas_(std::move(portas)) {}

// Closes the peer only when no teardown has arranged it already. The task holds the peer by
// itself, because the session no longer exists when it runs.
CompartilhamentoNativo::~CompartilhamentoNativo() {
    // The peer is never closed on one of its own threads (the last owner may be one): the
    // closing goes to the agenda.
    if (par_ && !fechamento_agendado_) {
        std::shared_ptr<so::ParTela> par = std::move(par_);
        agenda_->agendar(std::chrono::milliseconds(0), [par] { par->fechar(); });
    }
}

// Blocks the caller while candidates are gathered, for about kEsperaCandidatos at most, so it must
// not run on a thread that the peer or the agenda needs for giving the signal. On success the
// session is already polling; once the peer exists, each failure goes through `desistir`, which
// tears it down.
Resultado<std::shared_ptr<CompartilhamentoNativo>, FalhaCompartilhamento>
CompartilhamentoNativo::iniciar(so::FabricaParTela& fabrica, std::shared_ptr<Agenda> agenda,
                                PortasCompartilhamento portas,
                                const PedidoCompartilhamento& pedido) {
    auto sessao = std::make_shared<CompartilhamentoNativo>(agenda, std::move(portas));
    // The session owns the peer and the peer is given these handlers; a strong pointer in them
    // would let the two keep each other alive.
    std::weak_ptr<CompartilhamentoNativo> fraca = sessao;
    auto coleta = std::make_shared<EsperaColeta>();
    // Events before the start has returned change nothing (the handlers are not there yet).
    so::EventosPar eventos;
    eventos.coleta_completa = [coleta] { coleta->sinalizar(); };
    eventos.canal_aberto = [fraca] {
        if (auto s = fraca.lock()) s->ao_canal_aberto();
    };
    eventos.mensagem = [fraca](std::string texto) {
        if (auto s = fraca.lock()) s->ao_mensagem(texto);
    };
    eventos.canal_fechado = [fraca] {
        if (auto s = fraca.lock()) s->terminar("atendente");
    };
    eventos.conexao = [fraca](so::EstadoConexaoPar estado) {
        if (auto s = fraca.lock()) s->ao_estado_conexao(estado);
    };
    eventos.captura_terminada = [fraca] {
        if (auto s = fraca.lock()) s->terminar("captura");
    };

    // 1-2. The capture of the monitor picked, and the peer.
    so::PedidoPar pedido_par{pedido.area, kQuadrosPorSegundo, pedido.servidores,
                             std::string(kRotuloCanal)};
    std::unique_ptr<so::ParTela> par = fabrica.criar(pedido_par, std::move(eventos));
    // Nothing to tear down yet. This failure has the flag true and no text, where `desistir` gives
    // false and a sentence.
    if (!par) return falha_de(FalhaCompartilhamento{true, {}});
    {
        std::lock_guard<std::mutex> l(sessao->mutex_);
        sessao->par_ = std::move(par);
        sessao->largura_ = pedido.area.largura;
        sessao->altura_ = pedido.area.altura;
        // Until the start returns, the session counts as ended for every handler.
        sessao->terminada_ = true;
    }
    auto desistir = [&sessao](std::string texto) {
        std::function<void()> resto;
        {
            std::lock_guard<std::mutex> l(sessao->mutex_);
            resto = sessao->desmontar_travado();
        }
        resto();
        return falha_de(FalhaCompartilhamento{false, std::move(texto)});
    };

    // 3. The description: a whole monitor, told apart by its index.
    auto controlavel =
        sessao->portas_.descrever(pedido.indice, pedido.area.largura, pedido.area.altura);
    if (!controlavel) return desistir(controlavel.erro());
    sessao->controlavel_ = *controlavel;

    // 4-5. The channel and the track are the peer's; the offer waits for the gathering.
    if (auto oferta = sessao->par_->criar_oferta(); !oferta) return desistir(oferta.erro());
    // The gathering may be over already, and then no limit is scheduled. Otherwise the peer's
    // signal and the limit's release the same wait, whichever comes first.
    if (!sessao->par_->coleta_completa()) {
        const auto limite = agenda->agendar(kEsperaCandidatos, [coleta] { coleta->sinalizar(); });
        coleta->esperar();
        agenda->cancelar(limite);
    }

    // 6. The offer with every candidate gathered by now.
    if (auto relatada = sessao->portas_.ofertar(sessao->par_->descricao_local()); !relatada)
        return desistir(relatada.erro());

    // 8. The handlers and the polls.
    {
        // Has to come before agendar_consulta, which schedules nothing while the session counts as
        // ended.
        std::lock_guard<std::mutex> l(sessao->mutex_);
        sessao->terminada_ = false;
    }
    sessao->agendar_consulta(kConsultaRapida);
    return sessao;
}

bool CompartilhamentoNativo::controlavel() const {
    std::lock_guard<std::mutex> l(mutex_);
    return controlavel_;
}

// Reads as ended from the moment `encerrar` is called, although terminada_ itself is set only with
// the farewell.
bool CompartilhamentoNativo::terminada() const {
    std::lock_guard<std::mutex> l(mutex_);
    return terminada_ || encerrando_;
}

// Copying and clearing under one lock hands each event over once, in the order of arrival.
std::vector<EventoTela> CompartilhamentoNativo::tirar_eventos() {
    std::lock_guard<std::mutex> l(mutex_);
    std::vector<EventoTela> r(eventos_.begin(), eventos_.end());
    eventos_.clear();
    return r;
}

void CompartilhamentoNativo::empilhar(EventoTela evento) {
    {
        std::lock_guard<std::mutex> l(mutex_);
        // With 64 events waiting, the 65th pushes out the first. Testing for equality is enough,
        // as the queue grows by one at a time under the lock.
        if (eventos_.size() == kMaximoEventos) eventos_.pop_front();
        eventos_.push_back(std::move(evento));
    }
    // Called with the mutex released, so the notice may itself call tirar_eventos, which takes it.
    if (portas_.avisar) portas_.avisar();
}

// A text is dropped silently when there is no peer or its channel isn't open. The local pointer
// keeps the peer alive during the send.
void CompartilhamentoNativo::enviar(const std::string& texto) {
    std::shared_ptr<so::ParTela> par;
    {
        std::lock_guard<std::mutex> l(mutex_);
        par = par_;
    }
    if (par && par->canal_aberto()) par->enviar(texto);
}

void CompartilhamentoNativo::ao_canal_aberto() {
    nlohmann::ordered_json ola;
    {
        std::lock_guard<std::mutex> l(mutex_);
        if (terminada_) return;
        ola["t"] = "ola";
        ola["largura"] = largura_;
        ola["altura"] = altura_;
        ola["controlavel"] = controlavel_;
    }
    enviar(ola.dump());
    empilhar({"conectado", {}});
}

void CompartilhamentoNativo::ao_mensagem(const std::string& texto) {
    {
        // The lock covers only this check, because empilhar and terminar take the same mutex,
        // which is not recursive.
        std::lock_guard<std::mutex> l(mutex_);
        if (terminada_) return;
    }
    switch (classificar_mensagem(texto)) {
        case MensagemAtendente::entrada:
            if (portas_.entrada) portas_.entrada(texto);
            break;
        case MensagemAtendente::pedir_controle:
            empilhar({"pedir_controle", {}});
            break;
        case MensagemAtendente::soltar_controle:
            empilhar({"soltar_controle", {}});
            break;
        case MensagemAtendente::fim:
            terminar("atendente");
            break;
        case MensagemAtendente::ignorada:
            break;
    }
}

// Any new state first cancels the running tolerance. A drop to `desconectada` starts a fresh one
// that ends the session if nothing changes within kToleranciaDesconexao; `falhou` ends it without
// waiting.
void CompartilhamentoNativo::ao_estado_conexao(so::EstadoConexaoPar estado) {
    bool falhou = false;
    const bool caiu =
        estado == so::EstadoConexaoPar::desconectada || estado == so::EstadoConexaoPar::falhou;
    {
        std::lock_guard<std::mutex> l(mutex_);
        if (terminada_) return;
        if (desconexao_) agenda_->cancelar(*desconexao_);
        desconexao_.reset();
        if (estado == so::EstadoConexaoPar::falhou) {
            falhou = true;
        } else if (estado == so::EstadoConexaoPar::desconectada) {
            std::weak_ptr<CompartilhamentoNativo> fraca = weak_from_this();
            desconexao_ = agenda_->agendar(kToleranciaDesconexao, [fraca] {
                if (auto s = fraca.lock()) s->terminar("conexao");
            });
        }
    }
    // Nothing he pressed may stay down while he can't be heard; if he comes back, control is
    // still his, with nothing held.
    if (caiu && portas_.soltar_entradas) portas_.soltar_entradas();
    // Left until the lock is released, since terminar takes it again.
    if (falhou) terminar("conexao");
}

// The caller must hold mutex_ and run the returned function after releasing it. That function has
// its own references to the peer and the agenda, so it works even if the session is gone. The
// capture stops at once, the connection closes after kAtrasoFecharConexao.
std::function<void()> CompartilhamentoNativo::desmontar_travado() {
    terminada_ = true;
    fechamento_agendado_ = true;
    if (consulta_) agenda_->cancelar(*consulta_);
    if (desconexao_) agenda_->cancelar(*desconexao_);
    consulta_.reset();
    desconexao_.reset();
    std::shared_ptr<so::ParTela> par = par_;
    std::shared_ptr<Agenda> agenda = agenda_;
    return [par, agenda] {
        if (!par) return;
        par->parar_captura();
        agenda->agendar(kAtrasoFecharConexao, [par] { par->fechar(); });
    };
}

void CompartilhamentoNativo::terminar(std::string_view motivo) {
    std::function<void()> resto;
    {
        std::lock_guard<std::mutex> l(mutex_);
        // The first ending wins: later ones, and any that arrive during the farewell, add no
        // second "fim" event.
        if (terminada_ || encerrando_) return;
        resto = desmontar_travado();
    }
    resto();
    empilhar({"fim", std::string(motivo)});
}

// Polling and capture stop now, but the peer stays open so that the farewell can still go out
// after kAtrasoDespedida; the teardown follows it.
void CompartilhamentoNativo::encerrar() {
    std::shared_ptr<so::ParTela> par;
    {
        std::lock_guard<std::mutex> l(mutex_);
        if (terminada_ || encerrando_) return;
        encerrando_ = true;
        if (consulta_) agenda_->cancelar(*consulta_);
        consulta_.reset();
        par = par_;
    }
    if (par) par->parar_captura();
    // The session keeps itself until the farewell.
    agenda_->agendar(kAtrasoDespedida, [self = shared_from_this()] {
        self->enviar(R"({"t":"fim"})");
        std::function<void()> resto;
        {
            std::lock_guard<std::mutex> l(self->mutex_);
            resto = self->desmontar_travado();
        }
        resto();
    });
}

void CompartilhamentoNativo::avisar_controle(bool concedido) {
    {
        std::lock_guard<std::mutex> l(mutex_);
        if (terminada_) return;
    }
    enviar(concedido ? R"({"t":"controle","concedido":true})"
                     : R"({"t":"controle","concedido":false})");
}

// Polls at once, outside the schedule. If a poll is already under way, it returns without waiting
// for that one.
void CompartilhamentoNativo::conferir() {
    consultar();
}

void CompartilhamentoNativo::agendar_consulta(std::chrono::milliseconds espera) {
    std::lock_guard<std::mutex> l(mutex_);
    if (terminada_ || encerrando_) return;
    std::weak_ptr<CompartilhamentoNativo> fraca = weak_from_this();
    // Scheduled under the lock, so the new id is stored before the task can reach the reset below.
    // The pace is chosen after each poll: fast until an answer has been taken up, slow afterwards.
    consulta_ = agenda_->agendar(espera, [fraca] {
        auto s = fraca.lock();
        if (!s) return;
        s->consultar();
        std::chrono::milliseconds proxima{};
        {
            std::lock_guard<std::mutex> trava(s->mutex_);
            s->consulta_.reset();
            if (s->terminada_ || s->encerrando_) return;
            proxima = s->resposta_aplicada_ ? kConsultaLenta : kConsultaRapida;
        }
        s->agendar_consulta(proxima);
    });
}

void CompartilhamentoNativo::consultar() {
    std::shared_ptr<so::ParTela> par;
    {
        std::lock_guard<std::mutex> l(mutex_);
        // One poll at a time: a scheduled one and one from `conferir` could otherwise both take up
        // the same answer.
        if (consultando_ || terminada_ || encerrando_) return;
        consultando_ = true;
        par = par_;
    }
    auto lido = portas_.consultar();
    std::optional<std::string> aplicar;
    std::string motivo;
    bool conferir_descricao = false;
    {
        std::lock_guard<std::mutex> l(mutex_);
        if (terminada_) {
            consultando_ = false;
            return;
        }
        if (!lido) {
            // A failing poll is ignored, unless the answer could not be applied.
            conferir_descricao = resposta_aplicada_;
        } else if (lido->status == "em_andamento") {
            if (!resposta_aplicada_ && lido->resposta) {
                // Marked under the lock before the answer is applied, so it is handed to the peer
                // once, however often later polls bring it again.
                resposta_aplicada_ = true;
                aplicar = lido->resposta;
            }
        } else if (lido->status == "expirado") {
            motivo = "prazo";
        } else if (lido->status != "aceito") {
            motivo = "atendente";
        }
    }
    // A failed application ends the session only if the peer has no remote description; with one
    // in place the session goes on.
    if (aplicar && !par->aplicar_resposta(*aplicar)) conferir_descricao = true;
    if (conferir_descricao && !par->tem_descricao_remota()) motivo = "conexao";
    if (!motivo.empty()) terminar(motivo);
    std::lock_guard<std::mutex> l(mutex_);
    consultando_ = false;
}

}  // namespace quorvel::app
