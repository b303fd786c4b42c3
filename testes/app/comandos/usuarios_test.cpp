/*
 * Drives the user administration, first-owner installation and session-time commands with JSON
 * arguments and compares each reply, as compact JSON or as its exact error sentence, with the
 * expected text. After a call the tests look past the reply at the database row, the audit trail,
 * the open session and whether the person can sign in. Nearly all of them start from a fresh
 * database, and the table-driven ones build a new one per case, so row counts and ids start over.
 * The actor is normally placed straight into the session and needs no row of his own, which is why
 * ids and counts refer only to users the test created. A smaller group calls the data layer
 * directly for results the commands would intercept earlier.
 */
#include "app/comandos/usuarios.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <chrono>
#include <nlohmann/json.hpp>
#include <thread>
#include <tuple>
#include <vector>

#include "app/comandos/gestao.hpp"
#include "app/estado/aplicacao.hpp"
#include "app/estado/estado.hpp"
#include "app/inicio/configuracao.hpp"
#include "app/servicos/autenticacao.hpp"
#include "dados/loja.hpp"
#include "dados/selo.hpp"
#include "dados/sqlite.hpp"
#include "dados/usuarios.hpp"
#include "dominio/json.hpp"
#include "dominio/senha.hpp"
#include "so/shell_sem_tela.hpp"
#include "testes/apoio/aplicacao_teste.hpp"
#include "testes/apoio/estado_teste.hpp"
#include "testes/apoio/usuarios_teste.hpp"
#include "testes/apoio/variavel_temporaria.hpp"

namespace quorvel::app {
namespace {

using namespace std::chrono_literals;
using dominio::ListaPermissoes;
using dominio::Perfil;
using dominio::Permissao;
using nlohmann::json;
using ::testing::HasSubstr;
using ::testing::Not;
using ::testing::StartsWith;

constexpr std::string_view kPerfilSemDireito =
    "Seu perfil não pode cadastrar nem alterar usuários ";
constexpr std::string_view kAcessoNaoTido =
    "Você só pode dar acessos que o seu usuário também tem.";
constexpr std::string_view kLogin =
    "Login: de 2 a 40 letras minúsculas, números, ponto, hífen ou sublinhado (sem espaço).";
constexpr std::string_view kNome = "Informe o nome (até 80 letras).";
constexpr std::string_view kMudancaPropria =
    "Você não pode mudar o seu próprio perfil nem se desativar. Peça a outro gerente ou ao dono.";
// Only the start of a sentence: the data layer's detail follows it, as in "Os dados gravados estão
// inválidos: já existe um usuário com este login". kConsulta, by contrast, is complete and carries
// no detail.
constexpr std::string_view kInvalidos = "Os dados gravados estão inválidos: ";
constexpr std::string_view kConsulta = "Erro ao ler ou gravar no banco de dados.";
constexpr std::string_view kEntre = "Entre com seu usuário e senha.";
constexpr std::string_view kEstacao =
    "Este computador é uma estação da rede: faça isso no servidor do escritório (os dados ficam "
    "lá).";

// Completes kPerfilSemDireito with the plural of the profile that was refused, so
// sem_direito("donos") ends in "usuários donos.". The plural names the target's profile, not the
// actor's, which lets a case tell which of two profiles was checked first.
std::string sem_direito(std::string_view plural) {
    return std::string(kPerfilSemDireito) + std::string(plural) + ".";
}

// Compared as raw text inside whole replies, so both the order and the absence of spaces matter. A
// permission added, renamed or moved in the program must be changed here at the same position.
// Owners and managers without a custom list are both expected to show this full list.
constexpr std::string_view kTodosOsAcessos =
    R"(["configurar_loja","gerenciar_usuarios","configurar_rede","ver_clientes",)"
    R"("cadastrar_clientes","ver_obrigacoes","baixar_obrigacoes","gerar_obrigacoes",)"
    R"("gerenciar_modelos","simular_reforma","ver_notas","importar_notas","conferir_notas",)"
    R"("ver_tarefas","criar_tarefas","gerenciar_tarefas","ver_honorarios","gerenciar_honorarios",)"
    R"("ver_atendimento","registrar_atendimento","configurar_atendimento",)"
    R"("gerenciar_certificados","capturar_notas","acessar_gerencia"])";

// An application state over a fresh office database, with the seal key loaded as the start-up
// loads it (so every write that forgets to reseal shows at the next sign-in) and this test's own
// vault configuration.
struct EquipeTeste {
    // The declaration order is needed: xdg takes its path from t, and a is built once the variable
    // is already set. Destruction runs the other way round, so the application goes first and the
    // database folder last.
    testes::EstadoTeste t;
    testes::VariavelTemporaria xdg{"XDG_CONFIG_HOME", (t.pasta() / "config").c_str()};
    testes::AplicacaoTeste a;

    EquipeTeste() { (void)dados::conferir_selo_usuarios(t.banco(), t.pasta(), "PREPARO"); }

    // Inserts the row through the test helper instead of the command, so no session is needed and
    // no audit row appears; tests can therefore compare the whole audit trail after calling it. A
    // lista of nullopt means the profile's defaults, while an empty list is a custom list with
    // nothing in it.
    std::int64_t criar(std::string login, Perfil perfil = Perfil::dono,
                       std::optional<ListaPermissoes> lista = std::nullopt,
                       std::string senha = "senha-certa", bool ativo = true) {
        testes::NovoUsuarioTeste u;
        u.login = std::move(login);
        // Reads u.login because the login parameter was moved from on the line before.
        u.nome = "Nome de " + u.login;
        u.perfil = perfil;
        u.permissoes = std::move(lista);
        u.senha = std::move(senha);
        u.ativo = ativo;
        return testes::criar_usuario_teste(t.banco(), u);
    }
    // A command's reply as compact text, or its sentence.
    std::string chamar(const Manipulador& comando, const json& args = json::object()) {
        // The arguments are dumped to text and parsed again, so a case passes through the real
        // argument parsing. The command name given here is the literal "comando", which is why
        // argument errors in the tests begin with "O comando comando".
        auto r = comando(a.app, t.estado(), Argumentos::de_texto("comando", args.dump()));
        return r ? dominio::json_compacto(*r) : r.erro();
    }
    // Whether the user signs in with that password (seal checked).
    bool entra(std::string_view login, std::string_view senha) {
        // Goes through the real authentication, so a wrong password has a lasting effect: five in
        // a row lock the user. It adds no audit row, which lets tests mix it with exact
        // comparisons of the trail.
        return autenticar(t.estado(), login, senha, Permissao::acessar_gerencia, "Recusado.", "")
            .ok();
    }
    // Dereferences twice, once for the read result and once for the optional row, without checking
    // either. Call it only with an id that exists; the case tables guard their id 99 for this
    // reason.
    dados::UsuarioEscritorio linha(std::int64_t id) { return **dados::ler_usuario(t.banco(), id); }
    std::int64_t quantos() {
        return testes::ler_inteiro(t.banco(), "SELECT COUNT(*) FROM usuarios");
    }
    void sql(std::string_view texto) { testes::ConexaoCrua(t.pasta() / "loja.db").executar(texto); }
    // Gives one "user|computer|action|detail" string per audit row, oldest first. If the read
    // fails the result is a single "falhou" entry and not an empty vector, so a test expecting no
    // audit rows cannot pass because of a failed query.
    std::vector<std::string> auditoria() {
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

// Leaves the permissoes key out altogether when no list is given. That differs from passing
// json::array(): the first stores no list and follows the profile's defaults, the second stores
// "[]".
json novo(std::string login, std::string nome, std::string perfil, std::string senha,
          std::optional<json> permissoes = std::nullopt) {
    json u{{"login", login}, {"nome", nome}, {"perfil", perfil}, {"senha", senha}};
    if (permissoes) u["permissoes"] = *permissoes;
    return json{{"usuario", u}};
}

// The alteration replaces the whole set of editable fields. Without permissoes the key is absent,
// and an absent key clears a custom list instead of keeping it, so a case that wants to preserve
// one must send it again.
json alteracao(std::int64_t id, std::string nome, std::string perfil, bool ativo,
               std::optional<json> permissoes = std::nullopt) {
    json a{{"nome", nome}, {"perfil", perfil}, {"ativo", ativo}};
    if (permissoes) a["permissoes"] = *permissoes;
    return json{{"id", id}, {"alteracao", a}};
}

// A successful creation replies with the bare id, while an error sentence contains letters. The
// empty check is needed because find_first_not_of also returns npos for an empty string.
bool e_numero(const std::string& texto) {
    return !texto.empty() && texto.find_first_not_of("0123456789") == std::string::npos;
}

// ---- Creation ----

TEST(UsuariosCriar, RegrasNaOrdem) {
    // Many cases break several rules at once, and the expected sentence is that of the first rule
    // that must fire. Reordering the checks in the command therefore fails here even if each check
    // still works alone.
    struct Caso {
        Perfil ator;
        std::optional<ListaPermissoes> lista_ator;
        json args;
        std::string esperado;  // empty: created
    };
    // Carries gerenciar_usuarios so that an operador or fiscal gets past the permission guard and
    // is refused by the profile rule itself. It leaves out cadastrar_clientes, which makes that
    // the permission a manager holding this list cannot pass on.
    const ListaPermissoes so_usuarios{Permissao::gerenciar_usuarios, Permissao::ver_clientes};
    // One character over the upper limit of 64. It is tried for an operador and for a dono because
    // their minimums differ, 4 and 6, while the maximum is shared.
    const std::string k65(65, 's');
    // Password lengths are counted in characters, not bytes: "çça" is 3 characters but 5 bytes in
    // UTF-8 and is refused for a minimum of 4, while "çççç" is accepted. The case with login "x",
    // an empty name and "12345" breaks three rules and must report the password, since 5 is below
    // the 6 a gerente needs.
    const std::vector<Caso> casos = {
        // Profile first: a bad login or password doesn't matter yet.
        {Perfil::gerente,
         {},
         novo("rita", "Rita", "gerente", "senha-boa"),
         sem_direito("gerentes")},
        {Perfil::gerente, {}, novo("x", "Rita", "dono", "1"), sem_direito("donos")},
        {Perfil::operador, so_usuarios, novo("rita", "Rita", "operador", "1234"),
         sem_direito("operadores")},
        {Perfil::fiscal, so_usuarios, novo("rita", "Rita", "fiscal", "1234"),
         sem_direito("fiscais")},
        // Then the grants, against the actor's resolved set, before the password.
        {Perfil::gerente, so_usuarios,
         novo("rita", "Rita", "fiscal", "1", json{"cadastrar_clientes"}),
         std::string(kAcessoNaoTido)},
        {Perfil::dono,
         {},
         novo("rita", "Rita", "operador", "12", json::array()),
         "A senha de operador precisa ter de 4 a 64 caracteres."},
        // Password before login, login before name.
        {Perfil::dono,
         {},
         novo("x", "", "gerente", "12345"),
         "A senha de gerente precisa ter de 6 a 64 caracteres."},
        {Perfil::dono,
         {},
         novo("rita", "Rita", "operador", k65),
         "A senha de operador precisa ter de 4 a 64 caracteres."},
        {Perfil::dono,
         {},
         novo("rita", "Rita", "dono", k65),
         "A senha de dono precisa ter de 6 a 64 caracteres."},
        {Perfil::dono,
         {},
         novo("rita", "Rita", "fiscal", "çça"),
         "A senha de fiscal precisa ter de 4 a 64 caracteres."},
        {Perfil::dono, {}, novo("r", "", "fiscal", "1234"), std::string(kLogin)},
        {Perfil::dono,
         {},
         novo(std::string(41, 'r'), "Rita", "fiscal", "1234"),
         std::string(kLogin)},
        {Perfil::dono, {}, novo("rita souza", "Rita", "fiscal", "1234"), std::string(kLogin)},
        {Perfil::dono, {}, novo("joão", "Rita", "fiscal", "1234"), std::string(kLogin)},
        {Perfil::dono, {}, novo("rita", "   ", "fiscal", "1234"), std::string(kNome)},
        {Perfil::dono,
         {},
         novo("rita", std::string(81, 'n'), "fiscal", "1234"),
         std::string(kNome)},
        {Perfil::dono, {}, novo("rita", "Rita\tSouza", "fiscal", "1234"), std::string(kNome)},
        // Accepted.
        {Perfil::gerente, so_usuarios, novo("rita", "Rita", "fiscal", "çççç"), ""},
        {Perfil::gerente, so_usuarios, novo("rita", "Rita", "operador", "1234", json::array()), ""},
        {Perfil::gerente, {}, novo("rita", "Rita", "fiscal", "12345", json{"ver_notas"}), ""},
        {Perfil::dono, {}, novo("rr", std::string(80, 'n'), "dono", "123456"), ""},
        {Perfil::dono, {}, novo(std::string(40, 'r'), "Rita", "gerente", std::string(64, 's')), ""},
        {Perfil::dono, {}, novo("r.i-t_a9", "Rita", "operador", "1234"), ""},
    };
    // Each case gets its own database. The actor "ana" exists only in the session, so exactly one
    // row after a success is the new user, and none after a refusal means nothing was written.
    for (const auto& caso : casos) {
        EquipeTeste e;
        e.t.entrar(caso.ator, "ana", "Ana", caso.lista_ator);
        const std::string resposta = e.chamar(usuarios_criar, caso.args);
        if (caso.esperado.empty()) {
            EXPECT_TRUE(e_numero(resposta)) << caso.args.dump() << " -> " << resposta;
            EXPECT_EQ(e.quantos(), 1) << caso.args.dump();
        } else {
            EXPECT_EQ(resposta, caso.esperado) << caso.args.dump();
            EXPECT_EQ(e.quantos(), 0) << caso.args.dump();
            EXPECT_TRUE(e.auditoria().empty()) << caso.args.dump();
        }
    }
}

// The login is trimmed and lowercased, and the name is trimmed at its ends only, so the two blanks
// inside "Rita  Souza" survive. The password is left untouched. Signing in afterwards checks the
// hash and the row's seal together.
TEST(UsuariosCriar, GravaSelaAuditaEEntra) {
    EquipeTeste e;
    e.t.entrar(Perfil::dono, "ana");
    EXPECT_EQ(
        e.chamar(usuarios_criar, novo(" Recepcao.Dois ", "  Rita  Souza ", "fiscal", " abcd")),
        "1");
    auto rita = e.linha(1);
    EXPECT_EQ(rita.login, "recepcao.dois");
    EXPECT_EQ(rita.nome, "Rita  Souza");
    EXPECT_EQ(rita.perfil, "fiscal");
    EXPECT_TRUE(rita.ativo);
    EXPECT_EQ(rita.permissoes, std::nullopt);
    // The password is hashed as typed, blanks included, and the fresh seal lets her in.
    EXPECT_FALSE(e.entra("recepcao.dois", "abcd"));
    EXPECT_TRUE(e.entra("RECEPCAO.DOIS", " abcd"));

    // Lowercasing happens before the insert, so the same login in capitals meets the table's
    // uniqueness rule. The refused insert must not use up an id: the next user is expected to be
    // number 2.
    EXPECT_EQ(e.chamar(usuarios_criar, novo("RECEPCAO.DOIS", "Outra", "operador", "1234")),
              std::string(kInvalidos) + "já existe um usuário com este login");

    // A list item may also be an object with the permission as its single key and null as its
    // value. It is stored as the plain name, and repeated names are kept, hence ver_notas twice in
    // the stored list.
    EXPECT_EQ(e.chamar(usuarios_criar,
                       novo("lista", "Lia", "operador", "1234",
                            json{"ver_notas", "ver_clientes", json{{"ver_notas", nullptr}}})),
              "2");
    EXPECT_EQ(e.linha(2).permissoes, R"(["ver_notas","ver_clientes","ver_notas"])");
    EXPECT_EQ(e.chamar(usuarios_criar, novo("vazia", "Vera", "gerente", "123456", json::array())),
              "3");
    EXPECT_EQ(e.linha(3).permissoes, "[]");
    EXPECT_TRUE(e.entra("vazia", "123456"));

    // A list longer than the column allows is refused by the table.
    json longa = json::array();
    // Repeats are not collapsed, so the stored text really grows: 100 quoted names of 23
    // characters, 99 commas and 2 brackets make 2401. The reply is the general database sentence
    // because a failed CHECK has no translation of its own for this table.
    for (int i = 0; i < 100; ++i)
        longa.push_back("registrar_atendimento");
    EXPECT_EQ(e.chamar(usuarios_criar, novo("longa", "Lúcia", "operador", "1234", longa)),
              kConsulta);
    EXPECT_EQ(e.quantos(), 3);

    // Only the three successful creations appear; the duplicate login and the overlong list leave
    // no trace. acessos keeps the difference between null (profile defaults) and [] (an empty
    // custom list), and the password is not part of the record.
    EXPECT_EQ(
        e.auditoria(),
        (std::vector<std::string>{
            R"(ana|ESTACAO-TESTE|usuario_criado|{"acessos":null,"login":"recepcao.dois","perfil":"fiscal","usuario_id":1})",
            R"(ana|ESTACAO-TESTE|usuario_criado|{"acessos":["ver_notas","ver_clientes","ver_notas"],"login":"lista","perfil":"operador","usuario_id":2})",
            R"(ana|ESTACAO-TESTE|usuario_criado|{"acessos":[],"login":"vazia","perfil":"gerente","usuario_id":3})"}));
}

// Checks the guard from the outside in: no session, a session whose profile lacks the permission,
// then an owner on a network station. The station refusal comes even for an owner, because the
// role of the computer decides it and not the person.
TEST(UsuariosCriar, GuardaEArgumentos) {
    EquipeTeste e;
    const json valido = novo("rita", "Rita", "operador", "1234");
    EXPECT_EQ(e.chamar(usuarios_criar, valido), kEntre);
    e.t.entrar(Perfil::operador, "bia");
    EXPECT_EQ(e.chamar(usuarios_criar, valido), "Seu usuário não tem permissão para esta ação.");
    e.t.entrar(Perfil::dono);
    e.t.definir_papel(PapelRede::caixa);
    EXPECT_EQ(e.chamar(usuarios_criar, valido), kEstacao);
    // The role has to go back before the argument cases, or they would be answered with the
    // station sentence and never show the parsing error.
    e.t.definir_papel(PapelRede::sozinho);

    // A distinctive password, so that the search for it in the error replies cannot match by
    // chance. An argument error must say what was wrong without repeating what was sent.
    const std::string segredo = "S3gr3d0-da-Rita";
    // Profile names are case-sensitive here ("Operador" is refused) and one unknown permission
    // spoils the whole list. The braces matter: json{"ver_notas"} is an array with one item, while
    // json("ver_notas") is a bare string and so the wrong type. A user sent as a positional array,
    // one without a password and one with a numeric password are refused as well.
    json arg_ruim[] = {
        novo("rita", "Rita", "chefe", segredo),
        novo("rita", "Rita", "Operador", segredo),
        novo("rita", "Rita", "operador", segredo, json{"ver_notas", "ver_tudo"}),
        novo("rita", "Rita", "operador", segredo, json{"ver_notas", nullptr}),
        novo("rita", "Rita", "operador", segredo, json("ver_notas")),
        json{{"usuario", json::array({"rita", "Rita", "operador", segredo})}},
        json{{"usuario", {{"login", "rita"}, {"nome", "Rita"}, {"perfil", "operador"}}}},
        json{{"usuario",
              {{"login", "rita"}, {"nome", "Rita"}, {"perfil", "operador"}, {"senha", 1234}}}},
        json::object(),
    };
    for (const auto& args : arg_ruim) {
        const std::string resposta = e.chamar(usuarios_criar, args);
        EXPECT_THAT(resposta, StartsWith("O comando comando ")) << args.dump();
        EXPECT_THAT(resposta, Not(HasSubstr(segredo))) << args.dump();
    }
    EXPECT_EQ(e.quantos(), 0);

    // Keys that are no field are ignored; permissoes null is the profile's defaults.
    json extra = novo("rita", "Rita", "operador", "1234");
    extra["usuario"]["apelido"] = "Ri";
    extra["usuario"]["permissoes"] = nullptr;
    EXPECT_EQ(e.chamar(usuarios_criar, extra), "1");
    EXPECT_EQ(e.linha(1).permissoes, std::nullopt);
}

// ---- The write-error mapping of the users table ----

TEST(UsuariosErroGravar, TraduzAsRecusasDaTabela) {
    // Feeds made-up SQLite errors straight into the translation, without a database. invalido
    // holds the detail the user should read; nullopt means the error must fall back to the general
    // sentence.
    struct Caso {
        dados::ErroSql erro;
        std::optional<std::string> invalido;  // none: Consulta
    };
    // The last four are near misses. A unique failure on another table, a failed CHECK, a known
    // sentence preceded by "erro: " and a text that merely mentions UNIQUE and login must all stay
    // general, so looking for a known phrase anywhere in the message would be too loose.
    const Caso casos[] = {
        {{2067, "UNIQUE constraint failed: usuarios.login"}, "já existe um usuário com este login"},
        {{1811, "a loja precisa de pelo menos um dono ativo"},
         "a loja precisa de pelo menos um dono ativo"},
        {{1811, "usuário não pode ser apagado: desative"},
         "usuário não pode ser apagado: desative"},
        {{1811, "o login não pode ser alterado"}, "o login não pode ser alterado"},
        {{2067, "UNIQUE constraint failed: clientes.documento"}, std::nullopt},
        {{275, "CHECK constraint failed: length(login) BETWEEN 1 AND 40"}, std::nullopt},
        {{1811, "erro: a loja precisa de pelo menos um dono ativo"}, std::nullopt},
        {{5, "UNIQUE login", false}, std::nullopt},
    };
    for (const auto& caso : casos) {
        auto erro = dados::erro_dados(caso.erro, dados::kErrosUsuarios);
        if (caso.invalido)
            EXPECT_EQ(erro, dados::ErroDados::invalido(*caso.invalido)) << caso.erro.mensagem();
        else
            EXPECT_EQ(erro.texto(), kConsulta) << caso.erro.mensagem();
    }
}

// ---- Changes ----

// The team every change case starts from: dona (dono, 1), gerente1 (2), fiscal1 (3),
// operador1 (4).
struct Equipe : EquipeTeste {
    // The order of these calls fixes the ids the tests use as literals, so a new member has to go
    // at the end. Anyone a test adds on top gets id 5.
    Equipe() {
        criar("dona", Perfil::dono);
        criar("gerente1", Perfil::gerente);
        criar("fiscal1", Perfil::fiscal);
        criar("operador1", Perfil::operador);
    }
};

TEST(UsuariosAlterar, RegrasNaOrdem) {
    // As in the creation table, the expected sentence marks which rule comes first when a case
    // breaks more than one. The order is existence, profile, own record, name, grants, and finally
    // the database's own rule.
    struct Caso {
        Perfil ator;
        std::string login_ator;
        std::optional<ListaPermissoes> lista_ator;
        json args;
        std::string esperado;  // empty: changed
    };
    // A manager holding this list can pass on ver_notas but not ver_clientes or
    // cadastrar_clientes. One item he lacks is enough to refuse the whole list.
    const ListaPermissoes so_usuarios{Permissao::gerenciar_usuarios, Permissao::ver_notas};
    const std::string ultimo_dono =
        std::string(kInvalidos) + "a loja precisa de pelo menos um dono ativo";
    // The actor's login decides which rule is reached. "gx", "op" and "outra" match no row, so the
    // own-record rule stays out of the way: "outra" demoting user 1 gets as far as the last-owner
    // rule in the database, while "dona" doing the same is stopped earlier. gerente1 editing
    // himself still fails, because the profile rule comes first and a gerente may not alter
    // gerentes.
    const std::vector<Caso> casos = {
        // The user must exist, whoever asks.
        {Perfil::operador, "op", so_usuarios, alteracao(99, "X", "dono", false),
         "Usuário não encontrado."},
        // Profile rule: the current profile first, then the new one.
        {Perfil::gerente,
         "gerente1",
         {},
         alteracao(2, "Outro Nome", "gerente", true),
         sem_direito("gerentes")},
        {Perfil::gerente, "gx", {}, alteracao(1, "Dona", "operador", true), sem_direito("donos")},
        {Perfil::gerente, "gx", {}, alteracao(4, "Op", "gerente", true), sem_direito("gerentes")},
        {Perfil::gerente, "gx", {}, alteracao(4, "Op", "dono", true), sem_direito("donos")},
        {Perfil::operador, "op", so_usuarios, alteracao(3, "F", "operador", true),
         sem_direito("fiscais")},
        // Own record: no new profile, no deactivation (logins compared without ASCII case).
        {Perfil::dono,
         "dona",
         {},
         alteracao(1, "Dona", "gerente", true),
         std::string(kMudancaPropria)},
        {Perfil::dono,
         "DONA",
         {},
         alteracao(1, "   ", "dono", false),
         std::string(kMudancaPropria)},
        // Name before grants.
        {Perfil::gerente, "gx", so_usuarios, alteracao(3, "", "fiscal", true, json{"ver_clientes"}),
         std::string(kNome)},
        {Perfil::gerente, "gx", so_usuarios,
         alteracao(3, "Fulano", "fiscal", true, json{"ver_notas", "cadastrar_clientes"}),
         std::string(kAcessoNaoTido)},
        // The database keeps one active dono.
        {Perfil::dono, "outra", {}, alteracao(1, "Dona", "gerente", true), ultimo_dono},
        {Perfil::dono, "outra", {}, alteracao(1, "Dona", "dono", false), ultimo_dono},
        // Accepted.
        {Perfil::gerente, "gx", so_usuarios, alteracao(3, "Fulano", "fiscal", true, json::array()),
         ""},
        {Perfil::gerente, "gx", {}, alteracao(4, "Op", "operador", false), ""},
        {Perfil::gerente, "gx", {}, alteracao(3, "F", "operador", true), ""},
        {Perfil::dono,
         "dona",
         {},
         alteracao(1, " Dona Maria ", "dono", true, json{"ver_notas"}),
         ""},
        {Perfil::dono, "dona", {}, alteracao(2, "Gê", "dono", true), ""},
    };
    for (const auto& caso : casos) {
        Equipe e;
        const auto id = caso.args["id"].get<std::int64_t>();
        // Id 99 has no row and linha would dereference nothing, so an empty record stands in. It
        // is not compared later, as the check after the call has the same limit of 4.
        const auto antes = id <= 4 ? e.linha(id) : dados::UsuarioEscritorio{};
        e.t.entrar(caso.ator, caso.login_ator, "Ator", caso.lista_ator);
        const std::string resposta = e.chamar(usuarios_alterar, caso.args);
        if (caso.esperado.empty()) {
            // A command with nothing to return replies with JSON null, which chamar turns into the
            // text "null".
            EXPECT_EQ(resposta, "null") << caso.args.dump();
            EXPECT_EQ(e.auditoria().size(), 1u) << caso.args.dump();
        } else {
            EXPECT_EQ(resposta, caso.esperado) << caso.args.dump();
            EXPECT_TRUE(e.auditoria().empty()) << caso.args.dump();
            if (id <= 4) {
                const auto depois = e.linha(id);
                // Compares the four fields an alteration can change, so a refusal that had already
                // written some of them would show up here.
                EXPECT_EQ(std::tie(depois.nome, depois.perfil, depois.ativo, depois.permissoes),
                          std::tie(antes.nome, antes.perfil, antes.ativo, antes.permissoes))
                    << caso.args.dump();
            }
        }
    }
}

// The sign-ins between the changes are the real check on the seal: had a change left the old seal
// on the row, bia would be turned away with the right password. They also show that an alteration
// does not touch the password.
TEST(UsuariosAlterar, ResselaAuditaEQuemMudouEntra) {
    Equipe e;
    // Starts with a custom list so that the first change, sent without permissoes, has something
    // to clear. She is the fifth user, hence usuario_id 5 in the audit rows.
    const auto bia = e.criar("bia", Perfil::operador, ListaPermissoes{Permissao::ver_notas});
    e.t.entrar(Perfil::dono, "dona");

    EXPECT_EQ(e.chamar(usuarios_alterar, alteracao(bia, " Bia Lima ", "fiscal", true)), "null");
    auto linha = e.linha(bia);
    EXPECT_EQ(linha.nome, "Bia Lima");
    EXPECT_EQ(linha.perfil, "fiscal");
    EXPECT_EQ(linha.permissoes, std::nullopt);  // null clears the custom list
    EXPECT_EQ(linha.login, "bia");
    EXPECT_TRUE(e.entra("bia", "senha-certa"));

    EXPECT_EQ(
        e.chamar(usuarios_alterar, alteracao(bia, "Bia Lima", "fiscal", false, json::array())),
        "null");
    // An empty list is stored as "[]" and stays distinct from the nullopt seen after the first
    // change.
    EXPECT_EQ(e.linha(bia).permissoes, "[]");
    EXPECT_FALSE(e.entra("bia", "senha-certa"));  // inactive
    EXPECT_EQ(e.chamar(usuarios_alterar, alteracao(bia, "Bia Lima", "fiscal", true)), "null");
    EXPECT_TRUE(e.entra("bia", "senha-certa"));

    // Demoting the other dono while staying one.
    EXPECT_EQ(e.chamar(usuarios_alterar, alteracao(2, "Gerente Dois", "dono", true)), "null");
    // Passes here although the same demotion is refused for a sole owner: promoting user 2 made
    // two active donos, so dona still remains after this one is demoted and deactivated together.
    EXPECT_EQ(e.chamar(usuarios_alterar, alteracao(2, "Gerente Dois", "gerente", false)), "null");
    EXPECT_TRUE(e.entra("dona", "senha-certa"));

    // The login is not among the arguments, so it comes from the stored row. perfil_antes is the
    // profile before the change and is written even if it stayed the same, as in the second and
    // third rows.
    EXPECT_EQ(
        e.auditoria(),
        (std::vector<std::string>{
            R"(dona|ESTACAO-TESTE|usuario_alterado|{"acessos":null,"ativo":true,"login":"bia","perfil":"fiscal","perfil_antes":"operador","usuario_id":5})",
            R"(dona|ESTACAO-TESTE|usuario_alterado|{"acessos":[],"ativo":false,"login":"bia","perfil":"fiscal","perfil_antes":"fiscal","usuario_id":5})",
            R"(dona|ESTACAO-TESTE|usuario_alterado|{"acessos":null,"ativo":true,"login":"bia","perfil":"fiscal","perfil_antes":"fiscal","usuario_id":5})",
            R"(dona|ESTACAO-TESTE|usuario_alterado|{"acessos":null,"ativo":true,"login":"gerente1","perfil":"dono","perfil_antes":"gerente","usuario_id":2})",
            R"(dona|ESTACAO-TESTE|usuario_alterado|{"acessos":null,"ativo":false,"login":"gerente1","perfil":"gerente","perfil_antes":"dono","usuario_id":2})"}));
    // The session keeps what it copied at sign-in.
    EXPECT_EQ((*e.t->sessao_gerencia.ler())->perfil, Perfil::dono);
}

TEST(UsuariosAlterar, LinhaQueSumiuEPerfilDesconhecido) {
    Equipe e;
    // Calls the data layer directly because the command looks the user up first and answers with
    // its own sentence. This covers a row that is gone by the time of the update, which must be an
    // error and not a success that changed nothing.
    auto sumiu = dados::alterar_usuario(e.t.banco(), 99, {"X", "operador", true, std::nullopt});
    ASSERT_FALSE(sumiu.ok());
    EXPECT_EQ(sumiu.erro(), dados::ErroDados::invalido("usuário não encontrado"));

    // Stores a profile name that the program does not know, with the table's checks switched off
    // for this connection.
    e.sql(
        "PRAGMA ignore_check_constraints = ON; DROP TRIGGER usuarios_ultimo_dono;"
        "UPDATE usuarios SET perfil = 'chefe' WHERE id = 3");
    e.t.entrar(Perfil::dono, "dona");
    const std::string desconhecido = std::string(kInvalidos) + "perfil desconhecido: chefe";
    // Even a valid new profile does not rescue the row: the current profile has to be understood
    // first, since the right to alter the user depends on it. The password reset stops for the
    // same reason.
    EXPECT_EQ(e.chamar(usuarios_alterar, alteracao(3, "F", "fiscal", true)), desconhecido);
    EXPECT_EQ(e.chamar(usuarios_redefinir_senha, json{{"id", 3}, {"senha", "1234"}}), desconhecido);
}

// ---- Password reset ----

TEST(UsuariosRedefinirSenha, RegrasNaOrdem) {
    // The password limits follow the profile of the user being reset, not of the actor: an owner
    // may give operador1 "1234" but not give gerente1 "12345". The right to the profile comes
    // before the password, so "1" for an owner's account still reports the profile.
    struct Caso {
        Perfil ator;
        std::string login_ator;
        std::optional<ListaPermissoes> lista_ator;
        std::int64_t id;
        std::string senha;
        std::string esperado;  // empty: reset
    };
    // Just enough to pass the guard. With it operador1 can reset his own password but not that of
    // fiscal1: a person's own record is exempt from the profile rule, as it is for gerente1, whose
    // login matches even in capitals.
    const ListaPermissoes so_usuarios{Permissao::gerenciar_usuarios};
    // dona 1 (dono), gerente1 2, fiscal1 3, operador1 4, gerente2 5.
    const std::vector<Caso> casos = {
        {Perfil::dono, "dona", {}, 99, "1234", "Usuário não encontrado."},
        {Perfil::dono, "dona", {}, 2, "123456", ""},
        {Perfil::dono,
         "dona",
         {},
         2,
         "12345",
         "A senha de gerente precisa ter de 6 a 64 caracteres."},
        {Perfil::dono, "dona", {}, 4, "1234", ""},
        {Perfil::gerente, "gerente1", {}, 5, "123456", sem_direito("gerentes")},
        {Perfil::gerente, "gerente1", {}, 1, "1", sem_direito("donos")},
        {Perfil::gerente, "GERENTE1", {}, 2, "123456", ""},
        {Perfil::gerente,
         "gerente1",
         {},
         3,
         "123",
         "A senha de fiscal precisa ter de 4 a 64 caracteres."},
        {Perfil::gerente,
         "gerente1",
         {},
         3,
         std::string(65, 'x'),
         "A senha de fiscal precisa ter de 4 a 64 caracteres."},
        {Perfil::operador, "operador1", so_usuarios, 4, "abcd", ""},
        {Perfil::operador, "operador1", so_usuarios, 3, "abcd", sem_direito("fiscais")},
    };
    for (const auto& caso : casos) {
        Equipe e;
        e.criar("gerente2", Perfil::gerente);
        // The old hash is kept to prove that a refusal left the password alone. Id 99 has no row
        // to read.
        const auto antes = caso.id <= 5 ? e.linha(caso.id).senha_hash : "";
        e.t.entrar(caso.ator, caso.login_ator, "Ator", caso.lista_ator);
        const std::string resposta =
            e.chamar(usuarios_redefinir_senha, json{{"id", caso.id}, {"senha", caso.senha}});
        if (caso.esperado.empty()) {
            EXPECT_EQ(resposta, "null") << caso.id << " " << caso.senha;
            // Signing in with the new password proves both that the hash was replaced and that the
            // row was sealed again.
            EXPECT_TRUE(e.entra(e.linha(caso.id).login, caso.senha)) << caso.id;
        } else {
            EXPECT_EQ(resposta, caso.esperado) << caso.id << " " << caso.senha;
            if (caso.id <= 5) {
                EXPECT_EQ(e.linha(caso.id).senha_hash, antes);
            }
            EXPECT_TRUE(e.auditoria().empty());
        }
    }
}

// Follows one locked user through a reset by a manager: the new password alone would not be
// enough, because the failure count and the lock time have to be cleared in the same operation.
TEST(UsuariosRedefinirSenha, DesbloqueiaResselaEAudita) {
    Equipe e;
    const auto bia = e.criar("bia", Perfil::operador);
    // The fifth wrong password sets the lock, which is what the check after the loop depends on.
    for (int i = 0; i < 5; ++i)
        EXPECT_FALSE(e.entra("bia", "errada"));
    EXPECT_TRUE(e.linha(bia).bloqueado_ate.has_value());

    e.t.entrar(Perfil::gerente, "gerente1");
    EXPECT_EQ(e.chamar(usuarios_redefinir_senha, json{{"id", bia}, {"senha", "nova"}}), "null");
    EXPECT_EQ(e.linha(bia).tentativas_falhas, 0);
    EXPECT_EQ(e.linha(bia).bloqueado_ate, std::nullopt);
    // The list has to agree with the row: the same user is no longer shown as locked.
    EXPECT_THAT(
        e.chamar(usuarios_listar),
        HasSubstr(
            R"("login":"bia","nome":"Nome de bia","perfil":"operador","ativo":true,"bloqueado":false)"));
    EXPECT_TRUE(e.entra("bia", "nova"));

    // An inactive member's password can be reset too; his own reset leaves the manager signed in.
    e.sql("UPDATE usuarios SET ativo = 0 WHERE login = 'operador1'");
    EXPECT_EQ(e.chamar(usuarios_redefinir_senha, json{{"id", 4}, {"senha", "outra"}}), "null");
    EXPECT_EQ(e.chamar(usuarios_redefinir_senha, json{{"id", 2}, {"senha", "minha-nova"}}), "null");
    // The manager has just reset his own password, and the open session still belongs to him; the
    // new password matters only at the next sign-in.
    EXPECT_EQ((*e.t->sessao_gerencia.ler())->login, "gerente1");
    EXPECT_TRUE(e.entra("gerente1", "minha-nova"));

    // Each reset records whose password was changed but not the password, and the five failed
    // sign-ins before it add nothing to the trail.
    EXPECT_EQ(
        e.auditoria(),
        (std::vector<std::string>{
            R"(gerente1|ESTACAO-TESTE|senha_redefinida|{"login":"bia","usuario_id":5})",
            R"(gerente1|ESTACAO-TESTE|senha_redefinida|{"login":"operador1","usuario_id":4})",
            R"(gerente1|ESTACAO-TESTE|senha_redefinida|{"login":"gerente1","usuario_id":2})"}));
}

// The same three barriers as for creation. On a station the owner is turned away from changing and
// listing users as well, and none of the refused calls leaves an audit row.
TEST(UsuariosRedefinirSenha, Guarda) {
    Equipe e;
    const json args{{"id", 4}, {"senha", "1234"}};
    EXPECT_EQ(e.chamar(usuarios_redefinir_senha, args), kEntre);
    e.t.entrar(Perfil::fiscal, "fiscal1");
    EXPECT_EQ(e.chamar(usuarios_redefinir_senha, args),
              "Seu usuário não tem permissão para esta ação.");
    e.t.entrar(Perfil::dono, "dona");
    e.t.definir_papel(PapelRede::caixa);
    EXPECT_EQ(e.chamar(usuarios_redefinir_senha, args), kEstacao);
    EXPECT_EQ(e.chamar(usuarios_alterar, alteracao(4, "Op", "operador", true)), kEstacao);
    EXPECT_EQ(e.chamar(usuarios_listar), kEstacao);
    EXPECT_TRUE(e.auditoria().empty());
}

// ---- Listing ----

TEST(UsuariosListar, OrdemEstadosEAcessos) {
    // Ids follow the order of creation, 1 to 8, and differ on purpose from the order in which the
    // list must come back. Each user stands for one state: custom list, inactive, empty list,
    // current lock, past lock or a damaged stored value.
    EquipeTeste e;
    // An owner keeps every permission whatever the stored list says. The expected entry shows the
    // full set, yet personalizado is true because a list does exist.
    e.criar("socia", Perfil::dono, ListaPermissoes{Permissao::ver_clientes});
    e.criar("velho", Perfil::dono, std::nullopt, "senha-certa", false);
    e.criar("bruno", Perfil::gerente);
    e.criar("ana", Perfil::gerente);
    e.criar("zeca", Perfil::operador);
    e.criar("fabio", Perfil::fiscal, ListaPermissoes{});
    e.criar("preso", Perfil::operador);
    e.criar("solto", Perfil::operador);
    // The lock is judged by its time, not by the failure count: preso is locked for another
    // minute, while solto has five failures but a lock that ended a second ago and is listed as
    // free. The stored lists test the reading: zeca's contains an unknown name, and solto's is an
    // object where an array belongs.
    e.sql(
        "UPDATE usuarios SET nome = 'Bruno' WHERE login = 'bruno';"
        "UPDATE usuarios SET nome = 'ana' WHERE login = 'ana';"
        "UPDATE usuarios SET nome = 'Zeca' WHERE login = 'zeca';"
        "UPDATE usuarios SET nome = 'Ana Paula', bloqueado_ate = "
        "strftime('%Y-%m-%dT%H:%M:%fZ', 'now', '+1 minute') WHERE login = 'preso';"
        "UPDATE usuarios SET nome = 'Beto', tentativas_falhas = 5, bloqueado_ate = "
        "strftime('%Y-%m-%dT%H:%M:%fZ', 'now', '-1 second') WHERE login = 'solto';"
        "UPDATE usuarios SET permissoes = '[\"ver_clientes\",\"nao_existe\",\"configurar_loja\"]' "
        "WHERE login = 'zeca';"
        "PRAGMA ignore_check_constraints = ON;"
        "UPDATE usuarios SET permissoes = '{\"ver_clientes\":null}' WHERE login = 'solto';");
    EXPECT_EQ(e.chamar(usuarios_listar), kEntre);
    e.t.entrar(Perfil::gerente, "bruno");

    // The defaults of an operador, expected for preso, who has no list, and for solto, whose
    // stored value is not a list and is therefore treated as if there were none, with
    // personalizado false.
    const std::string operador_padrao =
        R"(["ver_clientes","ver_obrigacoes","baixar_obrigacoes","ver_notas","ver_tarefas",)"
        R"("criar_tarefas","ver_atendimento","registrar_atendimento","acessar_gerencia"])";
    // Active users come first, then the order is dono, gerente, fiscal, operador, then the name.
    // Capitals sort before small letters, so "Bruno" precedes "ana", and velho is last despite
    // being an owner. zeca's list loses the unknown name, takes the program's order and gains
    // acessar_gerencia, which fabio also gets with an empty list.
    const std::string esperado =
        "[" + std::string(R"({"id":1,"login":"socia","nome":"Nome de socia","perfil":"dono",)") +
        R"("ativo":true,"bloqueado":false,"acessos":)" + std::string(kTodosOsAcessos) +
        R"(,"personalizado":true},)" +
        R"({"id":3,"login":"bruno","nome":"Bruno","perfil":"gerente","ativo":true,)" +
        R"("bloqueado":false,"acessos":)" + std::string(kTodosOsAcessos) +
        R"(,"personalizado":false},)" +
        R"({"id":4,"login":"ana","nome":"ana","perfil":"gerente","ativo":true,)" +
        R"("bloqueado":false,"acessos":)" + std::string(kTodosOsAcessos) +
        R"(,"personalizado":false},)" +
        R"({"id":6,"login":"fabio","nome":"Nome de fabio","perfil":"fiscal","ativo":true,)" +
        R"("bloqueado":false,"acessos":["acessar_gerencia"],"personalizado":true},)" +
        R"({"id":7,"login":"preso","nome":"Ana Paula","perfil":"operador","ativo":true,)" +
        R"("bloqueado":true,"acessos":)" + operador_padrao + R"(,"personalizado":false},)" +
        R"({"id":8,"login":"solto","nome":"Beto","perfil":"operador","ativo":true,)" +
        R"("bloqueado":false,"acessos":)" + operador_padrao + R"(,"personalizado":false},)" +
        R"({"id":5,"login":"zeca","nome":"Zeca","perfil":"operador","ativo":true,)" +
        R"("bloqueado":false,"acessos":["configurar_loja","ver_clientes","acessar_gerencia"],)" +
        R"("personalizado":true},)" +
        R"({"id":2,"login":"velho","nome":"Nome de velho","perfil":"dono","ativo":false,)" +
        R"("bloqueado":false,"acessos":)" + std::string(kTodosOsAcessos) +
        R"(,"personalizado":false}])";
    EXPECT_EQ(e.chamar(usuarios_listar), esperado);

    // A stored profile that is none of the four lists no permissions.
    e.sql(
        "PRAGMA ignore_check_constraints = ON; UPDATE usuarios SET perfil = 'chefe' WHERE id = 7");
    auto lista = dados::listar_usuarios(e.t.banco());
    ASSERT_TRUE(lista.ok());
    // User 7 is preso, who had the nine operador defaults a moment ago. The row must still be in
    // the list, since the result of find_if is dereferenced at once.
    EXPECT_TRUE(std::find_if(lista->begin(), lista->end(), [](const auto& u) {
                    return u.id == 7;
                })->acessos.empty());
}

TEST(UsuariosListar, TabelaVazia) {
    EquipeTeste e;
    // A table without users is a successful empty result and not an error.
    auto lista = dados::listar_usuarios(e.t.banco());
    ASSERT_TRUE(lista.ok());
    EXPECT_TRUE(lista->empty());
    e.t.entrar(Perfil::operador);
    EXPECT_EQ(e.chamar(usuarios_listar), "Seu usuário não tem permissão para esta ação.");
}

// ---- Owner creation at installation ----

json dono(std::string nome, std::string login, std::string senha, std::string eula = "1.2") {
    // The arguments are flat here, not nested under "usuario" as in novo. The default eula is the
    // value the command accepts, so cases about other fields need not mention it.
    return json{{"nome", nome}, {"login", login}, {"senha", senha}, {"eula", eula}};
}

// The order is contract, login, name, password; the first case breaks all four and must report the
// contract. Its value has to match exactly, so "1.2 " and "1.20" are both refused.
TEST(InstalacaoCriarDono, RegrasNaOrdem) {
    const std::string eula = "Para continuar, leia e aceite o contrato de licença.";
    // These login rules differ from those of usuarios_criar: a single character is enough here, as
    // "a" shows, but the hyphen in "ana-souza" is refused, while usuarios_criar accepts
    // "r.i-t_a9".
    const std::string login = "Usuário: use de 1 a 40 letras ou números, sem espaços.";
    const std::string nome = "Digite o nome do sócio.";
    // The same sentence answers both ends of the range, so "12345" and a password of 65 characters
    // give the same reply.
    const std::string senha =
        std::string(kInvalidos) + "a senha do dono precisa ter pelo menos 6 caracteres";
    struct Caso {
        json args;
        std::string esperado;  // empty: created
    };
    const std::vector<Caso> casos = {
        {dono("", "", "", "1.2 "), eula},
        {dono("Ana", "ana", "senha-boa", "1.20"), eula},
        {dono("Ana", "ana", "senha-boa", ""), eula},
        {dono("", "ana-souza", "", "1.2"), login},
        {dono("Ana", "ana souza", "senha-boa"), login},
        {dono("Ana", "josé", "senha-boa"), login},
        {dono("Ana", std::string(41, 'a'), "senha-boa"), login},
        {dono("Ana", " \t ", "senha-boa"), login},
        {dono("   ", "ana", ""), nome},
        {dono(std::string(81, 'n'), "ana", "senha-boa"), nome},
        {dono("Ana", "ana", "12345"), senha},
        {dono("Ana", "ana", std::string(65, 's')), senha},
        {dono("Ana", "a", "123456"), ""},
        {dono(" " + std::string(80, 'n') + " ", "a_b.9", std::string(64, 's')), ""},
        {dono("Ana", std::string(40, 'a'), "çççççç"), ""},
    };
    for (const auto& caso : casos) {
        // No one is signed in: creating the first owner has to work while there is no user who
        // could sign in.
        EquipeTeste e;
        const std::string resposta = e.chamar(instalacao_criar_dono, caso.args);
        if (caso.esperado.empty()) {
            EXPECT_THAT(resposta, StartsWith(R"({"nome":)")) << caso.args.dump();
            EXPECT_EQ(e.quantos(), 1);
        } else {
            EXPECT_EQ(resposta, caso.esperado) << caso.args.dump();
            EXPECT_EQ(e.quantos(), 0);
            EXPECT_TRUE(e.auditoria().empty());
        }
    }
}

// Follows an installation from the question whether an owner is needed to the point where it
// closes itself. Creating the owner also opens his session, so gestao_situacao answers without a
// separate sign-in.
TEST(InstalacaoCriarDono, CriaAuditaEEntra) {
    EquipeTeste e;
    EXPECT_EQ(e.chamar(instalacao_precisa_dono), "true");
    EXPECT_EQ(e.chamar(instalacao_criar_dono, json{{"nome", "Ana"}}),
              "O comando comando precisa do argumento login.");
    EXPECT_EQ(
        e.chamar(instalacao_criar_dono, dono(" Ana Souza ", " Ana.Souza ", " senha-boa ")),
        R"({"nome":"Ana Souza","perfil":"dono","acessos":)" + std::string(kTodosOsAcessos) + "}");
    auto linha = e.linha(1);
    EXPECT_EQ(linha.login, "ana.souza");
    EXPECT_EQ(linha.nome, "Ana Souza");
    EXPECT_EQ(linha.perfil, "dono");
    EXPECT_EQ(linha.permissoes, std::nullopt);
    // Blanks around the password belong to it.
    EXPECT_TRUE(dominio::verificar_senha(" senha-boa ", linha.senha_hash));
    EXPECT_FALSE(dominio::verificar_senha("senha-boa", linha.senha_hash));
    EXPECT_EQ((*e.t->sessao_gerencia.ler())->login, "ana.souza");
    EXPECT_THAT(e.chamar(gestao_situacao), StartsWith(R"({"nome":"Ana Souza","perfil":"dono",)"));
    EXPECT_EQ(e.chamar(instalacao_precisa_dono), "false");

    // The arguments are valid, so the refusal comes solely from the existing user. It must leave
    // neither a row nor an audit entry, which the count and the trail below confirm.
    EXPECT_EQ(e.chamar(instalacao_criar_dono, dono("Bia", "bia", "senha-boa")),
              "O escritório já tem usuários. Entre com o usuário do sócio ou do coordenador.");
    EXPECT_EQ(e.quantos(), 1);
    // One call writes two audit rows, first the creation with the accepted eula and then the
    // sign-in, both under the normalised login.
    EXPECT_EQ(e.auditoria(), (std::vector<std::string>{
                                 R"(ana.souza|ESTACAO-TESTE|criar_dono|{"eula_aceita":"1.2"})",
                                 "ana.souza|ESTACAO-TESTE|entrar_gerencia|{}"}));
}

// A user of any profile closes the installation, even an inactive one who cannot sign in. Counting
// only active owners would let a second installation run over an existing team.
TEST(InstalacaoCriarDono, UmUsuarioInativoJaFechaAInstalacao) {
    EquipeTeste e;
    e.criar("velho", Perfil::operador, std::nullopt, "1234", false);
    EXPECT_EQ(e.chamar(instalacao_precisa_dono), "false");
    EXPECT_EQ(e.chamar(instalacao_criar_dono, dono("Ana", "ana", "senha-boa")),
              "O escritório já tem usuários. Entre com o usuário do sócio ou do coordenador.");
    EXPECT_FALSE(e.t->sessao_gerencia.ler()->has_value());
}

TEST(InstalacaoCriarDono, CriacoesSimultaneasFazemUmSoDono) {
    EquipeTeste e;
    // Sized before the threads start, so each one writes to its own element and the vector never
    // reallocates underneath them.
    std::vector<std::string> respostas(4);
    std::vector<std::thread> linhas;
    // The index is captured by copy; by reference, a thread could read it after the loop had moved
    // on.
    for (std::size_t i = 0; i < respostas.size(); ++i)
        linhas.emplace_back([&, i] {
            respostas[i] = e.chamar(
                instalacao_criar_dono,
                dono("Sócio " + std::to_string(i), "socio" + std::to_string(i), "senha-boa"));
        });
    // All threads must have ended before the replies are read, as nothing else synchronises them.
    for (auto& linha : linhas)
        linha.join();
    int criaram = 0;
    for (const auto& r : respostas) {
        // Which thread wins is open, and so is how the others lose: they may find the user already
        // there or fail on the database itself. What is certain is the outcome, with one success,
        // one row and one criar_dono audit entry.
        if (r.starts_with(R"({"nome":)"))
            ++criaram;
        else
            EXPECT_TRUE(r == kTextoEscritorioTemUsuarios || r == kConsulta) << r;
    }
    EXPECT_EQ(criaram, 1);
    EXPECT_EQ(e.quantos(), 1);
    EXPECT_EQ(testes::ler_inteiro(e.t.banco(),
                                  "SELECT COUNT(*) FROM auditoria WHERE acao = 'criar_dono'"),
              1);
}

// ---- Session time ----

TEST(SessaoTempo, LerPedeGerenciarUsuarios) {
    EquipeTeste e;
    EXPECT_EQ(e.chamar(sessao_tempo), kEntre);
    // Being allowed to configure the office is not enough to read the session time; the same
    // person with gerenciar_usuarios gets the answer.
    e.t.entrar(Perfil::operador, "bia", "Bia", ListaPermissoes{Permissao::configurar_loja});
    EXPECT_EQ(e.chamar(sessao_tempo), "Seu usuário não tem permissão para esta ação.");
    e.t.entrar(Perfil::operador, "bia", "Bia", ListaPermissoes{Permissao::gerenciar_usuarios});
    EXPECT_EQ(e.chamar(sessao_tempo), "0");  // no office row yet
}

TEST(SessaoTempo, DefinirSoOSocioComALojaConfigurada) {
    EquipeTeste e;
    // Reads the value the running application uses, as opposed to the one in the database. The two
    // have to move together, and nullopt means that sessions do not expire.
    const auto tempo = [&] { return *e.t->tempo_sessao.ler(); };
    // A gerente holds every permission by default, so this refusal rests on the profile alone.
    e.t.entrar(Perfil::gerente, "carla");
    EXPECT_EQ(e.chamar(sessao_definir_tempo, json{{"minutos", 30}}),
              "Só o sócio muda o tempo de sessão.");
    e.t.entrar(Perfil::dono);
    e.t.definir_papel(PapelRede::caixa);
    EXPECT_EQ(e.chamar(sessao_definir_tempo, json{{"minutos", 30}}), kEstacao);
    e.t.definir_papel(PapelRede::sozinho);

    // No office row: nothing to keep the value in, so nothing changes and nothing is audited.
    EXPECT_EQ(e.chamar(sessao_definir_tempo, json{{"minutos", 30}}),
              "O escritório ainda não foi configurado.");
    EXPECT_EQ(tempo(), std::nullopt);
    EXPECT_EQ(testes::ler_inteiro(e.t.banco(), "SELECT COUNT(*) FROM loja"), 0);
    EXPECT_TRUE(e.auditoria().empty());

    ASSERT_TRUE(*dados::criar_loja(e.t.banco(), "Silva"));
    // The upper limit of 480 is included, so 481 is the first value refused, and it reaches the
    // data layer's range rule.
    EXPECT_EQ(e.chamar(sessao_definir_tempo, json{{"minutos", 481}}),
              std::string(kInvalidos) + "tempo de sessão: de 0 (nunca) a 480 minutos");
    // These fail while the arguments are parsed, before any range rule: negative, fractional, 2^32
    // (one more than 32 unsigned bits can hold), text and null. That is why the sentence differs
    // from the one for 481.
    for (const json& ruim : {json(-1), json(1.5), json(4294967296), json("30"), json(nullptr)})
        EXPECT_THAT(e.chamar(sessao_definir_tempo, json{{"minutos", ruim}}),
                    StartsWith("O comando comando recebeu o argumento minutos inválido"));
    // After all the refusals both copies must be unchanged, the stored value as well as the one in
    // memory.
    EXPECT_EQ(*dados::ler_tempo_sessao(e.t.banco()), 0u);
    EXPECT_EQ(tempo(), std::nullopt);

    // Minutes are stored and shown, but the running state holds seconds: 30 becomes 1800.
    EXPECT_EQ(e.chamar(sessao_definir_tempo, json{{"minutos", 30}}), "null");
    EXPECT_EQ(tempo(), std::optional(std::chrono::seconds(1800)));
    EXPECT_EQ(e.chamar(sessao_tempo), "30");
    EXPECT_EQ(e.chamar(sessao_definir_tempo, json{{"minutos", 480}}), "null");
    EXPECT_EQ(tempo(), std::optional(std::chrono::seconds(480 * 60)));
    // Zero switches expiry off, so the state goes back to nullopt and does not hold a limit of
    // zero seconds.
    EXPECT_EQ(e.chamar(sessao_definir_tempo, json{{"minutos", 0}}), "null");
    EXPECT_EQ(tempo(), std::nullopt);
    EXPECT_EQ(e.chamar(sessao_tempo), "0");
    // Only the three accepted changes are recorded, each with its new value in minutes.
    EXPECT_EQ(e.auditoria(),
              (std::vector<std::string>{R"(ana|ESTACAO-TESTE|sessao_tempo|{"minutos":30})",
                                        R"(ana|ESTACAO-TESTE|sessao_tempo|{"minutos":480})",
                                        R"(ana|ESTACAO-TESTE|sessao_tempo|{"minutos":0})"}));
}

TEST(SessaoTempo, ValeJaParaASessaoAberta) {
    EquipeTeste e;
    ASSERT_TRUE(*dados::criar_loja(e.t.banco(), "Silva"));
    e.t.entrar(Perfil::dono);
    ASSERT_EQ(e.chamar(sessao_definir_tempo, json{{"minutos", 30}}), "null");
    e.t.relogio().avancar(2min);
    // The guard passes (2 of 30 minutes) and refreshes the session before the new value applies.
    ASSERT_EQ(e.chamar(sessao_definir_tempo, json{{"minutos", 1}}), "null");
    // Exactly one minute of idleness equals the new limit and is still accepted; the command that
    // checks it also counts as activity.
    e.t.relogio().avancar(60s);
    EXPECT_THAT(e.chamar(gestao_situacao), StartsWith(R"({"nome":)"));
    // One second over the limit. The first call reports the expiry and closes the session, so the
    // second finds nobody signed in and gives the ordinary sentence.
    e.t.relogio().avancar(61s);
    EXPECT_EQ(e.chamar(gestao_situacao), "Sua sessão expirou. Entre de novo.");
    EXPECT_EQ(e.chamar(gestao_situacao), kEntre);
}

// The start-up reads the stored session time, so it still applies after a restart.
TEST(SessaoTempo, ValeDepoisDeReiniciar) {
    // The folder is declared first because the variables below take their paths from it, and it
    // must outlive them and the application.
    testes::PastaTemporaria pasta;
    testes::VariavelTemporaria dados_var{"KX_QV_PASTA_DADOS", (pasta / "dados").c_str()};
    testes::VariavelTemporaria demo{"KX_QV_DEMO", nullptr};
    testes::VariavelTemporaria config{"XDG_CONFIG_HOME", (pasta / "config").c_str()};
    base::RelogioFalso relogio{std::chrono::system_clock::time_point(1772719629s)};
    {
        // The inner block lets go of the database before the application starts on the same file,
        // just as a restart would. The office row is created first because the session time is
        // kept in it.
        std::filesystem::create_directories(pasta / "dados");
        auto banco = dados::abrir_banco(pasta / "dados" / "loja.db", relogio);
        ASSERT_TRUE(banco.ok());
        ASSERT_TRUE(*dados::criar_loja(**banco, "Silva"));
        ASSERT_TRUE(*dados::gravar_tempo_sessao(**banco, 45));
    }
    auto servicos = integracoes::configuracao_compilada();
    servicos.pasta_programa = (pasta / "programa").string();
    std::filesystem::create_directory(pasta / "programa");
    so::ShellSemTela shell;
    so::Execucao execucao{1, 2};
    Aplicacao app(shell, execucao, relogio, so::arquivos_do_sistema(), criar_contexto(),
                  std::move(servicos), {"quorvel"}, so::InicioComSessao("teste", "Teste", {}));
    ASSERT_TRUE(shell.criar_janela(so::DefinicaoJanela{}, {}).ok());
    ASSERT_TRUE(configurar_aplicacao(app).ok());
    // No command has set the time in this test, so the 45 minutes, 2700 seconds in memory, can
    // only have been read from the database during configurar_aplicacao.
    EXPECT_EQ(*app.estado()->tempo_sessao.ler(), std::optional(std::chrono::seconds(45 * 60)));
}

}  // namespace
}  // namespace quorvel::app
