/*
 * Checks the two read-only listings of the capture screen: the clients with their certificate and
 * capture state, and the summaries still waiting for their full note. Rows go straight into the
 * tables by SQL, so dates, waits and amounts are under the test's control, and the replies are
 * compared as JSON text where the order of the fields counts. Both listings require a signed-in
 * user.
 */
#include "app/comandos/captura.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "base/relogio.hpp"
#include "dominio/calendario.hpp"
#include "testes/apoio/captura_teste.hpp"
#include "testes/apoio/certificados_teste.hpp"
#include "testes/apoio/documentos_teste.hpp"

namespace quorvel::app {
namespace {

using nlohmann::json;
using testes::EscritorioCaptura;

// A certificate row straight into the table (the listing reads only its readable columns).
void certificado(EscritorioCaptura& e, std::int64_t id, const std::string& de,
                 const std::string& ate) {
    // The dates go in as given, without validation, so a test can store one that doesn't read. One
    // byte is enough for the protected columns, which the listing does not open.
    e.executar(
        "INSERT INTO certificados (cliente_id, pfx_cifrado, senha_cifrada, titular, "
        "documento, valido_de, valido_ate, sha256, cadastrado_por) VALUES (" +
        std::to_string(id) + ", x'01', x'01', 'Titular', '12345678000195', '" + de + "', '" + ate +
        "', '" + std::string(64, 'a') + "', 'ana')");
}

TEST(CapturaListar, OrdemCamposValidadeEEspera) {
    EscritorioCaptura e;
    // Waits are stored relative to the fixture's clock, so the seconds expected below are exact
    // and don't depend on how long the test takes.
    const std::int64_t agora = base::agora_unix(e.t.relogio());
    const auto dia = [](int n) { return dominio::exibir_data(testes::hoje_mais(n)); };
    // The clients are created out of name order, so neither creation order nor id order can pass
    // for the sorting that is expected.
    const auto beta = e.criar_cliente(testes::cnpj_de_teste(2), "Beta");
    const auto alfa = e.criar_cliente(testes::cnpj_de_teste(1), "Alfa");
    const auto gama = e.criar_cliente(testes::cnpj_de_teste(3), "Gama", false);
    const auto delta = e.criar_cliente(testes::cnpj_de_teste(4), "Delta", false);
    const auto zeta = e.criar_cliente(testes::cnpj_de_teste(5), "Zeta");
    const auto epsilon = e.criar_cliente(testes::cnpj_de_teste(6), "Epsilon");
    // The end dates sit on the borders of the validity states: today still counts as "vencendo",
    // yesterday is "vencido" and 100 days ahead is "valido". Epsilon's end date is good but its
    // start date has month 13, which is enough to leave its validity null.
    certificado(e, zeta, dia(-10), dia(0));
    certificado(e, gama, dia(-10), dia(-1));
    certificado(e, epsilon, "2024-13-45", dia(100));
    certificado(e, beta, dia(-10), dia(100));
    // Beta may query again in 600 seconds. Zeta's moment passed 5 seconds ago and must show as a
    // wait of 0, not as -5.
    e.executar(
        "INSERT INTO capturas (cliente_id, ult_nsu, max_nsu, proxima_consulta, "
        "ultimo_cstat, ultimo_motivo, ultima_em, notas_importadas) VALUES (" +
        std::to_string(beta) + ", 500, 900, " + std::to_string(agora + 600) +
        ", 138, 'Documento localizado', '2025-01-02T03:04:05Z', 7), (" + std::to_string(zeta) +
        ", 1, 1, " + std::to_string(agora - 5) + ", 137, 'Nada', '2025-01-02T03:04:05Z', 0)");
    // Two summaries for Beta, which its row reports as pending.
    e.executar(
        "INSERT INTO capturas_resumos (chave, cliente_id, nsu, emitente_doc, "
        "emitente_nome, emitida_em, valor, situacao) VALUES ('" +
        std::string(44, '1') + "', " + std::to_string(beta) +
        ", 1, 'x', 'x', '2020-01-01', 1, 1), ('" + std::string(44, '2') + "', " +
        std::to_string(beta) + ", 2, 'x', 'x', '2020-01-01', 1, 1)");

    auto r = e.chamar(captura_listar);
    ASSERT_TRUE(r) << r.erro();
    std::vector<std::string> nomes;
    // Clients with a certificate come first, by name, then active clients without one. That puts
    // Alfa last, although it is first in the alphabet.
    for (const auto& linha : *r)
        nomes.push_back(linha["cliente"]);
    // Delta is inactive without a certificate; Gama is inactive with one.
    EXPECT_EQ(nomes, (std::vector<std::string>{"Beta", "Epsilon", "Gama", "Zeta", "Alfa"}));
    // An ordered object, because the comparison is on the dumped text and a field out of place
    // must fail.
    const nlohmann::ordered_json esperado{{"cliente_id", beta},
                                          {"cliente", "Beta"},
                                          {"cliente_documento", testes::cnpj_de_teste(2)},
                                          {"titular", "Titular"},
                                          {"certificado_documento", "12345678000195"},
                                          {"valido_de", dia(-10)},
                                          {"valido_ate", dia(100)},
                                          {"cadastrado_por", "ana"},
                                          {"ult_nsu", 500},
                                          {"max_nsu", 900},
                                          {"proxima_consulta", agora + 600},
                                          {"ultimo_cstat", 138},
                                          {"ultimo_motivo", "Documento localizado"},
                                          {"ultima_em", "2025-01-02T03:04:05Z"},
                                          {"notas_importadas", 7},
                                          {"resumos_pendentes", 2},
                                          {"validade", "valido"},
                                          {"espera_segundos", 600}};
    EXPECT_EQ((*r)[0].dump(), esperado.dump());
    EXPECT_EQ((*r)[1]["validade"], nullptr);  // a stored date that doesn't read
    EXPECT_EQ((*r)[2]["validade"], "vencido");
    EXPECT_EQ((*r)[3]["validade"], "vencendo");
    EXPECT_EQ((*r)[3]["espera_segundos"], 0);
    // With neither a certificate nor a capture row, the texts and dates come as null while the
    // counters and the wait come as 0, so the reader of the list needs no special case for a
    // client never captured.
    EXPECT_EQ((*r)[4].dump(),
              R"({"cliente_id":)" + std::to_string(alfa) +
                  R"(,"cliente":"Alfa","cliente_documento":")" + testes::cnpj_de_teste(1) +
                  R"(","titular":null,"certificado_documento":null,"valido_de":null,)"
                  R"("valido_ate":null,"cadastrado_por":null,"ult_nsu":0,"max_nsu":0,)"
                  R"("proxima_consulta":null,"ultimo_cstat":null,"ultimo_motivo":null,)"
                  R"("ultima_em":null,"notas_importadas":0,"resumos_pendentes":0,)"
                  R"("validade":null,"espera_segundos":0})");
    (void)delta;
}

TEST(CapturaResumos, MaisNovosPrimeiroAte1000EPorCliente) {
    EscritorioCaptura e;
    const auto a = e.criar_cliente(testes::cnpj_de_teste(1), "Alfa");
    const auto b = e.criar_cliente(testes::cnpj_de_teste(2), "Beta");
    // 1500 summaries, alternating clients, issue moments 0001 to 1500.
    e.executar(
        "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 1500) "
        "INSERT INTO capturas_resumos (chave, cliente_id, nsu, emitente_doc, "
        "emitente_nome, emitida_em, valor, situacao) "
        "SELECT printf('%044d', i), CASE i % 2 WHEN 0 THEN " +
        std::to_string(a) + " ELSE " + std::to_string(b) +
        " END, i, '12345678000195', 'Emitente', printf('2025-01-01T%04d', i), i * 10, "
        "1 + i % 3 FROM n");

    auto todos = e.chamar(captura_resumos);
    ASSERT_TRUE(todos) << todos.erro();
    // The reply is cut at 1000 of the 1500 rows.
    ASSERT_EQ(todos->size(), 1000u);
    // The newest is i = 1500: even, so it is Alfa's; its amount is 1500 * 10 and its situation 1 +
    // 1500 % 3 = 1. The key is 40 zeros followed by those four digits, 44 characters in all.
    EXPECT_EQ((*todos)[0].dump(), R"({"chave":")" + std::string(40, '0') +
                                      R"(1500","cliente_id":)" + std::to_string(a) +
                                      R"(,"cliente":"Alfa","emitente_doc":"12345678000195",)"
                                      R"("emitente_nome":"Emitente","emitida_em":)"
                                      R"("2025-01-01T1500","valor":15000,"situacao":1})");
    EXPECT_EQ((*todos)[1]["cliente"], "Beta");
    // Counting down from 1500 at index 0, index 999 is 1500 - 999 = 501. The rows dropped by the
    // limit are the oldest.
    EXPECT_EQ((*todos)[999]["emitida_em"], "2025-01-01T0501");

    // Beta has the 750 odd rows. Getting all of them shows that the filter applies before the
    // limit: the newest 1000 rows hold just 500 of Beta's.
    auto de_b = e.chamar(captura_resumos, {{"clienteId", b}});
    ASSERT_TRUE(de_b);
    EXPECT_EQ(de_b->size(), 750u);
    for (const auto& linha : *de_b)
        EXPECT_EQ(linha["cliente_id"], b);
    // An explicit null means the same as leaving the client out.
    EXPECT_EQ(e.chamar(captura_resumos, {{"clienteId", nullptr}})->size(), 1000u);

    e.t.sair();
    EXPECT_EQ(e.erro(captura_resumos), "Entre com seu usuário e senha.");
    EXPECT_EQ(e.erro(captura_listar), "Entre com seu usuário e senha.");
}

}  // namespace
}  // namespace quorvel::app
