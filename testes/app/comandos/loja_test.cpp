/*
 * Exercises the commands that read, first set and later rename the office name, checking each
 * reply as exact text. Each test builds its own fixture, which starts with no office configured,
 * and drives the commands through one helper that flattens success and failure into a string.
 * State carries over between calls within a test, so the order of calls matters: a name must be
 * set once before a rename can succeed. Audit rows are read back straight from the database to see
 * what a rename recorded.
 */
#include "app/comandos/loja.hpp"

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>
#include <thread>
#include <vector>

#include "app/estado/estado.hpp"
#include "dados/sqlite.hpp"
#include "dominio/json.hpp"
#include "testes/apoio/aplicacao_teste.hpp"
#include "testes/apoio/estado_teste.hpp"
#include "testes/apoio/usuarios_teste.hpp"

namespace quorvel::app {
namespace {

using dominio::Perfil;
using nlohmann::json;

struct LojaTeste {
    testes::EstadoTeste t;
    testes::AplicacaoTeste a;

    // A command's reply as compact text, or its sentence.
    std::string chamar(const Manipulador& comando, const json& args = json::object()) {
        // The literal "comando" is the command name that argument errors quote, hence the doubled
        // word in "O comando comando precisa...".
        auto r = comando(a.app, t.estado(), Argumentos::de_texto("comando", args.dump()));
        return r ? dominio::json_compacto(*r) : r.erro();
    }
    std::vector<std::string> auditoria() {
        // A failed read yields one row, "falhou", so a test expecting an empty audit fails instead
        // of passing by accident.
        auto lido = dados::consultar([&] {
            auto con = t.banco().conexao();
            auto ler = con.preparar(
                "SELECT usuario || '|' || computador || '|' || acao || '|' || detalhe "
                "FROM auditoria ORDER BY id");
            std::vector<std::string> linhas;
            while (ler.passo())
                linhas.push_back(ler.texto(0));
            return linhas;
        });
        return lido ? *lido : std::vector<std::string>{"falhou"};
    }
};

json nome(std::string_view texto) {
    return json{{"nome", texto}};
}

// Compared byte for byte, so key order and the explicit nulls for unset fields are part of the
// expectation.
constexpr std::string_view kSilva =
    R"({"nome":"Contábil Silva","razao_social":null,"cnpj":null,"telefone":null,"cep":null})";

TEST(LojaComandos, PrimeiraConfiguracaoSemSessao) {
    LojaTeste e;
    EXPECT_EQ(e.chamar(obter_loja), "null");
    EXPECT_EQ(e.chamar(configurar_nome_loja, nome("   ")), "Digite o nome do escritório.");
    // 41 characters is one over the limit of 40.
    EXPECT_EQ(e.chamar(configurar_nome_loja, nome(std::string(41, 'x'))),
              "O nome do escritório pode ter no máximo 40 caracteres.");
    EXPECT_EQ(e.chamar(configurar_nome_loja, nome("Silva\x1b")),
              "O nome do escritório tem caracteres que não podem ser impressos.");
    EXPECT_EQ(e.chamar(obter_loja), "null");

    // Outer blanks are trimmed and the inner run of space, tab, space becomes one space. A tab
    // therefore counts as blank, while the escape character above is refused.
    EXPECT_EQ(e.chamar(configurar_nome_loja, nome("  Contábil \t Silva ")), kSilva);
    EXPECT_EQ(e.chamar(obter_loja), kSilva);
    EXPECT_EQ(e.chamar(configurar_nome_loja, nome("Outro Nome")),
              "O escritório já foi configurado. Para trocar o nome, entre como sócio ou "
              "coordenador em Configurações › Escritório.");
    EXPECT_EQ(e.chamar(obter_loja), kSilva);
    // The first setting is not audited.
    EXPECT_TRUE(e.auditoria().empty());
}

TEST(LojaComandos, ArgumentoAusenteNaoChegaAoComando) {
    LojaTeste e;
    EXPECT_EQ(e.chamar(configurar_nome_loja), "O comando comando precisa do argumento nome.");
    // Nobody is logged in, yet the reply is about the argument: its type is checked before the
    // session.
    EXPECT_EQ(e.chamar(alterar_nome_escritorio, json{{"nome", 7}}),
              "O comando comando recebeu o argumento nome inválido: esperava um texto.");
    EXPECT_EQ(e.chamar(obter_loja), "null");
}

TEST(LojaComandos, DuasPrimeirasConfiguracoesAoMesmoTempo) {
    LojaTeste e;
    // Sized before the threads start, so each one writes only its own element and the vector never
    // reallocates; the joins come before any read.
    std::vector<std::string> respostas(6);
    std::vector<std::thread> linhas;
    for (std::size_t i = 0; i < respostas.size(); ++i)
        linhas.emplace_back([&, i] {
            respostas[i] = e.chamar(configurar_nome_loja, nome("Escritório " + std::to_string(i)));
        });
    for (auto& linha : linhas)
        linha.join();
    int criaram = 0;
    // Only a success reply is a JSON object; the losing calls get a sentence.
    for (const auto& r : respostas)
        if (r.starts_with("{")) ++criaram;
    EXPECT_EQ(criaram, 1);
}

TEST(LojaComandos, RenomearPedeSessaoPermissaoELoja) {
    LojaTeste e;
    // The guard comes before the name rule.
    EXPECT_EQ(e.chamar(alterar_nome_escritorio, nome("")), "Entre com seu usuário e senha.");
    e.t.entrar(Perfil::operador, "bia");
    EXPECT_EQ(e.chamar(alterar_nome_escritorio, nome("Silva")),
              "Seu usuário não tem permissão para esta ação.");
    e.t.entrar(Perfil::gerente, "carla");
    EXPECT_EQ(e.chamar(alterar_nome_escritorio, nome("Silva")),
              "O escritório ainda não foi configurado.");
    // The office is still unset, but the blank name is reported first, so the name rule runs
    // before the check for an existing office.
    EXPECT_EQ(e.chamar(alterar_nome_escritorio, nome("\t")), "Digite o nome do escritório.");
    e.t.definir_papel(PapelRede::caixa);
    e.t.entrar(Perfil::dono);
    // Even a dono is refused on a station, and before the missing office is noticed.
    EXPECT_EQ(e.chamar(alterar_nome_escritorio, nome("Silva")),
              "Este computador é uma estação da rede: faça isso no servidor do escritório (os "
              "dados ficam lá).");
    EXPECT_EQ(e.chamar(obter_loja), "null");
    EXPECT_TRUE(e.auditoria().empty());
}

TEST(LojaComandos, RenomearAuditaAntesEDepois) {
    LojaTeste e;
    ASSERT_EQ(e.chamar(configurar_nome_loja, nome("Contábil Silva")), kSilva);
    e.t.entrar(Perfil::gerente, "carla");
    EXPECT_EQ(e.chamar(alterar_nome_escritorio, nome(" Silva  &  Filhos ")),
              R"({"nome":"Silva & Filhos","razao_social":null,"cnpj":null,"telefone":null,)"
              R"("cep":null})");
    // The same name again is still a rename.
    EXPECT_EQ(e.chamar(alterar_nome_escritorio, nome("Silva & Filhos")),
              R"({"nome":"Silva & Filhos","razao_social":null,"cnpj":null,"telefone":null,)"
              R"("cep":null})");
    // Both sides hold the cleaned name, not the typed " Silva  &  Filhos ".
    EXPECT_EQ(
        e.auditoria(),
        (std::vector<std::string>{
            R"(carla|ESTACAO-TESTE|nome_escritorio_alterado|{"antes":"Contábil Silva","depois":"Silva & Filhos"})",
            R"(carla|ESTACAO-TESTE|nome_escritorio_alterado|{"antes":"Silva & Filhos","depois":"Silva & Filhos"})"}));
}

TEST(LojaComandos, FalhaDaAuditoriaDeixaONomeNovo) {
    LojaTeste e;
    ASSERT_EQ(e.chamar(configurar_nome_loja, nome("Contábil Silva")), kSilva);
    // The trigger makes every audit insert abort. It is stored in the database file, so it also
    // affects the connections the commands use.
    testes::ConexaoCrua(e.t.pasta() / "loja.db")
        .executar(
            "CREATE TRIGGER teste_sem_auditoria BEFORE INSERT ON auditoria "
            "BEGIN SELECT RAISE(ABORT, 'sem auditoria'); END");
    e.t.entrar(Perfil::dono);
    EXPECT_EQ(e.chamar(alterar_nome_escritorio, nome("Silva Nova")),
              "Erro ao ler ou gravar no banco de dados.");
    // The rename survives the failed audit, so an error reply here does not mean the name is
    // unchanged.
    EXPECT_EQ(
        e.chamar(obter_loja),
        R"({"nome":"Silva Nova","razao_social":null,"cnpj":null,"telefone":null,"cep":null})");
}

}  // namespace
}  // namespace quorvel::app
