// Remote support's shared service: the request bodies, the cleaning of the service's texts, the
// history reply and command, the banner's place, the synchronisation of banner, key, held input
// and event, and the end of a session by the user and by the emergency key.
#include "app/servicos/suporte.hpp"

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>
#include <thread>

#include "app/comandos/suporte.hpp"
#include "app/transporte/ponte_web.hpp"
#include "dominio/json.hpp"
#include "testes/apoio/suporte_teste.hpp"

namespace quorvel::app {
namespace {

using namespace std::chrono_literals;
using testes::RespostaFalsa;

// Sixteen consecutive bytes from the given one, so uuid(0) reads
// 00010203-0405-0607-0809-0a0b0c0d0e0f in the expected texts.
dominio::Uuid uuid(std::uint8_t primeiro) {
    dominio::Uuid u{};
    for (std::uint8_t i = 0; i < 16; ++i)
        u[i] = static_cast<std::uint8_t>(primeiro + i);
    return u;
}

TEST(SuporteServico, CorpoComMembrosEmOrdem) {
    const auto id = uuid(0);
    // The bodies are compared as text, so the order is part of the check. The members come
    // alphabetically, not in the order of the arguments: "acao", "dispositivoId", "id", "sdp".
    EXPECT_EQ(
        corpo_suporte("d1", AcaoSuporte::oferta(id, "v=0")),
        R"({"acao":"oferta","dispositivoId":"d1","id":"00010203-0405-0607-0809-0a0b0c0d0e0f","sdp":"v=0"})");
    // "concedido" falls between "acao" and "dispositivoId", and a false value is written out
    // instead of being left out.
    EXPECT_EQ(
        corpo_suporte("d1", AcaoSuporte::controle(id, false)),
        R"({"acao":"controle","concedido":false,"dispositivoId":"d1","id":"00010203-0405-0607-0809-0a0b0c0d0e0f"})");
    // The program's version goes with the request for pending sessions and not with the one for
    // the history.
    EXPECT_EQ(corpo_suporte("d1", AcaoSuporte::pendente()),
              R"({"acao":"pendente","dispositivoId":"d1","versao":"1.0.0"})");
    EXPECT_EQ(corpo_suporte("d1", AcaoSuporte::historico()),
              R"({"acao":"historico","dispositivoId":"d1"})");
}

TEST(SuporteServico, LimpezaDosTextos) {
    struct Caso {
        // A std::string and not a char pointer, because one case has a zero byte in the middle,
        // which would end a C string there.
        std::string texto;
        std::size_t n;
        std::string limpo;
    };
    // Control characters are removed and not replaced by a space, so a tab joins "Ana" and
    // "Maria". The zero byte and the controls U+0085 and U+009F go the same way. With the limit at
    // 5, "   abcdef" is first cut to "   ab" and then trimmed to "ab". The trimming also takes the
    // no-break space U+00A0 and the wide space U+3000.
    const Caso casos[] = {
        {"\a  ", 60, ""},
        {"  Ana\tMaria ", 60, "AnaMaria"},
        {std::string("Jo\0ão", 6) + "\u0085\u009f", 60, "João"},
        {"   abcdef", 5, "ab"},  // the limit comes before the trimming
        {"abcdefghijklmnopqrstuvwxy", 20, "abcdefghijklmnopqrst"},
        {"\u00a0Bia\u3000", 60, "Bia"},
    };
    for (const Caso& c : casos)
        EXPECT_EQ(limpar_texto_suporte(c.texto, c.n), c.limpo) << c.texto;
    // A name with nothing left after the cleaning gets a general word, so the interface doesn't
    // show an empty one.
    EXPECT_EQ(nome_atendente("\a  "), "Atendente");
}

TEST(SuporteServico, LeituraDoHistorico) {
    // A single bad item refuses the whole reply; the history isn't returned with that item
    // missing.
    const std::string inesperada = "Resposta inesperada da Telmaris. Tente de novo.";
    struct Caso {
        const char* resposta;
        std::string esperado;  // the compact answer, or the error text
    };
    // A missing "itens" is an empty history, but one of another type is an error. Likewise a null
    // "computador" becomes empty text while a number is refused. Unknown members are dropped, and
    // each answer has the full set of members in a fixed order, with null for the times that
    // didn't come.
    const Caso casos[] = {
        {"{}", "[]"},
        {R"({"itens":[],"outro":1})", "[]"},
        {R"({"itens":[{"id":"a"}]})", inesperada},
        {R"({"itens":[{"id":"a","status":"em andamento"}]})", inesperada},
        {R"({"itens":[{"id":"a","status":"aceito","controle":"sim"}]})", inesperada},
        {R"({"itens":[{"id":1,"status":"aceito"}]})", inesperada},
        {R"({"itens":[{"id":"a","status":"aceito","computador":7}]})", inesperada},
        {R"({"itens":[{"id":"a","status":"aceito","computador":null}]})",
         R"([{"id":"a","status":"aceito","atendente":"Atendente","computador":"","pedidoEm":null,"iniciadoEm":null,"encerradoEm":null,"encerradoPor":null,"controle":false}])"},
        {R"({"itens":[{"id":"a","status":"aceito","computador":" Sala\u0007 2 "}]})",
         R"([{"id":"a","status":"aceito","atendente":"Atendente","computador":"Sala 2","pedidoEm":null,"iniciadoEm":null,"encerradoEm":null,"encerradoPor":null,"controle":false}])"},
        {R"({"itens":{}})", inesperada},
        {"[]", inesperada},
        {R"({"itens":[{"id":"a","status":"encerrado","atendente":"\u0007  ","encerradoPor":"abcdefghijklmnopqrstuvwxy","pedidoEm":"2026-12-17T10:00:00Z","extra":1}]})",
         R"([{"id":"a","status":"encerrado","atendente":"Atendente","computador":"","pedidoEm":"2026-12-17T10:00:00Z","iniciadoEm":null,"encerradoEm":null,"encerradoPor":"abcdefghijklmnopqrst","controle":false}])"},
    };
    for (const Caso& c : casos) {
        auto r = ler_historico_suporte(nlohmann::json::parse(c.resposta));
        // The answer and the error share one column, so a case that fails when it should succeed
        // shows its error text in the report.
        EXPECT_EQ(r ? dominio::json_compacto(*r) : r.erro(), c.esperado) << c.resposta;
    }
    // Sixty items go in and fifty come out. The ids are the positions, so "49" in the last place
    // shows that the first fifty were kept in the order received.
    nlohmann::json sessenta{{"itens", nlohmann::json::array()}};
    for (int i = 0; i < 60; ++i)
        sessenta["itens"].push_back({{"id", std::to_string(i)}, {"status", "expirado"}});
    auto r = ler_historico_suporte(sessenta);
    ASSERT_TRUE(r);
    ASSERT_EQ(r->size(), 50u);
    EXPECT_EQ((*r)[49]["id"], "49");
}

TEST(SuporteServico, PosicaoDaFaixa) {
    struct Caso {
        std::vector<so::Monitor> monitores;
        double x;
    };
    // The place is half of what remains of the monitor's width, divided by its scale factor, after
    // the banner's 620: 1920 / 1.25 = 1536 and (1536 - 620) / 2 = 458. A monitor narrower than the
    // banner gives 0, not a negative number. With two monitors, the one that contains the point
    // (0, 0) decides. A factor of 0.25 is raised to 0.5: (3840 - 620) / 2 = 1610.
    const Caso casos[] = {
        {{{"A", {0, 0, 1920, 1080}, 1.25}}, 458},
        {{{"A", {0, 0, 1920, 1080}, 1.0}}, 650},
        {{{"A", {0, 0, 600, 800}, 1.0}}, 0},
        {{{"B", {-1920, 0, 1920, 1080}, 1}, {"A", {0, 0, 1280, 1024}, 1}}, 330},
        {{{"A", {0, 0, 1920, 1080}, 0.25}}, 1610},  // the factor counts as 0.5 at least
        {{{"B", {1920, 0, 1920, 1080}, 1}}, 0},     // no monitor holds (0, 0)
        {{}, 0},
    };
    for (const Caso& c : casos)
        EXPECT_DOUBLE_EQ(posicao_faixa(c.monitores), c.x);
}

class SuporteSincronia : public testes::SuporteTeste {
  protected:
    // A good reply by default, so a test that isn't about the service's failures can end a session
    // without preparing one.
    SuporteSincronia() {
        servidor.responder("/functions/v1/suporte-cliente", RespostaFalsa::json(200, "{}"));
    }
    // Puts a session in progress straight into the shared state, without the service. Both times
    // are set to now, so what a test advances on the clock afterwards is measured from this call.
    // The lock is released on return, before any synchronisation needs it.
    void rodar(bool controle = false, dominio::Uuid id = uuid(0)) {
        auto d = t->estado_suporte->dados_sessao.travar().value();
        auto& s = d->sessao_suporte;
        s.fase = FaseSuporte::em_andamento;
        s.atendente = "Bia";
        s.id = id;
        s.iniciado_em = s.confirmado_em = t.relogio().agora_monotonico();
        s.monitor = MonitorCapturado{0, 0, 1920, 1080};
        s.controle = controle;
    }
    // Only records the key as held and sends nothing to the injector, so whatever the injector
    // receives later is a release.
    void prender_tecla() {
        t->estado_suporte->entradas_presas.travar().value()->teclas.push_back({0x1D, false});
    }
    // Null while the banner doesn't exist; the tests use that to check that it is gone.
    so::JanelaSemTela* faixa() { return aplicacao.shell.janela(kRotuloFaixaSuporte); }
    std::vector<nlohmann::json> chamadas_de_suporte() {
        std::vector<nlohmann::json> r;
        for (const auto& p : pedidos_em("/functions/v1/suporte-cliente"))
            r.push_back(corpo(p));
        return r;
    }
    // The phase as the interface would see it at the current time of the test's clock, not the raw
    // field.
    std::string fase() {
        return situacao_suporte(*t->estado_suporte, t.relogio().agora_monotonico()).fase;
    }
};

TEST_F(SuporteSincronia, FaixaTeclaEEventoAcompanhamASessao) {
    // The first pass always tells the interface.
    sincronizar_suporte(aplicacao.app);
    janelas();
    // From here on the count of events only grows: one now, two when the session starts, three
    // when control is granted, four when it lapses and five at the end.
    EXPECT_EQ(ponte->eventos, std::vector<std::string>{"suporte-mudou"});
    EXPECT_EQ(faixa(), nullptr);
    EXPECT_EQ(tecla->tentativas, 0);

    rodar();
    tecla->recusar = true;  // someone else holds the key: the session runs without it
    sincronizar_suporte(aplicacao.app);
    janelas();
    ASSERT_NE(faixa(), nullptr);
    const so::DefinicaoJanela& d = faixa()->definicao();
    EXPECT_EQ(d.titulo, "Suporte remoto");
    EXPECT_EQ(std::pair(d.largura, d.altura), std::pair(620, 52));
    // The same 650 that PosicaoDaFaixa expects for a monitor 1920 wide at factor 1.
    EXPECT_EQ(d.posicao, (std::pair{650, 0}));
    EXPECT_FALSE(d.decorada || d.redimensionavel || d.recebe_foco || d.fechavel ||
                 d.na_barra_de_tarefas || d.minimizavel || d.maximizavel);
    EXPECT_TRUE(d.sempre_no_topo);
    EXPECT_EQ(faixa()->conteudo().endereco_inicial,
              "quorvel://app/index.html?janela=suporte-faixa");
    // The user can't close the banner while the session runs; it goes away with the session.
    EXPECT_FALSE(aplicacao.shell.pedir_fechar(kRotuloFaixaSuporte));
    EXPECT_EQ(ponte->eventos.size(), 2u);
    // The refused key is reported, so the interface can know that the emergency key doesn't work
    // in this session.
    EXPECT_FALSE(
        situacao_suporte(*t->estado_suporte, t.relogio().agora_monotonico()).tecla_emergencia);

    // The next pass tries the key again; the passing seconds and the key raise no event.
    tecla->recusar = false;
    t.relogio().avancar(7s);
    sincronizar_suporte(aplicacao.app);
    janelas();
    // Two attempts in all: the one refused and the one that succeeded.
    EXPECT_EQ(tecla->tentativas, 2);
    EXPECT_EQ(tecla->ativas, 1);
    EXPECT_EQ(ponte->eventos.size(), 2u);
    EXPECT_TRUE(
        situacao_suporte(*t->estado_suporte, t.relogio().agora_monotonico()).tecla_emergencia);

    // A change of control does; control that lapses releases the held keys.
    t->estado_suporte->dados_sessao.travar().value()->sessao_suporte.controle = true;
    prender_tecla();
    sincronizar_suporte(aplicacao.app);
    janelas();
    EXPECT_EQ(ponte->eventos.size(), 3u);
    // Control is still fresh, so the held key stays down through this pass.
    EXPECT_TRUE(injetor->lidos().empty());
    // With the 7 seconds before, this is 53 seconds after the last confirmation. Control has
    // lapsed by then, but the session hasn't: the emergency key is still active below.
    t.relogio().avancar(46s);
    sincronizar_suporte(aplicacao.app);
    janelas();
    EXPECT_EQ(ponte->eventos.size(), 4u);
    // One batch with one record, for the one key that was held.
    EXPECT_EQ(injetor->lidos(),
              (std::vector<std::vector<so::RegistroEntrada>>{{so::RegistroTecla{0x1D, 0x000A}}}));
    EXPECT_EQ(tecla->ativas, 1);

    // The session ends by lapse: banner and key go, nobody else is told.
    t.relogio().avancar(3600s);
    sincronizar_suporte(aplicacao.app);
    janelas();
    EXPECT_EQ(faixa(), nullptr);
    EXPECT_EQ(tecla->ativas, 0);
    EXPECT_EQ(ponte->eventos.size(), 5u);
    // A lapse is settled on this side alone: no request to the service and no audit entry, unlike
    // an end asked for by the user.
    EXPECT_TRUE(chamadas_de_suporte().empty());
    EXPECT_TRUE(auditoria().empty());
}

TEST_F(SuporteSincronia, EventoChegaAPaginaPelaPonteWeb) {
    // Replaces the fixture's recording bridge with the real web one, so the event has to reach a
    // page instead of a list.
    auto ponte_web = std::make_shared<PonteWeb>(aplicacao.app, std::string(kOrigemDaInterface));
    aplicacao.app.definir_ponte(ponte_web);
    ASSERT_TRUE(aplicacao.shell.criar_janela(so::DefinicaoJanela{}, ponte_web->conteudo("main")));
    so::JanelaSemTela* principal = aplicacao.shell.janela("main");
    std::string resposta;
    // Speaks as the page would, subscribing to the event from the interface's own origin. The
    // answer is read right after this call, so it has to arrive during it.
    principal->conteudo().receber(
        {"main", std::string(kOrigemDaInterface),
         R"({"comando":"plugin:event|listen","args":{"evento":"suporte-mudou"}})",
         [&](so::RespostaPagina r) { resposta = r.conteudo; }});
    EXPECT_EQ(resposta, R"({"ok":null})");

    rodar();
    sincronizar_suporte(aplicacao.app);
    janelas();
    // One pass gives one script, even though it is both the first pass and the start of a session.
    ASSERT_EQ(principal->scripts().size(), 1u);
    EXPECT_NE(principal->scripts()[0].find(R"("suporte-mudou")"), std::string::npos);
    ASSERT_NE(faixa(), nullptr);
    EXPECT_EQ(faixa()->conteudo().endereco_inicial,
              "quorvel://app/index.html?janela=suporte-faixa");
    // Nothing changed for the interface: no second event.
    sincronizar_suporte(aplicacao.app);
    janelas();
    EXPECT_EQ(principal->scripts().size(), 1u);
}

TEST_F(SuporteSincronia, AceitoNaoTemFaixaNemTecla) {
    rodar();
    // Changes just the phase that rodar() set. A session accepted but not yet in progress has
    // neither a banner nor the key.
    t->estado_suporte->dados_sessao.travar().value()->sessao_suporte.fase = FaseSuporte::aceito;
    sincronizar_suporte(aplicacao.app);
    janelas();
    EXPECT_EQ(faixa(), nullptr);
    EXPECT_EQ(tecla->tentativas, 0);
}

TEST_F(SuporteSincronia, EncerrarPeloUsuarioSoltaTudoEAuditaUmaVez) {
    rodar(true);
    prender_tecla();
    sincronizar_suporte(aplicacao.app);
    janelas();
    ASSERT_NE(faixa(), nullptr);

    // Two enders at once: one takes the session, calls the service and audits.
    std::vector<std::optional<RespostaComando>> respostas(2);
    // Each side writes its own element, and both are read only after the join. The optional tells
    // a missing answer from a refused one.
    std::thread outro([&] { respostas[1] = chamar(suporte_encerrar); });
    respostas[0] = chamar(suporte_encerrar);
    outro.join();
    janelas();
    // The one that arrives second isn't an error: it also gets the free state.
    for (const auto& r : respostas) {
        ASSERT_TRUE(r && *r);
        EXPECT_EQ((**r)["fase"], "livre");
    }
    EXPECT_EQ(faixa(), nullptr);
    EXPECT_EQ(tecla->ativas, 0);
    // A single batch of releases, even with two enders.
    EXPECT_EQ(injetor->lidos().size(), 1u);
    const auto chamadas = chamadas_de_suporte();
    // The session is taken out of the shared state once, so just one of the two has an id to send.
    ASSERT_EQ(chamadas.size(), 1u);
    EXPECT_EQ(chamadas[0]["acao"], "encerrar");
    EXPECT_EQ(chamadas[0]["id"], "00010203-0405-0607-0809-0a0b0c0d0e0f");
    EXPECT_EQ(
        auditoria(),
        std::vector<std::string>{
            R"(suporte_encerrado {"atendimento":"00010203-0405-0607-0809-0a0b0c0d0e0f","por":"cliente"})"});
    // The entry carries the signed-in user, while "por" in its details tells which side ended the
    // session.
    EXPECT_EQ(texto("SELECT usuario FROM auditoria"), "ana");
}

TEST_F(SuporteSincronia, EncerrarSemPlataformaAindaAuditaSemLogin) {
    // Neither a failing service nor the absence of a signed-in user may stop the person at the
    // computer from ending the session.
    servidor.responder("/functions/v1/suporte-cliente", RespostaFalsa::json(503, "{}"));
    t.sair();
    rodar();
    EXPECT_EQ(ok(suporte_encerrar)["fase"], "livre");
    // The user column gets a fixed word when nobody is signed in, so the entry is still written.
    EXPECT_EQ(texto("SELECT usuario FROM auditoria"), "sem-login");
    // Without a session nothing is sent or audited.
    EXPECT_EQ(ok(suporte_encerrar)["fase"], "livre");
    // The counts still show only the first call, the one that had a session to end.
    EXPECT_EQ(chamadas_de_suporte().size(), 1u);
    EXPECT_EQ(auditoria().size(), 1u);
}

TEST_F(SuporteSincronia, TeclaDeEmergenciaEncerra) {
    rodar(true);
    sincronizar_suporte(aplicacao.app);
    // The presses below mean nothing unless the key was really taken, so the test stops here if it
    // wasn't.
    ASSERT_EQ(tecla->ativas, 1);
    // Two quick presses: the first ends the session, the second only brings things in step.
    tecla->apertar();
    tecla->apertar();
    // The key's work ends on another thread, so this waits in real time for all three effects, up
    // to 6000 times 10 ms, or one minute. The test's own clock plays no part in it.
    for (int i = 0; i < 6000 && (auditoria().empty() || fase() != "livre" || tecla->ativas != 0);
         ++i)
        std::this_thread::sleep_for(10ms);
    std::this_thread::sleep_for(50ms);  // room for a second entry, which must not come
    EXPECT_EQ(fase(), "livre");
    EXPECT_EQ(tecla->ativas, 0);
    // Comparing the whole list shows that the second press added no entry. "por" tells this end
    // from the one asked for in the interface.
    EXPECT_EQ(
        auditoria(),
        std::vector<std::string>{
            R"(suporte_encerrado {"atendimento":"00010203-0405-0607-0809-0a0b0c0d0e0f","por":"tecla de emergência"})"});
}

TEST_F(SuporteSincronia, AtencaoTrazAJanelaPrincipal) {
    so::DefinicaoJanela principal;
    principal.visivel = false;
    ASSERT_TRUE(aplicacao.shell.criar_janela(principal, {}));
    auto* janela = aplicacao.shell.janela("main");
    // Hidden and minimised at once, so the command has to undo both before the focus is of any
    // use.
    janela->minimizar();

    // Without a pending request the command succeeds and does nothing, so a late call doesn't
    // bring the window up for no reason.
    EXPECT_TRUE(ok(suporte_atencao).is_null());
    janelas();
    EXPECT_FALSE(janela->visivel());
    // Only the pending request changes between the two calls, so it alone decides whether the
    // window comes forward.
    t->estado_suporte->dados_sessao.travar().value()->pedido_pendente =
        PedidoPendente{"Bia", uuid(0)};
    EXPECT_TRUE(ok(suporte_atencao).is_null());
    janelas();
    EXPECT_TRUE(janela->visivel());
    EXPECT_FALSE(janela->minimizada());
    EXPECT_TRUE(janela->focada());
}

TEST_F(SuporteSincronia, HistoricoPeloComando) {
    // Replaces the fixture's empty reply for the same address.
    servidor.responder("/functions/v1/suporte-cliente",
                       RespostaFalsa::json(
                           200, R"({"itens":[{"id":"r1","status":"encerrado","controle":true}]})"));
    EXPECT_EQ(
        dominio::json_compacto(ok(suporte_historico)),
        R"([{"id":"r1","status":"encerrado","atendente":"Atendente","computador":"","pedidoEm":null,"iniciadoEm":null,"encerradoEm":null,"encerradoPor":null,"controle":true}])");
    ASSERT_EQ(chamadas_de_suporte().size(), 1u);
    EXPECT_EQ(chamadas_de_suporte()[0]["acao"], "historico");
    // The request identifies the computer by the platform's own device id.
    EXPECT_EQ(chamadas_de_suporte()[0]["dispositivoId"], t->plataforma->dispositivo());

    // A station is refused before the platform; the permission comes before everything.
    t.definir_papel(PapelRede::caixa);
    EXPECT_EQ(erro(suporte_historico), kTextoSuporteEstacao);
    // The conditions pile up and aren't undone: a station, then also a demonstration, then also
    // nobody signed in. Each new message has to win over the earlier ones, which fixes the order
    // of the checks.
    t->demonstracao = true;
    EXPECT_EQ(erro(suporte_historico), kTextoSuporteDemonstracao);
    t.sair();
    EXPECT_EQ(erro(suporte_historico), "Entre com seu usuário e senha.");
    // Still the one call from the successful request: none of the three refusals reached the
    // service.
    EXPECT_EQ(chamadas_de_suporte().size(), 1u);
    // The service's turn is free again on every path.
    EXPECT_EQ(t->estado_suporte->chamadas.na_fila(), 0u);
}

}  // namespace
}  // namespace quorvel::app
