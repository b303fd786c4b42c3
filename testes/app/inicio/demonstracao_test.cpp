// Demonstration mode end to end: the set-up fills the in-memory database and moves the
// obligations relative to today; commands that change data (and audit it) complete on its single
// connection; each member of the demonstration team signs in through the program.
#include <gtest/gtest.h>

#include <chrono>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "app/comandos/clientes.hpp"
#include "app/estado/aplicacao.hpp"
#include "app/estado/contexto.hpp"
#include "app/estado/estado.hpp"
#include "app/inicio/configuracao.hpp"
#include "dados/demonstracao.hpp"
#include "dados/sqlite.hpp"
#include "integracoes/configuracao.hpp"
#include "so/relogio.hpp"
#include "so/shell_sem_tela.hpp"
#include "testes/apoio/banco_temporario.hpp"
#include "testes/apoio/driver.hpp"
#include "testes/apoio/estado_teste.hpp"
#include "testes/apoio/variavel_temporaria.hpp"

namespace quorvel::app {
namespace {

using nlohmann::json;
using testes::ler_inteiro;
using testes::VariavelTemporaria;

// 2026-03-27T15:00:00Z: the office's day is 2026-03-27.
constexpr std::chrono::seconds kDia{1774623600};

// The fake clock fixes today, so the split between overdue and coming obligations is the same on
// each run. The temporary folders keep the set-up away from the real ones of the account.
TEST(DemonstracaoPartida, PreencheEMoveAsObrigacoesParaHoje) {
    testes::PastaTemporaria pasta;
    VariavelTemporaria dados{"KX_QV_PASTA_DADOS", (pasta / "dados").c_str()};
    VariavelTemporaria configuracao{"XDG_CONFIG_HOME", (pasta / "config").c_str()};
    so::ShellSemTela shell;
    so::Execucao execucao{1, 2};
    base::RelogioFalso relogio{std::chrono::system_clock::time_point(kDia)};
    Aplicacao app(shell, execucao, relogio, so::arquivos_do_sistema(), criar_contexto(),
                  integracoes::configuracao_compilada(), {"quorvel", "--demo"},
                  so::InicioComSessao("teste", "Teste", {}));
    ASSERT_TRUE(shell.criar_janela(so::DefinicaoJanela{}, {}).ok());

    ASSERT_TRUE(configurar_aplicacao(app).ok());
    dados::Banco& banco = *app.estado()->banco;
    EXPECT_EQ(ler_inteiro(banco, "SELECT count(*) FROM usuarios WHERE perfil <> 'dono'"), 3);
    // The 15 seeded clients are a baseline for the tests below: the first client created there
    // gets id 16, and the listing through the driver reports a total of 15.
    EXPECT_EQ(ler_inteiro(banco, "SELECT count(*) FROM clientes WHERE ativo = 1"), 15);
    // Guards the next check, which counts rule breakers and would also give 0 on an empty table.
    // In that rule an overdue id 6 must be delivered with protocol "Recibo 6", while an overdue id
    // 8, a multiple of 4, stays pending. A coming id 10, a multiple of 5, is in progress and a
    // coming id 11 is pending. An overdue id 20 fails both conditions and is pending. An
    // obligation due today counts as coming.
    EXPECT_GT(ler_inteiro(banco, "SELECT count(*) FROM obrigacoes"), 0);
    // Moved relative to the app's today: every rule holds and every kind of work shows.
    EXPECT_EQ(ler_inteiro(banco, R"(
SELECT count(*) FROM obrigacoes WHERE NOT (CASE
    WHEN vencimento < '2026-03-27' AND id % 4 <> 0 THEN situacao = 'entregue'
        AND entregue_em = vencimento || 'T12:00:00.000Z' AND baixado_por = 'juliana'
        AND protocolo = 'Recibo ' || id
    WHEN vencimento >= '2026-03-27' AND id % 5 = 0 THEN situacao = 'em_andamento'
    ELSE situacao = 'pendente' END))"),
              0);
    // SQLite gives 1 or 0 for the date comparison, so each row becomes a text such as "pendente1"
    // or "pendente0". The four expected values are entregue1, pendente1, em_andamento0 and
    // pendente0.
    EXPECT_EQ(ler_inteiro(banco,
                          "SELECT count(DISTINCT situacao || (vencimento < '2026-03-27')) "
                          "FROM obrigacoes"),
              4);
}

// An application state over the demonstration database, with a team member signed in. The
// database runs on the system clock, so a command that asked for a second connection while
// holding the only one would fail after the pool's 30 s wait instead of hanging.
struct EscritorioDemonstracao {
    // Declared before app, whose initialiser takes the clock from it.
    testes::EstadoTeste t;
    so::ShellSemTela shell;
    so::Execucao execucao{1, 1};
    // The set-up is not run on this application. It is handed to the commands as their context,
    // while the state they work on is the one in t, filled by the constructor below.
    Aplicacao app{shell,
                  execucao,
                  t.relogio(),
                  so::arquivos_do_sistema(),
                  criar_contexto(),
                  integracoes::configuracao_compilada(),
                  {"quorvel", "--demo"},
                  so::InicioComSessao("teste", "Teste", {})};

    EscritorioDemonstracao() {
        auto banco = dados::abrir_banco_demonstracao(so::relogio_do_sistema());
        // Throws because GoogleTest's fatal assertions return from the function and cannot be used
        // in a constructor. The exception fails the test before a command can run without its
        // database.
        if (!banco) throw std::runtime_error(banco.erro().depuracao());
        t->banco = *banco;
        // These two values match what the set-up leaves in demonstration mode: the flag set and no
        // data folder.
        t->demonstracao = true;
        t->pasta_dados = std::nullopt;
        // This login is what the audit rows must show as their author.
        t.entrar(dominio::Perfil::fiscal, "juliana", "Juliana Prado");
    }

    // Calls the command's function directly with arguments parsed from JSON text, with no lookup
    // by command name. It runs on the test's own thread, so the connection counts can be compared
    // before and after.
    RespostaComando chamar(const Manipulador& comando, const std::string& argumentos) {
        return comando(app, t.estado(), Argumentos::de_texto("comando", argumentos));
    }
};

TEST(DemonstracaoEscrita, AlteracaoAuditadaNaUnicaConexao) {
    EscritorioDemonstracao e;
    dados::Banco& banco = *e.t->banco;
    // The baseline for the end of the test. If the pool already held more than one connection,
    // success would not show that a change and its audit row can share one.
    ASSERT_EQ(banco.situacao().abertas, 1);

    // No "id" in the arguments, so this creates a client; the next call names id 1 and therefore
    // changes an existing one.
    auto criado = e.chamar(cliente_salvar, R"({"cliente":{"documento":"11.222.333/0001-81",
        "razao_social":"Cliente Novo da Demonstração","regime":"lucro_real","uf":"SP"}})");
    ASSERT_TRUE(criado.ok()) << criado.erro();
    EXPECT_EQ(*criado, 16);
    auto alterado = e.chamar(cliente_salvar, R"({"id":1,"cliente":{"documento":"18473625000136",
        "razao_social":"Panificadora Pão Dourado Ltda","regime":"simples_nacional",
        "anexo_simples":1,"responsavel_id":3}})");
    ASSERT_TRUE(alterado.ok()) << alterado.erro();
    auto desativado = e.chamar(cliente_definir_ativo, R"({"id":9,"ativo":false})");
    ASSERT_TRUE(desativado.ok()) << desativado.erro();

    // 15 seeded, plus one created, minus client 9 made inactive, gives 15 again.
    EXPECT_EQ(ler_inteiro(banco, "SELECT count(*) FROM clientes WHERE ativo = 1"), 15);
    // The inner query orders the rows by id, so the joined text follows the order of the three
    // calls. An extra, missing or misordered audit row changes the text.
    EXPECT_EQ(testes::ler_texto(banco,
                                "SELECT group_concat(acao || ' ' || usuario, ', ') FROM "
                                "(SELECT acao, usuario FROM auditoria ORDER BY id)"),
              "cliente_criado juliana, cliente_alterado juliana, cliente_inativado juliana");
    // Still one connection open and nobody waiting: the three commands neither opened another nor
    // left a request queued.
    EXPECT_EQ(banco.situacao().abertas, 1);
    EXPECT_EQ(banco.situacao().esperando, 0);
}

// ---- Through the program ----

json entrar(const std::string& login, const std::string& senha) {
    return json{{"login", login}, {"senha", senha}};
}

TEST(DemonstracaoDriver, CadaMembroDaEquipeEntra) {
    testes::PastaTemporaria pasta;
    // KX_QV_DEMO is taken out of the environment, so the --demo argument alone selects the mode.
    testes::Driver d({"--demo"},
                     testes::ambiente_com({{"KX_QV_DEMO", std::nullopt},
                                           {"XDG_CONFIG_HOME", (pasta / "config").string()},
                                           {"COMPUTERNAME", "SALA-1"}}));
    struct Membro {
        const char* login;
        const char* senha;
        const char* perfil;
        const char* nome;
    };
    const Membro equipe[] = {{"marcos", "5724", "gerente", "Marcos Teixeira"},
                             {"juliana", "9361", "fiscal", "Juliana Prado"},
                             {"rafael", "6159", "operador", "Rafael Moreira"}};
    for (const Membro& m : equipe) {
        SCOPED_TRACE(m.login);
        // Each login is first tried with a wrong password. The right one is then accepted straight
        // away, so a single failure does not lock the account.
        EXPECT_EQ(d.chamar("gestao_entrar", entrar(m.login, "1234"))["erro"],
                  "Usuário ou senha incorretos.");
        // There is no sign-out between members; each successful entry takes over from the session
        // before it. After the loop the last one in the table, rafael, is signed in, and the
        // refusal below depends on that.
        auto sessao = d.chamar("gestao_entrar", entrar(m.login, m.senha));
        ASSERT_TRUE(sessao.contains("ok")) << sessao.dump();
        EXPECT_EQ(sessao["ok"]["perfil"], m.perfil);
        EXPECT_EQ(sessao["ok"]["nome"], m.nome);
        auto lista = d.chamar("clientes_listar", json{{"busca", ""}, {"pagina", 0}});
        ASSERT_TRUE(lista.contains("ok")) << lista.dump();
        EXPECT_EQ(lista["ok"]["total"], 15);
    }
    // Signed in as the assistant, who may not change clients; the coordinator may.
    EXPECT_EQ(d.chamar("cliente_definir_ativo", json{{"id", 2}, {"ativo", false}})["erro"],
              "Seu usuário não tem permissão para esta ação.");
    // The login is accepted in capitals although the table has it in small letters.
    ASSERT_TRUE(d.chamar("gestao_entrar", entrar("MARCOS", "5724")).contains("ok"));
    auto desativado = d.chamar("cliente_definir_ativo", json{{"id", 2}, {"ativo", false}});
    EXPECT_TRUE(desativado.contains("ok")) << desativado.dump();
    auto resumo = d.chamar("clientes_resumo");
    ASSERT_TRUE(resumo.contains("ok")) << resumo.dump();
    // 15 active clients minus client 2, just made inactive.
    EXPECT_EQ(resumo["ok"]["ativos"], 14);
    EXPECT_EQ(resumo["ok"]["sem_responsavel"], 2);
    EXPECT_EQ(d.esperar_fim(), 0) << d.erros();
}

}  // namespace
}  // namespace quorvel::app
