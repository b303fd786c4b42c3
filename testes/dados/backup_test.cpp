#include "dados/backup.hpp"

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <fstream>

#include "testes/apoio/banco_temporario.hpp"

namespace quorvel::dados {
namespace {

TEST(ConfigBackup, BancoNovoEGravacao) {
    testes::BancoTemporario banco;
    auto config = ler_config_backup(banco.banco());
    ASSERT_TRUE(config.ok());
    EXPECT_TRUE(config->ativo);
    EXPECT_EQ(config->intervalo_horas, 4u);
    EXPECT_FALSE(config->pasta_extra || config->chave_id || config->recuperacao_vista_em);
    auto nuvem = ler_config_nuvem(banco.banco());
    ASSERT_TRUE(nuvem.ok());
    EXPECT_FALSE(nuvem->nuvem_ativa || nuvem->nuvem_texto || nuvem->nuvem_ultimo_erro);

    ASSERT_TRUE(gravar_config_backup(banco.banco(), false, 24, std::string("/mnt/pen")).ok());
    config = ler_config_backup(banco.banco());
    EXPECT_FALSE(config->ativo);
    EXPECT_EQ(config->intervalo_horas, 24u);
    EXPECT_EQ(config->pasta_extra, "/mnt/pen");

    // The table's checks answer with the settings' own sentence.
    for (auto [intervalo, pasta] : {std::pair{25u, std::optional<std::string>()},
                                    std::pair{4u, std::optional<std::string>("/a")}}) {
        auto r = gravar_config_backup(banco.banco(), true, intervalo, pasta);
        ASSERT_FALSE(r.ok());
        EXPECT_EQ(r.erro().texto(),
                  "Os dados gravados estão inválidos: intervalo de 1 a 24 horas e pasta extra com "
                  "até 500 letras");
    }
    EXPECT_EQ(ler_config_backup(banco.banco())->intervalo_horas, 24u);
    EXPECT_THROW(testes::ler_inteiro(banco.banco(), "DELETE FROM backup_config RETURNING 1"),
                 std::runtime_error);
}

TEST(ChaveBackup, CriadaUmaVezSoEnquantoNaoHaNenhuma) {
    testes::BancoTemporario banco;
    auto guardada = ler_chave_backup(banco.banco());
    ASSERT_TRUE(guardada.ok());
    EXPECT_FALSE(guardada->protegida || guardada->chave_id);

    const std::vector<std::uint8_t> primeira{1, 2, 3}, segunda{4, 5, 6};
    EXPECT_EQ(criar_chave_backup(banco.banco(), primeira, "0123456789abcdef").valor(), true);
    EXPECT_EQ(criar_chave_backup(banco.banco(), segunda, "fedcba9876543210").valor(), false);
    guardada = ler_chave_backup(banco.banco());
    EXPECT_EQ(guardada->protegida, primeira);
    EXPECT_EQ(guardada->chave_id, "0123456789abcdef");

    // A restore replaces it.
    ASSERT_TRUE(guardar_chave_backup(banco.banco(), segunda, "fedcba9876543210").ok());
    EXPECT_EQ(ler_chave_backup(banco.banco())->protegida, segunda);
    EXPECT_EQ(ler_config_backup(banco.banco())->chave_id, "fedcba9876543210");
}

TEST(CopiaDoBanco, CopiaConsistenteConferidaEVersao) {
    testes::BancoTemporario banco;
    const std::int64_t versao = ler_versao_schema(banco.banco()).valor();
    EXPECT_GE(versao, 36);

    const auto copia = banco.pasta() / "copia.db";
    ASSERT_TRUE(copiar_banco(banco.banco(), copia).ok());
    EXPECT_TRUE(conferir_integridade(copia).ok());

    EXPECT_EQ(copiar_banco(banco.banco(), banco.pasta() / "c\xff.db").erro().texto(),
              "Os dados gravados estão inválidos: caminho do backup inválido");
    EXPECT_EQ(conferir_integridade(banco.pasta() / "falta.db").erro().tipo(),
              ErroDados::Tipo::Abrir);
    std::ofstream(banco.pasta() / "texto.db") << "isto não é um banco";
    EXPECT_FALSE(conferir_integridade(banco.pasta() / "texto.db").ok());
}

TEST(CopiaDoBanco, IntegridadeDanificadaDizOPrimeiroAchado) {
    testes::PastaTemporaria pasta;
    const auto arquivo = pasta / "danificado.db";
    {
        // An index declared with another collation than the one its entries were sorted by:
        // the rows are no longer found in it.
        sqlite3* db = nullptr;
        ASSERT_EQ(sqlite3_open(arquivo.c_str(), &db), SQLITE_OK);
        ASSERT_EQ(sqlite3_exec(db,
                               "CREATE TABLE t (x TEXT); CREATE INDEX i ON t (x);"
                               "INSERT INTO t VALUES ('b'), ('A'), ('c'), ('B');"
                               "PRAGMA writable_schema = ON;"
                               "UPDATE sqlite_schema SET sql = 'CREATE INDEX i ON t (x COLLATE "
                               "NOCASE DESC)' WHERE name = 'i';",
                               nullptr, nullptr, nullptr),
                  SQLITE_OK);
        sqlite3_close(db);
    }
    auto r = conferir_integridade(arquivo);
    ASSERT_FALSE(r.ok());
    EXPECT_TRUE(
        r.erro().texto().starts_with("Os dados gravados estão inválidos: banco danificado: "))
        << r.erro().texto();
}

}  // namespace
}  // namespace quorvel::dados
