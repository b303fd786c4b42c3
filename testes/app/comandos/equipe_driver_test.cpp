// The first run of a fresh installation and the team's management, from outside: quorvel-driver
// runs the real set-up over an empty data folder (the vault's configuration in the same temporary
// folder), the office is named and its owner created by commands alone, then the team is managed
// and the program started again over the same folder.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "dados/banco.hpp"
#include "dados/sqlite.hpp"
#include "testes/apoio/banco_temporario.hpp"
#include "testes/apoio/driver.hpp"
#include "testes/apoio/variavel_temporaria.hpp"

namespace quorvel::app {
namespace {

using nlohmann::json;
using testes::Driver;

// The accesses expected for the owner, as JSON text. Answers are compared as text, so the order
// counts as well as the names.
constexpr std::string_view kTodosOsAcessos =
    R"(["configurar_loja","gerenciar_usuarios","configurar_rede","ver_clientes",)"
    R"("cadastrar_clientes","ver_obrigacoes","baixar_obrigacoes","gerar_obrigacoes",)"
    R"("gerenciar_modelos","simular_reforma","ver_notas","importar_notas","conferir_notas",)"
    R"("ver_tarefas","criar_tarefas","gerenciar_tarefas","ver_honorarios","gerenciar_honorarios",)"
    R"("ver_atendimento","registrar_atendimento","configurar_atendimento",)"
    R"("gerenciar_certificados","capturar_notas","acessar_gerencia"])";

// An empty data folder and the environment that points the driver at it.
struct InstalacaoNova {
    // Declared first because the initialiser of xdg needs the folder's path.
    testes::PastaTemporaria pasta;
    // Sets the variable in the test's own process too, since linhas opens the database here; the
    // driver gets the same folder through ambiente.
    testes::VariavelTemporaria xdg{"XDG_CONFIG_HOME", (pasta / "config").c_str()};
    base::RelogioFalso relogio;

    std::filesystem::path dados() const { return pasta / "dados"; }
    // Points the driver at the temporary folders, gives the demonstration variable no value and
    // fixes the machine's name, which the audit rows repeat as SALA-1.
    std::vector<std::string> ambiente() const {
        return testes::ambiente_com({{"KX_QV_PASTA_DADOS", dados().string()},
                                     {"KX_QV_DEMO", std::nullopt},
                                     {"XDG_CONFIG_HOME", (pasta / "config").string()},
                                     {"COMPUTERNAME", "SALA-1"}});
    }
    // The first column of every row of a fixed query (after the driver has ended).
    std::vector<std::string> linhas(std::string_view sql) {
        auto banco = dados::abrir_banco(dados() / "loja.db", relogio);
        // Throws instead of returning an empty list, because an empty list is a valid result that
        // a test may expect.
        if (!banco) throw std::runtime_error(banco.erro().depuracao());
        auto lido = dados::consultar([&] {
            auto con = (*banco)->conexao();
            auto ler = con.preparar(sql);
            std::vector<std::string> todas;
            // Each true step stands for one row, whose first column is stored before moving on.
            while (ler.passo())
                todas.push_back(ler.texto(0));
            return todas;
        });
        if (!lido) throw std::runtime_error(lido.erro().depuracao());
        return *lido;
    }
    // Joins user, machine, action and detail with bars so that a whole row is compared as one
    // string. Ordering by id keeps the rows in the order of their ids, which the expected lists
    // follow.
    std::vector<std::string> auditoria() {
        return linhas(
            "SELECT usuario || '|' || computador || '|' || acao || '|' || detalhe "
            "FROM auditoria ORDER BY id");
    }
};

// Builds the arguments of usuarios_criar. With permissoes null the profile's usual accesses apply;
// a list takes their place.
json usuario(std::string login, std::string nome, std::string perfil, std::string senha,
             json permissoes = nullptr) {
    return json{{"usuario",
                 {{"login", login},
                  {"nome", nome},
                  {"perfil", perfil},
                  {"senha", senha},
                  {"permissoes", permissoes}}}};
}

json entrar(const std::string& login, const std::string& senha) {
    return json{{"login", login}, {"senha", senha}};
}

// Response ids count up from 1 with each call, refused ones included, so a call added in the
// middle shifts the expected ids after it. The order also decides who is acting: each sign-in
// changes the user for the calls that follow.
TEST(EquipeDriver, PrimeiraExecucaoSoPorComandos) {
    InstalacaoNova e;
    const std::string sessao_ana =
        R"({"nome":"Ana Souza","perfil":"dono","acessos":)" + std::string(kTodosOsAcessos) + "}";
    {
        Driver d({}, e.ambiente());
        EXPECT_EQ(d.chamar_texto("obter_loja"), R"({"id":1,"ok":null})");
        EXPECT_EQ(d.chamar_texto("instalacao_precisa_dono"), R"({"id":2,"ok":true})");
        // The name is stored tidied: outer spaces go and the double space inside becomes one.
        EXPECT_EQ(d.chamar_texto("configurar_nome_loja", json{{"nome", " Contábil  Silva "}}),
                  R"({"id":3,"ok":{"nome":"Contábil Silva","razao_social":null,"cnpj":null,)"
                  R"("telefone":null,"cep":null}})");
        // Naming the office creates no user, so an owner is still needed.
        EXPECT_EQ(d.chamar_texto("instalacao_precisa_dono"), R"({"id":4,"ok":true})");
        // The login is stored trimmed and in lower case, as ana.souza. Creating the owner also
        // signs her in, so the next call already finds her session.
        EXPECT_EQ(d.chamar_texto("instalacao_criar_dono", json{{"nome", "Ana Souza"},
                                                               {"login", " Ana.Souza "},
                                                               {"senha", "senha-do-socio"},
                                                               {"eula", "1.2"}}),
                  R"({"id":5,"ok":)" + sessao_ana + "}");
        EXPECT_EQ(d.chamar_texto("gestao_situacao"), R"({"id":6,"ok":)" + sessao_ana + "}");

        // The result is the new user's id: the owner has 1, so Bia gets 2 and Carla 3.
        EXPECT_EQ(d.chamar_texto("usuarios_criar", usuario("bia", "Bia Lima", "operador", "1234")),
                  R"({"id":7,"ok":2})");
        EXPECT_EQ(d.chamar_texto("usuarios_criar", usuario("carla", "Carla", "gerente", "123456",
                                                           json{"ver_clientes"})),
                  R"({"id":8,"ok":3})");
        // BIA clashes with bia because logins are compared without regard to case. The refused
        // call still uses up id 9, so the listing answers with 10.
        EXPECT_EQ(d.chamar("usuarios_criar", usuario("BIA", "Outra", "fiscal", "1234"))["erro"],
                  "Os dados gravados estão inválidos: já existe um usuário com este login");
        // The users come out as 1, 3, 2 and not in the order of creation. Carla was given only
        // ver_clientes, but acessar_gerencia is added to her accesses; personalizado is true for
        // her because she has a list of her own, and false for Bia, who has the operator's usual
        // accesses.
        EXPECT_EQ(
            d.chamar_texto("usuarios_listar"),
            R"({"id":10,"ok":[{"id":1,"login":"ana.souza","nome":"Ana Souza","perfil":"dono",)"
            R"("ativo":true,"bloqueado":false,"acessos":)" +
                std::string(kTodosOsAcessos) +
                R"(,"personalizado":false},)"
                R"({"id":3,"login":"carla","nome":"Carla","perfil":"gerente","ativo":true,)"
                R"("bloqueado":false,"acessos":["ver_clientes","acessar_gerencia"],)"
                R"("personalizado":true},)"
                R"({"id":2,"login":"bia","nome":"Bia Lima","perfil":"operador","ativo":true,)"
                R"("bloqueado":false,"acessos":["ver_clientes","ver_obrigacoes",)"
                R"("baixar_obrigacoes","ver_notas","ver_tarefas","criar_tarefas",)"
                R"("ver_atendimento","registrar_atendimento","acessar_gerencia"],)"
                R"("personalizado":false}]})");

        // Changes the profile and replaces the usual accesses with a list in one call; the audit
        // row keeps the earlier profile as perfil_antes.
        EXPECT_EQ(d.chamar_texto(
                      "usuarios_alterar",
                      json{{"id", 2},
                           {"alteracao",
                            {{"nome", "Bia Lima"},
                             {"perfil", "fiscal"},
                             {"ativo", true},
                             {"permissoes", json::array({"ver_clientes", "importar_notas"})}}}}),
                  R"({"id":11,"ok":null})");
        EXPECT_EQ(
            d.chamar_texto("usuarios_redefinir_senha", json{{"id", 2}, {"senha", "nova-senha"}}),
            R"({"id":12,"ok":null})");
        EXPECT_EQ(d.chamar_texto("sessao_definir_tempo", json{{"minutos", 30}}),
                  R"({"id":13,"ok":null})");
        EXPECT_EQ(d.chamar_texto("sessao_tempo"), R"({"id":14,"ok":30})");
        // This command renames an office that already has a name, which configurar_nome_loja
        // refuses, and its audit row keeps both names.
        EXPECT_EQ(d.chamar_texto("alterar_nome_escritorio", json{{"nome", "Silva & Associados"}}),
                  R"({"id":15,"ok":{"nome":"Silva & Associados","razao_social":null,"cnpj":null,)"
                  R"("telefone":null,"cep":null}})");

        // The changed user signs in at once with his new password (his row was resealed).
        EXPECT_EQ(d.chamar_texto("gestao_entrar", entrar("bia", "nova-senha")),
                  R"({"id":16,"ok":{"nome":"Bia Lima","perfil":"fiscal","acessos":["ver_clientes",)"
                  R"("importar_notas","acessar_gerencia"]}})");
        // Bia's sign-in has taken the place of Ana's session, and neither her profile nor her list
        // lets her read the session time.
        EXPECT_EQ(d.chamar("sessao_tempo")["erro"],
                  "Seu usuário não tem permissão para esta ação.");
        // The first 24 characters end at the C of Carla's name, enough to show that she got in
        // without repeating her accesses.
        EXPECT_EQ(d.chamar_texto("gestao_entrar", entrar("carla", "123456")).substr(0, 24),
                  R"({"id":18,"ok":{"nome":"C)");
        // Carla is a gerente, but her own list replaced that profile's accesses, so she can't
        // change the time either.
        EXPECT_EQ(d.chamar("sessao_definir_tempo", json{{"minutos", 5}})["erro"],
                  "Seu usuário não tem permissão para esta ação.");
        // The driver must have ended before auditoria opens its database from this process.
        EXPECT_EQ(d.esperar_fim(), 0) << d.erros();
    }
    // Ten rows: the refused calls left none, nor did the first naming of the office. The new
    // passwords are absent from the details. Bia's acessos is null because she was created without
    // a list, and Carla's shows the list as given, without the added acessar_gerencia.
    EXPECT_EQ(
        e.auditoria(),
        (std::vector<std::string>{
            R"(ana.souza|SALA-1|criar_dono|{"eula_aceita":"1.2"})",
            "ana.souza|SALA-1|entrar_gerencia|{}",
            R"(ana.souza|SALA-1|usuario_criado|{"acessos":null,"login":"bia","perfil":"operador","usuario_id":2})",
            R"(ana.souza|SALA-1|usuario_criado|{"acessos":["ver_clientes"],"login":"carla","perfil":"gerente","usuario_id":3})",
            R"(ana.souza|SALA-1|usuario_alterado|{"acessos":["ver_clientes","importar_notas"],"ativo":true,"login":"bia","perfil":"fiscal","perfil_antes":"operador","usuario_id":2})",
            R"(ana.souza|SALA-1|senha_redefinida|{"login":"bia","usuario_id":2})",
            R"(ana.souza|SALA-1|sessao_tempo|{"minutos":30})",
            R"(ana.souza|SALA-1|nome_escritorio_alterado|{"antes":"Contábil Silva","depois":"Silva & Associados"})",
            "bia|SALA-1|entrar_gerencia|{}", "carla|SALA-1|entrar_gerencia|{}"}));

    // Started again over the same folder: the office is set up, every seal is intact and the
    // session time is still there.
    Driver d({}, e.ambiente());
    // A new driver process counts its ids from 1 again and has no session until the sign-in below.
    EXPECT_EQ(d.chamar_texto("obter_loja"),
              R"({"id":1,"ok":{"nome":"Silva & Associados","razao_social":null,"cnpj":null,)"
              R"("telefone":null,"cep":null}})");
    EXPECT_EQ(d.chamar_texto("instalacao_precisa_dono"), R"({"id":2,"ok":false})");
    // Creating an owner works without a session only while there are no users; now it must be
    // refused.
    EXPECT_EQ(d.chamar("instalacao_criar_dono", json{{"nome", "Outro"},
                                                     {"login", "outro"},
                                                     {"senha", "senha-do-outro"},
                                                     {"eula", "1.2"}})["erro"],
              "O escritório já tem usuários. Entre com o usuário do sócio ou do coordenador.");
    EXPECT_EQ(d.chamar("configurar_nome_loja", json{{"nome", "Outro"}})["erro"],
              "O escritório já foi configurado. Para trocar o nome, entre como sócio ou "
              "coordenador em Configurações › Escritório.");
    // The capitals don't matter at sign-in. Id 5 follows the four calls above, two of them
    // refused.
    EXPECT_EQ(d.chamar_texto("gestao_entrar", entrar("ANA.SOUZA", "senha-do-socio")),
              R"({"id":5,"ok":)" + sessao_ana + "}");
    EXPECT_EQ(d.chamar_texto("selo_situacao"), R"({"id":6,"ok":null})");
    EXPECT_EQ(d.chamar_texto("auditoria_conferir"), R"({"id":7,"ok":null})");
    // The 30 minutes set in the first run were read back from the data folder.
    EXPECT_EQ(d.chamar_texto("sessao_tempo"), R"({"id":8,"ok":30})");
    EXPECT_EQ(d.esperar_fim(), 0) << d.erros();
}

// The owner is created without naming the office first, so there is a signed-in user but no loja
// row to hold the session time.
TEST(EquipeDriver, TempoDeSessaoSemEscritorioNaoMudaNada) {
    InstalacaoNova e;
    {
        Driver d({}, e.ambiente());
        // An assertion, because the refusals below mean nothing unless the owner exists and is
        // signed in.
        ASSERT_TRUE(d.chamar("instalacao_criar_dono", json{{"nome", "Ana"},
                                                           {"login", "ana"},
                                                           {"senha", "senha-do-socio"},
                                                           {"eula", "1.2"}})
                        .contains("ok"));
        EXPECT_EQ(d.chamar("sessao_definir_tempo", json{{"minutos", 30}})["erro"],
                  "O escritório ainda não foi configurado.");
        // Reading doesn't fail without an office: the time is given as 0.
        EXPECT_EQ(d.chamar("sessao_tempo")["ok"], 0);
        EXPECT_EQ(d.chamar("alterar_nome_escritorio", json{{"nome", "Silva"}})["erro"],
                  "O escritório ainda não foi configurado.");
        EXPECT_EQ(d.esperar_fim(), 0) << d.erros();
    }
    // The refused commands must not have created the missing row on the way.
    EXPECT_TRUE(e.linhas("SELECT nome FROM loja").empty());
    // Only the owner's creation and sign-in are recorded; neither refused change left a row.
    EXPECT_EQ(e.auditoria(),
              (std::vector<std::string>{R"(ana|SALA-1|criar_dono|{"eula_aceita":"1.2"})",
                                        "ana|SALA-1|entrar_gerencia|{}"}));
}

TEST(EquipeDriver, DuasCriacoesDoDonoAoMesmoTempo) {
    InstalacaoNova e;
    {
        Driver d({}, e.ambiente());
        // Both requests are sent before any answer is read, so they can overlap in the driver.
        // Each login doubles as the request's id.
        for (const char* login : {"ana", "bia"})
            d.enviar(
                json(login), "instalacao_criar_dono",
                json{{"nome", login}, {"login", login}, {"senha", "senha-boa"}, {"eula", "1.2"}});
        // The answers may come in either order, so the checks look at what each one holds and not
        // at its position.
        std::vector<json> respostas{d.receber(), d.receber()};
        int criaram = 0;
        for (const auto& r : respostas) {
            if (r.contains("ok")) {
                ++criaram;
                EXPECT_EQ(r["ok"]["perfil"], "dono");
            } else {
                // The other waited for the write lock and found the owner (or, on a machine too
                // busy to hand the lock over within the database's wait, gave up).
                EXPECT_TRUE(r["erro"] ==
                                "O escritório já tem usuários. Entre com o usuário do sócio ou do "
                                "coordenador." ||
                            r["erro"] == "Erro ao ler ou gravar no banco de dados.")
                    << r.dump();
            }
        }
        // Exactly one may succeed: two would mean that both had found the office without users,
        // and none that the requests had blocked each other.
        EXPECT_EQ(criaram, 1);
        EXPECT_EQ(d.esperar_fim(), 0) << d.erros();
    }
    // The database must agree with the answers: the losing request left neither a user nor an
    // audit row.
    EXPECT_EQ(e.linhas("SELECT login FROM usuarios").size(), 1u);
    EXPECT_EQ(e.linhas("SELECT acao FROM auditoria WHERE acao = 'criar_dono'").size(), 1u);
}

}  // namespace
}  // namespace quorvel::app
