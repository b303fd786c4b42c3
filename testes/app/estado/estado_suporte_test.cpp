// The support session's state: the time rules at their boundaries, the order of the control
// checks, the pending-request check, the input admission window, a session lock left unusable,
// and the state as the interface reads it.
#include "app/estado/estado_suporte.hpp"

#include <gtest/gtest.h>

#include <functional>
#include <nlohmann/json.hpp>

#include "dominio/json.hpp"

namespace quorvel::app {
namespace {

using namespace std::chrono_literals;

// A fixed instant that every test passes in explicitly, so the time limits are checked without
// waiting. It lies far enough from the clock's epoch to allow a reading 10 s earlier.
const InstanteSuporte kInicio{std::chrono::hours(100)};

// Fills the sixteen bytes with consecutive values, so `uuid(0)` prints as
// 00010203-0405-0607-0809-0a0b0c0d0e0f and different first bytes give different ids. The cast
// wraps past 255.
dominio::Uuid uuid(std::uint8_t primeiro) {
    dominio::Uuid u{};
    for (std::uint8_t i = 0; i < 16; ++i)
        u[i] = static_cast<std::uint8_t>(primeiro + i);
    return u;
}

SessaoSuporte aceita(dominio::Uuid id = uuid(0)) {
    SessaoSuporte s;
    s.fase = FaseSuporte::aceito;
    s.atendente = "Bia";
    s.id = id;
    s.aceito_em = kInicio;
    return s;
}

// Start and last confirmation are the same instant, so an offset from `kInicio` measures both the
// session's 3600 s limit and the control's 45 s limit.
SessaoSuporte rodando(bool controle, std::optional<MonitorCapturado> monitor,
                      dominio::Uuid id = uuid(0)) {
    SessaoSuporte s = aceita(id);
    s.fase = FaseSuporte::em_andamento;
    s.iniciado_em = s.confirmado_em = kInicio;
    s.controle = controle;
    s.monitor = monitor;
    return s;
}

const MonitorCapturado kMonitor{0, 0, 1920, 1080};

// Replaces only the session; the pending request, the withdrawal count and the admitted inputs
// stay as they were. The lock lasts for this one statement, so the caller can lock again straight
// away.
void por(EstadoSuporte& e, SessaoSuporte s) {
    e.dados_sessao.travar().value()->sessao_suporte = std::move(s);
}

TEST(EstadoSuporte, RegrasDeTempoNosLimites) {
    struct Caso {
        const char* nome;
        SessaoSuporte sessao;
        std::chrono::nanoseconds depois;
        const char* fase;
        bool controle;
        std::uint64_t segundos;
    };
    // The limits are inclusive: exactly 240 s, 3600 s or 45 s still counts, and one millisecond
    // more does not. Passing 45 s costs only the control while the session goes on. The seconds
    // are whole, so 45.001 s gives 45, and a clock earlier than the start gives 0 rather than a
    // negative or wrapped number.
    const Caso casos[] = {
        {"aceito a 240 s", aceita(), 240s, "aceito", false, 0},
        {"aceito a 240,001 s", aceita(), 240s + 1ms, "livre", false, 0},
        {"em andamento no início", rodando(true, kMonitor), 0s, "em_andamento", true, 0},
        {"em andamento a 3600 s", rodando(false, kMonitor), 3600s, "em_andamento", false, 3600},
        {"em andamento a 3600,001 s", rodando(false, kMonitor), 3600s + 1ms, "livre", false, 0},
        {"controle a 45 s", rodando(true, kMonitor), 45s, "em_andamento", true, 45},
        {"controle a 45,001 s", rodando(true, kMonitor), 45s + 1ms, "em_andamento", false, 45},
        {"relógio antes do início", rodando(true, kMonitor), -10s, "em_andamento", true, 0},
    };
    for (const Caso& c : casos) {
        // A new state for each case, because reading it can change it: an expired control is
        // switched off by the read itself.
        EstadoSuporte e;
        por(e, c.sessao);
        SituacaoSuporte s = situacao_suporte(e, kInicio + c.depois);
        EXPECT_EQ(s.fase, c.fase) << c.nome;
        EXPECT_EQ(s.controle, c.controle) << c.nome;
        EXPECT_EQ(s.segundos, c.segundos) << c.nome;
    }
}

TEST(EstadoSuporte, ControleQueCaducouNaoVoltaComConfirmacao) {
    EstadoSuporte e;
    por(e, rodando(true, kMonitor));
    // At 46 s the confirmation is older than 45 s, so this read turns control off for good. The
    // confirmation written next is only 1 s old at the last check, yet control must stay off until
    // it is granted again.
    EXPECT_FALSE(controle_ativo(e, kInicio + 46s));
    e.dados_sessao.travar().value()->sessao_suporte.confirmado_em = kInicio + 47s;
    EXPECT_FALSE(controle_ativo(e, kInicio + 48s));
}

TEST(EstadoSuporte, OrdemDasConferenciasAoLiberarControle) {
    struct Caso {
        const char* nome;
        SessaoSuporte sessao;
        dominio::Uuid pedido;
        std::optional<ErroSessaoSuporte> erro;
    };
    // The rows fix which refusal wins. A session that is not running answers `SemSessao` even
    // though it also has no monitor; in a running one, the missing monitor is reported before a
    // wrong id.
    const Caso casos[] = {
        {"sem monitor, id certo", rodando(false, std::nullopt), uuid(0),
         ErroSessaoSuporte::TelaNaoControlavel},
        {"sem monitor, outro id", rodando(false, std::nullopt), uuid(1),
         ErroSessaoSuporte::TelaNaoControlavel},
        {"com monitor, outro id", rodando(false, kMonitor), uuid(1), ErroSessaoSuporte::SemSessao},
        {"aceito", aceita(), uuid(0), ErroSessaoSuporte::SemSessao},
        {"livre", SessaoSuporte{}, uuid(0), ErroSessaoSuporte::SemSessao},
        {"com monitor, id certo", rodando(false, kMonitor), uuid(0), std::nullopt},
    };
    for (const Caso& c : casos) {
        EstadoSuporte e;
        por(e, c.sessao);
        // Nothing has been withdrawn in this fresh state, so a grant that passes the checks must
        // also take effect.
        auto r = liberar_controle(e, InicioControle{c.pedido, 0}, kInicio + 1s);
        if (c.erro) {
            ASSERT_FALSE(r) << c.nome;
            EXPECT_EQ(r.erro(), *c.erro) << c.nome;
        } else {
            ASSERT_TRUE(r) << c.nome;
            // The result has two levels: having a value means that the checks passed, and the
            // value itself tells whether control was really turned on.
            EXPECT_TRUE(*r) << c.nome;
            EXPECT_TRUE(controle_ativo(e, kInicio + 1s)) << c.nome;
        }
        // The start of a grant sees the same refusals, except the id it takes from the session.
        auto inicio = conferir_controle(e, kInicio + 1s);
        if (c.erro && (*c.erro == ErroSessaoSuporte::TelaNaoControlavel ||
                       c.sessao.fase != FaseSuporte::em_andamento))
            EXPECT_EQ(inicio.erro(), *c.erro) << c.nome;
        else
            EXPECT_TRUE(inicio) << c.nome;
    }
    EXPECT_EQ(texto_erro_sessao(ErroSessaoSuporte::TelaNaoControlavel),
              "Para o atendente usar o mouse e o teclado, compartilhe a tela inteira (não uma "
              "janela).");
}

TEST(EstadoSuporte, RetiradaDuranteALiberacaoPrevalece) {
    // Whatever happens between the start of a grant and its end that withdraws control (or changes
    // the shared monitor) keeps control off; re-sharing the same monitor does not.
    struct Caso {
        const char* nome;
        std::function<void(DadosSessaoSuporte&)> entretanto;
        bool liberado;
    };
    // Control is still off when `retirar_controle_sessao` runs, hence its false result, but the
    // withdrawal counts all the same and blocks the grant in progress.
    const Caso casos[] = {
        {"nada", [](DadosSessaoSuporte&) {}, true},
        {"retirada", [](DadosSessaoSuporte& d) { EXPECT_FALSE(retirar_controle_sessao(d)); },
         false},
        {"outro monitor",
         [](DadosSessaoSuporte& d) {
             // Same size but a different origin, which is enough to make it another monitor.
             ASSERT_TRUE(trocar_monitor(d, MonitorCapturado{1920, 0, 1920, 1080}));
         },
         false},
        {"mesmo monitor", [](DadosSessaoSuporte& d) { ASSERT_TRUE(trocar_monitor(d, kMonitor)); },
         true},
    };
    for (const Caso& c : casos) {
        EstadoSuporte e;
        por(e, rodando(false, kMonitor));
        // A grant has two halves, and the lock is free between them. What this first half returns
        // lets `liberar_controle` notice what happened in the meantime.
        auto inicio = conferir_controle(e, kInicio + 1s);
        ASSERT_TRUE(inicio) << c.nome;
        // The temporary guard lives until the end of the statement, so the change runs under the
        // lock and releases it before the second half starts.
        c.entretanto(*e.dados_sessao.travar().value());
        auto r = liberar_controle(e, *inicio, kInicio + 2s);
        // A grant overtaken by a withdrawal is not an error: the call succeeds and carries false.
        ASSERT_TRUE(r) << c.nome;
        EXPECT_EQ(*r, c.liberado) << c.nome;
        EXPECT_EQ(controle_ativo(e, kInicio + 2s), c.liberado) << c.nome;
    }
}

TEST(EstadoSuporte, StatusDoServicoMoveASessao) {
    struct Caso {
        const char* nome;
        SessaoSuporte antes;
        dominio::Uuid id;
        StatusPedido status;
        const char* fase;
        bool controle;
    };
    // Only `aceito` and `em_andamento` keep a session open; the `cancelado` and `pedido` rows both
    // end it. A status for another id is ignored, even a closing one, and a status cannot create a
    // session out of the free state.
    const Caso casos[] = {
        {"aceito continua", aceita(), uuid(0), StatusPedido::aceito, "aceito", false},
        {"aceito começa", aceita(), uuid(0), StatusPedido::em_andamento, "em_andamento", false},
        {"confirmação mantém o controle", rodando(true, kMonitor), uuid(0),
         StatusPedido::em_andamento, "em_andamento", true},
        {"cancelado encerra", rodando(true, kMonitor), uuid(0), StatusPedido::cancelado, "livre",
         false},
        {"pedido encerra", aceita(), uuid(0), StatusPedido::pedido, "livre", false},
        {"outra sessão não muda", aceita(), uuid(1), StatusPedido::encerrado, "aceito", false},
        {"livre não renasce", SessaoSuporte{}, uuid(0), StatusPedido::em_andamento, "livre", false},
    };
    for (const Caso& c : casos) {
        EstadoSuporte e;
        por(e, c.antes);
        // Nothing reads the state before this call, so the control granted at `kInicio` has not
        // been switched off yet and the renewed confirmation keeps it. At 140 s that confirmation
        // is 40 s old, within the 45 s limit.
        aplicar_status(*e.dados_sessao.travar().value(), c.id, c.status, kInicio + 100s);
        // 100 s later the confirmation is renewed (control still on) or the session just began.
        SituacaoSuporte s = situacao_suporte(e, kInicio + 140s);
        EXPECT_EQ(s.fase, c.fase) << c.nome;
        EXPECT_EQ(s.controle, c.controle) << c.nome;
        // The running time counts from the status that started the session, not from its
        // acceptance: 140 s - 100 s = 40 s.
        if (std::string(c.fase) == "em_andamento" && c.antes.fase == FaseSuporte::aceito) {
            EXPECT_EQ(s.segundos, 40u) << c.nome;
        }
    }
}

TEST(EstadoSuporte, MonitorTrocadoRetiraOControle) {
    EstadoSuporte e;
    por(e, rodando(true, kMonitor));
    // This guard is held to the end of the test, so everything below works on the data directly
    // and avoids the functions that lock `e` themselves.
    auto d = e.dados_sessao.travar().value();
    ASSERT_TRUE(trocar_monitor(*d, kMonitor));
    EXPECT_TRUE(d->sessao_suporte.controle);
    // Sharing the same monitor again must not count as a withdrawal, or it would cancel a grant in
    // progress. Losing the monitor does count, and takes the counter to 1.
    EXPECT_EQ(d->retiradas, 0u);
    ASSERT_TRUE(trocar_monitor(*d, std::nullopt));
    EXPECT_FALSE(d->sessao_suporte.controle);
    EXPECT_EQ(d->retiradas, 1u);
    d->sessao_suporte = SessaoSuporte{};
    // A monitor needs an open session, but an accepted one is enough: the screen can be chosen
    // before the session starts running.
    EXPECT_EQ(trocar_monitor(*d, kMonitor).erro(), ErroSessaoSuporte::SemSessao);
    d->sessao_suporte = aceita();
    ASSERT_TRUE(trocar_monitor(*d, kMonitor));
    EXPECT_EQ(d->sessao_suporte.monitor, kMonitor);
}

TEST(EstadoSuporte, ConferirPedido) {
    DadosSessaoSuporte d;
    EXPECT_EQ(conferir_pedido(d, uuid(0)).erro(), ErroSessaoSuporte::PedidoIndisponivel);
    d.pedido_pendente = PedidoPendente{"Bia", uuid(0)};
    EXPECT_EQ(conferir_pedido(d, uuid(1)).erro(), ErroSessaoSuporte::PedidoIndisponivel);
    EXPECT_EQ(*conferir_pedido(d, uuid(0)), (PedidoPendente{"Bia", uuid(0)}));
    // The same request and id that passed just above are now refused, because an open session
    // rules out accepting another one.
    d.sessao_suporte = aceita();
    EXPECT_EQ(conferir_pedido(d, uuid(0)).erro(), ErroSessaoSuporte::SessaoAberta);
}

TEST(EstadoSuporte, JanelaDeAdmissaoDeEntradas) {
    EstadoSuporte e;
    // Refused without control, without a monitor, or outside a running session.
    por(e, rodando(false, kMonitor));
    EXPECT_FALSE(admitir_entrada(e, kInicio));
    por(e, rodando(true, std::nullopt));
    EXPECT_FALSE(admitir_entrada(e, kInicio));
    // `por` leaves the list of admitted inputs alone, so the refusals above must not have entered
    // it; otherwise fewer than 240 would fit below.
    por(e, rodando(true, kMonitor));
    for (int i = 0; i < 240; ++i)
        ASSERT_EQ(admitir_entrada(e, kInicio + i * 1ms), kMonitor) << i;
    // The 241st within the second is refused and not counted.
    EXPECT_FALSE(admitir_entrada(e, kInicio + 999ms));
    // Repeated to show that a refusal takes no place: entries recorded at 999 ms would still fill
    // the window at 1000 ms.
    EXPECT_FALSE(admitir_entrada(e, kInicio + 999ms));
    // One second after the first, its place is free again (only its place).
    EXPECT_TRUE(admitir_entrada(e, kInicio + 1000ms));
    // Only the input from 0 ms has left the window; the next one, from 1 ms, leaves at 1001 ms.
    EXPECT_FALSE(admitir_entrada(e, kInicio + 1000ms));
    // The 239 inputs from 1 ms to 239 ms plus the one admitted at 1000 ms.
    EXPECT_EQ(e.dados_sessao.travar().value()->entradas_admitidas.size(), 240u);
}

TEST(EstadoSuporte, TravaDaSessaoInutilizadaEhLidaComoSemSessao) {
    EstadoSuporte e;
    por(e, rodando(true, kMonitor));
    e.dados_sessao.travar().value()->pedido_pendente = PedidoPendente{"Bia", uuid(3)};
    e.dados_sessao.envenenar();
    // This read also repairs the lock: it drops the session, whose data may be half written, and
    // clears the poisoned mark. It has to come first, since the checks below lock the same data
    // normally.
    EXPECT_EQ(id_sessao_atual(e), std::nullopt);
    EXPECT_FALSE(e.dados_sessao.envenenada());
    // The pending request stays.
    EXPECT_TRUE(e.dados_sessao.travar().value()->pedido_pendente.has_value());
    // A poisoned key lock reads as no key.
    e.tecla_emergencia.envenenar();
    EXPECT_FALSE(situacao_suporte(e, kInicio).tecla_emergencia);
}

TEST(EstadoSuporte, SituacaoComoAInterfaceLe) {
    EstadoSuporte e;
    // The exact text fixes the member names, their order and the use of null: without a session
    // every member is still present.
    EXPECT_EQ(
        dominio::json_compacto(serializar_situacao_suporte(situacao_suporte(e, kInicio))),
        R"({"fase":"livre","id":null,"atendente":null,"controle":false,"controlavel":false,"segundos":0,"teclaEmergencia":false,"encerradoPor":null})");
    por(e, rodando(true, kMonitor));
    // The pointer held under the lock takes ownership of the new guard. Its mere presence is what
    // the interface sees as `teclaEmergencia`.
    e.tecla_emergencia.travar().value()->reset(new so::GuardaTecla);
    // At 61 s the last confirmation is past its 45 s, so `controle` is false although it was
    // granted. `controlavel` stays true because a monitor is still shared, which means that
    // control could be granted again.
    EXPECT_EQ(
        dominio::json_compacto(serializar_situacao_suporte(situacao_suporte(e, kInicio + 61s))),
        R"({"fase":"em_andamento","id":"00010203-0405-0607-0809-0a0b0c0d0e0f","atendente":"Bia","controle":false,"controlavel":true,"segundos":61,"teclaEmergencia":true,"encerradoPor":null})");
    // tomar_sessao gives the id once.
    auto d = travar_sessao(e);
    EXPECT_EQ(tomar_sessao(*d), uuid(0));
    EXPECT_EQ(tomar_sessao(*d), std::nullopt);
}

}  // namespace
}  // namespace quorvel::app
