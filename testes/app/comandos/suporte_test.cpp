// The remote-support commands against a scripted support service: the replies each command reads
// (object and array forms, unreadable ones changing nothing), the session's phases as the status
// polls move it, the shared monitor, granting and withdrawing control (with a withdrawal landing
// while a grant waits for the service), a session ended during a poll, and the watcher's lapses
// and events at their boundaries on the fake clock.
#include "app/comandos/suporte.hpp"

#include <gtest/gtest.h>

#include <atomic>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <nlohmann/json.hpp>
#include <thread>

#include "app/servicos/suporte.hpp"
#include "app/transporte/ponte_web.hpp"
#include "dominio/json.hpp"
#include "dominio/texto.hpp"
#include "testes/apoio/suporte_falso.hpp"
#include "testes/apoio/suporte_teste.hpp"

namespace quorvel::app {
namespace {

using namespace std::chrono_literals;
using nlohmann::json;
using testes::RespostaFalsa;

// Written in the canonical form, lower case with hyphens, because the tests compare it with the
// text the commands produce. The cases that feed in braces, upper case or no hyphens rely on
// getting exactly this string back.
const std::string kId = "0190b2c4-1a2b-7c3d-8e4f-5a6b7c8d9e0f";
const std::string kOutroId = "0190b2c4-1a2b-7c3d-8e4f-000000000001";
// The tables expect this text for a reply that cannot be read, as opposed to a readable reply that
// refuses. It is compared whole, so a change of wording in the commands has to be repeated here.
const std::string kInesperada = "Resposta inesperada da Telmaris. Tente de novo.";

// Builds a description of an exact length counted in characters, not bytes. The opening "v=0\r\n"
// already takes 5, so sdp(60) appends 55 letters, and an argument below 5 still gives the
// 5-character opening.
std::string sdp(std::size_t caracteres) {
    std::string s = "v=0\r\n";
    while (dominio::contar_caracteres(s) < caracteres)
        s += "a";
    return s;
}

// Fixture whose fake server answers the support path from a script the test can swap at any
// moment. The helpers below seed the session and the pending request straight into the shared
// state, so a case can start in any phase without walking through the earlier commands.
class SuporteComandos : public testes::SuporteTeste {
  protected:
    using Roteiro = std::function<RespostaFalsa(const json&)>;

    SuporteComandos() {
        servidor.responder_com([this](const testes::PedidoRecebido& p) {
            Roteiro f;
            {
                // The script is copied under the lock and run after the lock is released. Two
                // tests use scripts that block until the test lets them go. Running those with
                // mutex_ held would stall another request, or a call to roteirizar, for just as
                // long.
                std::lock_guard<std::mutex> l(mutex_);
                f = roteiro_;
            }
            // Requests outside the support path get a 404 and never reach the script, so a script
            // may assume its input is a support call with a JSON body.
            if (p.caminho != testes::kCaminhoSuporte || !f) return RespostaFalsa::json(404, "");
            return f(json::parse(p.corpo));
        });
        // Until a test installs its own script, the service answers an empty object with status
        // 200. Tests that never call responder, such as the one for offers, depend on this.
        responder("{}");
    }

    // The reply stays in force for later calls too, until it is replaced. The body is captured by
    // value, so the caller's string may go away before the request arrives.
    void responder(std::string corpo, std::uint16_t status = 200) {
        roteirizar([corpo, status](const json&) { return RespostaFalsa::json(status, corpo); });
    }
    void roteirizar(Roteiro f) {
        std::lock_guard<std::mutex> l(mutex_);
        roteiro_ = std::move(f);
    }
    // The "acao" of every call to the support service, in order.
    std::vector<std::string> acoes() {
        // The list covers the whole test and is not reset between the cases of a table. Callers
        // either compare the running total or remember where the previous case stopped.
        std::vector<std::string> r;
        for (const auto& p : pedidos_em(testes::kCaminhoSuporte))
            r.push_back(corpo(p)["acao"]);
        return r;
    }
    std::string dispositivo() { return t->plataforma->dispositivo(); }

    // Puts a request in the state as if a poll had just found it, without any call to the service.
    // The id is dereferenced unchecked, so it must be a valid UUID. "Bia" is the name the audit
    // lines then show.
    void pendente(const std::string& id = kId) {
        t->estado_suporte->dados_sessao.travar().value()->pedido_pendente =
            PedidoPendente{"Bia", *dominio::ler_uuid(id)};
    }
    // Replaces the whole session, so no monitor, control or time from an earlier case survives.
    // The pending request is left alone. The session id is kId whatever the phase, which is why a
    // case about another session uses kOutroId in the service's reply.
    void sessao(FaseSuporte fase, bool monitor = true, bool controle = false) {
        auto d = t->estado_suporte->dados_sessao.travar().value();
        auto& s = d->sessao_suporte;
        s = SessaoSuporte{};
        s.fase = fase;
        s.atendente = "Bia";
        s.id = *dominio::ler_uuid(kId);
        // The three instants start equal, at the fake clock's present. Acceptance, running time
        // and last confirmation are therefore all measured from the moment of seeding, and the
        // clock moves only when a test advances it.
        s.aceito_em = s.iniciado_em = s.confirmado_em = t.relogio().agora_monotonico();
        if (monitor) s.monitor = MonitorCapturado{0, 0, 1920, 1080};
        s.controle = controle;
    }
    // The situation is worked out for the clock's current instant rather than read from a stored
    // field, so the elapsed seconds change when a test advances the clock.
    SituacaoSuporte situacao() {
        return situacao_suporte(*t->estado_suporte, t.relogio().agora_monotonico());
    }
    // Returns a copy made while the state is locked. The lock ends with the statement, so callers
    // can inspect the result without holding anything.
    std::optional<PedidoPendente> pedido_guardado() {
        return t->estado_suporte->dados_sessao.travar().value()->pedido_pendente;
    }

  private:
    // Guards roteiro_, which the test replaces while the server's handler may be copying it.
    std::mutex mutex_;
    Roteiro roteiro_;
};

// Each case sets one service reply against the answer or the error. An unusable channel name is
// not an error, since the command falls back to this device's own channel, but a channel of the
// wrong type, such as null, makes the whole reply unreadable.
TEST_F(SuporteComandos, PendenteLeARespostaDoServico) {
    const std::string canal_proprio = "suporte:" + dispositivo();
    struct Caso {
        std::string resposta;
        std::string esperado;  // the answer's "pedido" and aviso's "canal", or the error text
    };
    // Longer than the 60 characters kept of an attendant's name, so the matching case expects 60
    // letters out of 100.
    const std::string longo(100, 'x');
    // The channel cases pin the limit after "suporte:": 72 characters pass and 73 fall back.
    // Letters, digits, hyphens and colons are accepted, an underscore is not. Ids are normalised
    // to the canonical form, a missing name becomes "Atendente", and the expiry loses its outer
    // spaces and control character. An explicit null name is refused, unlike a missing one.
    const Caso casos[] = {
        {"{}", "null " + canal_proprio},
        {R"({"canal":"suporte:abc-1:Z"})", "null suporte:abc-1:Z"},
        {R"({"canal":"suporte:a_b"})", "null " + canal_proprio},
        {R"({"canal":"outro:abc"})", "null " + canal_proprio},
        {R"({"canal":"suporte:)" + std::string(73, 'a') + R"("})", "null " + canal_proprio},
        {R"({"canal":"suporte:)" + std::string(72, 'a') + R"("})",
         "null suporte:" + std::string(72, 'a')},
        {R"({"pedido":null,"extra":[1]})", "null " + canal_proprio},
        {R"({"pedido":{"id":"{0190B2C4-1A2B-7C3D-8E4F-5A6B7C8D9E0F}","status":"pedido"}})",
         R"({"id":")" + kId + R"(","atendente":"Atendente","expiraEm":null} )" + canal_proprio},
        {R"({"pedido":{"id":"0190b2c41a2b7c3d8e4f5a6b7c8d9e0f","status":"pedido","atendente":")" +
             longo + R"(","expiraEm":" \u0007 2026-12-17T15:05:00Z "}})",
         R"({"id":")" + kId + R"(","atendente":")" + std::string(60, 'x') +
             R"(","expiraEm":"2026-12-17T15:05:00Z"} )" + canal_proprio},
        {R"({"pedido":{"id":"42","status":"pedido"}})", kInesperada},
        {R"({"pedido":{"id":")" + kId + R"(","status":"novo"}})", kInesperada},
        {R"({"pedido":{"status":"pedido"}})", kInesperada},
        {R"({"pedido":{"id":")" + kId + R"(","status":"pedido","atendente":null}})", kInesperada},
        {R"({"pedido":{"id":")" + kId + R"(","status":"pedido","expiraEm":5}})", kInesperada},
        {R"({"canal":null})", kInesperada},
        {R"({"pedido":"x"})", kInesperada},
        {"[]", kInesperada},
    };
    for (const Caso& c : casos) {
        // Seeding a different id separates the outcomes: an unreadable reply leaves kOutroId in
        // place, a reply with a request replaces it with kId, and a reply without one clears it.
        pendente(kOutroId);  // what an unreadable reply must leave in place
        responder(c.resposta);
        auto r = chamar(suporte_pendente);
        if (!r) {
            EXPECT_EQ(r.erro(), c.esperado) << c.resposta;
            EXPECT_EQ(dominio::texto_uuid(pedido_guardado()->id), kOutroId) << c.resposta;
            continue;
        }
        ASSERT_TRUE((*r)["aviso"].is_object()) << c.resposta;
        EXPECT_EQ((*r)["pedido"].dump() + " " + (*r)["aviso"]["canal"].get<std::string>(),
                  c.esperado)
            << c.resposta;
        EXPECT_EQ((*r)["disponivel"], true);
        EXPECT_TRUE((*r)["motivo"].is_null());
        EXPECT_EQ((*r)["aviso"]["url"], "wss://127.0.0.1:" + std::to_string(servidor.porta()) +
                                            "/realtime/v1/websocket?apikey=chave-api&vsn=1.0.0");
        // The request kept is the one answered, or none.
        EXPECT_EQ(pedido_guardado().has_value(), (*r)["pedido"].is_object()) << c.resposta;
    }
    // The request body must not depend on what was pending or on the previous reply. Comparing the
    // full text also catches a field added by accident, which a check of single keys would miss.
    for (const auto& corpo_enviado : pedidos_em(testes::kCaminhoSuporte))
        EXPECT_EQ(
            dominio::json_compacto(corpo(corpo_enviado)),
            R"({"acao":"pendente","dispositivoId":")" + dispositivo() + R"(","versao":"1.0.0"})");
}

// When the service reports a request already accepted or running that is not this computer's
// session, the poll is followed by an "encerrar" call. Its own session is left open, and one
// already ended needs no second call. In all the cases the answer carries no request and the
// stored one is dropped.
TEST_F(SuporteComandos, PendenteFechaSessoesQueEsteComputadorNaoTem) {
    struct Caso {
        const char* nome;
        std::optional<FaseSuporte> fase;
        std::string id;
        const char* status;
        std::vector<std::string> acoes;
    };
    const Caso casos[] = {
        {"a própria sessão", FaseSuporte::em_andamento, kId, "em_andamento", {"pendente"}},
        {"a própria aceita", FaseSuporte::aceito, kId, "aceito", {"pendente"}},
        {"outra sessão",
         FaseSuporte::em_andamento,
         kOutroId,
         "em_andamento",
         {"pendente", "encerrar"}},
        {"sem sessão", std::nullopt, kId, "aceito", {"pendente", "encerrar"}},
        {"encerrado", std::nullopt, kId, "encerrado", {"pendente"}},
    };
    // Marks how many calls earlier cases made, because the recorded list keeps growing. If the
    // first case makes one call and the second one more, the third compares from index 2 onwards.
    std::size_t antes = 0;
    for (const Caso& c : casos) {
        if (c.fase)
            sessao(*c.fase);
        else
            t->estado_suporte->dados_sessao.travar().value()->sessao_suporte = SessaoSuporte{};
        pendente();
        responder(R"({"pedido":{"id":")" + c.id + R"(","status":")" + c.status + R"("}})");
        EXPECT_TRUE(ok(suporte_pendente)["pedido"].is_null()) << c.nome;
        EXPECT_FALSE(pedido_guardado()) << c.nome;
        auto todas = acoes();
        EXPECT_EQ(std::vector<std::string>(todas.begin() + static_cast<std::ptrdiff_t>(antes),
                                           todas.end()),
                  c.acoes)
            << c.nome;
        antes = todas.size();
    }
}

// In demonstration mode the answer is complete without the service: unavailable, with a reason,
// and both the request and the channel notice null. The empty list of actions proves that nothing
// was sent.
TEST_F(SuporteComandos, PendenteNaDemonstracaoNaoChamaOServico) {
    t->demonstracao = true;
    EXPECT_EQ(
        dominio::json_compacto(ok(suporte_pendente)),
        R"({"disponivel":false,"motivo":"Na demonstração não há suporte remoto: os dados são fictícios.","pedido":null,"aviso":null})");
    EXPECT_TRUE(acoes().empty());
}

TEST_F(SuporteComandos, AceitarLeOsServidoresDeRetransmissao) {
    const std::string turn = R"({"urls":"turn:t.test:3478","username":"u","credential":"c"})";
    // A single server entry with ten addresses, s0 to s9. The expected answer stops at s7, so the
    // limit of eight applies to the addresses inside one entry as well as to the entries
    // themselves.
    const std::string dez = [] {
        json urls = json::array();
        for (int i = 0; i < 10; ++i)
            urls.push_back("stun:s" + std::to_string(i) + ".test");
        return json{{"urls", urls}}.dump();
    }();
    struct Caso {
        std::string resposta;
        std::string esperado;  // the answer, or the error text
    };
    // An address may have 200 characters: "turn:" plus 195 letters passes, plus 196 is dropped. An
    // entry left with no usable address disappears, while an oversized credential or a numeric
    // username costs only that field. A missing iceServers gives an empty list, but null makes the
    // reply unreadable.
    const Caso casos[] = {
        {R"({"status":"aceito"})", R"({"iceServers":[]})"},
        {R"({"status":"aceito","iceServers":[)" + turn + "]}",
         R"({"iceServers":[{"urls":["turn:t.test:3478"],"username":"u","credential":"c"}]})"},
        {R"({"status":"aceito","iceServers":[{"urls":"TURN:t.test"},{"urls":"http://x"},)"
         R"({"urls":"turn:a b"},{"urls":"turn:)" +
             std::string(196, 'a') + R"("},{"urls":5},{"nada":1},"x",{"urls":["turn:\u00a0"]}]})",
         R"({"iceServers":[]})"},
        {R"({"status":"aceito","iceServers":[{"urls":"turn:)" + std::string(195, 'a') +
             R"(","credential":")" + std::string(513, 'c') + R"(","username":7}]})",
         R"({"iceServers":[{"urls":["turn:)" + std::string(195, 'a') + R"("]}]})"},
        {R"({"status":"aceito","iceServers":[)" + dez + "]}",
         R"({"iceServers":[{"urls":["stun:s0.test","stun:s1.test","stun:s2.test","stun:s3.test","stun:s4.test","stun:s5.test","stun:s6.test","stun:s7.test"]}]})"},
        {R"({"status":"expirado"})", std::string(kTextoPedidoIndisponivel)},
        {R"({"status":"aceito","iceServers":null})", kInesperada},
        {R"({"status":"nada"})", kInesperada},
        {R"({"iceServers":[]})", kInesperada},
        {"[]", kInesperada},
    };
    for (const Caso& c : casos) {
        // A successful case leaves a session open, and the next acceptance would then fail with
        // the open-session text before its reply was ever read. Clearing the session keeps the
        // cases independent.
        t->estado_suporte->dados_sessao.travar().value()->sessao_suporte = SessaoSuporte{};
        pendente();
        responder(c.resposta);
        auto r = chamar(suporte_aceitar, R"({"id":")" + kId + R"("})");
        EXPECT_EQ(r ? dominio::json_compacto(*r) : r.erro(), c.esperado) << c.resposta;
        // Only a confirmed acceptance opens the session and consumes the request.
        EXPECT_EQ(situacao().fase, r ? "aceito" : "livre") << c.resposta;
        EXPECT_EQ(pedido_guardado().has_value(), !r) << c.resposta;
    }
    // Of twelve elements only the first eight are read, dropped ones included.
    json doze = json::array();
    // Elements 0 to 6 are unusable strings and 7 to 11 are valid. Were the limit applied after
    // dropping the bad ones, all five valid entries would appear. Only s7, the eighth element,
    // does.
    for (int i = 0; i < 12; ++i)
        doze.push_back(i < 7 ? json("x") : json{{"urls", "stun:s" + std::to_string(i)}});
    t->estado_suporte->dados_sessao.travar().value()->sessao_suporte = SessaoSuporte{};
    pendente();
    responder(json{{"status", "aceito"}, {"iceServers", doze}}.dump());
    EXPECT_EQ(dominio::json_compacto(ok(suporte_aceitar, R"({"id":")" + kId + R"("})")),
              R"({"iceServers":[{"urls":["stun:s7"]}]})");
    // Five cases of the table succeed and the twelve-element call is the sixth. The failed
    // acceptances left no audit line.
    EXPECT_EQ(auditoria().size(), 6u);
    EXPECT_EQ(auditoria().back(),
              R"(suporte_aceito {"atendente":"Bia","atendimento":")" + kId + R"("})");
}

// Accepting and refusing share the same preconditions, so one table runs both commands. An id that
// is not a UUID, one that does not match and a missing request are reported alike, and an open
// session blocks even the matching request.
TEST_F(SuporteComandos, AceitarERecusarSoOPedidoPendente) {
    struct Caso {
        const char* nome;
        std::optional<FaseSuporte> fase;
        bool pendente;
        std::string id;
        std::string erro;
    };
    const Caso casos[] = {
        {"não é UUID", std::nullopt, true, "42", std::string(kTextoPedidoIndisponivel)},
        {"outro pedido", std::nullopt, true, kOutroId, std::string(kTextoPedidoIndisponivel)},
        {"sem pedido", std::nullopt, false, kId, std::string(kTextoPedidoIndisponivel)},
        {"sessão aceita", FaseSuporte::aceito, true, kId, std::string(kTextoSessaoAberta)},
        {"sessão rodando", FaseSuporte::em_andamento, true, kId, std::string(kTextoSessaoAberta)},
    };
    for (const Caso& c : casos) {
        for (const app::Manipulador& comando :
             {app::Manipulador(suporte_aceitar), app::Manipulador(suporte_recusar)}) {
            // The starting state is rebuilt for each command, not just for each case, so that
            // refusing is judged on the same session and request that accepting saw.
            if (c.fase)
                sessao(*c.fase);
            else
                t->estado_suporte->dados_sessao.travar().value()->sessao_suporte = SessaoSuporte{};
            if (c.pendente)
                pendente();
            else
                t->estado_suporte->dados_sessao.travar().value()->pedido_pendente.reset();
            EXPECT_EQ(erro(comando, R"({"id":")" + c.id + R"("})"), c.erro) << c.nome;
        }
    }
    // These checks come before the refusals that do reach the service, because the recorded
    // actions and audit lines cannot be cleared later in the test.
    EXPECT_TRUE(acoes().empty());
    EXPECT_TRUE(auditoria().empty());

    // Refusing drops the request before the service hears of it, even when the service fails.
    t->estado_suporte->dados_sessao.travar().value()->sessao_suporte = SessaoSuporte{};
    pendente();
    responder("{}", 503);
    EXPECT_NE(erro(suporte_recusar, R"({"id":")" + kId + R"("})"), "");
    EXPECT_FALSE(pedido_guardado());
    pendente();
    responder(R"({"qualquer":"coisa"})");
    // The id is read in its URN form, even in upper case, and the body of a successful reply is
    // not examined beyond that: an object with an unknown field is enough.
    EXPECT_TRUE(ok(suporte_recusar, R"({"id":"URN:UUID:)" + kId + R"("})").is_null());
    EXPECT_EQ(erro(suporte_recusar, R"({"id":")" + kId + R"("})"), kTextoPedidoIndisponivel);
    // Three refusals were tried after the table but only two calls went out, since the last found
    // no pending request. The one the service failed with 503 counts as a call, yet it leaves no
    // audit line below.
    EXPECT_EQ(acoes(), (std::vector<std::string>{"recusar", "recusar"}));
    EXPECT_EQ(auditoria(),
              std::vector<std::string>{R"(suporte_recusado {"atendente":"Bia","atendimento":")" +
                                       kId + R"("})"});
}

TEST_F(SuporteComandos, OfertaSoNaFaseAceitaEComSdpValida) {
    // The limit counts characters, not bytes. The opening takes 4 and the 13996 accented letters
    // bring it to exactly 14000, while in UTF-8 each of those letters is two bytes, 27996 in all.
    // A byte count would reject this offer.
    const std::string acentos = "v=0\n" + [] {
        std::string s;
        for (int i = 0; i < 13996; ++i)
            s += "é";
        return s;
    }();
    struct Caso {
        const char* nome;
        FaseSuporte fase;
        std::string sdp;
        std::string esperado;
    };
    const std::string invalida =
        "Não foi possível preparar o compartilhamento da tela. Tente de novo.";
    // Both limits are inclusive: 50 and 14000 pass, 49 and 14001 fail. The last two cases carry a
    // valid offer in the wrong phase, so an offer is taken only between acceptance and the start
    // of the session, not repeated while it runs.
    const Caso casos[] = {
        {"49", FaseSuporte::aceito, sdp(49), invalida},
        {"50", FaseSuporte::aceito, sdp(50), "(sucesso) null"},
        {"14000 com acentos", FaseSuporte::aceito, acentos, "(sucesso) null"},
        {"14001", FaseSuporte::aceito, sdp(14001), invalida},
        {"sem v=0", FaseSuporte::aceito, "x" + sdp(60), invalida},
        {"livre", FaseSuporte::livre, sdp(60), std::string(kTextoSemSessaoSuporte)},
        {"em andamento", FaseSuporte::em_andamento, sdp(60), std::string(kTextoSemSessaoSuporte)},
    };
    for (const Caso& c : casos) {
        sessao(c.fase);
        // The helper turns a success into the text "(sucesso)" followed by the answer, which lets
        // one column hold both outcomes.
        EXPECT_EQ(erro(suporte_oferta, json{{"sdp", c.sdp}}.dump()), c.esperado) << c.nome;
    }
    const auto enviados = pedidos_em(testes::kCaminhoSuporte);
    // Only the two valid offers may have reached the service. The accented one is the second, and
    // it must arrive unchanged and carry the session's id.
    ASSERT_EQ(enviados.size(), 2u);
    EXPECT_EQ(corpo(enviados[1])["sdp"], acentos);
    EXPECT_EQ(corpo(enviados[1])["id"], kId);
}

TEST_F(SuporteComandos, EstadoMoveASessao) {
    const std::string resposta = sdp(60);
    struct Caso {
        const char* nome;
        FaseSuporte antes;
        std::string servico;
        std::string esperado;  // the answer, or the error text
        const char* fase;
    };
    // The screen answer is passed on only with status em_andamento. One that is too short, 40
    // characters here, becomes null but does not stop the phase from moving. A numeric one makes
    // the reply unreadable, and then the phase stays at aceito although the status beside it was
    // valid. Without a session the command answers encerrado by itself.
    const Caso casos[] = {
        {"começa", FaseSuporte::aceito,
         json{{"status", "em_andamento"}, {"resposta", resposta}}.dump(),
         nlohmann::ordered_json{{"status", "em_andamento"}, {"resposta", resposta}}.dump(),
         "em_andamento"},
        {"aceito com resposta", FaseSuporte::aceito,
         json{{"status", "aceito"}, {"resposta", resposta}}.dump(),
         R"({"status":"aceito","resposta":null})", "aceito"},
        {"resposta curta", FaseSuporte::aceito,
         json{{"status", "em_andamento"}, {"resposta", sdp(40)}}.dump(),
         R"({"status":"em_andamento","resposta":null})", "em_andamento"},
        {"cancelado", FaseSuporte::em_andamento, R"({"status":"cancelado","extra":1})",
         R"({"status":"cancelado","resposta":null})", "livre"},
        {"status desconhecido", FaseSuporte::aceito, R"({"status":"pausado"})", kInesperada,
         "aceito"},
        {"status nulo", FaseSuporte::aceito, R"({"status":null})", kInesperada, "aceito"},
        {"resposta numérica", FaseSuporte::aceito, R"({"status":"em_andamento","resposta":3})",
         kInesperada, "aceito"},
        {"livre", FaseSuporte::livre, "{}", R"({"status":"encerrado","resposta":null})", "livre"},
    };
    for (const Caso& c : casos) {
        sessao(c.antes);
        responder(c.servico);
        auto r = chamar(suporte_estado);
        EXPECT_EQ(r ? dominio::json_compacto(*r) : r.erro(), c.esperado) << c.nome;
        // Checked after failures too: an unreadable reply must neither end nor advance the
        // session.
        EXPECT_EQ(situacao().fase, c.fase) << c.nome;
    }
    // Seven polls reached the service; the one without a session did not.
    EXPECT_EQ(acoes().size(), 7u);
    EXPECT_EQ(corpo(pedidos_em(testes::kCaminhoSuporte)[0])["id"], kId);
}

// Reproduces a race: a poll is waiting for the service when the session is taken away. The reply
// that arrives afterwards says em_andamento, and it must not bring the session back.
TEST_F(SuporteComandos, SessaoEncerradaDuranteUmaConsultaNaoRevive) {
    sessao(FaseSuporte::aceito);
    std::mutex m;
    std::condition_variable cv;
    bool chegou = false, liberar = false;
    // Holds the poll inside the service until the test sets liberar. The script refers to local
    // variables, so the polling thread has to be joined before they go out of scope.
    roteirizar([&](const json&) {
        std::unique_lock<std::mutex> l(m);
        chegou = true;
        cv.notify_all();
        cv.wait(l, [&] { return liberar; });
        return RespostaFalsa::json(200, R"({"status":"em_andamento"})");
    });
    std::optional<RespostaComando> r;
    std::thread consulta([&] { r = chamar(suporte_estado); });
    {
        std::unique_lock<std::mutex> l(m);
        // Waiting for chegou guarantees that the poll has already left the command with its
        // session still open. Ending the session earlier would test the case without a session
        // instead.
        cv.wait(l, [&] { return chegou; });
    }
    // This takes the same state lock the commands use while the poll is still blocked. It can
    // finish only because the poll does not hold that lock during the network call. If it did, the
    // test would hang here, since liberar is set afterwards.
    tomar_sessao(*t->estado_suporte->dados_sessao.travar().value());
    {
        std::lock_guard<std::mutex> l(m);
        liberar = true;
    }
    cv.notify_all();
    consulta.join();
    ASSERT_TRUE(r && *r);
    // The caller still receives the status the service gave. Only the local session is protected
    // from the late reply.
    EXPECT_EQ((**r)["status"], "em_andamento");
    EXPECT_EQ(situacao().fase, "livre");
}

TEST_F(SuporteComandos, CapturaIdentificaOMonitor) {
    // The first two monitors have the same size and differ only in position, so size alone cannot
    // tell them apart. The third has a size of its own.
    const so::Monitor a{"DP-1", {0, 0, 1920, 1080}, 1.0};
    const so::Monitor b{"HDMI-1", {1920, 0, 1920, 1080}, 1.0};
    const so::Monitor d{"DP-2", {3840, 0, 1280, 1024}, 1.0};
    struct Caso {
        const char* nome;
        std::vector<so::Monitor> monitores;
        std::string superficie, rotulo;
        std::uint32_t largura, altura;
        std::optional<MonitorCapturado> esperado;
    };
    // With a single monitor the size need not match: 1536 by 864 is 1920 by 1080 divided by 1.25.
    // With several, a size that fits one monitor wins over the label, so 1280 by 1024 picks DP-2
    // despite "screen:0:0". When sizes tie, the label's index decides, and a label that cannot be
    // read identifies no monitor.
    const Caso casos[] = {
        {"um só, escala", {a}, "monitor", "", 1536, 864, a.area},
        {"rótulo escolhe", {a, b}, "monitor", "screen:1:0", 1920, 1080, b.area},
        {"sinal de mais", {a, b}, "monitor", "screen:+1:0", 1920, 1080, b.area},
        {"sem segundo dois-pontos", {a, b}, "monitor", "screen:1", 1920, 1080, std::nullopt},
        {"janela", {a, b}, "monitor", "window:4711:0", 1920, 1080, std::nullopt},
        {"índice não numérico", {a, b}, "monitor", "screen:x:0", 1920, 1080, std::nullopt},
        {"além de 32 bits", {a, b}, "monitor", "screen:99999999999:0", 1920, 1080, std::nullopt},
        {"índice sem monitor", {a, b}, "monitor", "screen:7:0", 1920, 1080, std::nullopt},
        {"tamanho decide", {a, d}, "monitor", "screen:0:0", 1280, 1024, d.area},
        {"tamanho de nenhum", {a, d}, "monitor", "screen:0:0", 800, 600, std::nullopt},
        {"janela inteira", {a}, "window", "", 1920, 1080, std::nullopt},
        {"maiúscula", {a}, "Monitor", "", 1920, 1080, std::nullopt},
        {"espaços e controle", {a}, " mon\u0007itor ", "", 1920, 1080, a.area},
        {"nenhum monitor", {}, "monitor", "", 1920, 1080, std::nullopt},
    };
    for (const Caso& c : casos) {
        // Seeded without a monitor, so one found afterwards can only come from this capture.
        sessao(FaseSuporte::aceito, false);
        monitores->lista = c.monitores;
        const json captura{{"superficie", c.superficie},
                           {"rotulo", c.rotulo},
                           {"largura", c.largura},
                           {"altura", c.altura}};
        EXPECT_EQ(ok(suporte_captura, json{{"captura", captura}}.dump())["controlavel"],
                  c.esperado.has_value())
            << c.nome;
        EXPECT_EQ(t->estado_suporte->dados_sessao.travar().value()->sessao_suporte.monitor,
                  c.esperado)
            << c.nome;
    }
    // Bad arguments fail before anything else; no session fails even for a known monitor.
    monitores->lista = {a};
    sessao(FaseSuporte::aceito, false);
    // An extra field, a negative or fractional width, a width given as text and a missing label
    // are each refused. The session seeded above is open and a monitor is connected, so the
    // argument is the only reason to fail.
    for (const char* captura :
         {R"({"superficie":"monitor","rotulo":"","largura":1,"altura":1,"extra":0})",
          R"({"superficie":"monitor","rotulo":"","largura":-1,"altura":1})",
          R"({"superficie":"monitor","rotulo":"","largura":1.5,"altura":1})",
          R"({"superficie":"monitor","rotulo":"","largura":"1","altura":1})",
          R"({"superficie":"monitor","largura":1,"altura":1})"})
        EXPECT_FALSE(chamar(suporte_captura, std::string(R"({"captura":)") + captura + "}"))
            << captura;
    EXPECT_FALSE(t->estado_suporte->dados_sessao.travar().value()->sessao_suporte.monitor);
    t->estado_suporte->dados_sessao.travar().value()->sessao_suporte = SessaoSuporte{};
    EXPECT_EQ(erro(suporte_captura,
                   R"({"captura":{"superficie":"monitor","rotulo":"","largura":1,"altura":1}})"),
              kTextoSemSessaoSuporte);
}

TEST_F(SuporteComandos, CapturaTrocadaRetiraOControle) {
    const so::Monitor a{"DP-1", {0, 0, 1920, 1080}, 1.0};
    const so::Monitor b{"HDMI-1", {1920, 0, 1280, 1024}, 1.0};
    monitores->lista = {a, b};
    // The label is left empty, so with two monitors connected the size alone decides which one is
    // being shared.
    const auto capturar = [&](const char* superficie, int largura, int altura) {
        return ok(suporte_captura, json{{"captura",
                                         {{"superficie", superficie},
                                          {"rotulo", ""},
                                          {"largura", largura},
                                          {"altura", altura}}}}
                                       .dump())["controlavel"]
            .get<bool>();
    };
    // The seeded monitor has the same area as DP-1. The first capture therefore changes nothing,
    // while the second, 1280 by 1024, is a move to HDMI-1: still controllable, but consent was
    // given for another screen and is withdrawn.
    sessao(FaseSuporte::em_andamento, true, true);
    EXPECT_TRUE(capturar("monitor", 1920, 1080));
    EXPECT_TRUE(situacao().controle);  // the same monitor again keeps control
    EXPECT_TRUE(capturar("monitor", 1280, 1024));
    EXPECT_FALSE(situacao().controle);
    // Control was lost in the step above and has to be seeded again, otherwise the window case
    // would prove nothing about withdrawing it.
    sessao(FaseSuporte::em_andamento, true, true);
    EXPECT_FALSE(capturar("window", 1920, 1080));
    EXPECT_FALSE(situacao().controle);
    EXPECT_FALSE(situacao().controlavel);
}

TEST_F(SuporteComandos, ConcederControleLeARespostaDoServico) {
    const std::string liberado = R"(suporte_controle_liberado {"atendimento":")" + kId + R"("})";
    struct Caso {
        std::string resposta;
        std::string erro;  // empty: granted
    };
    // The reply is read as an object, where extra fields are ignored, or as an array of exactly
    // two elements. A repeated key makes it unreadable even if both values agree. A readable reply
    // that denies control or names an ended session gives the text for no session.
    const Caso casos[] = {
        {R"({"status":"em_andamento","controle":true})", ""},
        {R"({"status":"em_andamento","controle":true,"outra":1})", ""},
        {R"(["em_andamento",true])", ""},
        {R"({"status":"em_andamento","controle":false})", std::string(kTextoSemSessaoSuporte)},
        {R"({"status":"encerrado","controle":true})", std::string(kTextoSemSessaoSuporte)},
        {R"({"status":"em_andamento"})", kInesperada},
        {R"({"status":"em_andamento","controle":"sim"})", kInesperada},
        {R"({"status":"rodando","controle":true})", kInesperada},
        {R"(["em_andamento"])", kInesperada},
        {R"(["em_andamento",true,1])", kInesperada},
        {R"({"status":"em_andamento","controle":true,"controle":true})", kInesperada},
        {R"("em_andamento")", kInesperada},
    };
    std::size_t liberacoes = 0;
    for (const Caso& c : casos) {
        // Reseeding switches control off, so a grant from the previous case cannot hide a failed
        // one.
        sessao(FaseSuporte::em_andamento);
        responder(c.resposta);
        auto r = chamar(suporte_controle, R"({"concedido":true})");
        if (c.erro.empty()) {
            ASSERT_TRUE(r) << c.resposta << ": " << r.erro();
            EXPECT_EQ((*r)["controle"], true) << c.resposta;
            ++liberacoes;
        } else {
            EXPECT_EQ(r ? r->dump() : r.erro(), c.erro) << c.resposta;
            EXPECT_FALSE(situacao().controle) << c.resposta;
        }
        // The expected list is the same line repeated once per grant so far: after the third case
        // it holds three, and it stays at three through the refusals that follow.
        EXPECT_EQ(auditoria(), std::vector<std::string>(liberacoes, liberado)) << c.resposta;
    }
    const std::string corpo_enviado =
        dominio::json_compacto(corpo(pedidos_em(testes::kCaminhoSuporte).back()));
    EXPECT_EQ(corpo_enviado, R"({"acao":"controle","concedido":true,"dispositivoId":")" +
                                 dispositivo() + R"(","id":")" + kId + R"("})");
}

TEST_F(SuporteComandos, ControleRecusadoSemChamarOServico) {
    struct Caso {
        const char* nome;
        FaseSuporte fase;
        bool monitor;
        std::string_view erro;
    };
    // Both conditions are checked locally: the session must be running and the shared screen must
    // be a known monitor. The last two cases have a monitor, so the phase alone refuses them.
    const Caso casos[] = {
        {"janela", FaseSuporte::em_andamento, false, kTextoTelaNaoControlavel},
        {"aceito", FaseSuporte::aceito, true, kTextoSemSessaoSuporte},
        {"livre", FaseSuporte::livre, true, kTextoSemSessaoSuporte},
    };
    for (const Caso& c : casos) {
        sessao(c.fase, c.monitor);
        EXPECT_EQ(erro(suporte_controle, R"({"concedido":true})"), c.erro) << c.nome;
    }
    EXPECT_TRUE(acoes().empty());
    // Withdrawing without a session answers the situation, tells nobody and audits nothing.
    t->estado_suporte->dados_sessao.travar().value()->sessao_suporte = SessaoSuporte{};
    EXPECT_EQ(ok(suporte_controle, R"({"concedido":false})")["fase"], "livre");
    EXPECT_EQ(ok(suporte_retirar_controle)["fase"], "livre");
    EXPECT_TRUE(acoes().empty());
    EXPECT_TRUE(auditoria().empty());
}

// Withdrawing must work even when the service does not. Control goes off locally, and the audit
// records it only if it had really been on.
TEST_F(SuporteComandos, RetirarControle) {
    const std::string retirado = R"(suporte_controle_retirado {"atendimento":")" + kId + R"("})";
    // Never granted: the service is told, nothing is audited.
    sessao(FaseSuporte::em_andamento);
    EXPECT_EQ(ok(suporte_retirar_controle)["controle"], false);
    EXPECT_EQ(acoes(), std::vector<std::string>{"controle"});
    EXPECT_TRUE(auditoria().empty());
    // Granted and the service unreachable: off at once, the failure not reported.
    sessao(FaseSuporte::em_andamento, true, true);
    // A grant needs the service's confirmation, a withdrawal does not: after this 503 the answer
    // is still a success and the session keeps running. The audit line is written all the same.
    responder("{}", 503);
    auto r = ok(suporte_controle, R"({"concedido":false})");
    EXPECT_EQ(r["controle"], false);
    EXPECT_EQ(r["fase"], "em_andamento");
    EXPECT_EQ(auditoria(), std::vector<std::string>{retirado});
    EXPECT_EQ(corpo(pedidos_em(testes::kCaminhoSuporte).back())["concedido"], false);
}

// Control is withdrawn while a grant is still waiting for the service. The grant's reply then says
// yes, and the withdrawal must win all the same.
TEST_F(SuporteComandos, RetiradaDuranteAConcessaoPrevalece) {
    sessao(FaseSuporte::em_andamento);
    std::mutex m;
    std::condition_variable cv;
    bool chegou = false, liberar = false;
    roteirizar([&](const json& pedido) {
        // Only the grant is held back. The withdrawal's own call passes straight through, so it
        // can finish once its turn comes.
        if (pedido["concedido"] == true) {
            std::unique_lock<std::mutex> l(m);
            chegou = true;
            cv.notify_all();
            cv.wait(l, [&] { return liberar; });
        }
        return RespostaFalsa::json(200, R"({"status":"em_andamento","controle":true})");
    });
    std::optional<RespostaComando> concessao, retirada;
    std::thread concede([&] { concessao = chamar(suporte_controle, R"({"concedido":true})"); });
    {
        std::unique_lock<std::mutex> l(m);
        cv.wait(l, [&] { return chegou; });
    }
    // The withdrawal switches control off at once, then waits for the service's turn.
    std::thread retira([&] { retirada = chamar(suporte_retirar_controle); });
    // The grant may be released only after the withdrawal has been registered, and the counter
    // retiradas is the visible sign of that. Releasing it sooner could let the grant finish first,
    // and the test would no longer cover the race. The wait uses real time, up to 30000 steps of 2
    // ms, about a minute.
    for (int i = 0; i < 30000 && t->estado_suporte->dados_sessao.travar().value()->retiradas == 0;
         ++i)
        std::this_thread::sleep_for(2ms);
    {
        std::lock_guard<std::mutex> l(m);
        liberar = true;
    }
    cv.notify_all();
    concede.join();
    retira.join();
    ASSERT_TRUE(concessao && *concessao);
    // The service answered that control was granted, yet the command reports it off. The grant
    // succeeds as a call without taking effect.
    EXPECT_EQ((**concessao)["controle"], false);
    ASSERT_TRUE(retirada && *retirada);
    EXPECT_FALSE(situacao().controle);
    // No grant was audited, and the withdrawal found control off: nothing to audit either.
    EXPECT_TRUE(auditoria().empty());
    EXPECT_EQ(acoes(), (std::vector<std::string>{"controle", "controle"}));
}

// Adds a main window whose page listens for "suporte-mudou", so that events raised by the commands
// and by the watcher can be counted as scripts run on that page.
class SuporteVigia : public SuporteComandos {
  protected:
    SuporteVigia() {
        ponte_web = std::make_shared<PonteWeb>(aplicacao.app, std::string(kOrigemDaInterface));
        aplicacao.app.definir_ponte(ponte_web);
        EXPECT_TRUE(
            aplicacao.shell.criar_janela(so::DefinicaoJanela{}, ponte_web->conteudo("main")));
        // The page subscribes by sending the same kind of message a real page would send through
        // the bridge. The reply to it is ignored.
        principal()->conteudo().receber(
            {"main", std::string(kOrigemDaInterface),
             R"({"comando":"plugin:event|listen","args":{"evento":"suporte-mudou"}})",
             [](so::RespostaPagina) {}});
    }
    so::JanelaSemTela* principal() { return aplicacao.shell.janela("main"); }
    // One watcher pass `depois` from now; the events the page received so far.
    std::size_t passo(std::chrono::nanoseconds depois = 0s) {
        // The clock moves first, then the watcher compares the state with what it last told, and
        // then the window work is run so that the event reaches the page. The number returned is a
        // running total, so an unchanged value means that no event was raised.
        t.relogio().avancar(depois);
        sincronizar_suporte(aplicacao.app);
        janelas();
        return principal()->scripts().size();
    }
    std::shared_ptr<PonteWeb> ponte_web;
};

TEST_F(SuporteVigia, PrazosNosLimitesEUmEventoPorMudanca) {
    EXPECT_EQ(passo(), 1u);  // the first pass always tells the page
    EXPECT_EQ(passo(5s), 1u);

    // An accepted request lapses after 240 s, not at 240 s.
    pendente();
    responder(R"({"status":"aceito"})");
    // The command itself tells the page of the change: the count reaches 2 below before another
    // watcher pass is made.
    ASSERT_TRUE(chamar(suporte_aceitar, R"({"id":")" + kId + R"("})"));
    janelas();
    EXPECT_EQ(principal()->scripts().size(), 2u);
    EXPECT_EQ(passo(240s), 2u);
    EXPECT_EQ(situacao().fase, "aceito");
    EXPECT_EQ(passo(1ns), 3u);
    EXPECT_EQ(situacao().fase, "livre");

    // A running session: the seconds tick without events; control lapses 45 s after the last
    // confirming poll, held keys are released, and one event is raised.
    sessao(FaseSuporte::em_andamento, true, true);
    // sessao() writes the state directly and tells nobody, so this pass is what notices the new
    // session, raises the fourth event and opens the banner window.
    EXPECT_EQ(passo(), 4u);
    ASSERT_NE(aplicacao.shell.janela(kRotuloFaixaSuporte), nullptr);
    // A button recorded as held gives the lapse of control something to release. The injector must
    // stay silent up to the limit and receive exactly one entry after it.
    t->estado_suporte->entradas_presas.travar().value()->botoes.push_back(0);
    // The limit is inclusive, as with the request: at 45 s control still holds, and one nanosecond
    // more ends it. The session itself goes on.
    EXPECT_EQ(passo(45s), 4u);
    EXPECT_TRUE(situacao().controle);
    EXPECT_EQ(situacao().segundos, 45u);
    EXPECT_TRUE(injetor->lidos().empty());
    EXPECT_EQ(passo(1ns), 5u);
    EXPECT_FALSE(situacao().controle);
    EXPECT_EQ(injetor->lidos().size(), 1u);
    EXPECT_EQ(passo(5s), 5u);

    // The session's hour ends it: the banner closes, one more event.
    EXPECT_EQ(passo(3600s - 50s - 1ns), 5u);
    EXPECT_EQ(situacao().fase, "em_andamento");
    EXPECT_EQ(passo(1ns), 6u);
    EXPECT_EQ(situacao().fase, "livre");
    EXPECT_EQ(aplicacao.shell.janela(kRotuloFaixaSuporte), nullptr);
    for (const std::string& script : principal()->scripts())
        EXPECT_NE(script.find(R"("suporte-mudou")"), std::string::npos);
}

// Walks one request from the first poll to the withdrawal of control. Here the phases come from
// the service's replies rather than from seeding, so the order of the calls matters.
TEST_F(SuporteVigia, FluxoCompletoDeUmAtendimento) {
    auto suporte = std::make_shared<testes::SuporteFalso>();
    // The fake service takes whole requests, so the parsed body is wrapped in one again. The
    // shared pointer is captured by value, which keeps the fake alive as long as the script, and
    // its progress is kept from one call to the next.
    roteirizar([suporte](const json& pedido) {
        testes::PedidoRecebido p;
        p.caminho = testes::kCaminhoSuporte;
        p.corpo = pedido.dump();
        return *suporte->responder(p);
    });
    // This first pass accounts for the "start" event in the total of six checked at the end.
    passo();
    auto pendente_r = ok(suporte_pendente);
    ASSERT_EQ(pendente_r["pedido"]["id"], kId);
    EXPECT_EQ(ok(suporte_aceitar, R"({"id":")" + kId + R"("})")["iceServers"][0]["urls"][0],
              "stun:stun.telmaris.test:3478");
    EXPECT_EQ(ok(suporte_estado)["status"], "aceito");
    EXPECT_EQ(
        ok(suporte_captura,
           R"({"captura":{"superficie":"monitor","rotulo":"screen:0:0","largura":1920,"altura":1080}})")
            ["controlavel"],
        true);
    EXPECT_TRUE(ok(suporte_oferta, json{{"sdp", sdp(80)}}.dump()).is_null());
    // This second poll moves the session to em_andamento, which the grant of control further down
    // requires.
    EXPECT_EQ(ok(suporte_estado)["resposta"], testes::kSdpRespostaSuporte);
    EXPECT_TRUE(ok(suporte_pendente)["pedido"].is_null());  // its own session is not closed
    EXPECT_EQ(ok(suporte_controle, R"({"concedido":true})")["controle"], true);
    EXPECT_EQ(ok(suporte_retirar_controle)["controle"], false);
    janelas();
    // Changes told to the page: start, aceito, controlavel, em_andamento, control on, control off.
    EXPECT_EQ(principal()->scripts().size(), 6u);
    EXPECT_EQ(auditoria(), (std::vector<std::string>{
                               R"(suporte_aceito {"atendente":"Bia da Telmaris","atendimento":")" +
                                   kId + R"("})",
                               R"(suporte_controle_liberado {"atendimento":")" + kId + R"("})",
                               R"(suporte_controle_retirado {"atendimento":")" + kId + R"("})"}));
    // The capture is missing from this list because it is settled locally. The two last entries
    // are the grant and the withdrawal, which use the same action.
    EXPECT_EQ(acoes(), (std::vector<std::string>{"pendente", "aceitar", "estado", "oferta",
                                                 "estado", "pendente", "controle", "controle"}));
}

}  // namespace
}  // namespace quorvel::app
