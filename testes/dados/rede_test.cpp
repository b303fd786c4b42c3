/*
 * Checks three things on real temporary databases: the network role kept in rede_config, the table
 * of paired stations, and the catalogue of office and users that a server builds and a station
 * applies. Set-up goes in through raw SQL on the database file, the functions under test then run
 * on the Banco, and results are read back through them or through a small SELECT. The earlier
 * tests start from a new database. The later ones start from a station already paired with a
 * server, because a catalogue is taken only while the stored role and server fingerprint still fit
 * the answer.
 */
#include "dados/rede.hpp"

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "dados/sqlite.hpp"
#include "testes/apoio/banco_temporario.hpp"
#include "testes/apoio/usuarios_teste.hpp"

namespace quorvel::dados {
namespace {

using dominio::PapelRede;

// Stands for the paired server's fingerprint in the station tests; 64 characters, like the other
// fingerprints here, so a run of 64 of another letter serves as a different server.
const std::string kImpressaoA(64, 'a');

// GoogleTest builds a new fixture for each TEST_F, so every test has its own database and nothing
// carries over between them.
class RedeDados : public ::testing::Test {
  protected:
    void sql(std::string_view texto) { testes::ConexaoCrua(t.arquivo()).executar(texto); }
    std::string texto(std::string_view consulta) { return testes::ler_texto(t.banco(), consulta); }
    // Three stations: "b" and "a" active, "A" removed.
    void tres_estacoes() {
        // The three fingerprints must differ, since a repeated one is refused. Insertion order (b,
        // A, a) matches neither the name order nor the active-first order, so a listing that
        // merely kept it would be noticed.
        sql("INSERT INTO estacoes (id, nome, impressao) VALUES ('e1', 'b', '" +
            std::string(64, '1') + "'), ('e2', 'A', '" + std::string(64, '2') +
            "'), ('e3', 'a', '" + std::string(64, '3') +
            "'); UPDATE estacoes SET removida_em = '2026-01-01T00:00:00.000Z', "
            "removida_por = 'ana' WHERE id = 'e2';");
    }

    testes::BancoTemporario t;
};

TEST_F(RedeDados, ComputadorNovoTrabalhaSozinhoSemIdentidade) {
    auto config = ler_config_rede(t.banco());
    ASSERT_TRUE(config) << config.erro().depuracao();
    EXPECT_EQ(config->papel, PapelRede::sozinho);
    EXPECT_EQ(config->porta, 47800);
    // Each operand is tested for presence, so the expression is true as soon as one of the five is
    // set; a single expectation covers them all.
    EXPECT_FALSE(config->servidor_endereco || config->servidor_impressao || config->servidor_nome ||
                 config->estacao_id || config->pareado_em);
    // Two levels are checked: the outer result says that the read worked, the inner one whether a
    // key is stored. A computer without a key is a success with an empty value, not an error.
    auto chave = ler_chave_rede(t.banco());
    ASSERT_TRUE(chave);
    EXPECT_FALSE(*chave);
    EXPECT_EQ(*contar_pendentes(t.banco()), 0);
    EXPECT_EQ(*ler_ultima_sinc(t.banco()), std::nullopt);
    EXPECT_TRUE(listar_estacoes(t.banco())->empty());
}

TEST_F(RedeDados, ValoresGravadosForaDoSistemaSaoInvalidos) {
    const struct {
        const char* alteracao;
        const char* texto;
    } casos[] = {
        {"UPDATE rede_config SET papel = 'Servidor'",
         "Os dados gravados estão inválidos: papel de rede: Servidor"},
        {"UPDATE rede_config SET papel = 'sozinho', porta = 70000",
         "Os dados gravados estão inválidos: porta da rede"},
    };
    for (const auto& c : casos) {
        // The CHECK constraints would refuse these values, so they are switched off on the same
        // connection that writes them. Both cases share one database: the second sets papel back
        // to 'sozinho', or the bad role of the first would still be in the row. The role is
        // matched by exact case, and 70000 lies above 65535, the highest port.
        sql(std::string("PRAGMA ignore_check_constraints = ON; ") + c.alteracao + ";");
        auto config = ler_config_rede(t.banco());
        ASSERT_FALSE(config) << c.alteracao;
        EXPECT_EQ(config.erro().texto(), c.texto);
    }
}

TEST_F(RedeDados, EstacoesAtivasPrimeiroDepoisPorNome) {
    tres_estacoes();
    auto estacoes = listar_estacoes(t.banco());
    ASSERT_TRUE(estacoes);
    std::vector<std::string> nomes;
    for (const auto& e : *estacoes)
        nomes.push_back(e.nome);
    // Being active outranks the name: "A" comes last because e2 was removed, although by name
    // alone it would stand before "b".
    EXPECT_EQ(nomes, (std::vector<std::string>{"a", "b", "A"}));
    EXPECT_EQ(estacoes->back().removida_em, "2026-01-01T00:00:00.000Z");
    EXPECT_EQ(estacoes->front().impressao, std::string(64, '3'));
}

TEST_F(RedeDados, VoltarASozinhoGuardaAIdentidadeSoDoServidor) {
    const struct {
        const char* papel;
        std::string linha;
        bool guarda_identidade;
    } casos[] = {
        {"servidor",
         "UPDATE rede_config SET papel = 'servidor', porta = 48000, cert_der = x'01', "
         "chave_protegida = x'02'",
         true},
        {"caixa",
         "UPDATE rede_config SET papel = 'caixa', porta = 48000, cert_der = x'01', "
         "chave_protegida = x'02', servidor_endereco = '192.168.0.10:47800', "
         "servidor_impressao = '" +
             std::string(64, 'f') +
             "', servidor_nome = 'Matriz', estacao_id = 'e1', pareado_em = "
             "'2026-01-01T00:00:00.000Z'",
         false},
        {"sozinho", "UPDATE rede_config SET porta = 48000", false},
    };
    for (const auto& c : casos) {
        // A database per case instead of the fixture's, so that the identity stored by one role
        // cannot show up in the next.
        testes::BancoTemporario banco;
        // Each linha stops after its last assignment, with no WHERE or semicolon, so these two can
        // be appended: the last case becomes "UPDATE rede_config SET porta = 48000,
        // catalogo_versao = 7, ultima_sinc = ...".
        testes::ConexaoCrua(banco.arquivo())
            .executar(c.linha + ", catalogo_versao = 7, ultima_sinc = '2026-02-01T00:00:00.000Z';");
        ASSERT_TRUE(voltar_a_sozinho(banco.banco())) << c.papel;
        auto config = ler_config_rede(banco.banco());
        ASSERT_TRUE(config);
        EXPECT_EQ(config->papel, PapelRede::sozinho) << c.papel;
        EXPECT_EQ(config->porta, 48000) << c.papel;
        EXPECT_FALSE(config->servidor_endereco || config->servidor_impressao ||
                     config->servidor_nome || config->estacao_id || config->pareado_em)
            << c.papel;
        // Both the server and the caixa rows had a certificate and a key. Only the server's are
        // kept; a caixa loses its own along with the pairing data.
        EXPECT_EQ(ler_chave_rede(banco.banco())->has_value(), c.guarda_identidade) << c.papel;
        // Going back to sozinho leaves the catalogue version and the synchronisation time as they
        // were, whatever the role. In SQL, joining with NULL gives NULL, so the text also proves
        // that neither was cleared.
        EXPECT_EQ(
            testes::ler_texto(banco.banco(),
                              "SELECT catalogo_versao || ' ' || ultima_sinc FROM rede_config"),
            "7 2026-02-01T00:00:00.000Z")
            << c.papel;
    }
}

TEST_F(RedeDados, RemoverUmaVezSo) {
    tres_estacoes();
    auto primeira = remover_estacao(t.banco(), "e1", "ana");
    ASSERT_TRUE(primeira);
    // The result carries the name of the station just removed, here "b" for e1.
    EXPECT_EQ(*primeira, "b");
    const std::string removida =
        texto("SELECT removida_em || ' ' || removida_por FROM estacoes WHERE id = 'e1'");
    // Three ways of having no active station to remove: just removed, removed during set-up, and
    // an unknown id. Each is a success holding nullopt, so callers must look at the value and not
    // only at the result.
    for (const char* id : {"e1", "e2", "nenhuma"}) {
        auto de_novo = remover_estacao(t.banco(), id, "bia");
        ASSERT_TRUE(de_novo) << id;
        EXPECT_EQ(*de_novo, std::nullopt) << id;
    }
    // The repeated call was made as "bia"; the first time and author must survive it.
    EXPECT_EQ(texto("SELECT removida_em || ' ' || removida_por FROM estacoes WHERE id = 'e1'"),
              removida);
    EXPECT_TRUE(removida.ends_with(" ana"));
}

// The refusal a raw statement gets, read as the network reads it.
ErroDados recusa(Banco& banco, const std::string& sql) {
    // Runs on the Banco's own connection, where a refusal arrives as an ErroSql exception. Any
    // other exception type leaves this function and fails the test.
    try {
        banco.conexao().executar(sql);
    } catch (const ErroSql& erro) {
        return erro_banco_rede(erro);
    }
    // Reached only if the statement was accepted. The failure is recorded without stopping, and
    // the value returned below lets the loop go on to the remaining cases.
    ADD_FAILURE() << "not refused: " << sql;
    return ErroDados::consulta("");
}

TEST_F(RedeDados, RecusasDoBancoViramAsFrasesDaRede) {
    tres_estacoes();
    // The general phrase, expected where the refusal has no wording of its own: the repeated id
    // 'e1' and the port 80.
    const std::string consulta = "Erro ao ler ou gravar no banco de dados.";
    const struct {
        std::string sql;
        std::string texto;
    } casos[] = {
        {"DELETE FROM rede_config",
         "Os dados gravados estão inválidos: configuração da rede não pode ser apagada"},
        {"DELETE FROM estacoes WHERE id = 'e1'",
         "Os dados gravados estão inválidos: caixa pareado não pode ser apagado: remova"},
        {"UPDATE estacoes SET nome = 'Caixa 9' WHERE id = 'e1'",
         "Os dados gravados estão inválidos: caixa pareado não pode ser alterado"},
        {"UPDATE estacoes SET removida_por = 'bia' WHERE id = 'e2'",
         "Os dados gravados estão inválidos: caixa pareado não pode ser alterado"},
        // Also a removed station's fingerprint stays taken.
        {"INSERT INTO estacoes (id, nome, impressao) VALUES ('e9', 'Nova', '" +
             std::string(64, '2') + "')",
         "Os dados gravados estão inválidos: esta estação já foi pareada"},
        {"INSERT INTO estacoes (id, nome, impressao) VALUES ('e1', 'Nova', '" +
             std::string(64, '9') + "')",
         consulta},
        {"UPDATE rede_config SET porta = 80", consulta},
    };
    // Every statement is refused and so changes nothing, which lets all cases share one set of
    // rows in any order.
    for (const auto& c : casos)
        EXPECT_EQ(recusa(t.banco(), c.sql).texto(), c.texto) << c.sql;

    // A failure that did not come from the database matches nothing.
    EXPECT_EQ(erro_banco_rede(ErroSql(5, "caixa pareado não pode ser apagado", false)).texto(),
              consulta);
}

TEST_F(RedeDados, CatalogoTrazALojaETodosOsUsuarios) {
    EXPECT_EQ(*ler_versao_catalogo(t.banco()), 1);
    auto vazio = montar_catalogo(t.banco());
    ASSERT_TRUE(vazio) << vazio.erro().depuracao();
    // Both sides are parsed before comparing, so key order and spacing don't matter. With no
    // office row the key is still present, as null, and the user list is an empty array.
    EXPECT_EQ(nlohmann::json::parse(*vazio),
              nlohmann::json::parse(R"({"loja":null,"usuarios":[]})"));

    sql("INSERT INTO loja (id, nome, cnpj) VALUES (1, 'Escritório Sé', '12345678000195');"
        "INSERT INTO usuarios (login, nome, perfil, senha_hash, ativo, permissoes) VALUES "
        "('ana', 'Ana', 'dono', 'h1', 1, NULL), "
        "('bia', 'Bia \"B\"', 'operador', 'h2', 0, '[\"ver_clientes\"]');");
    const auto catalogo = montar_catalogo(t.banco());
    ASSERT_TRUE(catalogo);
    // Inactive users such as bia are included, with ativo as a number. Permissions travel as a
    // string that itself holds JSON, not as a nested array, and columns left unset come out as
    // null.
    const auto esperado = nlohmann::json::parse(R"({
        "loja": {"nome": "Escritório Sé", "razao_social": null, "cnpj": "12345678000195",
                 "telefone": null, "cep": null},
        "usuarios": [
            {"login": "ana", "nome": "Ana", "perfil": "dono", "senha_hash": "h1", "ativo": 1,
             "permissoes": null},
            {"login": "bia", "nome": "Bia \"B\"", "perfil": "operador", "senha_hash": "h2",
             "ativo": 0, "permissoes": "[\"ver_clientes\"]"}]})");
    EXPECT_EQ(nlohmann::json::parse(*catalogo), esperado);
    // The office row and each user raised the version.
    EXPECT_EQ(*ler_versao_catalogo(t.banco()), 4);
}

}  // namespace
}  // namespace quorvel::dados

namespace quorvel::dados {
namespace {

// A station paired with the server whose fingerprint is kImpressaoA, holding catalogue 3, with a
// local partner "ana" and operator "caio".
struct EstacaoPareada {
    // The pairing comes first because it resets the catalogue version to 0; only then is 3 written
    // over it. The users come last, and the portrait still reads 3, so adding users on a paired
    // station doesn't raise the number as it does on a new database. EXPECT is used because ASSERT
    // returns from the function, which a constructor doesn't allow.
    EstacaoPareada() {
        ChaveRede chave{{1, 2, 3}, {4, 5, 6}};
        EXPECT_TRUE(gravar_pareamento(t.banco(),
                                      {chave, "127.0.0.1:47800", kImpressaoA, "Escritório", "e1"}));
        testes::ConexaoCrua(t.arquivo()).executar("UPDATE rede_config SET catalogo_versao = 3");
        testes::criar_usuario_teste(
            t.banco(), testes::NovoUsuarioTeste{"ana", "senha-certa", dominio::Perfil::dono, "Ana",
                                                std::nullopt, true});
        testes::criar_usuario_teste(
            t.banco(), testes::NovoUsuarioTeste{"caio", "senha-certa", dominio::Perfil::operador,
                                                "Caio", std::nullopt, true});
    }
    // Users as "login:perfil:ativo" by login, the office name, the version and whether a
    // synchronisation time is stored.
    std::string retrato() {
        // A fresh station gives "ana:dono:1 caio:operador:1 | - | 3 | 0". The ifnull is needed
        // because a NULL office name would turn the whole joined text into NULL.
        return testes::ler_texto(
            t.banco(),
            "SELECT (SELECT group_concat(login || ':' || perfil || ':' || ativo, ' ') FROM "
            "(SELECT * FROM usuarios ORDER BY login)) || ' | ' || ifnull((SELECT nome FROM loja), "
            "'-') || ' | ' || catalogo_versao || ' | ' || (ultima_sinc IS NOT NULL) FROM "
            "rede_config");
    }
    testes::BancoTemporario t;
};

// One element for the "usuarios" array of the answers below; its hash is only a placeholder text,
// as nobody logs in with it.
constexpr const char* kBia =
    R"({"login":"bia","nome":"Bia","perfil":"dono","senha_hash":"h","ativo":1,"permissoes":null})";

TEST(CatalogoNaEstacao, AplicaSoOQueOCatalogoTraz) {
    const std::string antes = "ana:dono:1 caio:operador:1 | - | 3 | 0";
    EXPECT_EQ(EstacaoPareada().retrato(), antes);
    // With no catalogue object only the synchronisation time changes. In the third answer ana is
    // absent and so is deactivated, not deleted, bia is inserted and caio becomes fiscal. In the
    // fourth the office has no name and is not stored, yet the users are applied and the version
    // moves to 9. A missing version, a missing user list and an empty list are refused; by the
    // same rule an empty list would deactivate everyone.
    const struct {
        std::string resposta;
        std::string depois;  // empty: refused, nothing changes
        std::string erro;
    } casos[] = {
        {R"({"versao":7,"catalogo":null})", "ana:dono:1 caio:operador:1 | - | 3 | 1", ""},
        {R"([1,2])", "ana:dono:1 caio:operador:1 | - | 3 | 1", ""},
        {std::string(R"({"versao":8,"catalogo":{"loja":{"nome":"Escritório"},"usuarios":[)") +
             kBia +
             R"(,{"login":"caio","nome":"Caio","perfil":"fiscal","senha_hash":"h","ativo":1,"permissoes":"[\"ver_clientes\"]"}]}})",
         "ana:dono:0 bia:dono:1 caio:fiscal:1 | Escritório | 8 | 1", ""},
        {std::string(R"({"versao":9,"catalogo":{"loja":{"cnpj":"1"},"usuarios":[)") + kBia + "]}}",
         "ana:dono:0 bia:dono:1 caio:operador:0 | - | 9 | 1", ""},
        {std::string(R"({"catalogo":{"loja":null,"usuarios":[)") + kBia + "]}}", "",
         "Os dados gravados estão inválidos: dados do servidor recusados: "},
        {R"({"versao":9,"catalogo":{"loja":null}})", "",
         "Os dados gravados estão inválidos: dados do servidor recusados: "},
        {R"({"versao":9,"catalogo":{"loja":null,"usuarios":[]}})", "",
         "Os dados gravados estão inválidos: dados do servidor recusados: "},
        {"não é json", "", "Os dados gravados estão inválidos: pacote do servidor ilegível"},
    };
    for (const auto& c : casos) {
        // A new station per case, so each answer is measured against the same starting portrait.
        EstacaoPareada e;
        auto r = aplicar_catalogo(e.t.banco(), c.resposta, kImpressaoA);
        if (c.erro.empty()) {
            ASSERT_TRUE(r) << c.resposta << ": " << r.erro().texto();
            // True means that the answer was accepted for this pairing, even when it brought no
            // catalogue.
            EXPECT_TRUE(*r);
            EXPECT_EQ(e.retrato(), c.depois) << c.resposta;
        } else {
            ASSERT_FALSE(r) << c.resposta;
            EXPECT_TRUE(r.erro().texto().starts_with(c.erro)) << r.erro().texto();
            // A refusal leaves everything as it was, the synchronisation time included; the answer
            // without a version carried bia, and she must not appear.
            EXPECT_EQ(e.retrato(), antes) << c.resposta;
        }
    }
}

TEST(CatalogoNaEstacao, SoSeAindaForEstacaoDoMesmoServidor) {
    EstacaoPareada e;
    testes::BancoTemporario& t = e.t;
    const std::string resposta =
        std::string(R"({"versao":8,"catalogo":{"loja":null,"usuarios":[)") + kBia + "]}}";
    const std::string antes = e.retrato();
    // An answer from a server other than the paired one is a success holding false, not an error,
    // and not even the synchronisation time is written.
    auto outro = aplicar_catalogo(t.banco(), resposta, std::string(64, 'b'));
    ASSERT_TRUE(outro);
    EXPECT_FALSE(*outro);
    EXPECT_EQ(e.retrato(), antes);
    ASSERT_TRUE(voltar_a_sozinho(t.banco()));
    // The fingerprint is the right one this time, but voltar_a_sozinho has cleared the stored one
    // and the role, so the answer is ignored as well.
    auto sozinho = aplicar_catalogo(t.banco(), resposta, kImpressaoA);
    ASSERT_TRUE(sozinho);
    EXPECT_FALSE(*sozinho);
    EXPECT_EQ(testes::ler_texto(t.banco(), "SELECT COUNT(*) FROM usuarios WHERE login = 'bia'"),
              "0");
}

TEST(CatalogoNaEstacao, NovoPareamentoEsqueceOCatalogoAnterior) {
    EstacaoPareada e;
    testes::BancoTemporario& t = e.t;
    testes::ConexaoCrua(t.arquivo())
        .executar("UPDATE rede_config SET ultima_sinc = '2026-01-01T00:00:00.000Z'");
    ChaveRede chave{{7}, {8}};
    ASSERT_TRUE(gravar_pareamento(
        t.banco(), {chave, "10.0.0.2:47800", std::string(64, 'c'), "Outro escritório", "e9"}));
    // Everything from the first server is replaced: version 3 becomes 0, the time becomes '-', the
    // one-byte certificate {7} reads as hex 07, and the final 1 says that a pairing time is set.
    EXPECT_EQ(testes::ler_texto(
                  t.banco(),
                  "SELECT papel || ' ' || catalogo_versao || ' ' || ifnull(ultima_sinc, '-') || "
                  "' ' || servidor_endereco || ' ' || servidor_nome || ' ' || estacao_id || ' ' "
                  "|| hex(cert_der) || ' ' || (pareado_em IS NOT NULL) FROM rede_config"),
              "caixa 0 - 10.0.0.2:47800 Outro escritório e9 07 1");
    EXPECT_EQ(*versao_catalogo(t.banco()), 0);
}

}  // namespace
}  // namespace quorvel::dados
