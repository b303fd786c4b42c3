/*
 * Exercises sign-in inside the test process, either by calling app::autenticar directly or by
 * running the gestao_entrar, gestao_situacao and gestao_sair commands, and then reads the user
 * row, the session and the audit table to see what each attempt left behind. EntradaTeste holds
 * the set-up and has two separate clocks: relogio_sql moves the time the database sees, which
 * rules the lock, and t.relogio() moves the time that rules the session. Raw connections change
 * rows or add triggers behind the program's back. Seals count only after conferir_selos has loaded
 * a key, and users have to be created after that call to be sealed.
 */
#include "app/comandos/gestao.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <latch>
#include <nlohmann/json.hpp>
#include <thread>
#include <vector>

#include "app/comandos/aplicativo.hpp"
#include "app/servicos/autenticacao.hpp"
#include "dados/auditoria.hpp"
#include "dados/selo.hpp"
#include "dados/usuarios.hpp"
#include "dominio/json.hpp"
#include "testes/apoio/aplicacao_teste.hpp"
#include "testes/apoio/estado_teste.hpp"
#include "testes/apoio/relogio_sqlite.hpp"
#include "testes/apoio/usuarios_teste.hpp"
#include "testes/apoio/variavel_temporaria.hpp"

namespace quorvel::app {
namespace {

using namespace std::chrono_literals;
using dominio::Perfil;
using dominio::Permissao;
using testes::ConexaoCrua;
using testes::NovoUsuarioTeste;

// One sentence serves an unknown login, an inactive user and a wrong password, so the reply
// doesn't tell which logins exist.
constexpr std::string_view kIncorretos = "Usuário ou senha incorretos.";
// The text is fixed and doesn't count down: with one minute of the lock left it still says 5
// minutos.
constexpr std::string_view kBloqueado =
    "Usuário bloqueado por excesso de tentativas. Aguarde 5 minutos.";

// Fixes the support number, so the replies don't depend on what the build was configured with. It
// is the same number the autenticar helper passes by hand.
integracoes::ConfiguracaoServicos com_suporte() {
    auto servicos = integracoes::configuracao_compilada();
    servicos.numero_suporte = "5511999990000";
    return servicos;
}

// An application state over a fresh database whose own clock reads relogio_sql (from
// 2025-03-10T12:00:00Z), this test's own vault configuration, and users inserted directly.
struct EntradaTeste {
    // The order of these members matters: sqlite is built from relogio_sql, and xdg needs the
    // folder of t. Moving relogio_sql doesn't age a session, and moving t.relogio() doesn't end a
    // lock.
    base::RelogioFalso relogio_sql{std::chrono::system_clock::time_point(1741608000s)};
    testes::RelogioSqliteFalso sqlite{relogio_sql};
    testes::EstadoTeste t;
    testes::VariavelTemporaria xdg{"XDG_CONFIG_HOME", (t.pasta() / "config").c_str()};
    testes::AplicacaoTeste a{com_suporte()};

    // By default creates an active dono with the password senha-certa and returns the row's id. A
    // lista of nullopt leaves the profile's own permissions, which is not the same as an empty
    // list.
    std::int64_t criar(std::string login, Perfil perfil = Perfil::dono,
                       std::optional<dominio::ListaPermissoes> lista = std::nullopt,
                       std::string senha = "senha-certa", bool ativo = true) {
        NovoUsuarioTeste u;
        u.login = std::move(login);
        // Reads u.login because the parameter login has already been moved from.
        u.nome = "Nome de " + u.login;
        u.perfil = perfil;
        u.permissoes = std::move(lista);
        u.senha = std::move(senha);
        u.ativo = ativo;
        return testes::criar_usuario_teste(t.banco(), u);
    }
    // Loads the seal key as the start-up does.
    void conferir_selos() {
        (void)dados::conferir_selo_usuarios(t.banco(), t.pasta(), "ESTACAO-TESTE");
    }

    // Calls the service without the command around it. "Recusado." is the caller's own sentence,
    // returned when the password is right but the permission in exigida is missing.
    Resultado<UsuarioSessao> autenticar(std::string_view login, std::string_view senha,
                                        Permissao exigida = Permissao::acessar_gerencia) {
        return app::autenticar(t.estado(), login, senha, exigida, "Recusado.", "5511999990000");
    }
    // Both dereferences are unchecked, so id has to belong to an existing row, as the ids returned
    // by criar do.
    dados::UsuarioEscritorio linha(std::int64_t id) { return **dados::ler_usuario(t.banco(), id); }

    // A command's reply as compact text, or its sentence.
    std::string chamar(const Manipulador& comando, const std::string& args = "{}") {
        // Every command is run under the name "comando", which is why an argument error reads "O
        // comando comando".
        auto r = comando(a.app, t.estado(), Argumentos::de_texto("comando", args));
        return r ? dominio::json_compacto(*r) : r.erro();
    }
    std::string entrar(std::string_view login, std::string_view senha) {
        // Building the object and dumping it escapes quotes and backslashes in the login or
        // password, which pasting strings together would not.
        nlohmann::json args{{"login", login}, {"senha", senha}};
        return chamar(gestao_entrar, args.dump());
    }

    // A failed read comes back as the single line "falhou", so it fails both a comparison with
    // expected entries and a check for an empty list.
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

TEST(Entrada, RespostaComOsAcessosNaOrdemResolvida) {
    struct Caso {
        Perfil perfil;
        std::optional<dominio::ListaPermissoes> lista;
        std::string resposta;
    };
    // The dono keeps every access although the list names only ver_clientes. Without a list the
    // operador gets the profile's defaults. The fiscal's list is out of order with ver_clientes
    // twice, and comes back sorted, without the repeat. The gerente's empty list takes away all
    // but acessar_gerencia, which is added in each case.
    const Caso casos[] = {
        {Perfil::dono, dominio::ListaPermissoes{Permissao::ver_clientes},
         R"({"nome":"Nome de ana","perfil":"dono","acessos":["configurar_loja",)"
         R"("gerenciar_usuarios","configurar_rede","ver_clientes","cadastrar_clientes",)"
         R"("ver_obrigacoes","baixar_obrigacoes","gerar_obrigacoes","gerenciar_modelos",)"
         R"("simular_reforma","ver_notas","importar_notas","conferir_notas","ver_tarefas",)"
         R"("criar_tarefas","gerenciar_tarefas","ver_honorarios","gerenciar_honorarios",)"
         R"("ver_atendimento","registrar_atendimento","configurar_atendimento",)"
         R"("gerenciar_certificados","capturar_notas","acessar_gerencia"]})"},
        {Perfil::operador, std::nullopt,
         R"({"nome":"Nome de ana","perfil":"operador","acessos":["ver_clientes",)"
         R"("ver_obrigacoes","baixar_obrigacoes","ver_notas","ver_tarefas","criar_tarefas",)"
         R"("ver_atendimento","registrar_atendimento","acessar_gerencia"]})"},
        {Perfil::fiscal,
         dominio::ListaPermissoes{Permissao::capturar_notas, Permissao::ver_clientes,
                                  Permissao::ver_clientes},
         R"({"nome":"Nome de ana","perfil":"fiscal","acessos":["ver_clientes",)"
         R"("capturar_notas","acessar_gerencia"]})"},
        {Perfil::gerente, dominio::ListaPermissoes{},
         R"({"nome":"Nome de ana","perfil":"gerente","acessos":["acessar_gerencia"]})"},
    };
    // A new EntradaTeste per case means a new database, so the login ana can be used again.
    for (const auto& caso : casos) {
        EntradaTeste e;
        e.criar("ana", caso.perfil, caso.lista);
        EXPECT_EQ(e.entrar("ana", "senha-certa"), caso.resposta);
        EXPECT_EQ(e.chamar(gestao_situacao), caso.resposta);
    }
}

TEST(Entrada, CincoFalhasBloqueiamPorCincoMinutos) {
    EntradaTeste e;
    const auto id = e.criar("ana");
    for (int i = 1; i <= 5; ++i) {
        // The failure that reaches five is itself answered as a wrong password; only the attempts
        // after it meet the lock.
        EXPECT_EQ(e.autenticar("ana", "errada").erro(), kIncorretos) << i;
        EXPECT_EQ(e.linha(id).tentativas_falhas, i);
    }
    // Locked: even the right password is refused, and the lock doesn't grow.
    EXPECT_EQ(e.autenticar("ana", "senha-certa").erro(), kBloqueado);
    // The clock is now at 12:04 and the lock runs to 12:05. The refused attempt neither adds to
    // the five nor moves the end of the lock.
    e.relogio_sql.avancar(4min);
    EXPECT_EQ(e.autenticar("ana", "errada").erro(), kBloqueado);
    EXPECT_EQ(e.linha(id).tentativas_falhas, 5);
    EXPECT_EQ(e.linha(id).bloqueado_ate, "2025-03-10T12:05:00.000Z");

    // Once the lock has passed, one more failure locks again at once.
    e.relogio_sql.avancar(1min + 1ms);
    // At 12:05:00.001 the lock is over but the count is still 5, so this failure makes it 6, which
    // is enough for a new lock of five minutes.
    EXPECT_EQ(e.autenticar("ana", "errada").erro(), kIncorretos);
    EXPECT_EQ(e.linha(id).tentativas_falhas, 6);
    EXPECT_EQ(e.autenticar("ana", "senha-certa").erro(), kBloqueado);

    // The right password after the lock signs in and clears the count.
    e.relogio_sql.avancar(5min + 1ms);
    // The second lock began at 12:05:00.001 and the clock now reads 12:10:00.002, so the password
    // is looked at again.
    auto u = e.autenticar("ana", "senha-certa");
    ASSERT_TRUE(u.ok()) << u.erro();
    EXPECT_EQ(e.linha(id).tentativas_falhas, 0);
    EXPECT_EQ(e.linha(id).bloqueado_ate, std::nullopt);
}

// Attempts sent at once for one login take turns: exactly five failures are counted and then
// the lock holds, whatever the order; another login's attempts at the same time count apart.
TEST(Entrada, TentativasSimultaneasContamCincoEBloqueiam) {
    struct Caso {
        int falhas_antes;
        int tentativas;  // per login, all at once, all with a wrong password
        int logins;
    };
    // With no earlier failures, 12 attempts give 5 wrong and 7 locked. With 4 earlier ones, 10
    // attempts give 1 wrong and 9 locked. With two logins of 8 attempts, each login gets 5 wrong
    // and 3 locked.
    const std::vector<Caso> casos = {{0, 12, 1}, {4, 10, 1}, {0, 8, 2}};
    for (const auto& c : casos) {
        EntradaTeste e;
        std::vector<std::int64_t> ids;
        for (int l = 0; l < c.logins; ++l)
            ids.push_back(e.criar("user" + std::to_string(l)));
        // Recorded straight in the database, so these earlier failures don't appear among the
        // replies counted below.
        for (auto id : ids)
            for (int i = 0; i < c.falhas_antes; ++i)
                ASSERT_TRUE(dados::registrar_falha_entrada(e.t.banco(), id));

        // The count has to equal the number of threads started: each one waits until all have
        // arrived, and with one too few they would wait forever.
        std::latch largada(c.logins * c.tentativas);
        // Sized before the threads start, so that each thread writes only its own string and needs
        // no lock.
        std::vector<std::vector<std::string>> respostas(c.logins,
                                                        std::vector<std::string>(c.tentativas));
        std::vector<std::thread> linhas;
        for (int l = 0; l < c.logins; ++l)
            for (int i = 0; i < c.tentativas; ++i)
                linhas.emplace_back([&, l, i] {
                    largada.arrive_and_wait();
                    respostas[l][i] = e.autenticar("user" + std::to_string(l), "errada").erro();
                });
        // All threads have to finish before the replies are read and before e, which they use by
        // reference, is destroyed.
        for (auto& linha : linhas)
            linha.join();

        for (int l = 0; l < c.logins; ++l) {
            const auto incorretas =
                std::count(respostas[l].begin(), respostas[l].end(), kIncorretos);
            const auto bloqueadas =
                std::count(respostas[l].begin(), respostas[l].end(), kBloqueado);
            EXPECT_EQ(incorretas, 5 - c.falhas_antes) << c.falhas_antes << "/" << l;
            EXPECT_EQ(bloqueadas, c.tentativas - (5 - c.falhas_antes))
                << c.falhas_antes << "/" << l;
            // Attempts refused by the lock are not counted, so the number stays at 5 however many
            // were sent.
            EXPECT_EQ(e.linha(ids[l]).tentativas_falhas, 5) << c.falhas_antes << "/" << l;
        }
        // Taking turns needs an entry per login while an attempt runs; none may remain once all
        // have ended, or the table would grow with each login tried.
        EXPECT_EQ(e.t.estado().entradas_em_curso.chaves_em_uso(), 0u);
    }
}

// Eight failures happen here in all, more than enough to lock, but the sign-in between the two
// groups of four clears the count.
TEST(Entrada, OSucessoZeraAsFalhas) {
    EntradaTeste e;
    const auto id = e.criar("ana");
    for (int i = 0; i < 4; ++i)
        (void)e.autenticar("ana", "errada");
    ASSERT_TRUE(e.autenticar("ana", "senha-certa").ok());
    // Four more failures don't lock: the count started again.
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ(e.autenticar("ana", "errada").erro(), kIncorretos);
    EXPECT_EQ(e.linha(id).tentativas_falhas, 4);
    EXPECT_TRUE(e.autenticar("ana", "senha-certa").ok());
}

TEST(Entrada, LoginComoDigitado) {
    EntradaTeste e;
    e.criar("ana.souza");
    // Tabs are trimmed as well as spaces, and the session carries the login as stored, not as
    // typed.
    auto u = e.autenticar(" \tANA.Souza  ", "senha-certa");
    ASSERT_TRUE(u.ok()) << u.erro();
    EXPECT_EQ(u->login, "ana.souza");
    EXPECT_EQ(u->nome, "Nome de ana.souza");
    EXPECT_EQ(u->perfil, Perfil::dono);
    // The password is not trimmed.
    EXPECT_EQ(e.autenticar("ana.souza", " senha-certa").erro(), kIncorretos);
}

TEST(Entrada, RecusasQueContamOuNao) {
    const std::string senha64(64, 'x');
    struct Caso {
        const char* nome;
        std::string login;
        std::string senha;
        int tentativas;  // of the active user "ana" afterwards
        int tentativas_inativo;
    };
    // Only a wrong password for an active user adds a failure. The inactive bia is refused even
    // with the right password and her count stays at 0. The 65 characters are ana's real password
    // plus one, so accepting them would mean the end had been cut off.
    const Caso casos[] = {
        {"login desconhecido", "carla", "senha-certa", 0, 0},
        {"usuário inativo, senha certa", "bia", "senha-da-bia", 0, 0},
        {"senha de 65 caracteres", "ana", senha64 + "x", 1, 0},
        {"senha errada", "ana", "senha-errada", 1, 0},
    };
    for (const auto& caso : casos) {
        EntradaTeste e;
        const auto ana = e.criar("ana", Perfil::dono, std::nullopt, senha64);
        const auto bia = e.criar("bia", Perfil::gerente, std::nullopt, "senha-da-bia", false);
        EXPECT_EQ(e.autenticar(caso.login, caso.senha).erro(), kIncorretos) << caso.nome;
        EXPECT_EQ(e.linha(ana).tentativas_falhas, caso.tentativas) << caso.nome;
        EXPECT_EQ(e.linha(bia).tentativas_falhas, caso.tentativas_inativo) << caso.nome;
        // 64 characters is still a password.
        EXPECT_TRUE(e.autenticar("ana", senha64).ok()) << caso.nome;
    }
}

TEST(Entrada, LinhaAlteradaPorForaERecusada) {
    const std::string frase =
        "Este usuário foi alterado por fora do programa e não pode entrar. Peça ao sócio para "
        "falar com a Telmaris: (11) 99999-0000.";
    // The three edits cover a raised profile, a missing seal and a changed permission list. In the
    // last one bia's empty list becomes NULL, so the seal has to tell those two apart.
    for (const char* sql : {"UPDATE usuarios SET perfil = 'dono' WHERE login = 'bia'",
                            "UPDATE usuarios SET selo = NULL WHERE login = 'bia'",
                            "UPDATE usuarios SET permissoes = NULL WHERE login = 'bia'"}) {
        EntradaTeste e;
        // Has to come before criar, or the users would be stored without a seal.
        e.conferir_selos();
        e.criar("ana");
        // bia gets one failure before the edit, so her count starts at 1 and the check below would
        // notice a reset as well as an increase.
        const auto bia = e.criar("bia", Perfil::fiscal, dominio::ListaPermissoes{});
        (void)e.autenticar("bia", "errada");
        ConexaoCrua(e.t.pasta() / "loja.db").executar(sql);

        EXPECT_EQ(e.autenticar("bia", "senha-certa").erro(), frase) << sql;
        EXPECT_EQ(e.linha(bia).tentativas_falhas, 1) << sql;  // nothing written
        EXPECT_TRUE(e.autenticar("ana", "senha-certa").ok()) << sql;

        // With no key loaded (demonstration mode, a station) the seal isn't checked.
        e.t.banco().definir_chave_selo(std::nullopt);
        // The same altered row and password now get in, which shows that the seal alone caused the
        // refusal above.
        EXPECT_TRUE(e.autenticar("bia", "senha-certa").ok()) << sql;
    }
    // A harmless change keeps the seal.
    EntradaTeste e;
    e.conferir_selos();
    e.criar("ana");
    // The name and the failure count are not covered by the seal; the count has to change at each
    // failed attempt anyway. Two failures are also too few to lock.
    ConexaoCrua(e.t.pasta() / "loja.db")
        .executar("UPDATE usuarios SET nome = 'Ana Maria', tentativas_falhas = 2");
    EXPECT_TRUE(e.autenticar("ana", "senha-certa").ok());
}

TEST(Entrada, PerfilDesconhecidoNoBanco) {
    EntradaTeste e;
    const auto id = e.criar("ana");
    ConexaoCrua(e.t.pasta() / "loja.db")
        .executar(
            "PRAGMA ignore_check_constraints = ON; DROP TRIGGER usuarios_ultimo_dono;"
            "UPDATE usuarios SET perfil = 'chefe', tentativas_falhas = 3");
    EXPECT_EQ(e.autenticar("ana", "senha-certa").erro(),
              "Os dados gravados estão inválidos: perfil desconhecido: chefe");
    // The count went from 3 to 0 although the sign-in failed: the right password clears it before
    // the unknown profile is found.
    EXPECT_EQ(e.linha(id).tentativas_falhas, 0);
}

TEST(Entrada, PermissaoQueFaltaDaAFraseDeQuemChama) {
    EntradaTeste e;
    const auto id = e.criar("ana", Perfil::operador);
    (void)e.autenticar("ana", "errada");
    // The password is right, so the failure recorded above is cleared even though the permission
    // is missing; a lack of permission is not a failed attempt.
    EXPECT_EQ(e.autenticar("ana", "senha-certa", Permissao::configurar_loja).erro(), "Recusado.");
    EXPECT_EQ(e.linha(id).tentativas_falhas, 0);
    // A custom list can grant what the profile doesn't.
    e.criar("bia", Perfil::operador, dominio::ListaPermissoes{Permissao::configurar_loja});
    EXPECT_TRUE(e.autenticar("bia", "senha-certa", Permissao::configurar_loja).ok());
}

TEST(Entrada, EntrarAuditaETrocaASessao) {
    EntradaTeste e;
    e.criar("ana");
    e.criar("bia", Perfil::operador);
    // Neither a wrong password nor an unknown login reaches the audit table; only sign-ins that
    // succeed are recorded.
    EXPECT_EQ(e.entrar("ana", "errada"), kIncorretos);
    EXPECT_EQ(e.entrar("ninguem", "errada"), kIncorretos);
    EXPECT_TRUE(e.auditoria().empty());
    EXPECT_EQ(e.chamar(gestao_situacao), "Entre com seu usuário e senha.");

    // Moves the session clock off its starting value, so the comparison of ultimo_uso shows that
    // the sign-in took the current time.
    e.t.relogio().avancar(10s);
    EXPECT_NE(e.entrar("ANA", "senha-certa").find(R"("perfil":"dono")"), std::string::npos);
    {
        auto sessao = *e.t->sessao_gerencia.ler();
        ASSERT_TRUE(sessao.has_value());
        EXPECT_EQ(sessao->login, "ana");
        EXPECT_EQ(sessao->ultimo_uso, e.t.relogio().agora_monotonico());
    }
    // A second sign-in replaces the first without a sign-out.
    EXPECT_NE(e.entrar("bia", "senha-certa").find(R"("perfil":"operador")"), std::string::npos);
    EXPECT_NE(e.chamar(gestao_situacao).find(R"("nome":"Nome de bia")"), std::string::npos);
    // Two entries and no more: replacing ana's session with bia's is not recorded as a sign-out.
    EXPECT_EQ(e.auditoria(), (std::vector<std::string>{"ana|ESTACAO-TESTE|entrar_gerencia|{}",
                                                       "bia|ESTACAO-TESTE|entrar_gerencia|{}"}));
}

TEST(Entrada, FalhaDaAuditoriaMantemASessaoAnterior) {
    EntradaTeste e;
    const auto ana = e.criar("ana");
    e.criar("bia", Perfil::operador);
    ASSERT_TRUE(e.entrar("bia", "senha-certa").starts_with(R"({"nome":)"));
    (void)e.autenticar("ana", "errada");
    // The trigger makes each insert into auditoria fail, so the sign-in breaks after the password
    // has been accepted.
    ConexaoCrua(e.t.pasta() / "loja.db")
        .executar(
            "CREATE TRIGGER sem_auditoria BEFORE INSERT ON auditoria "
            "BEGIN SELECT RAISE(ABORT, 'fora do ar'); END");
    EXPECT_EQ(e.entrar("ana", "senha-certa"), "Erro ao ler ou gravar no banco de dados.");
    // The new session takes hold only once its audit entry is written, so bia stays signed in.
    // ana's failure count is already cleared by then and stays at 0.
    EXPECT_EQ((*e.t->sessao_gerencia.ler())->login, "bia");
    EXPECT_EQ(e.linha(ana).tentativas_falhas, 0);
}

TEST(Entrada, SessaoIndisponivel) {
    EntradaTeste e;
    e.criar("ana");
    // Makes the shared session unusable, and each of the three commands has to answer with the
    // sentence instead of treating it as signed out.
    e.t->sessao_gerencia.envenenar();
    const std::string frase = "A sessão ficou indisponível. Entre de novo.";
    EXPECT_EQ(e.entrar("ana", "senha-certa"), frase);
    EXPECT_EQ(e.chamar(gestao_situacao), frase);
    EXPECT_EQ(e.chamar(gestao_sair), frase);
}

TEST(Entrada, SairComOuSemSessao) {
    EntradaTeste e;
    e.criar("ana");
    // Signing out with nobody signed in is not an error and gives the same null as a real
    // sign-out.
    EXPECT_EQ(e.chamar(gestao_sair), "null");
    ASSERT_TRUE(e.entrar("ana", "senha-certa").starts_with(R"({"nome":)"));
    EXPECT_EQ(e.chamar(gestao_sair), "null");
    EXPECT_EQ(e.chamar(gestao_situacao), "Entre com seu usuário e senha.");
    // Only the sign-in is recorded.
    EXPECT_EQ(e.auditoria(), std::vector<std::string>{"ana|ESTACAO-TESTE|entrar_gerencia|{}"});
}

TEST(Entrada, SituacaoSegueAGuarda) {
    EntradaTeste e;
    e.criar("ana", Perfil::operador);
    ASSERT_TRUE(e.entrar("ana", "senha-certa").starts_with(R"({"nome":)"));
    **e.t->tempo_sessao.travar() = 60s;
    e.t.definir_papel(PapelRede::caixa);  // works on a station too
    // With the limit set to 60 seconds, exactly 60 seconds without use still counts as valid; the
    // 61 seconds added further down go past it.
    e.t.relogio().avancar(60s);
    EXPECT_TRUE(e.chamar(gestao_situacao).starts_with(R"({"nome":)"));
    e.t.relogio().avancar(61s);
    // The expiry is told once. That call also drops the session, so the next one gets the sentence
    // for nobody signed in.
    EXPECT_EQ(e.chamar(gestao_situacao), "Sua sessão expirou. Entre de novo.");
    EXPECT_EQ(e.chamar(gestao_situacao), "Entre com seu usuário e senha.");
}

TEST(Entrada, ArgumentosSemEcoDaSenha) {
    EntradaTeste e;
    e.criar("ana");
    EXPECT_EQ(e.chamar(gestao_entrar, R"({"login":"ana"})"),
              "O comando comando precisa do argumento senha.");
    // The password goes in as a number to force a type error. The message has to name the argument
    // senha but must not repeat the value, since error texts can end up on a screen or in a log.
    const std::string erro = e.chamar(gestao_entrar, R"({"login":"ana","senha":12345678})");
    EXPECT_EQ(erro.find("12345678"), std::string::npos) << erro;
    EXPECT_NE(erro.find("senha"), std::string::npos) << erro;
    EXPECT_TRUE(e.auditoria().empty());
}

}  // namespace
}  // namespace quorvel::app
