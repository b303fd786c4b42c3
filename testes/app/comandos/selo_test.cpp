/*
 * Checks the answers of selo_situacao and auditoria_conferir, the first from a seal state placed
 * in memory, the second from an audit log that is altered on disk. Entries are appended through
 * the normal audit function, then changed over a separate raw connection once the triggers that
 * forbid it are dropped. The chain check answers with the id of the first row that does not fit,
 * or null when it finds none. Each case builds its own SeloAppTeste, because the alterations are
 * permanent for that database.
 */
#include "app/comandos/selo.hpp"

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "dados/auditoria.hpp"
#include "dominio/json.hpp"
#include "testes/apoio/aplicacao_teste.hpp"
#include "testes/apoio/estado_teste.hpp"
#include "testes/apoio/usuarios_teste.hpp"

namespace quorvel::app {
namespace {

using dominio::Perfil;
using testes::ConexaoCrua;

// A plain struct and not a gtest fixture, so that a loop can build a fresh database for every case
// of a table.
struct SeloAppTeste {
    testes::EstadoTeste t;
    testes::AplicacaoTeste a;

    // Turns success and refusal into one string, so a table can hold either: compact JSON for an
    // answer, the message for an error.
    std::string chamar(const Manipulador& comando) {
        auto r = comando(a.app, t.estado(), Argumentos::de_texto("comando", "{}"));
        return r ? dominio::json_compacto(*r) : r.erro();
    }
    // Appends n audit entries; ids 1..n on a fresh log.
    void auditar(int n) {
        // The detail counts from 0 while ids start at 1, so row 3 holds {"n":2}. A failed
        // assertion here leaves only this helper, not the calling test.
        for (int i = 0; i < n; ++i)
            ASSERT_TRUE(dados::registrar_auditoria(t.banco(), "ana", "ESTACAO", "teste",
                                                   R"({"n":)" + std::to_string(i) + "}")
                            .ok());
    }
    void sql(std::string_view texto) { ConexaoCrua(t.pasta() / "loja.db").executar(texto); }
};

TEST(SeloSituacao, RespostaPorEstado) {
    struct Caso {
        std::optional<EstadoSelo> estado;
        std::string resposta;
    };
    // Only a remade seal or violated rows give an object. The answer carries how many rows were
    // violated, not which: {2, 5, 9} becomes 3.
    const Caso casos[] = {
        {std::nullopt, "null"},
        {EstadoSelo{EstadoSelo::Tipo::Intacto, {}}, "null"},
        {EstadoSelo{EstadoSelo::Tipo::Novo, {}}, "null"},
        {EstadoSelo{EstadoSelo::Tipo::Refeito, {}}, R"({"violados":0,"refeito":true})"},
        {EstadoSelo{EstadoSelo::Tipo::Violados, {3}}, R"({"violados":1,"refeito":false})"},
        {EstadoSelo{EstadoSelo::Tipo::Violados, {2, 5, 9}}, R"({"violados":3,"refeito":false})"},
    };
    for (const auto& caso : casos) {
        SeloAppTeste s;
        **s.t->estado_selo.travar() = caso.estado;
        // Without a session the answer is the same whatever the state holds; an operator's session
        // is enough to read it.
        EXPECT_EQ(s.chamar(selo_situacao), "Entre com seu usuário e senha.");
        s.t.entrar(Perfil::operador);
        EXPECT_EQ(s.chamar(selo_situacao), caso.resposta);
    }
}

TEST(SeloSituacao, LockInutilizavel) {
    SeloAppTeste s;
    s.t.entrar(Perfil::dono);
    s.t->estado_selo.envenenar();
    // An unusable lock must give an error, because null is also the answer for an intact seal.
    EXPECT_EQ(s.chamar(selo_situacao), "Selo indisponível.");
}

TEST(AuditoriaConferir, PrimeiraLinhaQuebrada) {
    struct Caso {
        const char* nome;
        int linhas;
        const char* sql;  // run with the log's triggers dropped
        std::string resposta;
    };
    // A changed row no longer matches its own hash, so its own id is reported. A deleted row is
    // noticed at the next one, whose link points to a hash that is gone: without row 3 the answer
    // is 4. With the newest rows deleted, no later row is left to disagree, so the answer is null.
    const Caso casos[] = {
        {"registro vazio", 0, "", "null"},
        {"corrente intacta", 5, "", "null"},
        {"detalhe alterado", 5, R"(UPDATE auditoria SET detalhe = '{"n":9}' WHERE id = 3)", "3"},
        {"usuário alterado", 5, "UPDATE auditoria SET usuario = 'bia' WHERE id = 1", "1"},
        {"linha do meio apagada", 5, "DELETE FROM auditoria WHERE id = 3", "4"},
        {"primeira linha apagada", 5, "DELETE FROM auditoria WHERE id = 1", "2"},
        {"linhas mais novas apagadas", 5, "DELETE FROM auditoria WHERE id >= 4", "null"},
    };
    for (const auto& caso : casos) {
        SeloAppTeste s;
        s.auditar(caso.linhas);
        // With these triggers in place the UPDATE and DELETE statements of the table would be
        // refused.
        s.sql(std::string("DROP TRIGGER auditoria_sem_update; DROP TRIGGER auditoria_sem_delete;") +
              caso.sql);
        s.t.entrar(Perfil::gerente);
        EXPECT_EQ(s.chamar(auditoria_conferir), caso.resposta) << caso.nome;
    }
}

TEST(AuditoriaConferir, LinhaAlteradaComHashRefeitoQuebraASeguinte) {
    SeloAppTeste s;
    s.auditar(5);
    auto campo = [&](const char* coluna) {
        return testes::ler_texto(s.t.banco(),
                                 std::string("SELECT ") + coluna + " FROM auditoria WHERE id = 3");
    };
    // The hash is recomputed over the stored fields with only the user replaced, so row 3 is
    // consistent again by itself. Row 4 still links to the old hash, so the break is reported
    // there.
    const std::string hash =
        dados::calcular_hash_auditoria(campo("hash_anterior"), campo("quando"), "bia",
                                       campo("computador"), campo("acao"), campo("detalhe"));
    s.sql("DROP TRIGGER auditoria_sem_update; UPDATE auditoria SET usuario = 'bia', hash = '" +
          hash + "' WHERE id = 3");
    s.t.entrar(Perfil::gerente);
    EXPECT_EQ(s.chamar(auditoria_conferir), "4");
}

TEST(AuditoriaConferir, BuracosNosIdsNaoSaoQuebra) {
    SeloAppTeste s;
    s.auditar(4);
    s.sql("DROP TRIGGER auditoria_sem_delete; DELETE FROM auditoria WHERE id = 4");
    // The next entry chains to row 3 but takes id 5.
    s.auditar(1);
    s.t.entrar(Perfil::dono);
    EXPECT_EQ(s.chamar(auditoria_conferir), "null");
    // Confirms that the gap exists: rows 1, 2, 3 and 5. The check must follow the hashes and not
    // expect consecutive ids.
    EXPECT_EQ(testes::ler_inteiro(s.t.banco(), "SELECT MAX(id) FROM auditoria"), 5);
}

TEST(AuditoriaConferir, SoGerenteEDonoConferem) {
    for (Perfil perfil : {Perfil::operador, Perfil::fiscal, Perfil::gerente, Perfil::dono}) {
        SeloAppTeste s;
        s.auditar(3);
        // Row 2 is broken for every profile, so a null answer can only come from the profile.
        // Operator and fiscal get null and not a refusal.
        s.sql("DROP TRIGGER auditoria_sem_update; UPDATE auditoria SET acao = 'x' WHERE id = 2");
        EXPECT_EQ(s.chamar(auditoria_conferir), "Entre com seu usuário e senha.");
        s.t.entrar(perfil);
        const bool confere = perfil == Perfil::gerente || perfil == Perfil::dono;
        EXPECT_EQ(s.chamar(auditoria_conferir), confere ? "2" : "null")
            << dominio::nome_do_perfil(perfil);
    }
}

TEST(AuditoriaConferir, FalhaDeLeitura) {
    SeloAppTeste s;
    // With the table gone the read itself fails, which must be told apart from the null of an
    // intact chain.
    s.sql("DROP TABLE auditoria");
    s.t.entrar(Perfil::dono);
    EXPECT_EQ(s.chamar(auditoria_conferir), "Erro ao ler ou gravar no banco de dados.");
}

}  // namespace
}  // namespace quorvel::app
