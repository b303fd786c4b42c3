/*
 * Checks the client of the calculator in two layers. The first sends real requests to a fake HTTP
 * server on a local port and looks at what comes back: the raw body, or one of three fixed phrases
 * for a refusal, an oversized body or no answer. The second gives JSON text straight to the
 * functions that read versions, classifications and calculation results, with no server involved.
 * Those readers refuse a malformed answer as a whole, while a bad amount inside a well-formed
 * calculation only counts as zero.
 */
#include "integracoes/calculadora.hpp"

#include <gtest/gtest.h>

#include <cstdlib>
#include <nlohmann/json.hpp>

#include "testes/apoio/servidor_https_falso.hpp"
#include "testes/apoio/variavel_temporaria.hpp"

namespace quorvel::integracoes {
namespace {

using testes::RespostaFalsa;
using testes::ServidorHttpsFalso;
using E = RespostaFalsa::Enquadramento;

// GoogleTest builds a new fixture for each test, so the answers set and the requests recorded in
// one test do not reach another.
class ClienteCalculadora : public ::testing::Test {
  protected:
    // Plain HTTP is needed because the client is given only a port, with no certificate authority
    // to check a TLS server against.
    ServidorHttpsFalso servidor{ServidorHttpsFalso::Protocolo::Http};

    // Sets the answer for "/x" before asking for it, so a test can call this repeatedly and get
    // the answer of its latest call.
    Resultado<std::string> consultar(RespostaFalsa resposta) {
        servidor.responder("/x", std::move(resposta));
        return consultar_calculadora("/x", "?data=2027-01-01", servidor.porta());
    }
};

TEST_F(ClienteCalculadora, StatusTamanhoEFalhasDeTransporte) {
    const std::size_t limite = kLimiteRespostaCalculadora;
    struct Caso {
        const char* nome;
        RespostaFalsa resposta;
        Resultado<std::string> esperado;
    };
    // Ends the body by closing the connection instead of declaring its length, so the size limit
    // has to be enforced by counting the bytes that arrive.
    auto fechando = [](std::string corpo) {
        auto r = RespostaFalsa::json(200, std::move(corpo));
        r.enquadramento = E::Fechamento;
        return r;
    };
    // Declares 100 bytes but sends only 4, so the body breaks off.
    auto cortada = RespostaFalsa::json(200, "[1,2");
    cortada.tamanho_declarado = 100;
    // The body announced here never comes. The expected phrase is the refusal, so the status alone
    // must decide; waiting for the body would end as a transport failure.
    auto declara_demais = RespostaFalsa::json(500, "");
    declara_demais.tamanho_declarado = 10'000'000;
    // The limit is inclusive: a body of exactly `limite` bytes is returned whole and one more byte
    // is refused. A 204 is a success with an empty body, not a refusal.
    Caso casos[] = {
        {"500", RespostaFalsa::json(500, "{}"), falha(std::string(kTextoCalculadoraRecusou))},
        {"404", RespostaFalsa::json(404, "{}"), falha(std::string(kTextoCalculadoraRecusou))},
        {"500 que nunca manda o corpo", declara_demais,
         falha(std::string(kTextoCalculadoraRecusou))},
        {"204 vazio", RespostaFalsa::json(204, ""), std::string()},
        {"no limite", RespostaFalsa::json(200, std::string(limite, ' ')), std::string(limite, ' ')},
        {"um byte a mais", RespostaFalsa::json(200, std::string(limite + 1, ' ')),
         falha(std::string(kTextoCalculadoraGrandeDemais))},
        {"um byte a mais sem tamanho", fechando(std::string(limite + 1, ' ')),
         falha(std::string(kTextoCalculadoraGrandeDemais))},
        {"cortada", cortada, falha(std::string(kTextoCalculadoraNaoRespondeu))},
    };
    for (auto& c : casos) {
        auto r = consultar(c.resposta);
        // Both sides must agree on success or failure before the branch below, which then reads
        // the value or the error from both.
        ASSERT_EQ(r.ok(), c.esperado.ok()) << c.nome;
        if (r.ok())
            EXPECT_EQ(*r, *c.esperado) << c.nome;
        else
            EXPECT_EQ(r.erro(), c.esperado.erro()) << c.nome;
    }
    // A body longer than the cap is read to its end before it is refused, even when it breaks
    // off: then the calculator did not answer.
    auto longa_cortada = RespostaFalsa::json(200, std::string(limite + 10, ' '));
    // The server sends 10 bytes more than the cap but stops 90 short of the declared length.
    longa_cortada.tamanho_declarado = limite + 100;
    EXPECT_EQ(consultar(longa_cortada).erro(), kTextoCalculadoraNaoRespondeu);
}

TEST(ClienteCalculadoraParada, SemOuvinteNaoRespondeu) {
    std::uint16_t porta = 0;
    {
        // The server exists only to obtain a free port. The port is read before the block ends,
        // and once the server is destroyed nothing listens there.
        ServidorHttpsFalso parado{ServidorHttpsFalso::Protocolo::Http};
        porta = parado.porta();
    }
    EXPECT_EQ(consultar_calculadora("/x", "", porta).erro(), kTextoCalculadoraNaoRespondeu);
}

TEST_F(ClienteCalculadora, PedidosSemCabecalhosProprioseSemProxy) {
    // Both spellings are set because HTTP clients differ in which one they read. If the client
    // obeyed either, the requests would go to port 9 and the answers below would not arrive.
    testes::VariavelTemporaria proxy("http_proxy", "http://127.0.0.1:9");
    testes::VariavelTemporaria proxy2("HTTP_PROXY", "http://127.0.0.1:9");
    servidor.responder("/x", RespostaFalsa::json(200, "[]"));
    servidor.responder(std::string(kCaminhoCalculo), RespostaFalsa::json(200, "{}"));
    ASSERT_EQ(*consultar_calculadora("/x", "?data=2027-01-01", servidor.porta()), "[]");
    ASSERT_EQ(*enviar_calculo(R"({"a":1})", servidor.porta()), "{}");
    auto pedidos = servidor.pedidos();
    ASSERT_EQ(pedidos.size(), 2u);
    EXPECT_EQ(pedidos[0].metodo, "GET");
    EXPECT_EQ(pedidos[0].alvo, "/x?data=2027-01-01");
    EXPECT_EQ(pedidos[1].metodo, "POST");
    EXPECT_EQ(pedidos[1].corpo, R"({"a":1})");
    EXPECT_EQ(pedidos[1].cabecalho("content-type"), "application/json");
    // `std::nullopt` means the header was not sent at all, which is stricter than sent empty.
    // These are headers that HTTP libraries often add on their own.
    for (const auto& p : pedidos) {
        EXPECT_EQ(p.cabecalho("user-agent"), std::nullopt);
        EXPECT_EQ(p.cabecalho("accept"), std::nullopt);
        EXPECT_EQ(p.cabecalho("expect"), std::nullopt);
    }
}

TEST(RespostasCalculadora, Versao) {
    // Text is kept as it came, spaces included, unknown keys are skipped, and known keys that are
    // missing stay absent.
    auto v = ler_versao_api(R"( {"versaoApp": "  1.2 ", "outro": [1, {"x": null}]} )");
    ASSERT_TRUE(v);
    EXPECT_EQ(v->versao_app, "  1.2 ");
    EXPECT_EQ(v->versao_db, std::nullopt);
    EXPECT_EQ(v->data_versao_db, std::nullopt);
    // The same data may come as a list, read by position: the third element is the database date.
    auto lista = ler_versao_api(R"(["1.2", null, "2025-10-01"])");
    ASSERT_TRUE(lista);
    EXPECT_EQ(lista->data_versao_db, "2025-10-01");
    // The list form needs exactly three elements, so two and four are both refused.
    for (const char* ruim :
         {R"({"versaoApp": 1.2})", R"({"versaoApp": "1", "versaoApp": "2"})", R"(["1.2", null])",
          R"(["1", null, null, null])", R"({} x)", "", R"("1.2")"})
        EXPECT_FALSE(ler_versao_api(ruim)) << ruim;
    // `substr(1)` leaves 126 lists, which with the outer object make 127 levels and are accepted.
    // The full 127 lists make 128 levels and are refused.
    std::string fundo(127, '['), fecha(127, ']');
    EXPECT_TRUE(ler_versao_api("{\"x\":" + fundo.substr(1) + fecha.substr(1) + "}"));
    EXPECT_FALSE(ler_versao_api("{\"x\":" + fundo + fecha + "}"));
}

TEST(RespostasCalculadora, Classificacoes) {
    EXPECT_EQ(ler_classificacoes_api("[]")->size(), 0u);
    // One answer may mix entries written as objects with entries written as lists. A percentage
    // may be a whole number or a fraction.
    auto l = ler_classificacoes_api(
        R"([{"codigo":"200028","percentualReducaoCbs":60,"percentualReducaoIbsUf":12.5},)"
        R"(["000001","d","t","Padrão",null,0]])");
    ASSERT_TRUE(l);
    ASSERT_EQ(l->size(), 2u);
    EXPECT_EQ((*l)[0].reducao_cbs, 60.0);
    EXPECT_EQ((*l)[0].reducao_ibs, 12.5);
    EXPECT_EQ((*l)[0].descricao, std::nullopt);
    EXPECT_EQ((*l)[1].tipo_aliquota, "Padrão");
    // The code is required and must be text, percentages must be numbers, and the list form needs
    // all six elements: the last case has five.
    for (const char* ruim :
         {R"({"codigo":"1"})", R"([{"descricao":"x"}])", R"([{"codigo":200028}])",
          R"([{"codigo":"1","percentualReducaoCbs":"60"}])",
          R"([["000001","d","t","Padrão",null]])"})
        EXPECT_FALSE(ler_classificacoes_api(ruim)) << ruim;
}

TEST(RespostasCalculadora, Calculo) {
    // Amounts are cut to whole cents, not rounded: "12.345" gives 1234. The second item uses the
    // list form, with the largest unsigned 32-bit number as its `n_obj`.
    auto r = ler_resposta_calculo(
        R"({"objetos":[{"nObj":1,"estadoItem":"CALCULADO","tribCalc":{"IBSCBS":{"gIBSCBS":{)"
        R"("gIBSUF":{"vIBSUF":"12.345"},"gIBSMun":{"vIBSMun":"12.3"},"gCBS":{"vCBS":"12"}}}}},)"
        R"([4294967295,"X",null]]})");
    ASSERT_TRUE(r);
    ASSERT_EQ(r->size(), 2u);
    EXPECT_EQ((*r)[0].v_ibs_uf, 1234);
    EXPECT_EQ((*r)[0].v_ibs_mun, 1230);
    EXPECT_EQ((*r)[0].v_cbs, 1200);
    EXPECT_TRUE((*r)[0].erros.empty());
    EXPECT_EQ((*r)[1].n_obj, 4294967295u);
    // Errors may also be objects or lists, and the third element of a list is the detail.
    auto com_erro = ler_resposta_calculo(
        R"({"objetos":[{"nObj":2,"estadoItem":"INCONSISTENCIA_ENTRADA","erros":[{"code":"E1"},)"
        R"(["E2","t","d"]]}]})");
    ASSERT_TRUE(com_erro);
    ASSERT_EQ((*com_erro)[0].erros.size(), 2u);
    EXPECT_EQ((*com_erro)[0].erros[0].code, "E1");
    EXPECT_EQ((*com_erro)[0].erros[1].detail, "d");
    // "erros" may be missing, as in the first item above, but not null. "nObj" must be a whole
    // number from 0 to 4294967295, so -1, 4294967296 and 1.0 are refused.
    for (const char* ruim : {R"({})", R"({"objetos":null})",
                             R"({"objetos":[{"nObj":1,"estadoItem":"C","erros":null}]})",
                             R"({"objetos":[{"nObj":-1,"estadoItem":"C"}]})",
                             R"({"objetos":[{"nObj":4294967296,"estadoItem":"C"}]})",
                             R"({"objetos":[{"nObj":1.0,"estadoItem":"C"}]})",
                             R"({"objetos":[{"nObj":1}]})", R"({"objetos":[[1,"C"]]})",
                             R"({"objetos":[{"nObj":1,"estadoItem":"C","erros":[{"code":1}]}]})"})
        EXPECT_FALSE(ler_resposta_calculo(ruim)) << ruim;
}

TEST(RespostasCalculadora, ValoresDoCalculo) {
    // Only text made of digits, with an optional point and decimals after them, has a value; a
    // sign, a space, a leading point or a JSON number gives 0. Decimals beyond the second are
    // dropped, so "0.999" is 99 cents. The largest amount accepted here is 9999999999999.99.
    struct Caso {
        const char* valor;
        std::int64_t centavos;
    } casos[] = {{R"("12.345")", 1234},
                 {R"("12.3")", 1230},
                 {R"("12")", 1200},
                 {R"("0.999")", 99},
                 {R"("12.")", 1200},
                 {R"("-1.00")", 0},
                 {R"(".50")", 0},
                 {R"(12.5)", 0},
                 {R"("1a")", 0},
                 {R"("+1")", 0},
                 {R"("9999999999999.99")", 999999999999999},
                 {R"("10000000000000")", 0},
                 {R"(" 1")", 0},
                 {R"(null)", 0}};
    for (const auto& c : casos) {
        // `valor` is raw JSON with its own quotes, which lets the table hold numbers and null as
        // well as text.
        auto trib = nlohmann::json::parse(std::string(R"({"IBSCBS":{"gIBSCBS":{"gCBS":{"vCBS":)") +
                                          c.valor + "}}}}");
        EXPECT_EQ(ler_valor_calculadora(&trib, "gCBS", "vCBS"), c.centavos) << c.valor;
    }
    // A group of the wrong type and a null pointer both give 0, so a calculation without these
    // taxes needs no special handling before the call.
    auto sem_grupo = nlohmann::json::parse(R"({"IBSCBS":{"gIBSCBS":[]}})");
    EXPECT_EQ(ler_valor_calculadora(&sem_grupo, "gCBS", "vCBS"), 0);
    EXPECT_EQ(ler_valor_calculadora(nullptr, "gCBS", "vCBS"), 0);
}

}  // namespace
}  // namespace quorvel::integracoes
