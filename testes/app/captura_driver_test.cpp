// Certificates and capture listings from outside: with the release gate opened by the driver's
// environment, a partner saves, replaces and removes a client's A1 certificate, and the capture
// listings show it with rows the test writes straight into the data folder's database.
#include <gtest/gtest.h>
#include <sqlite3.h>

#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "dominio/base64.hpp"
#include "testes/apoio/banco_temporario.hpp"
#include "testes/apoio/certificados_teste.hpp"
#include "testes/apoio/documentos_teste.hpp"
#include "testes/apoio/driver.hpp"
#include "testes/apoio/usuarios_teste.hpp"

namespace quorvel::app {
namespace {

using nlohmann::json;

// "acao detalhe" of the audit entries whose action starts with `prefixo`.
std::vector<std::string> auditoria(const std::filesystem::path& arquivo,
                                   const std::string& prefixo) {
    // If the file cannot be opened the list stays empty, and the comparison with the expected
    // entries fails in the test itself.
    sqlite3* db = nullptr;
    std::vector<std::string> linhas;
    if (sqlite3_open_v2(arquivo.c_str(), &db, SQLITE_OPEN_READONLY, nullptr) == SQLITE_OK) {
        sqlite3_stmt* s = nullptr;
        sqlite3_prepare_v2(db,
                           "SELECT acao || ' ' || detalhe FROM auditoria "
                           "WHERE acao LIKE ?1 || '%' ORDER BY id",
                           -1, &s, nullptr);
        // SQLITE_TRANSIENT has SQLite copy the prefix, so the statement does not depend on the
        // caller's string.
        sqlite3_bind_text(s, 1, prefixo.c_str(), -1, SQLITE_TRANSIENT);
        while (sqlite3_step(s) == SQLITE_ROW)
            linhas.emplace_back(reinterpret_cast<const char*>(sqlite3_column_text(s, 0)));
        sqlite3_finalize(s);
    }
    // Closed on the failure path as well, because SQLite may hand out a handle even when opening
    // fails; closing a null one does nothing.
    sqlite3_close(db);
    return linhas;
}

// The calls build on one another: the owner's login is later expected as the one who registered
// the certificate, the two clients become the two rows of the listing, and the audit trail at the
// end lists what succeeded on the way. A call moved or added in the middle changes later
// expectations.
TEST(CapturaDriver, SalvaSubstituiRemoveELista) {
    testes::PastaTemporaria pasta;
    testes::Driver d({}, testes::ambiente_com({{"KX_QV_PASTA_DADOS", (pasta / "dados").string()},
                                               {"KX_QV_DEMO", std::nullopt},
                                               {"XDG_CONFIG_HOME", (pasta / "config").string()},
                                               {"KX_QV_LIBERAR_RECURSOS", "1"}}));
    ASSERT_TRUE(d.chamar("configurar_nome_loja", json{{"nome", "Escritório"}}).contains("ok"));
    ASSERT_TRUE(d.chamar("instalacao_criar_dono", json{{"nome", "Ana Souza"},
                                                       {"login", "ana"},
                                                       {"senha", "senha-do-socio"},
                                                       {"eula", "1.2"}})
                    .contains("ok"));
    // The same CNPJ is the client's document, goes into the certificate's alternative name and is
    // expected back as certificado_documento.
    const std::string cnpj = testes::cnpj_de_teste(42);
    auto criado = d.chamar("cliente_salvar", json{{"id", nullptr},
                                                  {"cliente",
                                                   {{"documento", cnpj},
                                                    {"razao_social", "Alfa Comércio"},
                                                    {"regime", "simples_nacional"}}}});
    ASSERT_TRUE(criado.contains("ok")) << criado.dump();
    const std::int64_t id = criado["ok"];
    // This client gets no certificate and no capture; it is here to show that the listing has a
    // row for such a client too.
    auto outro = d.chamar("cliente_salvar", json{{"id", nullptr},
                                                 {"cliente",
                                                  {{"documento", testes::cnpj_de_teste(43)},
                                                   {"razao_social", "Beta"},
                                                   {"regime", "simples_nacional"}}}});
    ASSERT_TRUE(outro.contains("ok"));

    testes::AutoridadeA1Teste autoridade;
    // Each call issues another certificate for the same CNPJ and returns its PFX file as base64.
    // The holder's name is what tells one from the next, and the file's password is the same for
    // them.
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
    // The search runs over the raw reply, so an echo would be found in whatever member it
    // appeared.
    EXPECT_EQ(recusado.find("senha errada"), std::string::npos);
    // The password is a number here, so the arguments themselves are wrong. An error text that
    // quoted the offending value would show 12345, and one that quoted the whole message would
    // show "segredo" as well.
    const auto tipo_errado = d.chamar_texto(
        "certificado_salvar", json{{"clienteId", id}, {"arquivo", "segredo"}, {"senha", 12345}});
    EXPECT_EQ(tipo_errado.find("segredo"), std::string::npos);
    EXPECT_EQ(tipo_errado.find("12345"), std::string::npos);

    // The second round replaces the certificate saved by the first. The listing then shows ALFA
    // NOVO alone, while the audit trail keeps both savings under the same action name.
    for (const char* titular : {"ALFA", "ALFA NOVO"}) {
        auto r = d.chamar("certificado_salvar", json{{"clienteId", id},
                                                     {"arquivo", arquivo(titular)},
                                                     {"senha", "segredo do cliente"}});
        // contains() has to come first: on a non-const value, r["ok"] adds a null for a missing
        // member, and an error reply would pass the null test.
        EXPECT_TRUE(r.contains("ok") && r["ok"].is_null()) << r.dump();
    }

    {
        // The rows are written while the program is running, through a connection that the end of
        // this block closes before the listings are asked for.
        testes::ConexaoCrua banco(pasta / "dados" / "loja.db");
        banco.executar(
            "INSERT INTO capturas (cliente_id, ult_nsu, max_nsu, notas_importadas) "
            "VALUES (" +
            std::to_string(id) + ", 12, 30, 4)");
        // This one summary is what resumos_pendentes counts below; its key is the digit 3 repeated
        // 44 times, and its value 123456 comes back as the same whole number.
        banco.executar(
            "INSERT INTO capturas_resumos (chave, cliente_id, nsu, emitente_doc, "
            "emitente_nome, emitida_em, valor, situacao) VALUES ('" +
            std::string(44, '3') + "', " + std::to_string(id) +
            ", 11, '11222333000181', 'Fornecedor', '2025-02-03T10:00:00-03:00', "
            "123456, 1)");
    }
    auto lista = d.chamar("captura_listar", json::object());
    ASSERT_TRUE(lista.contains("ok")) << lista.dump();
    // Two clients give two rows, with a certificate or without.
    ASSERT_EQ(lista["ok"].size(), 2u);
    EXPECT_EQ(lista["ok"][0]["cliente"], "Alfa Comércio");
    EXPECT_EQ(lista["ok"][0]["titular"], "ALFA NOVO");
    EXPECT_EQ(lista["ok"][0]["certificado_documento"], cnpj);
    EXPECT_EQ(lista["ok"][0]["cadastrado_por"], "ana");
    EXPECT_EQ(lista["ok"][0]["validade"], "valido");
    EXPECT_EQ(lista["ok"][0]["ult_nsu"], 12);
    EXPECT_EQ(lista["ok"][0]["resumos_pendentes"], 1);
    EXPECT_EQ(lista["ok"][1]["cliente"], "Beta");
    // The reply is compared as text, which fixes the order of its members too. Its id is 10
    // because this is the tenth call on the driver: one for the name, one for the owner, two
    // clients, four certificate savings, the capture listing and this one.
    EXPECT_EQ(d.chamar_texto("captura_resumos", json{{"clienteId", id}}),
              R"({"id":10,"ok":[{"chave":")" + std::string(44, '3') + R"(","cliente_id":)" +
                  std::to_string(id) +
                  R"(,"cliente":"Alfa Comércio","emitente_doc":"11222333000181",)"
                  R"("emitente_nome":"Fornecedor","emitida_em":"2025-02-03T10:00:00-03:00",)"
                  R"("valor":123456,"situacao":1}]})");

    auto removido = d.chamar("certificado_remover", json{{"clienteId", id}});
    EXPECT_TRUE(removido.contains("ok") && removido["ok"].is_null()) << removido.dump();
    // Nothing is left to remove the second time, and the reply says so instead of repeating the
    // success.
    EXPECT_EQ(d.chamar("certificado_remover", json{{"clienteId", id}})["erro"],
              "Este cliente não tem certificado cadastrado.");
    EXPECT_EQ(d.esperar_fim(), 0);

    const std::string i = std::to_string(id);
    // The certificates are expected to run out 365 days from today, so the date is worked out at
    // run time and not written into the test.
    const std::string ate = dominio::exibir_data(testes::hoje_mais(365));
    // Three entries for six certificate calls: the two refused savings and the second removal
    // leave no trace. The file is read after esperar_fim() has returned 0.
    EXPECT_EQ(auditoria(pasta / "dados" / "loja.db", "certificado"),
              (std::vector<std::string>{
                  R"(certificado_cadastrado {"cliente_id":)" + i +
                      R"(,"titular":"ALFA","valido_ate":")" + ate + R"("})",
                  R"(certificado_cadastrado {"cliente_id":)" + i +
                      R"(,"titular":"ALFA NOVO","valido_ate":")" + ate + R"("})",
                  R"(certificado_removido {"cliente_id":)" + i + "}",
              }));
}

}  // namespace
}  // namespace quorvel::app
