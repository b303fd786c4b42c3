// Signing in, the session and the start-up check of the user seals, from outside: quorvel-driver
// runs the real set-up over a data folder prepared here (users inserted directly and sealed with
// the key the check made), with the vault's configuration in the same temporary folder.
#include <gtest/gtest.h>

#include <filesystem>
#include <memory>

#include "app/comandos/gestao.hpp"
#include "app/servicos/autenticacao.hpp"
#include "dados/auditoria.hpp"
#include "dados/banco.hpp"
#include "dados/selo.hpp"
#include "integracoes/configuracao.hpp"
#include "testes/apoio/banco_temporario.hpp"
#include "testes/apoio/driver.hpp"
#include "testes/apoio/usuarios_teste.hpp"
#include "testes/apoio/variavel_temporaria.hpp"

namespace quorvel::app {
namespace {

using nlohmann::json;
using testes::Driver;

// The whole reply is compared as text in EntrarConsultarESair, so the order of the keys and of
// acessos counts: adding, removing or moving a permission of the dono means changing this constant
// too.
constexpr const char* kRespostaAna =
    R"({"nome":"Nome de ana","perfil":"dono","acessos":["configurar_loja","gerenciar_usuarios",)"
    R"("configurar_rede","ver_clientes","cadastrar_clientes","ver_obrigacoes",)"
    R"("baixar_obrigacoes","gerar_obrigacoes","gerenciar_modelos","simular_reforma","ver_notas",)"
    R"("importar_notas","conferir_notas","ver_tarefas","criar_tarefas","gerenciar_tarefas",)"
    R"("ver_honorarios","gerenciar_honorarios","ver_atendimento","registrar_atendimento",)"
    R"("configurar_atendimento","gerenciar_certificados","capturar_notas","acessar_gerencia"]})";

// A data folder with ana (dono) and bia (operador), sealed by a first seal check, and the
// environment that points the driver at it.
struct EscritorioPronto {
    // Has to stay above xdg: members are built in declaration order, and xdg's initialiser reads
    // pasta.
    testes::PastaTemporaria pasta;
    // Set for the test process itself, which runs a seal check and opens the database on its own;
    // ambiente() hands the driver the same path, so both sides look at one configuration folder.
    testes::VariavelTemporaria xdg{"XDG_CONFIG_HOME", (pasta / "config").c_str()};
    base::RelogioFalso relogio;

    std::filesystem::path dados() const { return pasta / "dados"; }

    // The seal check runs before the inserts because the users have to be sealed with the key it
    // makes. ana goes in first and bia second, which gives bia the id 2 that
    // LinhaAlteradaPorForaNaoEntra expects in the audit detail. With com_usuarios false not even
    // the data folder is created, so the driver starts from nothing.
    explicit EscritorioPronto(bool com_usuarios = true) {
        if (!com_usuarios) return;
        std::filesystem::create_directories(dados());
        auto banco = dados::abrir_banco(dados() / "loja.db", relogio);
        // The ASSERT macros of gtest can't be used in a constructor, so a set-up that fails
        // throws, and gtest reports the exception as a failure of the test.
        if (!banco) throw std::runtime_error(banco.erro().depuracao());
        (void)dados::conferir_selo_usuarios(**banco, dados(), "PREPARO");
        testes::NovoUsuarioTeste ana;
        ana.nome = "Nome de ana";
        testes::criar_usuario_teste(**banco, ana);
        testes::NovoUsuarioTeste bia;
        bia.login = "bia";
        bia.nome = "Nome de bia";
        bia.perfil = dominio::Perfil::operador;
        testes::criar_usuario_teste(**banco, bia);
    }

    // COMPUTERNAME is where the SALA-1 in the computer column of the expected audit lines comes
    // from.
    std::vector<std::string> ambiente() const {
        return testes::ambiente_com({{"KX_QV_PASTA_DADOS", dados().string()},
                                     {"KX_QV_DEMO", std::nullopt},
                                     {"XDG_CONFIG_HOME", (pasta / "config").string()},
                                     {"COMPUTERNAME", "SALA-1"}});
    }
    // Writes over a raw connection, past the dados functions, so a changed row keeps the seal it
    // had before. That is how the tests imitate an edit from outside.
    void sql(std::string_view texto) { testes::ConexaoCrua(dados() / "loja.db").executar(texto); }

    // Every audit entry as "usuario|computador|acao|detalhe" (after the driver has ended).
    std::vector<std::string> auditoria() {
        auto banco = dados::abrir_banco(dados() / "loja.db", relogio);
        if (!banco) throw std::runtime_error(banco.erro().depuracao());
        // In SQLite, joining with || gives NULL as soon as one operand is NULL, so a line is whole
        // only while all four columns hold a value.
        auto lido = dados::consultar([&] {
            auto con = (*banco)->conexao();
            auto ler = con.preparar(
                "SELECT usuario || '|' || computador || '|' || acao || '|' || detalhe "
                "FROM auditoria ORDER BY id");
            std::vector<std::string> linhas;
            while (ler.passo())
                linhas.push_back(ler.texto(0));
            return linhas;
        });
        if (!lido) throw std::runtime_error(lido.erro().depuracao());
        return *lido;
    }
};

// Builds only the arguments; the test still has to send them with chamar or chamar_texto.
json entrar(const std::string& login, const std::string& senha) {
    return json{{"login", login}, {"senha", senha}};
}

// Replies carry an id that counts the calls of this driver from 1, so a call added in the middle
// shifts the id in every expected text after it.
TEST(GestaoDriver, EntrarConsultarESair) {
    EscritorioPronto e;
    Driver d({}, e.ambiente());
    const std::string pede_entrada = R"("erro":"Entre com seu usuário e senha."})";
    EXPECT_EQ(d.chamar_texto("gestao_situacao"), R"({"id":1,)" + pede_entrada);
    EXPECT_EQ(d.chamar_texto("selo_situacao"), R"({"id":2,)" + pede_entrada);
    EXPECT_EQ(d.chamar_texto("auditoria_conferir"), R"({"id":3,)" + pede_entrada);

    // This failure leaves no trace in the audit list at the end, and a single one is far from the
    // lock, so the next attempt can succeed.
    EXPECT_EQ(d.chamar_texto("gestao_entrar", entrar("ana", "errada")),
              R"({"id":4,"erro":"Usuário ou senha incorretos."})");
    // The spaces and capitals are deliberate: the login is trimmed and lowercased before the
    // search, while the reply and the audit use the stored user.
    EXPECT_EQ(d.chamar_texto("gestao_entrar", entrar(" ANA ", "senha-certa")),
              std::string(R"({"id":5,"ok":)") + kRespostaAna + "}");
    EXPECT_EQ(d.chamar_texto("gestao_situacao"),
              std::string(R"({"id":6,"ok":)") + kRespostaAna + "}");
    // null means nothing to report: no seal was found broken and none had to be remade. The audit
    // chain below answers null in the same way when it is whole.
    EXPECT_EQ(d.chamar_texto("selo_situacao"), R"({"id":7,"ok":null})");
    EXPECT_EQ(d.chamar_texto("auditoria_conferir"), R"({"id":8,"ok":null})");
    EXPECT_EQ(d.chamar_texto("gestao_sair"), R"({"id":9,"ok":null})");
    EXPECT_EQ(d.chamar_texto("gestao_situacao"), R"({"id":10,)" + pede_entrada);
    EXPECT_EQ(d.esperar_fim(), 0) << d.erros();

    // The seals were intact: only the sign-in is recorded.
    EXPECT_EQ(e.auditoria(), std::vector<std::string>{"ana|SALA-1|entrar_gerencia|{}"});
}

// A first start makes the key without an audit entry. ChavePerdidaRefazOsSelos is the contrast:
// there the key file is missing too, but sealed users already exist, and the remaking is recorded.
TEST(GestaoDriver, PastaNovaGanhaAChaveDoSelo) {
    EscritorioPronto e(false);
    Driver d({}, e.ambiente());
    EXPECT_EQ(d.chamar("gestao_situacao")["erro"], "Entre com seu usuário e senha.");
    EXPECT_EQ(d.esperar_fim(), 0) << d.erros();
    EXPECT_GT(std::filesystem::file_size(e.dados() / "usuarios.selo"), 0u);
    auto banco = dados::abrir_banco(e.dados() / "loja.db", e.relogio);
    ASSERT_TRUE(banco.ok());
    // The database keeps an identifier of the key, 32 characters long, while the key file lies
    // beside it in the data folder.
    EXPECT_EQ(testes::ler_texto(**banco, "SELECT chave_id FROM selo_usuarios").size(), 32u);
    EXPECT_TRUE(e.auditoria().empty());
}

TEST(GestaoDriver, LinhaAlteradaPorForaNaoEntra) {
    EscritorioPronto e;
    // Only the profile changes and the seal stays as it was, so the two no longer match when the
    // driver checks them at its start.
    e.sql("UPDATE usuarios SET perfil = 'gerente' WHERE login = 'bia'");
    Driver d({}, e.ambiente());
    auto recusa = d.chamar("gestao_entrar", entrar("bia", "senha-certa"));
    // The sentence is built from the compiled configuration because the driver runs with that one;
    // a fixed text here would break when the support number changes.
    EXPECT_EQ(recusa["erro"],
              texto_usuario_alterado(integracoes::configuracao_compilada().numero_suporte));
    ASSERT_TRUE(d.chamar("gestao_entrar", entrar("ana", "senha-certa")).contains("ok"));
    // One broken seal stops only its own user: ana signs in above, and the broken row is counted,
    // not resealed, hence refeito false.
    EXPECT_EQ(d.chamar_texto("selo_situacao"), R"({"id":3,"ok":{"violados":1,"refeito":false}})");
    EXPECT_EQ(d.esperar_fim(), 0) << d.erros();
    // The system's entry comes first because the check runs at start-up, before anyone signs in.
    // bia's refused attempt adds no entry.
    EXPECT_EQ(e.auditoria(),
              (std::vector<std::string>{
                  R"(sistema|SALA-1|selo_usuarios|{"selos":"violados","usuarios":[2]})",
                  "ana|SALA-1|entrar_gerencia|{}"}));
}

TEST(GestaoDriver, ChavePerdidaRefazOsSelos) {
    EscritorioPronto e;
    // Without the key file the old seals can't be verified, so the start-up makes a new key and
    // seals the rows again. That is why bia gets in and the reply has violados 0 with refeito
    // true.
    std::filesystem::remove(e.dados() / "usuarios.selo");
    Driver d({}, e.ambiente());
    ASSERT_TRUE(d.chamar("gestao_entrar", entrar("bia", "senha-certa")).contains("ok"));
    EXPECT_EQ(d.chamar_texto("selo_situacao"), R"({"id":2,"ok":{"violados":0,"refeito":true}})");
    // An operador doesn't have the chain checked.
    EXPECT_EQ(d.chamar_texto("auditoria_conferir"), R"({"id":3,"ok":null})");
    EXPECT_EQ(d.esperar_fim(), 0) << d.erros();
    EXPECT_EQ(e.auditoria(),
              (std::vector<std::string>{R"(sistema|SALA-1|selo_usuarios|{"selos":"refeitos"})",
                                        "bia|SALA-1|entrar_gerencia|{}"}));
}

TEST(GestaoDriver, CincoFalhasBloqueiam) {
    EscritorioPronto e;
    Driver d({}, e.ambiente());
    // The fifth failure still gets the ordinary sentence; the lock it sets shows only from the
    // sixth attempt on, even with the right password.
    for (int i = 0; i < 5; ++i)
        EXPECT_EQ(d.chamar("gestao_entrar", entrar("bia", "errada"))["erro"],
                  "Usuário ou senha incorretos.");
    EXPECT_EQ(d.chamar("gestao_entrar", entrar("bia", "senha-certa"))["erro"],
              "Usuário bloqueado por excesso de tentativas. Aguarde 5 minutos.");
    // A refused attempt opens no session, so the situation still asks for a sign-in.
    EXPECT_EQ(d.chamar("gestao_situacao")["erro"], "Entre com seu usuário e senha.");
    EXPECT_EQ(d.esperar_fim(), 0) << d.erros();
    EXPECT_TRUE(e.auditoria().empty());
}

TEST(GestaoDriver, CorrenteDaAuditoriaQuebrada) {
    EscritorioPronto e;
    {
        // The block releases this handle before the raw SQL and the driver open the same file.
        auto banco = dados::abrir_banco(e.dados() / "loja.db", e.relogio);
        ASSERT_TRUE(banco.ok());
        for (int i = 0; i < 3; ++i)
            ASSERT_TRUE(dados::registrar_auditoria(**banco, "ana", "SALA-1", "teste", "{}").ok());
    }
    // The trigger goes first so that the DELETE can run. Of entries 1, 2 and 3 only 1 and 3
    // remain, and entry 3 no longer follows the one it was chained to.
    e.sql("DROP TRIGGER auditoria_sem_delete; DELETE FROM auditoria WHERE id = 2");
    Driver d({}, e.ambiente());
    ASSERT_TRUE(d.chamar("gestao_entrar", entrar("ana", "senha-certa")).contains("ok"));
    // The expected 3 is the id of the entry right after the gap; a whole chain would give null.
    EXPECT_EQ(d.chamar_texto("auditoria_conferir"), R"({"id":2,"ok":3})");
    EXPECT_EQ(d.esperar_fim(), 0) << d.erros();
}

}  // namespace
}  // namespace quorvel::app
