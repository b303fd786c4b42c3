// Certificates and capture listings from outside: with the release gate opened by the driver's
// environment, a partner saves, replaces and removes a client's A1 certificate, and the capture
// listings show it with rows the test writes straight into the data folder's database.
#include <gtest/gtest.h>
#include <sqlite3.h>

#include <map>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <vector>

#include "dominio/base64.hpp"
#include "testes/apoio/banco_temporario.hpp"
#include "testes/apoio/certificados_teste.hpp"
#include "testes/apoio/distribuicao_teste.hpp"
#include "testes/apoio/documentos_teste.hpp"
#include "testes/apoio/driver.hpp"
#include "testes/apoio/servidor_https_falso.hpp"
#include "testes/apoio/usuarios_teste.hpp"

namespace quorvel::app {
namespace {

using nlohmann::json;
using testes::RespostaFalsa;

// "acao detalhe" of the audit entries whose action starts with `prefixo`.
std::vector<std::string> auditoria(const std::filesystem::path& arquivo,
                                   const std::string& prefixo) {
    // If the database cannot be opened the result is an empty list, so the caller's comparison
    // fails with a readable difference.
    sqlite3* db = nullptr;
    std::vector<std::string> linhas;
    // Read-only, so looking at the audit cannot change it or create a missing database.
    if (sqlite3_open_v2(arquivo.c_str(), &db, SQLITE_OPEN_READONLY, nullptr) == SQLITE_OK) {
        sqlite3_stmt* s = nullptr;
        // The prefix is bound and "%" is added in SQL, so "certificado" finds both
        // certificado_cadastrado and certificado_removido. Ordering by id lets the tests compare
        // the sequence of entries.
        sqlite3_prepare_v2(db,
                           "SELECT acao || ' ' || detalhe FROM auditoria "
                           "WHERE acao LIKE ?1 || '%' ORDER BY id",
                           -1, &s, nullptr);
        // SQLITE_TRANSIENT makes SQLite keep its own copy of the text. Parameters count from 1,
        // while the result columns below count from 0.
        sqlite3_bind_text(s, 1, prefixo.c_str(), -1, SQLITE_TRANSIENT);
        // Each text is copied into a string at once, because SQLite's pointer is valid only until
        // the next step or the finalize.
        while (sqlite3_step(s) == SQLITE_ROW)
            linhas.emplace_back(reinterpret_cast<const char*>(sqlite3_column_text(s, 0)));
        sqlite3_finalize(s);
    }
    // Runs after a failed open as well, since SQLite may hand back a handle that still needs
    // closing. The statement must be finalized before this, or the close is refused.
    sqlite3_close(db);
    return linhas;
}

// A driver on an office in `pasta` (not in demonstration mode) with the release gate open.
testes::Driver driver_liberado(const testes::PastaTemporaria& pasta,
                               std::map<std::string, std::optional<std::string>> mais = {}) {
    // Inserting into a map keeps the keys already there, so a value given by the caller in `mais`
    // wins over these defaults.
    mais.insert({{"KX_QV_PASTA_DADOS", (pasta / "dados").string()},
                 {"KX_QV_DEMO", std::nullopt},
                 {"XDG_CONFIG_HOME", (pasta / "config").string()},
                 {"KX_QV_LIBERAR_RECURSOS", "1"}});
    return testes::Driver({}, testes::ambiente_com(mais));
}

// Follows one certificate through refusal, saving, replacement, listing and removal. A second
// client without any certificate shows that the listing does not depend on having one.
TEST(CapturaDriver, SalvaSubstituiRemoveELista) {
    testes::PastaTemporaria pasta;
    testes::Driver d = driver_liberado(pasta);
    testes::instalar_escritorio(d);
    const std::string cnpj = testes::cnpj_de_teste(42);
    auto criado = d.chamar("cliente_salvar", json{{"id", nullptr},
                                                  {"cliente",
                                                   {{"documento", cnpj},
                                                    {"razao_social", "Alfa Comércio"},
                                                    {"regime", "simples_nacional"}}}});
    ASSERT_TRUE(criado.contains("ok")) << criado.dump();
    const std::int64_t id = criado["ok"];
    auto outro = d.chamar("cliente_salvar", json{{"id", nullptr},
                                                 {"cliente",
                                                  {{"documento", testes::cnpj_de_teste(43)},
                                                   {"razao_social", "Beta"},
                                                   {"regime", "simples_nacional"}}}});
    ASSERT_TRUE(outro.contains("ok"));

    testes::AutoridadeA1Teste autoridade;
    // Issues a new certificate on every call, with the client's CNPJ in its alternative name, and
    // wraps it with the password. Base64 is needed because the file travels inside a JSON
    // argument.
    auto arquivo = [&](const std::string& titular) {
        return dominio::base64(testes::pfx_de(
            autoridade.emitir(testes::pedido_certificado(titular, {testes::outro_nome_cnpj(cnpj)})),
            "segredo do cliente", testes::ProtecaoPfx::LegadoRc2));
    };
    // A refused password is never echoed, nor is a password of the wrong type.
    const auto recusado = d.chamar_texto(
        "certificado_salvar",
        json{{"clienteId", id}, {"arquivo", arquivo("ALFA")}, {"senha", "senha errada"}});
    EXPECT_NE(recusado.find("Senha incorreta ou arquivo de certificado inválido."),
              std::string::npos)
        << recusado;
    EXPECT_NE(recusado.find("Senha incorreta ou arquivo de certificado inválido."),
              std::string::npos);
    EXPECT_EQ(recusado.find("senha errada"), std::string::npos);
    // The file is a plain word and the password a number, two distinct values that can each be
    // looked for in the reply.
    const auto tipo_errado = d.chamar_texto(
        "certificado_salvar", json{{"clienteId", id}, {"arquivo", "segredo"}, {"senha", 12345}});
    EXPECT_EQ(tipo_errado.find("segredo"), std::string::npos);
    EXPECT_EQ(tipo_errado.find("12345"), std::string::npos);

    // The same client is saved twice, and the second certificate takes the place of the first: the
    // listing further down shows only "ALFA NOVO".
    for (const char* titular : {"ALFA", "ALFA NOVO"}) {
        auto r = d.chamar("certificado_salvar", json{{"clienteId", id},
                                                     {"arquivo", arquivo(titular)},
                                                     {"senha", "segredo do cliente"}});
        // The contains test has to come first. Indexing a missing "ok" would create it as null,
        // and an error reply would then pass as success.
        EXPECT_TRUE(r.contains("ok") && r["ok"].is_null()) << r.dump();
    }

    {
        // A separate connection writes the rows while the driver is running. The block ends its
        // life before the driver is asked to list them.
        testes::ConexaoCrua banco(pasta / "dados" / "loja.db");
        banco.executar(
            "INSERT INTO capturas (cliente_id, ult_nsu, max_nsu, notas_importadas) "
            "VALUES (" +
            std::to_string(id) + ", 12, 30, 4)");
        // The summary needs a 44-character key, made here of repeated threes, and belongs to the
        // first client, whose pending count becomes 1.
        banco.executar(
            "INSERT INTO capturas_resumos (chave, cliente_id, nsu, emitente_doc, "
            "emitente_nome, emitida_em, valor, situacao) VALUES ('" +
            std::string(44, '3') + "', " + std::to_string(id) +
            ", 11, '11222333000181', 'Fornecedor', '2025-02-03T10:00:00-03:00', "
            "123456, 1)");
    }
    auto lista = d.chamar("captura_listar", json::object());
    ASSERT_TRUE(lista.contains("ok")) << lista.dump();
    // Beta has neither certificate nor capture row and is still listed, after Alfa.
    ASSERT_EQ(lista["ok"].size(), 2u);
    EXPECT_EQ(lista["ok"][0]["cliente"], "Alfa Comércio");
    EXPECT_EQ(lista["ok"][0]["titular"], "ALFA NOVO");
    EXPECT_EQ(lista["ok"][0]["certificado_documento"], cnpj);
    EXPECT_EQ(lista["ok"][0]["cadastrado_por"], "ana");
    EXPECT_EQ(lista["ok"][0]["validade"], "valido");
    EXPECT_EQ(lista["ok"][0]["ult_nsu"], 12);
    EXPECT_EQ(lista["ok"][0]["resumos_pendentes"], 1);
    EXPECT_EQ(lista["ok"][1]["cliente"], "Beta");
    // The whole reply is compared, id included. Calls are numbered in sequence: this is the eighth
    // after the office was installed, which used the first two ids, so it is 10. Adding or
    // removing an earlier call changes it.
    EXPECT_EQ(d.chamar_texto("captura_resumos", json{{"clienteId", id}}),
              R"({"id":10,"ok":[{"chave":")" + std::string(44, '3') + R"(","cliente_id":)" +
                  std::to_string(id) +
                  R"(,"cliente":"Alfa Comércio","emitente_doc":"11222333000181",)"
                  R"("emitente_nome":"Fornecedor","emitida_em":"2025-02-03T10:00:00-03:00",)"
                  R"("valor":123456,"situacao":1}]})");

    auto removido = d.chamar("certificado_remover", json{{"clienteId", id}});
    EXPECT_TRUE(removido.contains("ok") && removido["ok"].is_null()) << removido.dump();
    // A second removal is an error and not a silent success, so removing is not repeatable.
    EXPECT_EQ(d.chamar("certificado_remover", json{{"clienteId", id}})["erro"],
              "Este cliente não tem certificado cadastrado.");
    // The audit is read only after the driver has ended, when nothing more can be written to it.
    EXPECT_EQ(d.esperar_fim(), 0);

    const std::string i = std::to_string(id);
    // The test certificates are valid for 365 days from today, so the expected text is worked out
    // from the current date, in the format the audit shows.
    const std::string ate = dominio::exibir_data(testes::hoje_mais(365));
    // Exactly three entries: the replacement is recorded like a first save, while the refused
    // passwords and the repeated removal leave none.
    EXPECT_EQ(auditoria(pasta / "dados" / "loja.db", "certificado"),
              (std::vector<std::string>{
                  R"(certificado_cadastrado {"cliente_id":)" + i +
                      R"(,"titular":"ALFA","valido_ate":")" + ate + R"("})",
                  R"(certificado_cadastrado {"cliente_id":)" + i +
                      R"(,"titular":"ALFA NOVO","valido_ate":")" + ate + R"("})",
                  R"(certificado_removido {"cliente_id":)" + i + "}",
              }));
}

// The whole road from outside: the driver's settings point the capture at a fake distribution
// service that requires a client certificate; one run files a summary and records the batch.
TEST(CapturaDriver, CapturaContraOServicoFalso) {
    // Declared before the driver, so it is still listening for as long as the driver lives.
    testes::ServidorHttpsFalso servidor;
    servidor.exigir_certificado_cliente();
    const std::string chave = "35250111222333000181550010000000011000000011";
    RespostaFalsa resposta;
    // A batch with status 138 holding one document, number 7. The last number delivered equals the
    // highest available, also 7, so one batch is enough and the run ends as "em_dia".
    resposta.corpo =
        testes::lote_distribuicao(138, 7, 7, testes::doc_zip(testes::resumo_nfe(chave), 7));
    servidor.responder("/NFeDistribuicaoDFe/NFeDistribuicaoDFe.asmx", resposta);

    testes::PastaTemporaria pasta;
    // Besides the address, the driver gets the fake server's authority file, without which the TLS
    // connection to it would not be accepted.
    testes::Driver d = driver_liberado(pasta, {{"KX_QV_URL_DISTRIBUICAO", servidor.endereco()},
                                               {"KX_QV_CA_EXTRA", servidor.caminho_ca()}});
    testes::instalar_escritorio(d);
    const std::string cnpj = testes::cnpj_de_teste(42);
    // The state is given this time because the request has to name it: PR leaves as code 41 in the
    // cUFAutor field checked below.
    auto criado = d.chamar("cliente_salvar", json{{"id", nullptr},
                                                  {"cliente",
                                                   {{"documento", cnpj},
                                                    {"razao_social", "Alfa Comércio"},
                                                    {"regime", "simples_nacional"},
                                                    {"uf", "PR"}}}});
    ASSERT_TRUE(criado.contains("ok")) << criado.dump();
    const std::int64_t id = criado["ok"];
    testes::AutoridadeA1Teste autoridade;
    // Kept in a variable so that its PEM can be compared with the one the server receives.
    const auto certificado =
        autoridade.emitir(testes::pedido_certificado("ALFA", {testes::outro_nome_cnpj(cnpj)}));
    auto salvo = d.chamar("certificado_salvar",
                          json{{"clienteId", id},
                               {"arquivo", dominio::base64(testes::pfx_de(certificado, "s"))},
                               {"senha", "s"}});
    ASSERT_TRUE(salvo.contains("ok")) << salvo.dump();

    // The third call after the installation, hence id 5. The document is a summary, so it counts
    // under "resumos" and no note is imported, and the wait starts at a full hour, 3600 seconds.
    EXPECT_EQ(d.chamar_texto("captura_executar", json{{"clienteId", id}}),
              R"({"id":5,"ok":{"fim":"em_dia","lotes":1,"notas_importadas":0,"ja_estavam":0,)"
              R"("resumos":1,"eventos":0,"ignorados":0,"cstat":138,)"
              R"("motivo":"Documento localizado","espera_segundos":3600}})");
    const auto pedidos = servidor.pedidos();
    ASSERT_EQ(pedidos.size(), 1u);
    // The certificate seen in the TLS handshake is the one saved for this client, which shows that
    // it was stored and opened again with its password.
    EXPECT_EQ(pedidos[0].certificado_cliente_pem, certificado.pem());
    // The first capture of a client starts from number zero, written with 15 digits.
    EXPECT_NE(pedidos[0].corpo.find("<cUFAutor>41</cUFAutor><CNPJ>" + cnpj +
                                    "</CNPJ><distNSU><ultNSU>000000000000000</ultNSU>"),
              std::string::npos);
    auto resumos = d.chamar("captura_resumos", json{{"clienteId", id}});
    ASSERT_EQ(resumos["ok"].size(), 1u) << resumos.dump();
    EXPECT_EQ(resumos["ok"][0]["chave"], chave);
    EXPECT_EQ(resumos["ok"][0]["valor"], 1000);
    auto lista = d.chamar("captura_listar", json::object());
    // The batch's last number was saved, ready to be the starting point of the next query.
    EXPECT_EQ(lista["ok"][0]["ult_nsu"], 7);
    // Real clock: the listing may come a second or two after the run.
    EXPECT_GE(lista["ok"][0]["espera_segundos"].get<std::int64_t>(), 3590);
    EXPECT_LE(lista["ok"][0]["espera_segundos"].get<std::int64_t>(), 3600);
    // Some seconds have usually passed by now, yet the message says 60 minutes: the remainder is
    // rounded up, so 3598 seconds, or 59.97 minutes, still shows as 60.
    EXPECT_EQ(d.chamar("captura_executar", json{{"clienteId", id}})["erro"],
              "A Receita só permite nova consulta deste cliente daqui a 60 minutos (regra do "
              "serviço: 1 hora de espera).");
    EXPECT_EQ(d.esperar_fim(), 0);
    const std::string i = std::to_string(id);
    // Unlike the refused certificates, a refused capture is audited too, with the error in place
    // of the counts. The keys come in alphabetical order, as the JSON library sorts them, so the
    // text can be compared exactly.
    EXPECT_EQ(auditoria(pasta / "dados" / "loja.db", "captura"),
              (std::vector<std::string>{
                  R"(captura_executada {"cliente_id":)" + i +
                      R"(,"cstat":138,"eventos":0,"fim":"em_dia","lotes":1,"notas":0,"resumos":1})",
                  R"(captura_executada {"cliente_id":)" + i +
                      R"(,"erro":"A Receita só permite nova consulta deste cliente daqui a 60 )"
                      R"(minutos (regra do serviço: 1 hora de espera)."})",
              }));
}

}  // namespace
}  // namespace quorvel::app
