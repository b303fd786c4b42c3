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

const std::string kImpressaoA(64, 'a');

class RedeDados : public ::testing::Test {
  protected:
    void sql(std::string_view texto) { testes::ConexaoCrua(t.arquivo()).executar(texto); }
    std::string texto(std::string_view consulta) { return testes::ler_texto(t.banco(), consulta); }
    // Three stations: "b" and "a" active, "A" removed.
    void tres_estacoes() {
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
    EXPECT_FALSE(config->servidor_endereco || config->servidor_impressao || config->servidor_nome ||
                 config->estacao_id || config->pareado_em);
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
        testes::BancoTemporario banco;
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
        EXPECT_EQ(ler_chave_rede(banco.banco())->has_value(), c.guarda_identidade) << c.papel;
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
    EXPECT_EQ(*primeira, "b");
    const std::string removida =
        texto("SELECT removida_em || ' ' || removida_por FROM estacoes WHERE id = 'e1'");
    for (const char* id : {"e1", "e2", "nenhuma"}) {
        auto de_novo = remover_estacao(t.banco(), id, "bia");
        ASSERT_TRUE(de_novo) << id;
        EXPECT_EQ(*de_novo, std::nullopt) << id;
    }
    EXPECT_EQ(texto("SELECT removida_em || ' ' || removida_por FROM estacoes WHERE id = 'e1'"),
              removida);
    EXPECT_TRUE(removida.ends_with(" ana"));
}

// The refusal a raw statement gets, read as the network reads it.
ErroDados recusa(Banco& banco, const std::string& sql) {
    try {
        banco.conexao().executar(sql);
    } catch (const ErroSql& erro) {
        return erro_banco_rede(erro);
    }
    ADD_FAILURE() << "not refused: " << sql;
    return ErroDados::consulta("");
}

TEST_F(RedeDados, RecusasDoBancoViramAsFrasesDaRede) {
    tres_estacoes();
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
    for (const auto& c : casos)
        EXPECT_EQ(recusa(t.banco(), c.sql).texto(), c.texto) << c.sql;

    // A failure that did not come from the database matches nothing.
    EXPECT_EQ(erro_banco_rede(ErroSql(5, "caixa pareado não pode ser apagado", false)).texto(),
              consulta);
}

TEST_F(RedeDados, CatalogoTrazALojaETodosOsUsuarios) {
    EXPECT_EQ(*ler_versao_catalogo(t.banco()), 1);
    auto vazio = ler_catalogo(t.banco());
    ASSERT_TRUE(vazio) << vazio.erro().depuracao();
    EXPECT_EQ(nlohmann::json::parse(*vazio),
              nlohmann::json::parse(R"({"loja":null,"usuarios":[]})"));

    sql("INSERT INTO loja (id, nome, cnpj) VALUES (1, 'Escritório Sé', '12345678000195');"
        "INSERT INTO usuarios (login, nome, perfil, senha_hash, ativo, permissoes) VALUES "
        "('ana', 'Ana', 'dono', 'h1', 1, NULL), "
        "('bia', 'Bia \"B\"', 'operador', 'h2', 0, '[\"ver_clientes\"]');");
    const auto catalogo = ler_catalogo(t.banco());
    ASSERT_TRUE(catalogo);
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
