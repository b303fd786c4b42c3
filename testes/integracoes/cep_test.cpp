/*
 * Checks the CEP lookup, first the reading of an answer on its own and then the whole path against
 * a fake HTTPS server. `ler_resposta_cep` turns a body into the address fields or a kind of error.
 * `consultar_cep` checks the typed CEP, applies the pacing between lookups, sends the request and
 * turns any failure into a phrase for the user. A lookup that goes out is recorded in `ultima`, so
 * a test that makes several must move the fake clock between them. Demonstration mode answers
 * without the server or the pacing.
 */
#include "integracoes/cep.hpp"

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "testes/integracoes/ambiente_consulta_teste.hpp"

namespace quorvel::integracoes {
namespace {

using namespace std::chrono_literals;
using testes::RespostaFalsa;
using E = RespostaFalsa::Enquadramento;

constexpr const char* kCaminhoSe = "/ws/01001000/json/";
// The keys that the result has no field for include a number, "siafi", so an unknown key may have
// any type.
constexpr const char* kRespostaSe = R"({
  "cep": "01001-000", "logradouro": "Praça da Sé", "complemento": "lado ímpar",
  "bairro": "Sé", "localidade": "São Paulo", "uf": "SP", "ibge": "3550308",
  "gia": "1004", "ddd": "11", "siafi": 7107
})";

// What the answer above must read as, field by field: the CEP loses its hyphen and the complement
// is dropped.
const ConsultaCep kConsultaSe{"01001000", "Praça da Sé", "Sé", "São Paulo", "SP", "3550308"};

TEST(LerRespostaCep, RespostaCompletaEChavesDesconhecidasIgnoradas) {
    auto r = ler_resposta_cep(kRespostaSe);
    ASSERT_TRUE(r.ok());
    EXPECT_EQ(*r, kConsultaSe);
}

TEST(LerRespostaCep, Campos) {
    struct Caso {
        const char* corpo;
        ConsultaCep esperado;
    };
    // One hundred letters, of which the result keeps the first 80.
    const std::string bairro_100(100, 'b');
    // `Caso` only holds a pointer to its text, so this string must live until the loop ends.
    const std::string corpo_bairro = R"({"cep":"13010100","bairro":")" + bairro_100 + R"("})";
    for (
        const Caso& c : {
            // Fields other than the CEP may be missing, null or blank, and are then absent from
            // the result. The city code is stripped of punctuation and kept only with exactly
            // seven digits: "35.09-502" gives 3509502, while six or eight digits drop the field
            // without failing the answer. The state is trimmed, cut to two characters and put in
            // capitals, in that order, so "  s p " becomes "S " with a space.
            Caso{R"({"cep":"13010-100"})", {"13010100", {}, {}, {}, {}, {}}},
            Caso{R"({"cep":"13010100","erro":null,"uf":"sp","ibge":"3509502"})",
                 {"13010100", {}, {}, {}, "SP", "3509502"}},
            Caso{R"({"cep":"13010100","ibge":"350950"})", {"13010100", {}, {}, {}, {}, {}}},
            Caso{R"({"cep":"13010100","ibge":"35095020"})", {"13010100", {}, {}, {}, {}, {}}},
            Caso{R"({"cep":"13010100","ibge":"35.09-502"})",
                 {"13010100", {}, {}, {}, {}, "3509502"}},
            Caso{
                R"({"cep":"13010100","logradouro":"   ","bairro":null,"localidade":"  Campinas "})",
                {"13010100", {}, {}, "Campinas", {}, {}}},
            Caso{R"({"cep":"13010100","uf":"  s p "})", {"13010100", {}, {}, {}, "S ", {}}},
            Caso{corpo_bairro.c_str(), {"13010100", {}, std::string(80, 'b'), {}, {}, {}}},
            Caso{" \r\n\t{\"cep\":\"13010100\"}\n ", {"13010100", {}, {}, {}, {}, {}}},
        }) {
        auto r = ler_resposta_cep(c.corpo);
        ASSERT_TRUE(r.ok()) << c.corpo;
        EXPECT_EQ(*r, c.esperado) << c.corpo;
    }
}

TEST(LerRespostaCep, Erros) {
    // The two kinds lead to different phrases: the CEP does not exist, or the service sent
    // something that cannot be used.
    const auto nao_encontrado = ErroConsulta::CepNaoEncontrado;
    const auto inesperada = ErroConsulta::RespostaInesperada;
    struct Caso {
        std::string corpo;
        ErroConsulta erro;
    };
    for (const Caso& c : {
             // The presence of "erro" is what counts, not its value: false, 0 and an empty object
             // all mean not found, and only null is treated as absent. A field of the wrong type
             // spoils the whole answer, unlike a city code with the wrong number of digits, which
             // is just dropped. A repeated key is refused even with equal values or inside an
             // ignored object, and so is a byte order mark before the JSON.
             Caso{R"({"erro": true})", nao_encontrado},
             Caso{R"({"erro": "true"})", nao_encontrado},
             Caso{R"({"erro": false, "cep": "01001000"})", nao_encontrado},
             Caso{R"({"erro": 0})", nao_encontrado},
             Caso{R"({"erro": {}})", nao_encontrado},
             Caso{R"({"erro": true, "cep": 1001000})", inesperada},  // types are checked first
             Caso{R"({})", inesperada},
             Caso{R"({"cep": null})", inesperada},
             Caso{R"({"cep": "0100100"})", inesperada},
             Caso{R"({"cep": "010010000"})", inesperada},
             Caso{R"({"cep": "sem número"})", inesperada},
             Caso{R"({"cep": 1001000})", inesperada},
             Caso{R"({"cep": "01001000", "ibge": 3509502})", inesperada},
             Caso{R"({"cep": "01001000", "uf": ["SP"]})", inesperada},
             Caso{R"({"cep": "01001000", "cep": "01001000"})", inesperada},
             Caso{R"({"cep": "01001000", "x": {"a": 1, "a": 2}})", inesperada},
             Caso{R"({"cep": "01001000"} x)", inesperada},
             Caso{R"({"cep": "01001000"}{})", inesperada},
             Caso{R"([{"cep": "01001000"}])", inesperada},
             Caso{"\xEF\xBB\xBF{\"cep\": \"01001000\"}", inesperada},
             Caso{"<html>não é JSON</html>", inesperada},
             Caso{"", inesperada},
         }) {
        auto r = ler_resposta_cep(c.corpo);
        ASSERT_FALSE(r.ok()) << c.corpo;
        EXPECT_EQ(r.erro(), c.erro) << c.corpo;
    }
}

TEST(LerRespostaCep, LimiteDeTamanho) {
    const std::string json = R"({"cep":"01001000"})";
    // Spaces before the JSON are valid, so this body is exactly as long as the limit and still
    // reads well.
    const std::string no_limite = std::string(kLimiteRespostaConsulta - json.size(), ' ') + json;
    EXPECT_TRUE(ler_resposta_cep(no_limite).ok());
    // One more space changes nothing but the length, so only the size can be the reason for the
    // refusal.
    auto alem = ler_resposta_cep(" " + no_limite);
    ASSERT_FALSE(alem.ok());
    EXPECT_EQ(alem.erro(), ErroConsulta::RespostaInesperada);
}

TEST(ConsultaCepJson, ChavesNaOrdem) {
    // Comparing the text fixes the order of the keys too: a JSON type that sorts them would put
    // "bairro" first. Absent fields are written as null instead of being left out.
    EXPECT_EQ(consulta_cep_json(ConsultaCep{"13010100", {}, "Centro", {}, "SP", {}}).dump(),
              R"({"cep":"13010100","logradouro":null,"bairro":"Centro","municipio":null,)"
              R"("uf":"SP","codigo_ibge":null})");
}

// Inheriting the environment gives each test its own server, clock and pacing state, which the
// tests reach directly as members.
class ConsultarCep : public ::testing::Test, public AmbienteConsultaTeste {};

TEST_F(ConsultarCep, ComOuSemHifenOMesmoPedido) {
    servidor.responder(kCaminhoSe, RespostaFalsa::json(200, kRespostaSe));
    // All that is not a digit is dropped before the eight digits are counted, so the three
    // spellings lead to one and the same request.
    for (const char* digitado : {"01001-000", "01001000", " 01.001-000 "}) {
        // Without this step the second lookup would be refused for coming too soon.
        esperar_a_vez();
        auto r = consultar_cep(digitado, ambiente());
        ASSERT_TRUE(r.ok()) << digitado << ": " << r.erro();
        EXPECT_EQ(*r, kConsultaSe);
    }
    for (const auto& p : servidor.pedidos()) {
        EXPECT_EQ(p.alvo, "/ws/01001000/json/");
        EXPECT_EQ(p.metodo, "GET");
    }
    EXPECT_EQ(servidor.pedidos().size(), 3u);
}

TEST_F(ConsultarCep, CepSemOitoNumerosNaoPedeNemContaParaOIntervalo) {
    // The clock stands still in this loop. The same phrase comes back each time, which shows that
    // the digits are checked before the pacing.
    for (const char* digitado : {"0100100", "010010001", "", "abcdefgh", "01001-00"}) {
        auto r = consultar_cep(digitado, ambiente());
        ASSERT_FALSE(r.ok());
        EXPECT_EQ(r.erro(), "CEP deve ter 8 números.");
    }
    EXPECT_TRUE(servidor.pedidos().empty());
    // Nothing was recorded, so a typing mistake does not make the user wait before the corrected
    // lookup.
    EXPECT_EQ(ultima.ler().value(), std::nullopt);
}

TEST_F(ConsultarCep, PorStatusCorpoETransporte) {
    const std::string nao_respondeu = "O serviço de CEP não respondeu. Preencha à mão.";
    const std::string inesperada = "Resposta inesperada do serviço de consulta.";
    // The answer inside is valid and comes after 300,000 spaces, so the size is the only thing
    // wrong with it.
    const std::string corpo_grande = std::string(300'000, ' ') + kRespostaSe;
    // The target of the redirect to plain HTTP, kept only to show that no request reaches it.
    testes::ServidorHttpsFalso simples(testes::ServidorHttpsFalso::Protocolo::Http);

    // Changes an answer and returns it, so that each case of the table can be written in one
    // expression.
    auto com = [](RespostaFalsa r, auto ajuste) {
        ajuste(r);
        return r;
    };
    struct Caso {
        const char* nome;
        RespostaFalsa resposta;
        std::string frase;
    };
    // The status is judged before the body: 404 and 400 mean not found even with a good or endless
    // body, and other statuses except 200, such as 201, count as no answer. An oversized body has
    // its own phrase only when its length is declared; without a length it ends as an unexpected
    // answer. The cut case declares 500 bytes and sends 7, which is reported as an interruption.
    for (const Caso& c : {
             Caso{"404", RespostaFalsa::json(404, kRespostaSe), "CEP não encontrado."},
             Caso{"400", RespostaFalsa::json(400, ""), "CEP não encontrado."},
             Caso{"erro", RespostaFalsa::json(200, R"({"erro": "true"})"), "CEP não encontrado."},
             Caso{"500", RespostaFalsa::json(500, kRespostaSe), nao_respondeu},
             Caso{"429", RespostaFalsa::json(429, ""), nao_respondeu},
             Caso{"201", RespostaFalsa::json(201, kRespostaSe), nao_respondeu},
             Caso{"não JSON", RespostaFalsa::json(200, "<html/>"), inesperada},
             Caso{"sete dígitos", RespostaFalsa::json(200, R"({"cep":"1234567"})"), inesperada},
             Caso{"declarada grande", RespostaFalsa::json(200, corpo_grande),
                  "Resposta grande demais do serviço de consulta."},
             Caso{"grande sem tamanho",
                  com(RespostaFalsa::json(200, corpo_grande),
                      [](RespostaFalsa& r) { r.enquadramento = E::Fechamento; }),
                  inesperada},
             Caso{"sem fim",
                  com(RespostaFalsa::json(200, " "),
                      [](RespostaFalsa& r) { r.enquadramento = E::Interminavel; }),
                  inesperada},
             Caso{"404 sem fim",
                  com(RespostaFalsa::json(404, " "),
                      [](RespostaFalsa& r) { r.enquadramento = E::Interminavel; }),
                  "CEP não encontrado."},
             Caso{"cortada",
                  com(RespostaFalsa::json(200, R"({"cep":)"),
                      [](RespostaFalsa& r) { r.tamanho_declarado = 500; }),
                  "A consulta foi interrompida. Tente de novo."},
             Caso{"para http", RespostaFalsa::redirecionar(simples.endereco() + kCaminhoSe),
                  "Sem conexão com o serviço de consulta. Preencha à mão ou tente de novo."},
         }) {
        servidor.responder(kCaminhoSe, c.resposta);
        // Each case counts for the pacing, failed ones included, so the clock moves before every
        // lookup.
        esperar_a_vez();
        auto r = consultar_cep("01001000", ambiente());
        ASSERT_FALSE(r.ok()) << c.nome;
        EXPECT_EQ(r.erro(), c.frase) << c.nome;
    }
    // The redirect from HTTPS to HTTP was refused before any request was sent, so the typed CEP
    // did not travel unencrypted.
    EXPECT_TRUE(simples.pedidos().empty());
}

TEST_F(ConsultarCep, RedirecionamentoHttpsESeguido) {
    // The new address is relative and stays on the same HTTPS server, so it is followed and the
    // second answer is the one read.
    servidor.responder("/ws/01001000/json/", RespostaFalsa::redirecionar("/novo/01001000"));
    servidor.responder("/novo/01001000", RespostaFalsa::json(200, kRespostaSe));
    auto r = consultar_cep("01001000", ambiente());
    ASSERT_TRUE(r.ok()) << r.erro();
    EXPECT_EQ(*r, kConsultaSe);
}

TEST_F(ConsultarCep, IntervaloEntreConsultas) {
    servidor.responder(kCaminhoSe, RespostaFalsa::json(200, kRespostaSe));
    ASSERT_TRUE(consultar_cep("01001000", ambiente()).ok());
    relogio.avancar(500ms);
    auto cedo = consultar_cep("01001000", ambiente());
    ASSERT_FALSE(cedo.ok());
    EXPECT_EQ(cedo.erro(), "Aguarde um instante entre uma consulta e outra.");
    // The early lookup was refused before it reached the network.
    EXPECT_EQ(servidor.pedidos().size(), 1u);
    // One second has now passed since the first lookup and only half since the refused one.
    // Success here shows that a refusal does not restart the interval.
    relogio.avancar(500ms);
    EXPECT_TRUE(consultar_cep("01001000", ambiente()).ok());

    // The interval is over, so the failure below can only come from the unusable pacing state.
    // Without that state the lookup is refused instead of going out unpaced.
    relogio.avancar(1s);
    ultima.envenenar();
    auto indisponivel = consultar_cep("01001000", ambiente());
    ASSERT_FALSE(indisponivel.ok());
    EXPECT_EQ(indisponivel.erro(), "Consulta indisponível agora.");
}

TEST_F(ConsultarCep, FalhaDeConexaoContaParaOIntervalo) {
    // The server is opened only to learn a free port and is gone at the end of the block, so the
    // connection to that port fails.
    int porta_fechada;
    {
        testes::ServidorHttpsFalso s;
        porta_fechada = s.porta();
    }
    configuracao.url_cep = "https://127.0.0.1:" + std::to_string(porta_fechada);
    auto r = consultar_cep("01001000", ambiente());
    ASSERT_FALSE(r.ok());
    EXPECT_EQ(r.erro(), "Sem conexão com o serviço de consulta. Preencha à mão ou tente de novo.");
    // The clock has not moved. The attempt counts although it never connected, which keeps
    // repeated tries from hammering a service that is down.
    auto logo = consultar_cep("01001000", ambiente());
    ASSERT_FALSE(logo.ok());
    EXPECT_EQ(logo.erro(), "Aguarde um instante entre uma consulta e outra.");
}

TEST_F(ConsultarCep, DemonstracaoRespondeSemPedidoNemIntervalo) {
    servidor.responder(kCaminhoSe, RespostaFalsa::json(200, kRespostaSe));
    ASSERT_TRUE(consultar_cep("01001000", ambiente()).ok());  // a lookup just now
    // An ordinary lookup would now be stopped twice, by the interval and by the lock, so an answer
    // proves that the demonstration uses neither.
    ultima.envenenar();                                       // and no lock to be had
    auto r = consultar_cep("13010-100", ambiente(true));
    ASSERT_TRUE(r.ok());
    // The CEP in the answer is the typed one without its hyphen.
    EXPECT_EQ(r->cep, "13010100");
    EXPECT_TRUE(r->logradouro.has_value());
    EXPECT_EQ(r->bairro, "Centro");
    EXPECT_EQ(r->municipio, "Campinas");
    EXPECT_EQ(r->uf, "SP");
    EXPECT_EQ(r->codigo_ibge, "3509502");
    // The one request is from the ordinary lookup at the start.
    EXPECT_EQ(servidor.pedidos().size(), 1u);

    // The demonstration still checks the digits, so a short CEP fails with the same phrase as in
    // an ordinary lookup.
    auto curto = consultar_cep("1301010", ambiente(true));
    ASSERT_FALSE(curto.ok());
    EXPECT_EQ(curto.erro(), "CEP deve ter 8 números.");
}

}  // namespace
}  // namespace quorvel::integracoes
