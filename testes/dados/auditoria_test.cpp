/*
 * Tests the audit log as a hash chain: registrar_auditoria appends a row whose hash covers its own
 * fields and the hash of the row before, and returns that hash. The Auditoria fixture runs on a
 * database holding only the audit table; its rows are read back with ler_auditoria and the chain
 * is recomputed in conferir_corrente. AuditoriaDoEsquema repeats the essentials on the program's
 * own migrations. Direct SQL goes through consultar, which turns a failure into an ErroDados
 * result.
 */
#include "dados/auditoria.hpp"

#include <gtest/gtest.h>

#include <regex>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "testes/apoio/banco_temporario.hpp"

namespace quorvel::dados {
namespace {

using testes::BancoTemporario;

// The audit table as the schema declares it, for running the chain on its own.
constexpr Migracao kSoAuditoria[] = {{1, "auditoria", R"(
CREATE TABLE auditoria (
    id INTEGER PRIMARY KEY AUTOINCREMENT,
    quando TEXT NOT NULL DEFAULT (strftime('%Y-%m-%dT%H:%M:%fZ', 'now')),
    usuario TEXT NOT NULL,
    computador TEXT NOT NULL,
    acao TEXT NOT NULL,
    detalhe TEXT NOT NULL DEFAULT '{}',
    hash_anterior TEXT NOT NULL,
    hash TEXT NOT NULL UNIQUE
) STRICT;
CREATE TRIGGER auditoria_sem_update BEFORE UPDATE ON auditoria
BEGIN SELECT RAISE(ABORT, 'a auditoria não pode ser alterada'); END;
CREATE TRIGGER auditoria_sem_delete BEFORE DELETE ON auditoria
BEGIN SELECT RAISE(ABORT, 'a auditoria não pode ser apagada'); END;
)"}};

// As long as a SHA-256 written in hex; the first row carries this as its previous hash.
constexpr std::string_view kZeros =
    "0000000000000000000000000000000000000000000000000000000000000000";

// Rows are filled by position, so the columns in the SELECT must keep the field order of
// RegistroAuditoria. A failed read is recorded as a test failure and gives an empty list.
std::vector<RegistroAuditoria> ler_auditoria(Banco& banco) {
    auto lido = consultar([&] {
        auto con = banco.conexao();
        auto ler = con.preparar(
            "SELECT id, quando, usuario, computador, acao, detalhe, hash_anterior, hash "
            "FROM auditoria ORDER BY id");
        std::vector<RegistroAuditoria> linhas;
        while (ler.passo())
            linhas.push_back({ler.inteiro(0), ler.texto(1), ler.texto(2), ler.texto(3),
                              ler.texto(4), ler.texto(5), ler.texto(6), ler.texto(7)});
        return linhas;
    });
    // The streamed part is evaluated only when the check fails, so erro() is not called on a good
    // result.
    EXPECT_TRUE(lido) << lido.erro().depuracao();
    return lido ? *lido : std::vector<RegistroAuditoria>{};
}

// Every row chains to the one before it and its hash is the one its fields give.
void conferir_corrente(const std::vector<RegistroAuditoria>& linhas) {
    // Two checks per row, since each finds something else: comparing hash_anterior shows a missing
    // or reordered row, recomputing the hash shows a changed field. An empty list passes.
    std::string anterior(kZeros);
    for (const auto& linha : linhas) {
        EXPECT_EQ(linha.hash_anterior, anterior) << "linha " << linha.id;
        EXPECT_EQ(linha.hash,
                  calcular_hash_auditoria(linha.hash_anterior, linha.quando, linha.usuario,
                                          linha.computador, linha.acao, linha.detalhe))
            << "linha " << linha.id;
        anterior = linha.hash;
    }
}

// Without the lengths, "ab" then "c" and "a" then "bc" would be the same bytes; with them the
// input carries 2 and 1 against 1 and 2. The expected digests are fixed, so a change in field
// order, length width or byte order breaks them.
TEST(HashAuditoria, CamposComTamanhoEmBytesAntesDeCadaUm) {
    // Worked out by hand from the rule: each field as its u64 big-endian byte length, then
    // its UTF-8 bytes, all into one SHA-256.
    const std::string primeiro = calcular_hash_auditoria(kZeros, "2025-01-02T03:04:05.678Z", "ana",
                                                         "ESTACAO-1", "entrar_gerencia", "{}");
    // The first field is 64 characters long, so the hashed input starts with the bytes 00 00 00 00
    // 00 00 00 40, followed by 64 times the character '0'.
    EXPECT_EQ(primeiro, "a5e8f01e964a8e746a9c89ba92dbf582acfac4ddf6961b7098856b42727ab8a9");
    // "ação" and "conferência" count their bytes, not their letters.
    EXPECT_EQ(calcular_hash_auditoria(primeiro, "2025-01-02T03:04:06.000Z", "sistema", "ESTACAO-1",
                                      "selo_usuarios", "{\"ação\":\"conferência\"}"),
              "c551516c2703a18065036ebef142d744e856625c28242edd36a50a4090cac25f");
    // Six empty fields are 48 zero bytes.
    EXPECT_EQ(calcular_hash_auditoria("", "", "", "", "", ""),
              "17b0761f87b081d5cf10757ccc89f12be355c70e2e29df288b65b30710dcbcd1");
    // Moving a byte from one field to the next changes the hash.
    EXPECT_NE(calcular_hash_auditoria("", "", "ab", "c", "", ""),
              calcular_hash_auditoria("", "", "a", "bc", "", ""));
}

// Each test gets its own database, so ids start at 1 and the chain at kZeros.
class Auditoria : public ::testing::Test {
  protected:
    BancoTemporario temp_{kSoAuditoria};
};

TEST_F(Auditoria, PrimeiraLinhaEncadeiaNosZerosEAsSeguintesNaAnterior) {
    auto primeiro = registrar_auditoria(temp_.banco(), "ana", "ESTACAO-1", "entrar_gerencia", "{}");
    ASSERT_TRUE(primeiro) << primeiro.erro().depuracao();
    auto segundo = registrar_auditoria(temp_.banco(), "sistema", "ESTACAO-1", "selo_usuarios",
                                       "{\"ação\":\"conferência\"}");
    ASSERT_TRUE(segundo) << segundo.erro().depuracao();

    const auto linhas = ler_auditoria(temp_.banco());
    ASSERT_EQ(linhas.size(), 2u);
    EXPECT_EQ(linhas[0].id, 1);
    EXPECT_EQ(linhas[0].hash_anterior, kZeros);
    // The returned hash must be the stored one, as callers may keep it without reading the row.
    EXPECT_EQ(linhas[0].hash, *primeiro);
    EXPECT_EQ(linhas[0].usuario, "ana");
    EXPECT_EQ(linhas[0].computador, "ESTACAO-1");
    EXPECT_EQ(linhas[0].acao, "entrar_gerencia");
    EXPECT_EQ(linhas[0].detalhe, "{}");
    EXPECT_EQ(linhas[1].hash_anterior, *primeiro);
    EXPECT_EQ(linhas[1].hash, *segundo);
    EXPECT_EQ(linhas[1].detalhe, "{\"ação\":\"conferência\"}");
    const std::regex momento(R"(\d{4}-\d\d-\d\dT\d\d:\d\d:\d\d\.\d{3}Z)");
    for (const auto& linha : linhas)
        EXPECT_TRUE(std::regex_match(linha.quando, momento)) << linha.quando;
    // Text comparison follows time order because the format has a fixed width. Equal values pass,
    // as both rows can fall in the same millisecond.
    EXPECT_LE(linhas[0].quando, linhas[1].quando);
    conferir_corrente(linhas);
}

TEST_F(Auditoria, VariasThreadsAoMesmoTempoFormamUmaSoCorrente) {
    constexpr int kThreads = 8;
    constexpr int kPorThread = 15;
    std::vector<std::thread> threads;
    // One counter per thread, so no two threads write the same element; the main thread reads them
    // after the joins.
    std::vector<int> falhas(kThreads, 0);
    for (int t = 0; t < kThreads; ++t) {
        threads.emplace_back([&, t] {
            for (int i = 0; i < kPorThread; ++i) {
                // Reading the last hash and inserting the new row must act as one step. Two
                // threads that both read the same last hash would otherwise fork the chain.
                auto r =
                    registrar_auditoria(temp_.banco(), "usuario" + std::to_string(t), "ESTACAO",
                                        "teste", "{\"i\":" + std::to_string(i) + "}");
                if (!r) ++falhas[t];
            }
        });
    }
    for (auto& t : threads)
        t.join();
    for (int t = 0; t < kThreads; ++t)
        EXPECT_EQ(falhas[t], 0) << "thread " << t;

    const auto linhas = ler_auditoria(temp_.banco());
    // 8 threads with 15 appends each give 120 rows.
    ASSERT_EQ(linhas.size(), static_cast<std::size_t>(kThreads * kPorThread));
    conferir_corrente(linhas);
    // The set drops repeats, so 120 rows must leave 120 different previous hashes.
    std::set<std::string> anteriores;
    for (const auto& linha : linhas)
        anteriores.insert(linha.hash_anterior);
    EXPECT_EQ(anteriores.size(), linhas.size());  // no two rows chain to the same one
}

TEST_F(Auditoria, FalhaNaoDeixaLinhaEhConsulta) {
    ASSERT_TRUE(registrar_auditoria(temp_.banco(), "ana", "E", "a", "{}"));
    // A trigger made for the test refuses one append midway, after the previous hash was read.
    ASSERT_TRUE(consultar([&] {
        temp_->conexao().executar(
            "CREATE TRIGGER recusa BEFORE INSERT ON auditoria WHEN NEW.acao = 'recusada' "
            "BEGIN SELECT RAISE(ABORT, 'recusada'); END");
    }));
    // The refusal comes from inside the INSERT, so it must undo whatever the append had begun.
    auto r = registrar_auditoria(temp_.banco(), "ana", "E", "recusada", "{}");
    ASSERT_FALSE(r);
    EXPECT_EQ(r.erro().tipo(), ErroDados::Tipo::Consulta);
    EXPECT_EQ(ler_auditoria(temp_.banco()).size(), 1u);
    // The chain goes on from the last row that was written.
    ASSERT_TRUE(registrar_auditoria(temp_.banco(), "ana", "E", "b", "{}"));
    // Had the refused append moved the chain on, row "b" would point to a hash that no row has.
    conferir_corrente(ler_auditoria(temp_.banco()));
}

TEST(AuditoriaSemTabela, EhConsulta) {
    // With no migrations there is no audit table, so the append fails in the SQL itself and must
    // come back as a result.
    BancoTemporario temp(std::span<const Migracao>{});
    auto r = registrar_auditoria(temp.banco(), "ana", "E", "a", "{}");
    ASSERT_FALSE(r);
    EXPECT_EQ(r.erro().tipo(), ErroDados::Tipo::Consulta);
}

// Against the program's own schema, once its first migration holds the audit table.
class AuditoriaDoEsquema : public ::testing::Test {
  protected:
    void SetUp() override {
        // Looks only at the text of the first migration. A skip in SetUp keeps the test body from
        // running, so temp_ is filled whenever a body uses it.
        if (migracoes_do_programa()[0].sql.find("auditoria") == std::string_view::npos)
            GTEST_SKIP() << "a migração 1 ainda não cria a auditoria";
        temp_.emplace();
    }
    // Optional because the database is made only after the check in SetUp.
    std::optional<BancoTemporario> temp_;
};

TEST_F(AuditoriaDoEsquema, AnexaEncadeiaERecusaAlteracaoEApagamento) {
    Banco& banco = temp_->banco();
    ASSERT_TRUE(registrar_auditoria(banco, "ana", "ESTACAO-1", "entrar_gerencia", "{}"));
    ASSERT_TRUE(registrar_auditoria(banco, "ana", "ESTACAO-1", "sair_gerencia", "{}"));
    const auto linhas = ler_auditoria(banco);
    ASSERT_EQ(linhas.size(), 2u);
    EXPECT_EQ(linhas[0].id, 1);
    conferir_corrente(linhas);

    // The sentences the triggers abort with. Given to consultar, they let it report the refusal as
    // invalid data carrying that same sentence.
    constexpr std::string_view kGatilhos[] = {"a auditoria não pode ser alterada",
                                              "a auditoria não pode ser apagada"};
    // Without a WHERE the UPDATE reaches both rows; the DELETE below names row 2, which exists, so
    // its trigger has something to fire on.
    auto alterar = consultar([&] { banco.conexao().executar("UPDATE auditoria SET acao = 'x'"); },
                             {{}, kGatilhos});
    ASSERT_FALSE(alterar);
    EXPECT_EQ(alterar.erro(), ErroDados::invalido("a auditoria não pode ser alterada"));
    auto apagar = consultar([&] { banco.conexao().executar("DELETE FROM auditoria WHERE id = 2"); },
                            {{}, kGatilhos});
    ASSERT_FALSE(apagar);
    EXPECT_EQ(apagar.erro(), ErroDados::invalido("a auditoria não pode ser apagada"));
    // RAISE(ABORT) undoes the whole statement, so both rows must remain.
    EXPECT_EQ(ler_auditoria(banco).size(), 2u);
}

TEST_F(Auditoria, TabelaDeTesteRecusaAlteracaoEApagamentoComAsFrasesDosGatilhos) {
    // This row is needed: SQLite triggers run once per affected row, so on an empty table the
    // UPDATE and the DELETE would simply succeed.
    ASSERT_TRUE(registrar_auditoria(temp_.banco(), "ana", "E", "a", "{}"));
    constexpr std::string_view kGatilhos[] = {"a auditoria não pode ser alterada",
                                              "a auditoria não pode ser apagada"};
    auto alterar =
        consultar([&] { temp_->conexao().executar("UPDATE auditoria SET detalhe = '{\"x\":1}'"); },
                  {{}, kGatilhos});
    ASSERT_FALSE(alterar);
    // Compares the full text a user would see: the opening for invalid data, then the trigger's
    // sentence.
    EXPECT_EQ(alterar.erro().texto(),
              "Os dados gravados estão inválidos: a auditoria não pode ser alterada");
    auto apagar =
        consultar([&] { temp_->conexao().executar("DELETE FROM auditoria"); }, {{}, kGatilhos});
    ASSERT_FALSE(apagar);
    EXPECT_EQ(apagar.erro().texto(),
              "Os dados gravados estão inválidos: a auditoria não pode ser apagada");
}

}  // namespace
}  // namespace quorvel::dados
