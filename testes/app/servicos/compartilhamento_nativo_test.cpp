// The program's own sharing session through a fake peer and a hand-moved agenda: the start (no
// screen, refusals, the wait for the gathering), the polls (their rhythm, never two at once,
// the answer applied once), the end reasons, the disconnection grace and the release of held
// input when the link drops, the graceful end and the attendant's messages.
#include "app/servicos/compartilhamento_nativo.hpp"

#include <gtest/gtest.h>

#include <atomic>
#include <condition_variable>
#include <map>
#include <thread>

#include "app/estado/estado.hpp"
#include "app/servicos/entrada_remota.hpp"
#include "app/servicos/suporte.hpp"
#include "testes/apoio/suporte_teste.hpp"

namespace quorvel::app {
namespace {

using std::chrono::milliseconds;

// Timers that fire only when the test moves the time, in order, on the test's thread.
class AgendaFalsa : public Agenda {
  public:
    // The due time counts from the fake clock, so advancing it is the only way to fire a timer.
    // Ids start at 1 because the counter is raised first. The notify wakes esperar_timer, which
    // may be waiting on another thread.
    std::uint64_t agendar(milliseconds espera, std::function<void()> tarefa) override {
        std::lock_guard<std::mutex> l(mutex_);
        timers_[++ultimo_] = {agora_ + espera, std::move(tarefa)};
        mudou_.notify_all();
        return ultimo_;
    }
    // Cancelling an id that is unknown or has already fired does nothing, because avancar removes
    // a timer before it runs its task.
    void cancelar(std::uint64_t id) override {
        std::lock_guard<std::mutex> l(mutex_);
        timers_.erase(id);
    }
    // Runs the due timers one by one, including those that a task sets on the way. With a task
    // that sets itself again every 1500 ms, one call with 3000 runs it twice, at 1500 and at 3000.
    void avancar(milliseconds quanto) {
        std::unique_lock<std::mutex> l(mutex_);
        const milliseconds alvo = agora_ + quanto;
        for (;;) {
            auto proximo = timers_.end();
            // The scan repeats for each timer because the last task may have added or cancelled
            // some. The strict comparison keeps the lowest id on a tie, so timers due at the same
            // moment run in the order they were set.
            for (auto i = timers_.begin(); i != timers_.end(); ++i)
                if (i->second.quando <= alvo &&
                    (proximo == timers_.end() || i->second.quando < proximo->second.quando))
                    proximo = i;
            if (proximo == timers_.end()) break;
            // The clock stops at the due time before the task runs, so a timer set inside the task
            // counts from that moment and not from the end of the advance.
            agora_ = proximo->second.quando;
            auto tarefa = std::move(proximo->second.tarefa);
            // The task is moved out and its entry erased before the lock is released. The mutex is
            // not recursive, so a task that calls agendar or cancelar would deadlock if it were
            // still held, and the iterator must not be used after the unlock.
            timers_.erase(proximo);
            l.unlock();
            tarefa();
            l.lock();
        }
        // The clock reaches the full target even when no timer was due, so several small advances
        // add up exactly: 9999 and then 1 make 10000.
        agora_ = alvo;
    }
    // Waits until a timer `espera` long from now is set (a start waiting for the gathering).
    void esperar_timer(milliseconds espera) {
        std::unique_lock<std::mutex> l(mutex_);
        // The match is exact, so the clock must not move between setting the timer and this wait.
        // There is no time limit: if no such timer is ever set, the test hangs here.
        mudou_.wait(l, [&] {
            for (const auto& [id, t] : timers_)
                if (t.quando == agora_ + espera) return true;
            return false;
        });
    }

  private:
    struct Timer {
        milliseconds quando;
        std::function<void()> tarefa;
    };
    std::mutex mutex_;
    std::condition_variable mudou_;
    milliseconds agora_{0};
    std::uint64_t ultimo_ = 0;
    std::map<std::uint64_t, Timer> timers_;
};

const std::string kOferta = "v=0\r\no=- 1 1 IN IP4 127.0.0.1\r\ns=-\r\nt=0 0\r\na=candidato\r\n";

// Records what the session asks of the peer and answers from plain fields. It fires no event by
// itself: the tests call the callbacks kept in `eventos`, on whichever thread they choose.
struct ParFalso : so::ParTela {
    so::EventosPar eventos;
    so::PedidoPar pedido;
    // False makes the start wait, either for the coleta_completa event or for the timer of
    // kEsperaCandidatos.
    bool coleta = true;
    bool aceita_resposta = true;
    std::optional<std::string> resposta;
    // Setting this only lets enviar succeed; the session hears of the channel only when the test
    // also calls eventos.canal_aberto.
    bool aberto = false;
    std::vector<std::string> enviadas;
    bool captura_parada = false;
    bool fechado = false;

    Resultado<void> criar_oferta() override { return {}; }
    bool coleta_completa() override { return coleta; }
    std::string descricao_local() override { return kOferta; }
    // A refused answer is not stored, so tem_descricao_remota stays false afterwards, as it does
    // before any answer.
    Resultado<void> aplicar_resposta(const std::string& sdp) override {
        if (!aceita_resposta) return falha("não");
        resposta = sdp;
        return {};
    }
    bool tem_descricao_remota() override { return resposta.has_value(); }
    bool canal_aberto() override { return aberto; }
    bool enviar(const std::string& texto) override {
        if (!aberto) return false;
        enviadas.push_back(texto);
        return true;
    }
    void parar_captura() override { captura_parada = true; }
    void fechar() override { fechado = true; }
};

struct FabricaFalsa : so::FabricaParTela {
    bool sem_tela = false;
    bool coleta = true;
    // A pointer without ownership: the unique_ptr goes to the caller of criar, so this is good
    // only while that caller keeps the peer. It stays null when sem_tela made criar return early.
    ParFalso* ultimo = nullptr;
    std::unique_ptr<so::ParTela> criar(const so::PedidoPar& pedido,
                                       so::EventosPar eventos) override {
        if (sem_tela) return nullptr;
        auto par = std::make_unique<ParFalso>();
        par->pedido = pedido;
        par->eventos = std::move(eventos);
        // Copied at creation, so a test that wants a waiting start must set the factory's field
        // before starting the session.
        par->coleta = coleta;
        ultimo = par.get();
        return par;
    }
};

// One scene per session. The port lambdas capture `this`, so the scene must outlive the session
// that uses them; the tests declare it first, which makes it the last to be destroyed.
struct Cena {
    FabricaFalsa fabrica;
    std::shared_ptr<AgendaFalsa> agenda = std::make_shared<AgendaFalsa>();
    // The support service's status answers, in order; the last one repeats.
    std::vector<Resultado<PortasCompartilhamento::Estado>> status{
        PortasCompartilhamento::Estado{"aceito", std::nullopt}};
    // Raised when a poll finishes, not when it begins, so a held poll is not counted yet.
    std::size_t consultas = 0;
    Resultado<bool> descricao = true;
    Resultado<void> oferta;
    std::vector<std::string> ofertas;
    std::vector<std::string> descritas;
    std::vector<std::string> entradas;
    int avisos = 0;
    // While set, a poll waits until it is cleared.
    std::mutex mutex;
    std::condition_variable cv;
    bool segurar = false;
    // Set by the poll itself once it is inside the port, so a test can wait until the poll has
    // really begun before it acts.
    bool segurando = false;
    std::atomic<int> em_curso{0};
    int maximo_em_curso = 0;

    // Every port records its call before it answers, so a refused call still leaves a trace.
    // soltar_entradas is not assigned here; the test of the dropped link assigns its own.
    PortasCompartilhamento portas() {
        PortasCompartilhamento p;
        p.descrever = [this](std::uint32_t indice, std::int32_t l, std::int32_t a) {
            descritas.push_back(std::to_string(indice) + ":" + std::to_string(l) + "x" +
                                std::to_string(a));
            return descricao;
        };
        p.ofertar = [this](std::string sdp) {
            ofertas.push_back(sdp);
            return oferta;
        };
        p.consultar = [this]() {
            // The counter goes up before the hold and down after the answer, so two overlapping
            // polls would leave a maximum of 2.
            maximo_em_curso = std::max(maximo_em_curso, ++em_curso);
            {
                std::unique_lock<std::mutex> l(mutex);
                segurando = segurar;
                cv.notify_all();
                cv.wait(l, [this] { return !segurar; });
                segurando = false;
            }
            // The index stops at the last entry: with two answers, polls 1, 2 and 3 get entries 0,
            // 1 and 1. The list must not be empty, since size() - 1 would then wrap round to a
            // huge number.
            auto r = status[std::min(consultas, status.size() - 1)];
            ++consultas;
            --em_curso;
            return r;
        };
        p.entrada = [this](const std::string& m) { entradas.push_back(m); };
        p.avisar = [this] { ++avisos; };
        return p;
    }

    PedidoCompartilhamento pedido() {
        PedidoCompartilhamento p;
        p.area = {0, 0, 1920, 1080};
        p.indice = 0;
        p.servidores = {{{"stun:stun.test:3478"}, "", ""}};
        return p;
    }

    // Uses EXPECT because the ASSERT macros cannot return from a function that yields a value. A
    // failed start gives null, which callers have to check before using the session.
    std::shared_ptr<CompartilhamentoNativo> iniciar() {
        auto r = CompartilhamentoNativo::iniciar(fabrica, agenda, portas(), pedido());
        EXPECT_TRUE(r) << (r ? "" : r.erro().texto);
        return r ? *r : nullptr;
    }
    ParFalso& par() { return *fabrica.ultimo; }
};

PortasCompartilhamento::Estado st(const char* status, std::optional<std::string> resposta = {}) {
    return {status, std::move(resposta)};
}

const std::string kResposta = "v=0\r\no=- 2 2 IN IP4 127.0.0.1\r\ns=-\r\nt=0 0\r\na=resposta\r\n";

// The frame rate and the channel label are not in pedido(), so they come from the session itself.
// The description carries the monitor's index and size, and the offer is the peer's local
// description unchanged.
TEST(CompartilhamentoNativo, ComecaComOMonitorEscolhidoEOfereceComOsCandidatos) {
    Cena c;
    auto s = c.iniciar();
    ASSERT_TRUE(s);
    EXPECT_EQ(c.par().pedido.area, (so::Retangulo{0, 0, 1920, 1080}));
    EXPECT_EQ(c.par().pedido.quadros_por_segundo, 15);
    EXPECT_EQ(c.par().pedido.rotulo_canal, "kx-suporte");
    EXPECT_EQ(c.par().pedido.servidores.size(), 1u);
    EXPECT_EQ(c.descritas, (std::vector<std::string>{"0:1920x1080"}));
    EXPECT_EQ(c.ofertas, (std::vector<std::string>{kOferta}));
    EXPECT_TRUE(s->controlavel());
}

// The empty `descritas` in the first case shows that the peer is created before the service is
// told anything. Only that failure sets sem_tela; refusals by the service keep their own text.
TEST(CompartilhamentoNativo, FalhasDoComeco) {
    {
        Cena c;
        c.fabrica.sem_tela = true;
        auto r = CompartilhamentoNativo::iniciar(c.fabrica, c.agenda, c.portas(), c.pedido());
        ASSERT_FALSE(r);
        EXPECT_TRUE(r.erro().sem_tela);
        EXPECT_TRUE(c.descritas.empty());
    }
    // Step 3 fails in descrever, so nothing is offered; step 6 fails in ofertar, so one offer has
    // already been recorded. The peer exists in both cases and has to be shut down.
    for (int passo : {3, 6}) {
        Cena c;
        if (passo == 3)
            c.descricao = falha("Não há atendimento de suporte em andamento.");
        else
            c.oferta = falha("Sem conexão.");
        auto r = CompartilhamentoNativo::iniciar(c.fabrica, c.agenda, c.portas(), c.pedido());
        ASSERT_FALSE(r);
        EXPECT_FALSE(r.erro().sem_tela);
        EXPECT_EQ(r.erro().texto,
                  passo == 3 ? "Não há atendimento de suporte em andamento." : "Sem conexão.");
        EXPECT_EQ(c.ofertas.size(), passo == 3 ? 0u : 1u);
        // The capture stops at once and the connection closes 250 ms later.
        EXPECT_TRUE(c.par().captura_parada);
        // 249 ms and then 1 ms pin the delay from both sides: still open just before 250, closed
        // exactly at it.
        c.agenda->avancar(milliseconds(249));
        EXPECT_FALSE(c.par().fechado);
        c.agenda->avancar(milliseconds(1));
        EXPECT_TRUE(c.par().fechado);
        // No poll ever runs.
        c.agenda->avancar(milliseconds(60000));
        EXPECT_EQ(c.consultas, 0u);
    }
}

// With the gathering unfinished, iniciar blocks its caller, so it runs on a thread of its own
// while this one moves the time or fires the event.
TEST(CompartilhamentoNativo, AOfertaEsperaACompletaColetaOuDezSegundos) {
    for (bool completa : {true, false}) {
        Cena c;
        c.fabrica.coleta = false;
        std::shared_ptr<CompartilhamentoNativo> s;
        std::thread inicio([&] { s = c.iniciar(); });
        // Without this wait the clock could move before the start sets its timer; the timer would
        // then count from 9999, and the single millisecond below would not reach it.
        c.agenda->esperar_timer(kEsperaCandidatos);
        c.agenda->avancar(milliseconds(9999));
        EXPECT_TRUE(c.ofertas.empty());
        if (completa)
            c.par().eventos.coleta_completa();
        else
            c.agenda->avancar(milliseconds(1));
        // The join comes before `s` is read, because the other thread writes it.
        inicio.join();
        ASSERT_TRUE(s);
        EXPECT_EQ(c.ofertas.size(), 1u);
    }
}

// The polls fall at 1500, 3000 and 4500 ms. The third brings the answer, so the fourth comes at
// 14500.
TEST(CompartilhamentoNativo, ConsultasRapidasAteAResposta_DepoisLentas) {
    Cena c;
    c.status = {st("aceito"), st("aceito"), st("em_andamento", kResposta),
                st("em_andamento", "v=0\r\noutra")};
    auto s = c.iniciar();
    c.agenda->avancar(milliseconds(1499));
    EXPECT_EQ(c.consultas, 0u);
    c.agenda->avancar(milliseconds(1));
    EXPECT_EQ(c.consultas, 1u);
    // Covers two polls in one advance, at 3000 and at 4500; the second of them carries the answer.
    c.agenda->avancar(milliseconds(3000));
    EXPECT_EQ(c.consultas, 3u);
    EXPECT_EQ(c.par().resposta, kResposta);
    // Applied: the next poll comes 10 s later, and a later answer is not applied again.
    c.agenda->avancar(milliseconds(9999));
    EXPECT_EQ(c.consultas, 3u);
    c.agenda->avancar(milliseconds(1));
    EXPECT_EQ(c.consultas, 4u);
    // The fourth status holds a different description, so an unchanged value proves that it was
    // ignored.
    EXPECT_EQ(c.par().resposta, kResposta);
    EXPECT_FALSE(s->terminada());
    EXPECT_TRUE(s->tirar_eventos().empty());
}

// The first poll finds "aceito" and goes on; the second, at 3000 ms, finds the closing status.
// Only "expirado" gives the reason "prazo"; even a return to "pedido" counts as ended by the
// attendant.
TEST(CompartilhamentoNativo, StatusQueEncerram) {
    const std::pair<const char*, const char*> casos[] = {
        {"expirado", "prazo"},     {"encerrado", "atendente"}, {"cancelado", "atendente"},
        {"recusado", "atendente"}, {"pedido", "atendente"},
    };
    for (const auto& [status, motivo] : casos) {
        Cena c;
        c.status = {st("aceito"), st(status)};
        auto s = c.iniciar();
        c.agenda->avancar(milliseconds(3000));
        EXPECT_TRUE(s->terminada()) << status;
        EXPECT_EQ(s->tirar_eventos(), (std::vector<EventoTela>{{"fim", motivo}})) << status;
        EXPECT_TRUE(c.par().captura_parada);
        // No polling after the end.
        c.agenda->avancar(milliseconds(60000));
        EXPECT_EQ(c.consultas, 2u) << status;
        EXPECT_TRUE(c.par().fechado);
    }
}

// A failed poll before the answer leaves the session alive, and the next one goes on normally. An
// answer that the peer refuses ends it with "conexao".
TEST(CompartilhamentoNativo, ConsultaQueFalhaSoEncerraSeARespostaNaoFoiAplicada) {
    {
        Cena c;
        c.status = {falha("Sem conexão."), st("aceito")};
        auto s = c.iniciar();
        c.agenda->avancar(milliseconds(3000));
        EXPECT_FALSE(s->terminada());
    }
    {
        Cena c;
        c.status = {st("em_andamento", kResposta)};
        c.fabrica.ultimo = nullptr;
        auto s = c.iniciar();
        // Set after the start because the peer does not exist before, and still in time because
        // the first poll runs only at 1500 ms.
        c.par().aceita_resposta = false;
        c.agenda->avancar(milliseconds(1500));
        EXPECT_EQ(s->tirar_eventos(), (std::vector<EventoTela>{{"fim", "conexao"}}));
    }
}

TEST(CompartilhamentoNativo, NuncaDuasConsultasAoMesmoTempo) {
    Cena c;
    auto s = c.iniciar();
    {
        std::lock_guard<std::mutex> l(c.mutex);
        c.segurar = true;
    }
    // The scheduled poll waits for the service; "conferir" meanwhile does nothing.
    std::thread agendada([&] { c.agenda->avancar(milliseconds(1500)); });
    {
        std::unique_lock<std::mutex> l(c.mutex);
        c.cv.wait(l, [&] { return c.segurando; });
    }
    s->conferir();
    s->conferir();
    {
        std::lock_guard<std::mutex> l(c.mutex);
        c.segurar = false;
    }
    c.cv.notify_all();
    agendada.join();
    // A count of 1 shows that both calls to conferir were dropped and not queued for later.
    EXPECT_EQ(c.consultas, 1u);
    EXPECT_EQ(c.maximo_em_curso, 1);
    // "conferir" polls at once when none runs; the schedule goes on.
    s->conferir();
    EXPECT_EQ(c.consultas, 2u);
    c.agenda->avancar(milliseconds(1500));
    EXPECT_EQ(c.consultas, 3u);
}

// The first drop lasts 10000 ms and 5000 more pass after the return. That is beyond 12000 in all,
// so the return must have cancelled the grace.
TEST(CompartilhamentoNativo, DesconexaoTemDozeSegundosDeTolerancia) {
    Cena c;
    auto s = c.iniciar();
    auto& conexao = c.par().eventos.conexao;
    conexao(so::EstadoConexaoPar::desconectada);
    c.agenda->avancar(milliseconds(10000));
    conexao(so::EstadoConexaoPar::conectada);
    c.agenda->avancar(milliseconds(5000));
    EXPECT_FALSE(s->terminada());
    conexao(so::EstadoConexaoPar::desconectada);
    // The second drop gets a full grace of its own: 11999 ms is not enough, and one more ends the
    // session.
    c.agenda->avancar(milliseconds(11999));
    EXPECT_FALSE(s->terminada());
    c.agenda->avancar(milliseconds(1));
    EXPECT_EQ(s->tirar_eventos(), (std::vector<EventoTela>{{"fim", "conexao"}}));

    Cena d;
    auto t = d.iniciar();
    // A failed connection has no grace; the end is reported without moving the clock.
    d.par().eventos.conexao(so::EstadoConexaoPar::falhou);
    EXPECT_EQ(t->tirar_eventos(), (std::vector<EventoTela>{{"fim", "conexao"}}));
}

// The attendant's link drops while he holds keys and a button with control granted: they are
// released at once, long before the grace ends the session; when the link comes back, control is
// still his and nothing is held.
TEST(CompartilhamentoNativo, LigacaoCaidaSoltaOQueOAtendenteSegura) {
    for (auto queda : {so::EstadoConexaoPar::desconectada, so::EstadoConexaoPar::falhou}) {
        const InstanteSuporte agora{std::chrono::hours(5)};
        EstadoSuporte suporte;
        {
            auto d = suporte.dados_sessao.travar().value();
            d->sessao_suporte.fase = FaseSuporte::em_andamento;
            d->sessao_suporte.iniciado_em = d->sessao_suporte.confirmado_em = agora;
            d->sessao_suporte.monitor = MonitorCapturado{0, 0, 1920, 1080};
            d->sessao_suporte.controle = true;
        }
        testes::InjetorGravador injetor;
        Cena c;
        auto portas = c.portas();
        // Passes the messages to the real input code instead of just recording them, so the list
        // of held keys is the genuine one. The ports have to be changed before the start, which is
        // why Cena::iniciar is not used.
        portas.entrada = [&](const std::string& m) {
            executar_entrada(suporte, injetor, m, agora);
        };
        portas.soltar_entradas = [&] { soltar_entradas_do_atendente(suporte, injetor); };
        auto r = CompartilhamentoNativo::iniciar(c.fabrica, c.agenda, portas, c.pedido());
        ASSERT_TRUE(r);
        auto s = *r;
        auto& mensagem = c.par().eventos.mensagem;
        mensagem(R"({"t":"tecla","a":"apertar","code":"ControlLeft"})");
        mensagem(R"({"t":"mouse","a":"apertar","x":0.5,"y":0.5,"botao":0})");
        ASSERT_EQ(injetor.lidos().size(), 2u);
        // Cleared so that what is read next can only come from the change of connection.
        injetor.limpar();

        c.par().eventos.conexao(so::EstadoConexaoPar::conectada);
        EXPECT_TRUE(injetor.lidos().empty());
        c.par().eventos.conexao(queda);
        // Each held item is released by an injection of its own, the key before the button. The
        // button goes up with position 0,0 and no movement flag.
        const std::vector<std::vector<so::RegistroEntrada>> soltos{
            {so::RegistroTecla{0x1D, so::kTeclaScan | so::kTeclaSobe}},
            {so::RegistroMouse{0, 0, 0, so::kMouseEsquerdoSobe}}};
        EXPECT_EQ(injetor.lidos(), soltos);
        EXPECT_TRUE(suporte.entradas_presas.travar().value()->vazia());
        if (queda == so::EstadoConexaoPar::falhou) {
            EXPECT_EQ(s->tirar_eventos(), (std::vector<EventoTela>{{"fim", "conexao"}}));
            continue;
        }

        // Back within the grace: the session goes on, control is still granted, nothing held.
        c.agenda->avancar(milliseconds(5000));
        c.par().eventos.conexao(so::EstadoConexaoPar::conectada);
        // A whole further grace goes by after the return, so a timer left over from the drop would
        // have fired by now.
        c.agenda->avancar(kToleranciaDesconexao);
        EXPECT_FALSE(s->terminada());
        EXPECT_TRUE(suporte.dados_sessao.travar().value()->sessao_suporte.controle);
        injetor.limpar();
        mensagem(R"({"t":"tecla","a":"apertar","code":"KeyA"})");
        // Only the new key goes down; ControlLeft is not pressed again when the link returns.
        EXPECT_EQ(injetor.lidos(), (std::vector<std::vector<so::RegistroEntrada>>{
                                       {so::RegistroTecla{0x1E, so::kTeclaScan}}}));
    }
}

TEST(CompartilhamentoNativo, CanalAbertoMandaOlaECadaFimEContadoUmaVez) {
    Cena c;
    auto s = c.iniciar();
    // Must come before the event, because enviar refuses while this is false and the hello would
    // not be recorded.
    c.par().aberto = true;
    c.par().eventos.canal_aberto();
    EXPECT_EQ(c.par().enviadas,
              (std::vector<std::string>{
                  R"({"t":"ola","largura":1920,"altura":1080,"controlavel":true})"}));
    EXPECT_EQ(s->tirar_eventos(), (std::vector<EventoTela>{{"conectado", ""}}));
    EXPECT_GE(c.avisos, 1);
    s->avisar_controle(true);
    EXPECT_EQ(c.par().enviadas.back(), R"({"t":"controle","concedido":true})");

    // Three causes of an end arrive in a row, and the first one decides the reason; the other two
    // add no second event.
    c.par().eventos.captura_terminada();
    c.par().eventos.canal_fechado();
    c.par().eventos.conexao(so::EstadoConexaoPar::falhou);
    EXPECT_EQ(s->tirar_eventos(), (std::vector<EventoTela>{{"fim", "captura"}}));
    // Late events of the closed connection change nothing.
    c.par().eventos.mensagem(R"({"t":"pedir_controle"})");
    s->avisar_controle(false);
    EXPECT_TRUE(s->tirar_eventos().empty());
    // Still the hello and the first control notice: the notice given after the end was not sent.
    EXPECT_EQ(c.par().enviadas.size(), 2u);
}

// The picture stops at 0 ms, the goodbye goes out at 1500 and the connection closes at 1750. The
// open event is never fired, so there is no hello among the messages sent.
TEST(CompartilhamentoNativo, FimGraciosoMandaFimUmSegundoEMeioDepois) {
    Cena c;
    auto s = c.iniciar();
    c.par().aberto = true;
    s->encerrar();
    EXPECT_TRUE(c.par().captura_parada);
    EXPECT_TRUE(s->terminada());
    // The polls stop with the picture.
    c.agenda->avancar(milliseconds(1499));
    EXPECT_EQ(c.consultas, 0u);
    EXPECT_TRUE(c.par().enviadas.empty());
    c.agenda->avancar(milliseconds(1));
    EXPECT_EQ(c.par().enviadas, (std::vector<std::string>{R"({"t":"fim"})"}));
    EXPECT_FALSE(c.par().fechado);
    c.agenda->avancar(milliseconds(250));
    EXPECT_TRUE(c.par().fechado);
    // No reason is reported: the client knows.
    c.par().eventos.canal_fechado();
    EXPECT_TRUE(s->tirar_eventos().empty());
}

TEST(CompartilhamentoNativo, MensagensDoAtendente) {
    const std::string entrada = R"({"t":"tecla","code":"KeyA","a":"apertar"})";
    // Input is sorted by its "t" alone, wherever it stands in the object, and its other members
    // are not checked here: a "tecla" with neither action nor code still counts as input. A
    // control request must have no extra member.
    const std::pair<std::string, MensagemAtendente> casos[] = {
        {entrada, MensagemAtendente::entrada},
        {R"({"t":"mouse","a":"mover","x":0.5,"y":0.5})", MensagemAtendente::entrada},
        {R"({"a":"mover","t":"roda","x":0,"y":0,"dy":120})", MensagemAtendente::entrada},
        {R"({"t":"pedir_controle"})", MensagemAtendente::pedir_controle},
        {R"({"t":"pedir_controle","x":1})", MensagemAtendente::ignorada},
        {R"({"t":"soltar_controle"})", MensagemAtendente::soltar_controle},
        {R"({"t":"fim"})", MensagemAtendente::fim},
        {R"([{"t":"fim"}])", MensagemAtendente::ignorada},
        {R"({"t":1})", MensagemAtendente::ignorada},
        {R"({"t":"ola"})", MensagemAtendente::ignorada},
        {"fim", MensagemAtendente::ignorada},
        // 512 bytes are read, 513 are not (counted in UTF-8: "ç" is two).
        {R"({"t":"tecla","x":")" + std::string(512 - 20, 'a') + R"("})",
         MensagemAtendente::entrada},
        {R"({"t":"tecla","x":")" + std::string(512 - 21, 'a') + "ç" + R"("})",
         MensagemAtendente::ignorada},
    };
    for (const auto& [texto, esperado] : casos)
        EXPECT_EQ(classificar_mensagem(texto), esperado) << texto;
    // Checks the example itself: the text around the filler takes 20 bytes, so 492 letters make
    // 512. With 491 letters and the two bytes of "ç" it comes to 513.
    EXPECT_EQ(std::string(R"({"t":"tecla","x":")" + std::string(512 - 20, 'a') + R"("})").size(),
              512u);

    Cena c;
    auto s = c.iniciar();
    auto& mensagem = c.par().eventos.mensagem;
    mensagem(entrada);
    mensagem(R"({"t":"pedir_controle"})");
    mensagem(R"({"t":"pedir_controle","x":1})");
    mensagem(R"({"t":"soltar_controle"})");
    // The port gets the text exactly as it arrived, and control requests never reach it.
    EXPECT_EQ(c.entradas, (std::vector<std::string>{entrada}));
    EXPECT_EQ(s->tirar_eventos(),
              (std::vector<EventoTela>{{"pedir_controle", ""}, {"soltar_controle", ""}}));
    mensagem(R"({"t":"fim"})");
    EXPECT_EQ(s->tirar_eventos(), (std::vector<EventoTela>{{"fim", "atendente"}}));
    mensagem(entrada);
    // Input that arrives after the end is dropped, so the count stays at 1.
    EXPECT_EQ(c.entradas.size(), 1u);
}

// Whoever ends the support session (the banner window, the emergency key, a reloaded page), the
// program's own sharing stops its picture at once and says goodbye, without waiting for a poll.
class CompartilhamentoNoSuporte : public testes::SuporteTeste {};

TEST_F(CompartilhamentoNoSuporte, EncerrarOAtendimentoParaOCompartilhamento) {
    Cena c;
    auto s = c.iniciar();
    c.par().aberto = true;
    {
        bool envenenada = false;
        *t->estado_suporte->compartilhamento.travar_sempre(envenenada) = s;
    }
    encerrar_suporte(aplicacao.app, kPorTeclaEmergencia);
    EXPECT_TRUE(c.par().captura_parada);
    EXPECT_TRUE(s->terminada());
    c.agenda->avancar(kAtrasoDespedida);
    EXPECT_EQ(c.par().enviadas, (std::vector<std::string>{R"({"t":"fim"})"}));
    // The goodbye comes 1500 ms after the end, when the first poll would also have been due; 0
    // shows that the poll was dropped.
    EXPECT_EQ(c.consultas, 0u);
}

}  // namespace
}  // namespace quorvel::app
