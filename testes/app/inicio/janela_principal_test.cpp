/*
 * Exercises closing, hiding and the tray menu against a screenless shell, with no real window or
 * desktop. JanelaDeTeste builds the application and its network role; a test then prepares the
 * window or the tray, sends requests through the shell and reads back visibility and the event
 * loop's exit code. SozinhoComBackup adds a database and a thread running one backup cycle, which
 * sleeps until the closing raises the acordar_backup signal. The state must be filled in before
 * that thread starts, and the thread joined before the archives are listed.
 */
#include "app/inicio/janela_principal.hpp"

#include <gtest/gtest.h>

#include "app/estado/aplicacao.hpp"
#include "app/estado/estado.hpp"
#include "so/shell_sem_tela.hpp"

#include <algorithm>
#include <thread>

#include "app/servicos/agendador_backup.hpp"
#include "backup/pastas.hpp"
#include "dados/backup.hpp"
#include "testes/apoio/banco_temporario.hpp"
#include "testes/apoio/variavel_temporaria.hpp"

namespace quorvel::app {
namespace {

// An application over the screenless shell with its main window, in a given network role.
struct JanelaDeTeste {
    explicit JanelaDeTeste(std::optional<PapelRede> papel,
                           std::vector<std::string> argumentos = {"quorvel"})
        : app(shell, execucao, relogio, so::arquivos_do_sistema(), criar_contexto(),
              integracoes::configuracao_compilada(), std::move(argumentos),
              so::InicioComSessao("teste", "Teste", {})) {
        // The window has to exist first: janela() dereferences the shell's pointer to "main"
        // without a check.
        EXPECT_TRUE(shell.criar_janela(so::DefinicaoJanela{}, {}).ok());
        // Without a role no Estado is registered and estado stays null, which is how
        // SemEstadoNaoEServidor gets an application with no state.
        if (papel) {
            estado = std::make_shared<Estado>(relogio);
            estado->estado_rede->travar().value()->papel = *papel;
            app.registrar_estado(estado);
        }
    }
    so::JanelaSemTela& janela() { return *shell.janela("main"); }
    // The exit code the event loop ends with, if the application was asked to end.
    std::optional<int> saida() {
        std::optional<int> codigo;
        // The posted task guarantees that the loop returns. If the application had already asked
        // to end, its code is the one expected from executar; if not, -1 comes back and is turned
        // into nullopt. So -1 can't be told apart as a real exit code.
        shell.postar([&] { shell.sair(-1); });
        int c = shell.executar([] {});
        if (c != -1) codigo = c;
        return codigo;
    }

    // Members are built in this order whatever the initializer list says. app receives shell,
    // execucao and relogio, so it must stay after them; it's also destroyed before them.
    so::ShellSemTela shell;
    so::Execucao execucao{1, 1};
    base::RelogioFalso relogio;
    std::shared_ptr<Estado> estado;
    Aplicacao app;
};

TEST(JanelaPrincipal, FecharEncerraForaDoServidor) {
    for (auto papel : {PapelRede::sozinho, PapelRede::caixa}) {
        // A new fixture for each role, since closing removes the window and ends the loop. The
        // state has no database here, so the close is granted at once, unlike in the
        // SozinhoComBackup tests.
        JanelaDeTeste t(papel);
        preparar_janela_principal(t.app);
        EXPECT_TRUE(t.shell.pedir_fechar("main"));
        EXPECT_EQ(t.shell.janela("main"), nullptr);
        EXPECT_EQ(t.saida(), 0);
    }
}

TEST(JanelaPrincipal, FecharNoServidorSoEsconde) {
    JanelaDeTeste t(PapelRede::servidor);
    preparar_janela_principal(t.app);
    // False means the close was refused: the window object survives, hidden, and the loop gets no
    // exit request.
    EXPECT_FALSE(t.shell.pedir_fechar("main"));
    ASSERT_NE(t.shell.janela("main"), nullptr);
    EXPECT_FALSE(t.janela().visivel());
    EXPECT_EQ(t.saida(), std::nullopt);
}

TEST(JanelaPrincipal, ODecisaoSegueOPapelDoMomento) {
    JanelaDeTeste t(PapelRede::servidor);
    preparar_janela_principal(t.app);
    EXPECT_FALSE(t.shell.pedir_fechar("main"));
    // The window isn't prepared again after the role changes, so the second answer shows that the
    // role is read at each request and not kept from preparar_janela_principal.
    t.estado->estado_rede->travar().value()->papel = PapelRede::sozinho;
    EXPECT_TRUE(t.shell.pedir_fechar("main"));
}

TEST(JanelaPrincipal, TravaDaRedeInutilizavelDeixaFechar) {
    JanelaDeTeste t(PapelRede::servidor);
    preparar_janela_principal(t.app);
    // The stored role is still servidor, but with the lock unusable papel_atual falls back to
    // caixa. The close is then granted, so a broken lock can't leave a window that refuses to
    // close.
    t.estado->estado_rede->envenenar();
    EXPECT_EQ(papel_atual(*t.estado->estado_rede), PapelRede::caixa);
    EXPECT_FALSE(servidor_ativo(t.app));
    EXPECT_TRUE(t.shell.pedir_fechar("main"));
}

TEST(JanelaPrincipal, SemEstadoNaoEServidor) {
    JanelaDeTeste t(std::nullopt);
    EXPECT_FALSE(servidor_ativo(t.app));
}

TEST(JanelaPrincipal, BandejaAoIniciarSoEscondeNoServidor) {
    JanelaDeTeste servidor(PapelRede::servidor, {"quorvel", "--bandeja"});
    preparar_janela_principal(servidor.app);
    EXPECT_FALSE(servidor.janela().visivel());

    JanelaDeTeste sozinho(PapelRede::sozinho, {"quorvel", "--bandeja"});
    preparar_janela_principal(sozinho.app);
    EXPECT_TRUE(sozinho.janela().visivel());

    // The argument is matched whole: "--bandeja=1" leaves even a server's window visible.
    JanelaDeTeste sem_argumento(PapelRede::servidor, {"quorvel", "--bandeja=1"});
    preparar_janela_principal(sem_argumento.app);
    EXPECT_TRUE(sem_argumento.janela().visivel());
}

TEST(Bandeja, IconeEMenu) {
    JanelaDeTeste t(PapelRede::servidor);
    ASSERT_TRUE(criar_bandeja(t.app).ok());
    const auto& bandeja = *t.shell.bandeja();
    EXPECT_EQ(bandeja.id, "principal");
    EXPECT_EQ(bandeja.dica, "Quorvel");
    EXPECT_FALSE(bandeja.menu_no_clique_esquerdo);
    ASSERT_EQ(bandeja.itens.size(), 2u);
    EXPECT_EQ(bandeja.itens[0].id, "abrir");
    EXPECT_EQ(bandeja.itens[0].rotulo, "Abrir Quorvel");
    EXPECT_EQ(bandeja.itens[1].id, "sair");
    EXPECT_EQ(bandeja.itens[1].rotulo, "Sair (desliga o servidor do escritório)");
}

TEST(Bandeja, CliqueEsquerdoEAbrirMostramAJanela) {
    JanelaDeTeste t(PapelRede::servidor);
    ASSERT_TRUE(criar_bandeja(t.app).ok());
    const auto& bandeja = *t.shell.bandeja();
    // Minimizes as well as hides, so that the checks below prove the window is restored and
    // focused, not merely shown.
    auto esconder = [&] {
        t.janela().minimizar();
        t.janela().esconder();
    };

    // Pressing the left button is a separate event from clicking it, and must not show the window
    // by itself.
    for (auto evento : {so::EventoBandeja::botao_esquerdo_apertado,
                        so::EventoBandeja::clique_direito, so::EventoBandeja::clique_meio,
                        so::EventoBandeja::clique_duplo, so::EventoBandeja::ponteiro}) {
        esconder();
        bandeja.ao_evento(evento);
        EXPECT_FALSE(t.janela().visivel());
    }
    esconder();
    bandeja.ao_evento(so::EventoBandeja::clique_esquerdo);
    EXPECT_TRUE(t.janela().visivel());
    EXPECT_FALSE(t.janela().minimizada());
    EXPECT_TRUE(t.janela().focada());

    esconder();
    // Identifiers are case-sensitive and unknown ones are ignored, so the window is still hidden
    // after both calls.
    bandeja.ao_escolher("ABRIR");
    bandeja.ao_escolher("outro");
    EXPECT_FALSE(t.janela().visivel());
    bandeja.ao_escolher("abrir");
    EXPECT_TRUE(t.janela().visivel());
    EXPECT_FALSE(t.janela().minimizada());
    EXPECT_TRUE(t.janela().focada());
    EXPECT_EQ(t.saida(), std::nullopt);
}

TEST(Bandeja, SairEncerraComCodigoZeroAteNoServidor) {
    JanelaDeTeste t(PapelRede::servidor);
    ASSERT_TRUE(criar_bandeja(t.app).ok());
    t.shell.bandeja()->ao_escolher("sair");
    EXPECT_EQ(t.saida(), 0);
}

TEST(Bandeja, SairNoServidorEsperaOBackupDeFechamento) {
    JanelaDeTeste t(PapelRede::servidor);
    testes::BancoTemporario banco;
    // Keeps the configuration folder inside the temporary one, away from that of the user running
    // the tests.
    testes::VariavelTemporaria xdg{"XDG_CONFIG_HOME", (banco.pasta() / "config").c_str()};
    t.estado->banco = banco.compartilhado();
    t.estado->pasta_dados = banco.pasta().caminho();
    t.estado->computador = "SERVIDOR";
    ASSERT_TRUE(criar_bandeja(t.app).ok());
    // The scheduler's next cycle, woken by the signal "Sair" raises.
    std::thread agendador([agenda = agenda_do_estado(*t.estado)]() mutable {
        ciclo_backup(agenda, agenda.acordar_backup->esperar_por(std::chrono::seconds(30)));
    });
    t.shell.bandeja()->ao_escolher("sair");
    EXPECT_FALSE(t.janela().visivel());
    // saida() won't do here: its posted sair(-1) could end the loop before the closing backup is
    // done.
    EXPECT_EQ(t.shell.executar([] {}), 0);
    agendador.join();
    const auto lista = backup::listar_pasta_backups(banco.pasta() / "backups", "padrao");
    ASSERT_EQ(lista.size(), 1u);
    EXPECT_EQ(lista[0].motivo, "fechamento");
}

// A computer working alone, with its database and automatic backups on (the default), and the
// scheduler's next cycle on a thread of its own, woken by the closing.
struct SozinhoComBackup {
    SozinhoComBackup() {
        t.estado->banco = banco.compartilhado();
        t.estado->pasta_dados = banco.pasta().caminho();
        t.estado->computador = "SALA-1";
        preparar_janela_principal(t.app);
        agendador = std::thread([agenda = agenda_do_estado(*t.estado)]() mutable {
            ciclo_backup(agenda, agenda.acordar_backup->esperar_por(std::chrono::seconds(30)));
        });
    }
    // Covers tests that stop early on a failed assertion; destroying a thread that is still
    // joinable would terminate the whole test program. Joining in the body also comes before the
    // database and the state are destroyed.
    ~SozinhoComBackup() {
        if (agendador.joinable()) agendador.join();
    }
    std::vector<backup::EntradaBackup> arquivos() {
        return backup::listar_pasta_backups(banco.pasta() / "backups", "padrao");
    }
    bool avisou_a_pagina() {
        const auto& scripts = t.janela().scripts();
        // Exactly one notice is required, so a repeated close request that told the page again
        // would fail.
        return std::count(scripts.begin(), scripts.end(), std::string(kScriptAvisoDeFechamento)) ==
               1;
    }
    // Runs the loop until the program ends: the page was told, and one closing archive is there.
    void conferir_backup_de_fechamento() {
        EXPECT_EQ(t.shell.executar([] {}), 0);
        // Joined before listing, so the cycle has finished with the folder. The destructor then
        // finds nothing left to join.
        agendador.join();
        EXPECT_TRUE(avisou_a_pagina());
        const auto lista = arquivos();
        ASSERT_EQ(lista.size(), 1u);
        EXPECT_EQ(lista[0].motivo, "fechamento");
    }

    JanelaDeTeste t{PapelRede::sozinho};
    testes::BancoTemporario banco;
    // Must be declared after banco, whose folder its initializer reads.
    testes::VariavelTemporaria xdg{"XDG_CONFIG_HOME", (banco.pasta() / "config").c_str()};
    std::thread agendador;
};

TEST(JanelaPrincipal, FecharSozinhoFazOBackupDeFechamentoAntesDeEncerrar) {
    SozinhoComBackup s;
    EXPECT_FALSE(s.t.shell.pedir_fechar("main"));
    // The window stays, and a second request while the backup runs changes nothing.
    EXPECT_FALSE(s.t.shell.pedir_fechar("main"));
    ASSERT_NE(s.t.shell.janela("main"), nullptr);
    EXPECT_TRUE(s.t.janela().visivel());
    s.conferir_backup_de_fechamento();
}

TEST(Bandeja, SairSozinhoFazOBackupDeFechamentoComAJanelaAvisando) {
    SozinhoComBackup s;
    ASSERT_TRUE(criar_bandeja(s.t.app).ok());
    s.t.shell.bandeja()->ao_escolher("sair");
    EXPECT_TRUE(s.t.janela().visivel());
    s.conferir_backup_de_fechamento();
}

TEST(JanelaPrincipal, FecharSozinhoComBackupDesligadoEncerraSemBackup) {
    SozinhoComBackup s;
    // Written after the constructor has prepared the window, so the setting has to be read when
    // closing and not earlier.
    ASSERT_TRUE(dados::gravar_config_backup(*s.banco.compartilhado(), false, 4, std::nullopt));
    // The request is refused even with backups off; the program ends through the loop, with code
    // 0, instead of in this call.
    EXPECT_FALSE(s.t.shell.pedir_fechar("main"));
    EXPECT_EQ(s.t.shell.executar([] {}), 0);
    s.t.estado->acordar_backup->sinalizar();  // lets the idle scheduler thread end
    s.agendador.join();
    EXPECT_FALSE(s.avisou_a_pagina());
    // Checked after the join, because the cycle woken by hand must not leave an archive either.
    EXPECT_TRUE(s.arquivos().empty());
}

}  // namespace
}  // namespace quorvel::app
