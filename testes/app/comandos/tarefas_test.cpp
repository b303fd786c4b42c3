/*
 * Runs the task board's commands against a test database, giving each its arguments as JSON text
 * and comparing the reply or the refusal sentence. Most tests then read the tables back with SQL,
 * and the audit rows as well, to show what a command wrote or that a refusal wrote nothing. The
 * tests share a fixture with a pinned clock, two users and a session that a test may replace. Many
 * cases also fix the order of the checks: arguments are read first, then the session and
 * permission, and a malformed field is refused before the task is looked up.
 */
#include "app/comandos/tarefas.hpp"

#include <gtest/gtest.h>

#include <chrono>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "app/servicos/autorizar.hpp"
#include "dados/sqlite.hpp"
#include "dados/tarefas.hpp"
#include "dominio/json.hpp"
#include "testes/apoio/comandos_teste.hpp"
#include "testes/apoio/estado_teste.hpp"
#include "testes/apoio/obrigacoes_teste.hpp"
#include "testes/apoio/tarefas_teste.hpp"

namespace quorvel::app {
namespace {

using dominio::ErroTarefa;
using dominio::Perfil;
using dominio::Permissao;
using nlohmann::ordered_json;
using testes::TarefaTeste;

// Expected refusals are taken from the domain's own sentences, so rewording one there does not
// break these tests. The copy into std::string lets the result be compared and joined with the
// replies.
std::string frase(ErroTarefa erro) {
    return std::string(dominio::frase_tarefa(erro));
}

const std::string kSoAsProprias(dominio::kTextoSoTarefasProprias);
const std::string kNaoEncontrada(dominio::kTextoTarefaNaoEncontrada);
const std::string kNaoMarcado(dominio::kTextoPassoNaoMarcado);

// The board's list writes its answer as text: called here like the others, its value read back.
const Manipulador listar_tarefas = testes::como_valor(tarefas_listar);

// Fixture for all the tests below. A test that does not call t.entrar acts as the login ana, which
// is why ana shows up as creator and in the audit rows without being signed in.
class TarefasApp : public testes::ComandosTeste {
  protected:
    TarefasApp() {
        // Lateness and the weekly count depend on today's date, so the clock is pinned to 10 March
        // 2026. Deadlines in the tests are chosen around that day: 9 March is late, 17 March is
        // still ahead.
        t.relogio().definir_utc(testes::momento_utc(2026, 3, 10));
        ana_ = testes::inserir_usuario(t.banco(), "ana", "Ana Souza");
        bia_ = testes::inserir_usuario(t.banco(), "bia", "Bia Lima");
    }

    // "usuario acao detalhe" of every audit row, oldest first.
    std::vector<std::string> auditoria() {
        std::vector<std::string> linhas;
        // The read runs inside consultar, so a database failure comes back as a result to check.
        // The check is an EXPECT because an ASSERT cannot be used in a function that returns a
        // value.
        auto lido = dados::consultar([&] {
            auto con = t.banco().conexao();
            auto c = con.preparar("SELECT usuario, acao, detalhe FROM auditoria ORDER BY id");
            while (c.passo())
                linhas.push_back(c.texto(0) + " " + c.texto(1) + " " + c.texto(2));
        });
        EXPECT_TRUE(lido);
        return linhas;
    }
    // Writes the row directly, past the commands, so no guard applies and no audit row appears.
    // Tests can therefore set up closed tasks and still expect an empty audit.
    std::int64_t tarefa(TarefaTeste tarefa) { return testes::inserir_tarefa(t.banco(), tarefa); }
    // The rest is pasted right after the id, so it must be empty or begin with a comma: id_e(7,
    // R"(,"motivo":"x")") gives {"id":7,"motivo":"x"}.
    static std::string id_e(std::int64_t id, const std::string& resto) {
        return R"({"id":)" + std::to_string(id) + resto + "}";
    }

    std::int64_t ana_ = 0;
    std::int64_t bia_ = 0;
};

// ---- Guards and arguments ----

TEST_F(TarefasApp, GuardaRecusaSemSessaoSemPermissaoENaEstacao) {
    const auto id = tarefa({.passos = {"um"}});
    const std::string i = std::to_string(id);
    // The escreve flag decides which permission a command is tested without, and whether a station
    // must refuse it or answer it. A new command needs a row here with arguments valid enough to
    // reach the guard.
    const struct {
        const char* nome;
        Manipulador comando;
        std::string argumentos;
        bool escreve;
    } comandos[] = {
        {"tarefa_salvar", tarefa_salvar, R"({"tarefa":{"titulo":"Nova"}})", true},
        {"tarefa_cancelar", tarefa_cancelar, id_e(id, R"(,"motivo":"x")"), true},
        {"tarefa_mover", tarefa_mover, id_e(id, R"(,"para":"fazendo")"), true},
        {"tarefa_marcar_item", tarefa_marcar_item, id_e(id, R"(,"ordem":1,"feito":true)"), true},
        {"tarefas_listar", listar_tarefas, R"({"filtro":{},"minhas":false})", false},
        {"tarefa_detalhe", tarefa_detalhe, id_e(id, ""), false},
        {"tarefas_carga", tarefas_carga, "{}", false},
    };
    for (const auto& c : comandos) {
        t.sair();
        EXPECT_EQ(erro(c.comando, c.argumentos), kTextoEntreComUsuario) << c.nome;
        // Seeing tasks does not allow changing them, and the next session shows the reverse: the
        // right to create does not allow reading. Each session holds a single permission, so
        // neither can be covered by the other.
        t.entrar(Perfil::operador, "ana", "Ana", dominio::ListaPermissoes{Permissao::ver_tarefas});
        if (c.escreve) {
            EXPECT_EQ(erro(c.comando, c.argumentos), kTextoSemPermissao) << c.nome;
        }
        t.entrar(Perfil::operador, "ana", "Ana",
                 dominio::ListaPermissoes{Permissao::criar_tarefas});
        if (!c.escreve) {
            EXPECT_EQ(erro(c.comando, c.argumentos), kTextoSemPermissao) << c.nome;
        }

        // The owner has every permission, so a refusal here can only come from the machine's role.
        // On a caixa station the writing commands are refused while the reading ones still answer.
        t.entrar(Perfil::dono);
        t.definir_papel(PapelRede::caixa);
        auto r = chamar(c.comando, c.argumentos);
        if (c.escreve)
            EXPECT_EQ(r ? std::string("(sucesso)") : r.erro(), kTextoEstacaoRecusa) << c.nome;
        else
            EXPECT_TRUE(r) << c.nome << ": " << r.erro();
        // The role outlives the session, so it is put back before the next command starts its
        // round. Otherwise that command's first checks would run as a station.
        t.definir_papel(PapelRede::sozinho);
    }
    // The count is joined to the state: a_fazer1 means one task, still in its first column. It
    // covers the refused tarefa_salvar too, which would have added a second row.
    EXPECT_EQ(texto("SELECT situacao || count(*) FROM tarefas"), "a_fazer1");
    EXPECT_TRUE(auditoria().empty());
}

TEST_F(TarefasApp, ArgumentosLidosAntesDaGuarda) {
    // With nobody signed in, a guard that ran first would answer every case with the request to
    // sign in. Getting the argument's own sentence shows that the arguments are read before it.
    t.sair();
    // Rules covered: an unknown field is refused, not ignored (dono, situacao); names of choices
    // are case sensitive (Mensal); prioridade, checklist and busca may be left out but not be
    // null; and the array form holds at most eight values, so the nine given here fail.
    const struct {
        Manipulador comando;
        std::string argumentos;
        std::string esperado;  // the start of the sentence
    } casos[] = {
        {tarefa_salvar, R"({"tarefa":{"titulo":"abc","dono":"x"}})",
         "O comando comando recebeu o argumento tarefa inválido (em tarefa.dono)"},
        {tarefa_salvar, R"({"tarefa":{"titulo":"abc","prioridade":null}})",
         "O comando comando recebeu o argumento tarefa inválido (em tarefa.prioridade)"},
        {tarefa_salvar, R"({"tarefa":{"recorrencia":"Mensal"}})",
         "O comando comando recebeu o argumento tarefa inválido (em tarefa.recorrencia)"},
        {tarefa_salvar, R"({"tarefa":{"checklist":null}})",
         "O comando comando recebeu o argumento tarefa inválido (em tarefa.checklist)"},
        {tarefa_salvar, R"({"tarefa":{"checklist":["a",1]}})",
         "O comando comando recebeu o argumento tarefa inválido (em tarefa.checklist"},
        {tarefa_salvar, R"({"tarefa":["a","b",null,null,null,"normal","nenhuma",[],1]})",
         "O comando comando recebeu o argumento tarefa inválido"},
        {tarefa_salvar, R"({"id":2})", "O comando comando precisa do argumento tarefa."},
        {tarefa_cancelar, R"({"id":1})", "O comando comando precisa do argumento motivo."},
        {tarefa_mover, R"({"id":1,"para":"feita"})",
         "O comando comando recebeu o argumento para inválido"},
        {tarefa_marcar_item, R"({"id":1,"ordem":1})",
         "O comando comando precisa do argumento feito."},
        {listar_tarefas, R"({"filtro":{"busca":null},"minhas":false})",
         "O comando comando recebeu o argumento filtro inválido (em filtro.busca)"},
        {listar_tarefas, R"({"filtro":{"situacao":"a_fazer"},"minhas":false})",
         "O comando comando recebeu o argumento filtro inválido (em filtro.situacao)"},
        {listar_tarefas, R"({"filtro":{}})", "O comando comando precisa do argumento minhas."},
        {tarefa_detalhe, R"({"id":"1"})", "O comando comando recebeu o argumento id inválido"},
    };
    for (const auto& caso : casos) {
        const std::string recebido = erro(caso.comando, caso.argumentos);
        // Only the start is compared, as the sentence may go on with details. The case with a
        // number inside the checklist stops even earlier, leaving open how the bad element is
        // named.
        EXPECT_EQ(recebido.substr(0, caso.esperado.size()), caso.esperado) << caso.argumentos;
    }
}

// ---- The edit right ----

TEST_F(TarefasApp, DireitoDeAlterarPorPerfilListaEDono) {
    // Two tasks separate the two ways to own one: the first has a creator and a different holder,
    // the second only a creator. Its "ANA" also shows that logins are matched without regard to
    // ASCII case.
    const auto de_ana_com_bia = tarefa({.responsavel_id = bia_, .criado_por = "ana"});
    const auto de_ana_sem_ninguem = tarefa({.criado_por = "ANA"});
    using Lista = std::optional<dominio::ListaPermissoes>;
    // Both lists include criar_tarefas, so tarefa_salvar passes its permission guard and the
    // refusal seen below comes from the ownership rule alone. They differ only in
    // gerenciar_tarefas.
    const Lista sem_gerenciar =
        dominio::ListaPermissoes{Permissao::ver_tarefas, Permissao::criar_tarefas};
    const Lista com_gerenciar = dominio::ListaPermissoes{
        Permissao::ver_tarefas, Permissao::criar_tarefas, Permissao::gerenciar_tarefas};
    // A lista of nullopt means the profile's usual permissions. A custom list replaces them, for
    // better or worse: an operador with gerenciar_tarefas may change anyone's task and a gerente
    // without it may not. Only the dono keeps everything whatever the list says.
    const struct {
        Perfil perfil;
        Lista lista;
        std::string login;
        std::int64_t tarefa;
        bool pode;
    } casos[] = {
        {Perfil::operador, std::nullopt, "ana", de_ana_com_bia, true},      // creator
        {Perfil::operador, std::nullopt, "Ana", de_ana_sem_ninguem, true},  // ASCII case
        {Perfil::operador, std::nullopt, "bia", de_ana_com_bia, true},      // holder
        {Perfil::operador, std::nullopt, "caio", de_ana_com_bia, false},
        {Perfil::operador, std::nullopt, "bia", de_ana_sem_ninguem, false},
        {Perfil::fiscal, std::nullopt, "caio", de_ana_com_bia, true},
        {Perfil::gerente, std::nullopt, "caio", de_ana_sem_ninguem, true},
        {Perfil::dono, std::nullopt, "caio", de_ana_com_bia, true},
        // Custom lists decide, not the profile.
        {Perfil::operador, com_gerenciar, "caio", de_ana_com_bia, true},
        {Perfil::fiscal, sem_gerenciar, "caio", de_ana_com_bia, false},
        {Perfil::gerente, sem_gerenciar, "caio", de_ana_sem_ninguem, false},
        {Perfil::gerente, sem_gerenciar, "bia", de_ana_com_bia, true},
        {Perfil::dono, sem_gerenciar, "caio", de_ana_com_bia, true},  // the partner holds all
    };
    for (const auto& c : casos) {
        UsuarioSessao usuario{c.login, "Nome", dominio::resolver_permissoes(c.perfil, c.lista),
                              c.perfil};
        // The rule is called directly first, then through the commands, so a command that stopped
        // applying it would show up even while the function itself stayed right.
        auto r = exigir_dono_da_tarefa(t.banco(), usuario, c.tarefa);
        EXPECT_EQ(r ? std::string("pode") : r.erro(), c.pode ? "pode" : kSoAsProprias)
            << dominio::nome_do_perfil(c.perfil) << " " << c.login << " " << c.tarefa;

        // The commands apply the same rule.
        t.entrar(c.perfil, c.login, "Nome", c.lista);
        EXPECT_EQ(ok(tarefa_detalhe, id_e(c.tarefa, ""))["pode_alterar"], c.pode);
        // Saving replaces the whole record, so a holder left out would be cleared. Without sending
        // bia again, the first successful save would take the task from her and the later cases
        // that rely on her as holder would fail.
        const std::string responsavel =
            c.tarefa == de_ana_com_bia ? R"(,"responsavel_id":)" + std::to_string(bia_) : "";
        // On success the erro helper returns the reply marked with "(sucesso)" instead of a
        // sentence. The same call therefore serves the allowed and the refused cases.
        const std::string recusa =
            erro(tarefa_salvar,
                 id_e(c.tarefa, R"(,"tarefa":{"titulo":"Conferido")" + responsavel + "}"));
        EXPECT_EQ(recusa == kSoAsProprias, !c.pode) << recusa;
    }
    // A task that does not exist is reported as not found to both profiles, so even the dono's
    // right to change everything does not skip the lookup.
    for (Perfil perfil : {Perfil::operador, Perfil::dono}) {
        UsuarioSessao usuario{"ana", "Ana", dominio::resolver_permissoes(perfil, std::nullopt),
                              perfil};
        EXPECT_EQ(exigir_dono_da_tarefa(t.banco(), usuario, 999).erro(), kNaoEncontrada);
    }
}

TEST_F(TarefasApp, OperadorRecusadoEmTodosOsComandosDeMudanca) {
    // Caio neither created nor holds this task and his profile cannot manage others'. The
    // arguments below are all valid, so that ownership is the only ground for refusal.
    const auto id = tarefa({.responsavel_id = ana_, .criado_por = "ana", .passos = {"um"}});
    t.entrar(Perfil::operador, "caio", "Caio");
    EXPECT_EQ(erro(tarefa_salvar, id_e(id, R"(,"tarefa":{"titulo":"abc"})")), kSoAsProprias);
    EXPECT_EQ(erro(tarefa_cancelar, id_e(id, R"(,"motivo":"x")")), kSoAsProprias);
    EXPECT_EQ(erro(tarefa_mover, id_e(id, R"(,"para":"fazendo")")), kSoAsProprias);
    EXPECT_EQ(erro(tarefa_marcar_item, id_e(id, R"(,"ordem":1,"feito":true)")), kSoAsProprias);
    // A closed task: the member's refusal comes before the state's.
    testes::executar_sql(t.banco(),
                         "UPDATE tarefas SET situacao = 'cancelada', "
                         "motivo_cancelamento = 'x'");
    EXPECT_EQ(erro(tarefa_salvar, id_e(id, R"(,"tarefa":{"titulo":"abc"})")), kSoAsProprias);
    // The inserted title and the state set by the SQL above, joined: the "abc" of the refused
    // saves never reached the row.
    EXPECT_EQ(texto("SELECT titulo || situacao FROM tarefas"), "Tarefacancelada");
    EXPECT_TRUE(auditoria().empty());
}

// ---- Saving ----

TEST_F(TarefasApp, SalvarNovaEDepoisAlterarComAuditoria) {
    // An inactive client is accepted on a task, unlike an inactive user as holder, which
    // SalvarRecusas expects to be refused.
    const auto cliente = testes::inserir_cliente(t.banco(), {.ativo = false});
    const std::string c = std::to_string(cliente);
    const std::string b = std::to_string(bia_);
    // The input is untidy on purpose. The title loses its outer spaces and its inner runs shrink
    // to one, the deadline is trimmed, and the blank step is dropped, so three checklist entries
    // leave two rows. The missing description is stored as null and the missing priority as
    // normal.
    const auto nova = ok(tarefa_salvar, R"({"id":null,"tarefa":{"titulo":"  Fechar   folha ",)"
                                        R"("cliente_id":)" +
                                            c + R"(,"responsavel_id":)" + b +
                                            R"(,"prazo":" 2026-03-31 ","recorrencia":"mensal",)"
                                            R"("checklist":["ponto"," ","guia"]}})");
    ASSERT_TRUE(nova.is_number_integer());
    const std::int64_t id = nova.get<std::int64_t>();
    EXPECT_EQ(texto("SELECT titulo || '|' || coalesce(descricao, 'nula') || '|' || prazo || '|' || "
                    "prioridade || '|' || recorrencia || '|' || situacao || '|' || criado_por "
                    "FROM tarefas"),
              "Fechar folha|nula|2026-03-31|normal|mensal|a_fazer|ana");
    EXPECT_EQ(inteiro("SELECT count(*) FROM tarefas_itens WHERE feito = 0 AND feito_por IS NULL"),
              2);

    // The array form; the marks of unchanged steps stay.
    testes::executar_sql(t.banco(),
                         "UPDATE tarefas_itens SET feito = 1, feito_por = 'bia' WHERE ordem = 2");
    // Bia did not create the task, but as its holder she may change it with an ordinary operador's
    // rights.
    t.entrar(Perfil::operador, "bia", "Bia Lima");
    EXPECT_EQ(ok(tarefa_salvar, id_e(id, R"(,"tarefa":["Fechar folha","Detalhes",null,)" + b +
                                             R"(,null,"alta","nenhuma",["guia","  guia "]])")),
              id);
    // Marks follow a step's text, not its position: "guia" was step 2 and keeps its mark as step
    // 1. Both new entries tidy up to the same text, and each takes the mark. The inner query sorts
    // first because group_concat alone promises no order.
    EXPECT_EQ(texto("SELECT group_concat(texto || feito || coalesce(feito_por, '-'), ',') FROM "
                    "(SELECT * FROM tarefas_itens ORDER BY ordem)"),
              "guia1bia,guia1bia");
    // The null in the client's place clears the client set before, while the creator remains ana
    // although bia saved.
    EXPECT_EQ(texto("SELECT criado_por || prioridade || coalesce(cliente_id, '-') || descricao "
                    "FROM tarefas"),
              "anaalta-Detalhes");
    // Trailing values left out take their defaults.
    const auto curta = ok(tarefa_salvar, R"({"tarefa":["Só o título"]})").get<std::int64_t>();
    EXPECT_EQ(texto("SELECT prioridade || recorrencia || coalesce(prazo, '-') || criado_por FROM "
                    "tarefas WHERE id = " +
                    std::to_string(curta)),
              "normalnenhuma-bia");
    // Compared as whole text, so the order of the JSON keys counts: it is alphabetical, with
    // missing values written as null. Priority, description and checklist are not recorded. The
    // user is whoever was signed in at the time, which is why the second and third rows say bia.
    EXPECT_EQ(auditoria(),
              (std::vector<std::string>{
                  "ana tarefa_criada {\"cliente_id\":" + c +
                      ",\"prazo\":\"2026-03-31\",\"recorrencia\":\"mensal\",\"responsavel_id\":" +
                      b + ",\"tarefa_id\":" + std::to_string(id) + ",\"titulo\":\"Fechar folha\"}",
                  "bia tarefa_alterada {\"cliente_id\":null,\"prazo\":null,\"recorrencia\":"
                  "\"nenhuma\",\"responsavel_id\":" +
                      b + ",\"tarefa_id\":" + std::to_string(id) + ",\"titulo\":\"Fechar folha\"}",
                  "bia tarefa_criada {\"cliente_id\":null,\"prazo\":null,\"recorrencia\":"
                  "\"nenhuma\",\"responsavel_id\":null,\"tarefa_id\":" +
                      std::to_string(curta) + ",\"titulo\":\"Só o título\"}",
              }));
}

TEST_F(TarefasApp, SalvarRecusas) {
    const auto concluida = tarefa({.situacao = "concluida"});
    const auto cancelada = tarefa({.situacao = "cancelada"});
    const auto aberta = tarefa({});
    // Bia still exists but is inactive. As a holder she is refused with the same sentence as an id
    // that is not in the table.
    testes::executar_sql(t.banco(), "UPDATE usuarios SET ativo = 0 WHERE login = 'bia'");
    // Starts from a valid title and appends one field, so each case has a single reason to fail.
    // No id is sent as null, which asks for a new task.
    const auto salvar = [&](std::optional<std::int64_t> id, const std::string& campos) {
        return erro(tarefa_salvar, R"({"id":)" + (id ? std::to_string(*id) : "null") +
                                       R"(,"tarefa":{"titulo":"Tarefa")" + campos + "}}");
    };
    // The fields are checked before the task is looked up: with no title and an unknown id, the
    // title is what gets reported. The next case has a good title and reaches the lookup.
    EXPECT_EQ(erro(tarefa_salvar, R"({"id":999,"tarefa":{}})"), frase(ErroTarefa::TituloCurto));
    EXPECT_EQ(salvar(999, ""), kNaoEncontrada);
    EXPECT_EQ(salvar(concluida, ""), frase(ErroTarefa::TarefaEncerrada));
    EXPECT_EQ(salvar(cancelada, ""), frase(ErroTarefa::TarefaEncerrada));
    EXPECT_EQ(salvar(aberta, R"(,"responsavel_id":)" + std::to_string(bia_)),
              frase(ErroTarefa::ClienteOuResponsavelInvalido));
    EXPECT_EQ(salvar(std::nullopt, R"(,"responsavel_id":999)"),
              frase(ErroTarefa::ClienteOuResponsavelInvalido));
    EXPECT_EQ(salvar(std::nullopt, R"(,"cliente_id":999)"),
              frase(ErroTarefa::ClienteOuResponsavelInvalido));
    // Zero is looked up like any other id and refused; only null or a missing field means no
    // client.
    EXPECT_EQ(salvar(std::nullopt, R"(,"cliente_id":0)"),
              frase(ErroTarefa::ClienteOuResponsavelInvalido));
    EXPECT_EQ(salvar(std::nullopt, R"(,"prazo":"10/03/2026")"), frase(ErroTarefa::PrazoInvalido));
    // The three tasks inserted at the top and nothing more: none of the refused new tasks left a
    // row behind.
    EXPECT_EQ(inteiro("SELECT count(*) FROM tarefas"), 3);
    EXPECT_TRUE(auditoria().empty());
}

// ---- Cancelling ----

TEST_F(TarefasApp, CancelarComMotivo) {
    const auto id = tarefa({.situacao = "fazendo", .passos = {"um"}});
    testes::executar_sql(t.banco(), "UPDATE tarefas_itens SET feito = 1, feito_por = 'ana'");
    // As with saving, the argument's content comes first: a blank reason is reported even though
    // task 999 does not exist.
    EXPECT_EQ(erro(tarefa_cancelar, R"({"id":999,"motivo":" "})"), frase(ErroTarefa::MotivoVazio));
    EXPECT_EQ(erro(tarefa_cancelar, R"({"id":999,"motivo":"x"})"), kNaoEncontrada);
    EXPECT_EQ(erro(tarefa_cancelar, id_e(id, R"(,"motivo":")" + std::string(301, 'm') + "\"")),
              frase(ErroTarefa::MotivoLongo));
    EXPECT_EQ(ok(tarefa_cancelar, id_e(id, R"(,"motivo":"  cliente   desistiu ")")), nullptr);
    // A cancelled task is closed but not finished, so concluida_em stays null and prints as a
    // dash. The reason is stored tidied, with single spaces.
    EXPECT_EQ(texto("SELECT situacao || '|' || motivo_cancelamento || '|' || "
                    "coalesce(concluida_em, '-') FROM tarefas"),
              "cancelada|cliente desistiu|-");
    // Cancelling leaves the checklist as it was, so the work already done can still be seen.
    EXPECT_EQ(inteiro("SELECT feito FROM tarefas_itens"), 1);

    // Cancelled is a final state. Cancelling again and saving get the general sentence for closed
    // tasks, while moving has its own, because a finished task can go back to the board and a
    // cancelled one cannot.
    EXPECT_EQ(erro(tarefa_cancelar, id_e(id, R"(,"motivo":"de novo")")),
              frase(ErroTarefa::TarefaEncerrada));
    EXPECT_EQ(erro(tarefa_salvar, id_e(id, R"(,"tarefa":{"titulo":"abc"})")),
              frase(ErroTarefa::TarefaEncerrada));
    EXPECT_EQ(erro(tarefa_mover, id_e(id, R"(,"para":"a_fazer")")),
              frase(ErroTarefa::CanceladaNaoVolta));
    const auto concluida = tarefa({.situacao = "concluida"});
    EXPECT_EQ(erro(tarefa_cancelar, id_e(concluida, R"(,"motivo":"x")")),
              frase(ErroTarefa::TarefaEncerrada));
    // One row for the one cancellation that went through; the refusals before and after it wrote
    // none. The "de" value keeps the column the task was in, which its own row no longer shows.
    EXPECT_EQ(
        auditoria(),
        (std::vector<std::string>{"ana tarefa_cancelada {\"de\":\"fazendo\",\"motivo\":\"cliente "
                                  "desistiu\",\"tarefa_id\":" +
                                  std::to_string(id) + "}"}));
}

// ---- Moving and marking ----

TEST_F(TarefasApp, TabelaDosMovimentos) {
    const std::vector<std::string> situacoes = {"a_fazer", "fazendo", "concluida", "cancelada"};
    // The order of these tests is the order of precedence expected from the command. A cancelled
    // task moved to cancelada meets all three conditions and must get the first answer, the one
    // that points to the cancel command.
    const auto esperado = [&](const std::string& de, const std::string& para) -> std::string {
        if (para == "cancelada") return frase(ErroTarefa::UseCancelar);
        if (de == "cancelada") return frase(ErroTarefa::CanceladaNaoVolta);
        if (de == para) return frase(ErroTarefa::MesmaColuna);
        return R"((sucesso) {"proxima_id":null})";
    };
    for (const auto& de : situacoes)
        for (const auto& para : situacoes) {
            // Each of the sixteen pairs gets a fresh task, so one move cannot affect the next. The
            // tasks do not recur, so a successful move always answers a null proxima_id.
            const auto id = tarefa({.situacao = de});
            const std::string recebido = erro(tarefa_mover, id_e(id, R"(,"para":")" + para + "\""));
            EXPECT_EQ(recebido, esperado(de, para)) << de << " -> " << para;
            const bool moveu = recebido == esperado("a_fazer", "fazendo");
            // Packs three facts into one text: the state, who finished it or a dash, and 1 when
            // there is no finishing time. Moving to concluida gives "concluidaana0"; moving from
            // concluida to fazendo gives "fazendo-1", so leaving that column clears both the
            // person and the time.
            const std::string agora = texto(
                "SELECT situacao || coalesce(concluida_por, '-') || (concluida_em IS NULL) FROM "
                "tarefas WHERE id = " +
                std::to_string(id));
            if (moveu)
                EXPECT_EQ(agora, para + (para == "concluida" ? "ana0" : "-1")) << de << para;
            else
                EXPECT_EQ(agora.substr(0, de.size()), de) << de << " -> " << para;
        }
    // Three starting columns with two other columns each make six allowed moves, so the ten
    // refused ones left no audit row.
    EXPECT_EQ(inteiro("SELECT count(*) FROM auditoria WHERE acao = 'tarefa_movida'"), 6);
    EXPECT_EQ(erro(tarefa_mover, R"({"id":999,"para":"fazendo"})"), kNaoEncontrada);
}

TEST_F(TarefasApp, ConcluirRecorrenteRespondeProximaEAudita) {
    // Fifteen-day recurrence adds 14 days: 28 March plus 14 is 11 April. It counts from the old
    // deadline and not from today, so the successor of this task is itself due in the past, in
    // 2025.
    const auto id = tarefa({.prazo = "2025-03-28",
                            .recorrencia = "quinzenal",
                            .situacao = "fazendo",
                            .passos = {"um", "dois"}});
    const auto resposta = ok(tarefa_mover, id_e(id, R"(,"para":"concluida")"));
    ASSERT_TRUE(resposta["proxima_id"].is_number_integer()) << resposta.dump();
    const auto proxima = resposta["proxima_id"].get<std::int64_t>();
    EXPECT_EQ(
        texto("SELECT prazo || situacao FROM tarefas WHERE origem_id = " + std::to_string(id)),
        "2025-04-11a_fazer");
    // Reopening a finished task and finishing it again creates no second successor: the first one
    // already stands for the next period. Without that rule every round trip on the board would
    // leave another copy.
    EXPECT_EQ(ok(tarefa_mover, id_e(id, R"(,"para":"a_fazer")")),
              ordered_json::parse(R"({"proxima_id":null})"));
    EXPECT_EQ(ok(tarefa_mover, id_e(id, R"(,"para":"concluida")"))["proxima_id"], nullptr);
    const std::string i = std::to_string(id);
    // The successor's id appears only in the row of the move that created it. The later rows carry
    // null, even for the second finish.
    EXPECT_EQ(auditoria(),
              (std::vector<std::string>{
                  R"(ana tarefa_movida {"de":"fazendo","para":"concluida","proxima_id":)" +
                      std::to_string(proxima) + R"(,"tarefa_id":)" + i + "}",
                  R"(ana tarefa_movida {"de":"concluida","para":"a_fazer","proxima_id":null,)"
                  R"("tarefa_id":)" +
                      i + "}",
                  R"(ana tarefa_movida {"de":"a_fazer","para":"concluida","proxima_id":null,)"
                  R"("tarefa_id":)" +
                      i + "}",
              }));
}

TEST_F(TarefasApp, MarcarPassos) {
    const auto id = tarefa({.passos = {"um", "dois"}});
    const auto concluida = tarefa({.situacao = "concluida", .passos = {"um"}});
    const auto cancelada = tarefa({.situacao = "cancelada", .passos = {"um"}});
    const auto marcar = [&](std::int64_t tarefa, int ordem, bool feito) {
        return erro(tarefa_marcar_item,
                    id_e(tarefa, R"(,"ordem":)" + std::to_string(ordem) + R"(,"feito":)" +
                                     (feito ? "true" : "false")));
    };
    // Steps are counted from 1 and this task has two, so 0 and 3 fall just outside on either side.
    for (int ordem : {0, 3, 31})
        EXPECT_EQ(marcar(id, ordem, true), kNaoMarcado) << ordem;
    // Step 1 does exist here, but marks on a closed task are frozen. The sentence is the same as
    // for a missing step, while an unknown task is told apart as not found.
    EXPECT_EQ(marcar(concluida, 1, true), kNaoMarcado);
    EXPECT_EQ(marcar(cancelada, 1, true), kNaoMarcado);
    EXPECT_EQ(marcar(999, 1, true), kNaoEncontrada);

    const auto antes = texto("SELECT atualizado_em FROM tarefas WHERE id = " + std::to_string(id));
    EXPECT_EQ(marcar(id, 2, true), "(sucesso) null");
    // Marking a step that is already done is accepted and puts the latest person's name on it, so
    // ana's mark becomes bia's.
    t.entrar(Perfil::gerente, "bia", "Bia");
    EXPECT_EQ(marcar(id, 2, true), "(sucesso) null");
    EXPECT_EQ(
        texto("SELECT feito || feito_por FROM tarefas_itens WHERE ordem = 2 AND tarefa_id = " +
              std::to_string(id)),
        "1bia");
    // Taking the mark off also clears the name, so an open step never shows who last touched it.
    EXPECT_EQ(marcar(id, 2, false), "(sucesso) null");
    EXPECT_EQ(texto("SELECT feito || coalesce(feito_por, '-') FROM tarefas_itens WHERE ordem = 2 "
                    "AND tarefa_id = " +
                    std::to_string(id)),
              "0-");
    EXPECT_EQ(texto("SELECT atualizado_em FROM tarefas WHERE id = " + std::to_string(id)), antes);
    // Marks are not audited, unlike moves, cancellations and saves.
    EXPECT_TRUE(auditoria().empty());
}

// ---- Reading ----

TEST_F(TarefasApp, ListarMinhasELinhaCompleta) {
    const auto cliente = testes::inserir_cliente(t.banco(), {.razao_social = "Padaria Sol"});
    // Every kind of field appears at least once in this row, present or null, for the full
    // comparison below. Its deadline is the day before the pinned date, which makes it late.
    const auto minha = tarefa({.titulo = "Minha",
                               .cliente_id = cliente,
                               .responsavel_id = ana_,
                               .prazo = "2026-03-09",
                               .situacao = "fazendo",
                               .passos = {"um"}});
    tarefa({.titulo = "Da Bia", .responsavel_id = bia_});

    // The filter asks for bia's tasks but minhas is true, and minhas wins: the only row returned
    // is ana's.
    const auto lista = ok(listar_tarefas, R"({"filtro":{"responsavel_id":)" + std::to_string(bia_) +
                                              R"(},"minhas":true})");
    ASSERT_EQ(lista.size(), 1u);
    // Read back from the table because its value is not chosen by the test.
    const std::string criado_em =
        texto("SELECT criado_em FROM tarefas WHERE id = " + std::to_string(minha));
    // Compared as text so that the order of the keys is checked as well as their values.
    EXPECT_EQ(lista[0].dump(),
              R"({"id":)" + std::to_string(minha) +
                  R"(,"titulo":"Minha","descricao":null,)"
                  R"("cliente_id":)" +
                  std::to_string(cliente) +
                  R"(,"cliente":"Padaria Sol",)"
                  R"("responsavel_id":)" +
                  std::to_string(ana_) +
                  R"(,"responsavel":"Ana Souza",)"
                  R"("prazo":"2026-03-09","prioridade":"normal","recorrencia":"nenhuma",)"
                  R"("situacao":"fazendo","criado_por":"ana","criado_em":")" +
                  criado_em +
                  R"(","concluida_em":null,"motivo_cancelamento":null,"itens_total":1,)"
                  R"("itens_feitos":0,"atrasada":true})");

    // This login has no row in the users table, so there is no holder to match. The answer is an
    // empty list, not an error and not everybody's tasks.
    t.entrar(Perfil::dono, "ninguem", "Ninguém");
    EXPECT_EQ(ok(listar_tarefas, R"({"filtro":{},"minhas":true})"), ordered_json::array());
    EXPECT_EQ(ok(listar_tarefas, R"({"filtro":{"busca":"bia"},"minhas":false})").size(), 1u);
}

TEST_F(TarefasApp, DetalheComPassosEPodeAlterar) {
    const auto id = tarefa({.titulo = "Com passos", .criado_por = "bia", .passos = {"um", "dois"}});
    testes::executar_sql(t.banco(), "UPDATE tarefas_itens SET feito = 1 WHERE ordem = 2");
    const auto sem_passos = tarefa({.situacao = "cancelada"});

    // As a plain operador who neither created nor holds the task, ana may open it in full but is
    // told that she cannot change it.
    t.entrar(Perfil::operador, "ana", "Ana");
    const auto detalhe = ok(tarefa_detalhe, id_e(id, ""));
    EXPECT_EQ(detalhe["tarefa"]["titulo"], "Com passos");
    EXPECT_EQ(detalhe["tarefa"]["itens_feitos"], 1);
    EXPECT_EQ(
        detalhe["itens"].dump(),
        R"([{"ordem":1,"texto":"um","feito":false},{"ordem":2,"texto":"dois","feito":true}])");
    EXPECT_EQ(detalhe["pode_alterar"], false);
    // Comparing two JSON values key by key would not show their order, so the names are collected
    // as they come.
    std::vector<std::string> chaves;
    for (const auto& [chave, valor] : detalhe.items())
        chaves.push_back(chave);
    EXPECT_EQ(chaves, (std::vector<std::string>{"tarefa", "itens", "pode_alterar"}));

    t.entrar(Perfil::gerente, "caio", "Caio");
    const auto cancelada = ok(tarefa_detalhe, id_e(sem_passos, ""));
    EXPECT_EQ(cancelada["itens"], ordered_json::array());
    // The flag speaks of the person's right, not of the task's state: a gerente gets true even
    // here, though saving a cancelled task is refused as closed.
    EXPECT_EQ(cancelada["pode_alterar"], true);
    EXPECT_EQ(cancelada["tarefa"]["motivo_cancelamento"], "Cancelada no teste");
    EXPECT_EQ(erro(tarefa_detalhe, R"({"id":999})"), kNaoEncontrada);
}

// A board row as a value tree, the way the list's reply was built before it was written as text:
// the text must be byte for byte what these trees dump to.
ordered_json tarefa_em_arvore(const dados::LinhaTarefa& l) {
    // An ordered_json keeps keys in the order they are assigned, so the lines below must follow
    // the order of the written text. A missing optional becomes null rather than being left out,
    // which gives every row the same keys.
    ordered_json o;
    o["id"] = l.id;
    o["titulo"] = l.titulo;
    o["descricao"] = dominio::ou_nulo(l.descricao);
    o["cliente_id"] = dominio::ou_nulo(l.cliente_id);
    o["cliente"] = dominio::ou_nulo(l.cliente);
    o["responsavel_id"] = dominio::ou_nulo(l.responsavel_id);
    o["responsavel"] = dominio::ou_nulo(l.responsavel);
    o["prazo"] = dominio::ou_nulo(l.prazo);
    o["prioridade"] = l.prioridade;
    o["recorrencia"] = l.recorrencia;
    o["situacao"] = l.situacao;
    o["criado_por"] = l.criado_por;
    o["criado_em"] = l.criado_em;
    o["concluida_em"] = dominio::ou_nulo(l.concluida_em);
    o["motivo_cancelamento"] = dominio::ou_nulo(l.motivo_cancelamento);
    o["itens_total"] = l.itens_total;
    o["itens_feitos"] = l.itens_feitos;
    o["atrasada"] = l.atrasada;
    return o;
}

// Titles, descriptions and names with accents, quotes, backslashes, control characters and
// ill-formed UTF-8; every optional field present and absent; open, closed and cancelled tasks;
// filters that find nothing.
TEST_F(TarefasApp, ListaEmTextoIgualAArvoreDeAntes) {
    // The client's name mixes quotes, a backslash, accents and a control character, each of which
    // JSON text must escape or pass through in exactly one way.
    const auto cliente =
        testes::inserir_cliente(t.banco(), {.razao_social = "Padaria \"Sol\" \\ ação\x01"});
    // Two kinds of broken UTF-8: C3 opens a two-byte character but is followed by a plain
    // parenthesis, and FF can never occur. Both ways of building the answer have to treat such
    // bytes alike.
    const auto torto = testes::inserir_usuario(t.banco(), "cai", "Caio \xC3( \xFF");
    tarefa({.titulo = "Com tudo — ç \"x\"\n",
            .cliente_id = cliente,
            .responsavel_id = torto,
            .prazo = "2026-03-01",
            .prioridade = "alta",
            .recorrencia = "mensal",
            .situacao = "fazendo",
            .passos = {"um", "dois"}});
    tarefa({.titulo = "Sem nada\t", .prioridade = "baixa"});
    tarefa({.titulo = "Feita", .responsavel_id = ana_, .situacao = "concluida", .passos = {"a"}});
    tarefa({.titulo = "Cancelada \\", .cliente_id = cliente, .situacao = "cancelada"});
    // Relies on the first task inserted in this database having id 1, as does the detail call at
    // the end. SQLite gives the backslash no special meaning, so the one before the closing quote
    // is stored as text.
    testes::executar_sql(t.banco(),
                         "UPDATE tarefas SET descricao = 'linha\nnova \"aspas\" \\' WHERE id = 1");
    testes::executar_sql(t.banco(), "UPDATE tarefas_itens SET feito = 1 WHERE ordem = 1");

    // Each case states one filter twice, as the command's JSON and as the structure given to the
    // query: holder, client, search text, closed tasks included. The two must be kept in step. Bia
    // holds nothing here, so the last case covers the empty list.
    const struct {
        std::string filtro;
        dados::FiltroQuadro dados;
    } casos[] = {
        {"{}", {std::nullopt, std::nullopt, "", false}},
        {R"({"encerradas":true})", {std::nullopt, std::nullopt, "", true}},
        {R"({"busca":"ç"})", {std::nullopt, std::nullopt, "ç", false}},
        {R"({"cliente_id":)" + std::to_string(cliente) + R"(,"encerradas":true})",
         {std::nullopt, cliente, "", true}},
        {R"({"responsavel_id":)" + std::to_string(bia_) + "}", {bia_, std::nullopt, "", false}},
    };
    // Must be the same day as the fixture's clock. The command takes its date from there, and a
    // different one here could change which rows count as late.
    const dominio::Data hoje{2026, 3, 10};
    for (const auto& caso : casos) {
        auto linhas = dados::listar_quadro(t.banco(), caso.dados, hoje);
        ASSERT_TRUE(linhas);
        ordered_json arvore = ordered_json::array();
        for (const auto& linha : *linhas)
            arvore.push_back(tarefa_em_arvore(linha));
        // Calls the command itself and not listar_tarefas, which reads the text back into a value
        // and would hide differences in spacing or escaping.
        auto texto = tarefas_listar(
            aplicacao.app, t.estado(),
            Argumentos::de_texto("c", R"({"filtro":)" + caso.filtro + R"(,"minhas":false})"));
        ASSERT_TRUE(texto) << texto.erro();
        EXPECT_EQ(*texto, dominio::json_compacto(arvore)) << caso.filtro;
        // Makes sure the comparison had something to compare: with closed tasks included and no
        // client chosen, all four tasks must appear.
        if (caso.dados.encerradas && !caso.dados.cliente_id) {
            EXPECT_EQ(arvore.size(), 4u);
        }
    }
    // The detail and the list must describe a task identically. The word "tudo" occurs only in the
    // first task's title, so the row picked is that of task 1.
    EXPECT_EQ(ok(tarefa_detalhe, id_e(1, ""))["tarefa"],
              ok(listar_tarefas, R"({"filtro":{"busca":"tudo"},"minhas":false})")[0]);
}

TEST_F(TarefasApp, CargaComSemResponsavel) {
    // Two users exist but hold no open task, so neither is listed, and there is no row for
    // unassigned work either.
    EXPECT_EQ(ok(tarefas_carga), ordered_json::array());
    // Seven days after the pinned Tuesday, and it still counts in nesta_semana. The count
    // therefore looks ahead from today and does not stop at the end of the calendar week.
    tarefa({.prazo = "2026-03-17"});
    tarefa({.responsavel_id = bia_, .prazo = "2026-03-01", .situacao = "fazendo"});
    // Unassigned tasks are gathered under a null holder with a fixed name, after the named people.
    // Bia's task counts both as fazendo and as late, but a past deadline stays out of
    // nesta_semana.
    EXPECT_EQ(ok(tarefas_carga).dump(),
              R"([{"responsavel_id":)" + std::to_string(bia_) +
                  R"(,"nome":"Bia Lima","a_fazer":0,"fazendo":1,"atrasadas":1,"nesta_semana":0},)"
                  R"({"responsavel_id":null,"nome":"Sem responsável","a_fazer":1,"fazendo":0,)"
                  R"("atrasadas":0,"nesta_semana":1}])");
}

TEST_F(TarefasApp, FalhaDaAuditoriaERespondidaMasAMudancaFica) {
    // The trigger makes every insert into the audit table fail while the other tables keep
    // working, so the failure strikes after the task has been accepted.
    testes::executar_sql(t.banco(), R"(
CREATE TRIGGER recusar_auditoria BEFORE INSERT ON auditoria
BEGIN SELECT RAISE(ABORT, 'recusada'); END)");
    EXPECT_EQ(erro(tarefa_salvar, R"({"tarefa":{"titulo":"Salva mesmo assim"}})"),
              "Erro ao ler ou gravar no banco de dados.");
    // The task is not rolled back with the failed audit row. A database error from this command
    // therefore does not prove that nothing was saved.
    EXPECT_EQ(texto("SELECT titulo FROM tarefas"), "Salva mesmo assim");
}

}  // namespace
}  // namespace quorvel::app
