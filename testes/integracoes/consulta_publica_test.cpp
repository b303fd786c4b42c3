/*
 * Tests what the public lookups have in common: the pause required between two queries, the
 * cleaning of received text fields, the error phrases and the HTTPS request itself. Time comes
 * from a fake clock and replies from a local server, so no test waits or needs an outside service.
 * In the request tests any HTTP status is a valid answer that the caller interprets, while
 * transport failures become error phrases.
 */
#include "integracoes/consulta_publica.hpp"

#include <gtest/gtest.h>

#include "integracoes/erro_consulta.hpp"
#include "testes/apoio/servidor_https_falso.hpp"
#include "testes/integracoes/ambiente_consulta_teste.hpp"

namespace quorvel::integracoes {
namespace {

using namespace std::chrono_literals;
using testes::RespostaFalsa;
using E = RespostaFalsa::Enquadramento;

TEST(IntervaloConsulta, UmSegundoInteiroEntreConsultasQueSeguiram) {
    base::RelogioFalso relogio;
    UltimaConsulta ultima;
    const std::string aguarde = "Aguarde um instante entre uma consulta e outra.";
    struct Passo {
        // The advance is relative to the step before, not to the start.
        std::chrono::milliseconds avanco;
        bool segue;
    };
    // Moments: 0 ok; 0.5 refused; 1.0 ok (a second after the first accepted one, the refusal
    // moved nothing); 1.999 refused; 2.0 ok; 3.2 ok.
    for (const Passo& p : {Passo{0ms, true}, Passo{500ms, false}, Passo{500ms, true},
                           Passo{999ms, false}, Passo{1ms, true}, Passo{1200ms, true}}) {
        relogio.avancar(p.avanco);
        auto r = exigir_intervalo_consulta(ultima, relogio);
        EXPECT_EQ(r.ok(), p.segue);
        if (!r.ok()) {
            EXPECT_EQ(r.erro(), aguarde);
        }
    }
    // The last step was accepted, so the record holds the current moment. After a refused step it
    // would hold an earlier one.
    EXPECT_EQ(ultima.ler().value(), relogio.agora_monotonico());
}

// A poisoned record can't tell when the last query was made. It gives an error of its own instead
// of being read as "no query yet", which would let queries through without the pause.
TEST(IntervaloConsulta, TravaInutilizada) {
    base::RelogioFalso relogio;
    UltimaConsulta ultima;
    ultima.envenenar();
    auto r = exigir_intervalo_consulta(ultima, relogio);
    ASSERT_FALSE(r.ok());
    EXPECT_EQ(r.erro(), "Consulta indisponível agora.");
}

// The order of the steps decides the results: white space is folded and trimmed, then control
// characters are dropped, then the text is cut. A text with nothing left becomes no value rather
// than an empty string. The maximum counts characters, not bytes: "São" fits in 3 although it
// takes 4 bytes in UTF-8.
TEST(LimparCampoConsulta, Tabela) {
    struct Caso {
        std::optional<std::string> entrada;
        std::size_t maximo;
        std::optional<std::string> esperado;
    };
    // The no-break space folds and trims like an ordinary one, though it takes two bytes in UTF-8.
    const std::string nbsp = "\u00A0";
    for (const Caso& c : {
             Caso{std::nullopt, 10, std::nullopt},
             Caso{"", 10, std::nullopt},
             Caso{" \t\n ", 10, std::nullopt},
             Caso{"\x01\x7f", 10, std::nullopt},
             Caso{"  Rua \t  Sete\n", 50, "Rua Sete"},
             Caso{nbsp + "Centro" + nbsp + nbsp + "Norte" + nbsp, 50, "Centro Norte"},
             Caso{"a\x01"
                  "b\u0085c\u009f",
                  50, "ab c"},              // U+0085 is white space too
             Caso{"a \x02 b", 50, "a  b"},  // dropped after the folding
             Caso{"São João", 3, "São"},
             Caso{"ab cd", 3, "ab "},  // the cut comes after the folding and keeps the space
             Caso{"çãõ", 2, "çã"},
         }) {
        EXPECT_EQ(limpar_campo_consulta(c.entrada, c.maximo), c.esperado)
            << (c.entrada ? *c.entrada : "(nada)");
    }
}

TEST(ErroConsulta, Frases) {
    EXPECT_EQ(exibir_erro_consulta(ErroConsulta::CepNaoEncontrado), "CEP não encontrado.");
    EXPECT_EQ(exibir_erro_consulta(ErroConsulta::RespostaInesperada),
              "Resposta inesperada do serviço de consulta.");
}

class ObterRespostaConsulta : public ::testing::Test {
  protected:
    testes::ServidorHttpsFalso servidor;
    // The server's certificate comes from a test authority, so its CA file has to go along for the
    // connection to be accepted.
    Resultado<RespostaConsulta> obter(const std::string& caminho) {
        return obter_resposta_consulta(servidor.endereco() + caminho, servidor.caminho_ca());
    }
};

TEST_F(ObterRespostaConsulta, QualquerStatusEUmaResposta) {
    servidor.responder("/ok", RespostaFalsa::json(200, R"({"a":1})"));
    // The 404 body isn't even JSON, since the body isn't interpreted at this level.
    servidor.responder("/nada", RespostaFalsa::json(404, "não"));
    auto ok = obter("/ok");
    ASSERT_TRUE(ok.ok());
    EXPECT_EQ(ok->status, 200);
    EXPECT_EQ(ok->corpo, R"({"a":1})");
    auto nada = obter("/nada");
    ASSERT_TRUE(nada.ok());
    EXPECT_EQ(nada->status, 404);

    const auto pedidos = servidor.pedidos();
    ASSERT_EQ(pedidos.size(), 2u);
    EXPECT_EQ(pedidos[0].metodo, "GET");
    EXPECT_EQ(pedidos[0].cabecalho("user-agent"), "Quorvel/1.0.0");
}

// Each failure is matched to the phrase shown to the user. Too large and interrupted have their
// own phrases, while an unencrypted address, a redirect to one and an unknown certificate share
// the one for no connection.
TEST_F(ObterRespostaConsulta, FalhasDoTransporte) {
    // This server speaks plain HTTP and is used both as a direct address and as the target of the
    // redirect. It must not see a single request.
    testes::ServidorHttpsFalso simples(testes::ServidorHttpsFalso::Protocolo::Http);
    RespostaFalsa grande;
    grande.corpo = std::string(300'000, ' ');
    RespostaFalsa cortada;
    cortada.corpo = "{";
    // One byte is sent where 100 were announced, so the body ends early.
    cortada.tamanho_declarado = 100;
    servidor.responder("/grande", grande);
    servidor.responder("/cortada", cortada);
    servidor.responder("/fuga", RespostaFalsa::redirecionar(simples.endereco() + "/x"));

    const std::string sem_servico =
        "Sem conexão com o serviço de consulta. Preencha à mão ou tente de novo.";
    struct Caso {
        std::string endereco;
        std::string ca;
        std::string frase;
    };
    for (const Caso& c : {
             Caso{servidor.endereco() + "/grande", servidor.caminho_ca(),
                  "Resposta grande demais do serviço de consulta."},
             Caso{servidor.endereco() + "/cortada", servidor.caminho_ca(),
                  "A consulta foi interrompida. Tente de novo."},
             Caso{servidor.endereco() + "/fuga", servidor.caminho_ca(), sem_servico},
             Caso{simples.endereco() + "/x", servidor.caminho_ca(), sem_servico},
             Caso{servidor.endereco() + "/x", "", sem_servico},  // untrusted certificate
             Caso{servidor.endereco() + "/x", "/nao/existe.pem", "Sem conexão com a internet."},
         }) {
        auto r = obter_resposta_consulta(c.endereco, c.ca);
        ASSERT_FALSE(r.ok()) << c.endereco;
        EXPECT_EQ(r.erro(), c.frase) << c.endereco;
    }
    // An error phrase alone wouldn't prove that nothing was sent unencrypted, so the server's own
    // record is checked.
    EXPECT_TRUE(simples.pedidos().empty());
}

// A body without a declared length is cut past the limit, and the cut body is longer than the
// limit, so that the readers refuse it; the status still comes through.
TEST_F(ObterRespostaConsulta, CorpoSemTamanhoAlemDoLimite) {
    for (auto enquadramento : {E::Fechamento, E::Interminavel}) {
        RespostaFalsa r = RespostaFalsa::json(503, std::string(300'000, ' '));
        r.enquadramento = enquadramento;
        servidor.responder("/sem-tamanho", r);
        auto resposta = obter("/sem-tamanho");
        ASSERT_TRUE(resposta.ok());
        EXPECT_EQ(resposta->status, 503);
        // One byte past the limit is enough to tell a body that is too long from one that fits
        // exactly, without keeping all 300'000 bytes.
        EXPECT_EQ(resposta->corpo.size(), kLimiteRespostaConsulta + 1);
    }
}

}  // namespace
}  // namespace quorvel::integracoes
