/*
 * Runs configurar_aplicacao inside the test process and checks the application state it registers.
 * The fixture builds an Aplicacao over a temporary folder, a fake clock and the screenless shell,
 * and creates a window before the set-up is called. A test arranges the program folder, the
 * arguments or a tray failure first, calls the set-up once, and then reads the state through
 * app.estado(). The calculator's situation can change on another thread, so it is read through a
 * lock and, where a start task may run, polled until it leaves the starting phase.
 */
#include "app/inicio/configuracao.hpp"

#include <gtest/gtest.h>

#include <chrono>
#include <fstream>
#include <thread>

#include "app/estado/aplicacao.hpp"
#include "app/estado/estado.hpp"
#include "so/shell_sem_tela.hpp"
#include "testes/apoio/banco_temporario.hpp"
#include "testes/apoio/calculadora_teste.hpp"
#include "testes/apoio/variavel_temporaria.hpp"

namespace quorvel::app {
namespace {

using testes::VariavelTemporaria;

// The set-up over the screenless shell, with the main window made and the given program folder.
struct Configuracao {
    // The program folder is only a path while app is being built; the body creates it afterwards.
    // Tests put calculator files in it before calling configurar_aplicacao, so the set-up has to
    // run after the constructor, not in it.
    explicit Configuracao(std::vector<std::string> argumentos = {"quorvel"})
        : app(shell, execucao, relogio, so::arquivos_do_sistema(), criar_contexto(),
              servicos_com_pasta(pasta / "programa"), std::move(argumentos),
              so::InicioComSessao("teste", "Teste", {})) {
        std::filesystem::create_directory(pasta / "programa");
        // ModoNormal dereferences the window named "main" after the set-up, so a window has to
        // exist before the set-up runs.
        EXPECT_TRUE(shell.criar_janela(so::DefinicaoJanela{}, {}).ok());
    }
    static integracoes::ConfiguracaoServicos servicos_com_pasta(const std::filesystem::path& p) {
        // Only the program folder differs from the compiled configuration, so the set-up looks for
        // the calculator in the temporary folder.
        auto servicos = integracoes::configuracao_compilada();
        servicos.pasta_programa = p.string();
        return servicos;
    }
    EstadoCalculadora calculadora() {
        // Returns a copy of the situation, so a caller can inspect it while the start task goes
        // on. It dereferences app.estado(), which makes it usable only after the set-up has
        // registered the state.
        return (*app.estado()->estado_calculadora->travar())->situacao;
    }
    // The situation once the start task (if any) has finished.
    EstadoCalculadora calculadora_apos_inicio() {
        // At most 6000 waits of 10 ms, about one minute. Running out of time raises no failure
        // here: the starting situation is returned and the caller's comparison of the text fails
        // instead.
        for (int i = 0; i < 6000 && calculadora().fase == EstadoCalculadora::Fase::iniciando; ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        return calculadora();
    }

    // Members are built in this order and destroyed in reverse. The folder comes first because the
    // variables below use its path, and app comes last, so what its constructor was given outlives
    // it.
    testes::PastaTemporaria pasta;
    // This names the data folder without creating it, which lets the tests tell whether the set-up
    // did.
    VariavelTemporaria dados{"KX_QV_PASTA_DADOS", (pasta / "dados").c_str()};
    VariavelTemporaria demo{"KX_QV_DEMO", nullptr};
    VariavelTemporaria computador{"COMPUTERNAME", "Sala_1-Recepção"};
    VariavelTemporaria configuracao{"XDG_CONFIG_HOME", (pasta / "config").c_str()};
    so::ShellSemTela shell;
    so::Execucao execucao{1, 2};
    base::RelogioFalso relogio{
        std::chrono::system_clock::time_point(std::chrono::seconds(1772719629))};
    Aplicacao app;
};

TEST(Configuracao, ModoNormal) {
    Configuracao t;
    ASSERT_TRUE(configurar_aplicacao(t.app).ok());
    auto estado = t.app.estado();
    ASSERT_NE(estado, nullptr);
    EXPECT_FALSE(estado->demonstracao);
    // The computer name loses what is not an ASCII letter, digit or hyphen here: "Sala_1-Recepção"
    // drops the underscore, ç and ã, leaving "Sala1-Recepo".
    EXPECT_EQ(estado->computador, "Sala1-Recepo");
    EXPECT_EQ(estado->pasta_dados, t.pasta / "dados");
    EXPECT_TRUE(std::filesystem::exists(t.pasta / "dados" / "loja.db"));
    EXPECT_FALSE(estado->banco->em_memoria());
    EXPECT_EQ(papel_atual(*estado->estado_rede), PapelRede::sozinho);
    // A fresh data folder: the seal check made its key.
    EXPECT_EQ(*estado->estado_selo.ler(), (EstadoSelo{EstadoSelo::Tipo::Novo, {}}));
    EXPECT_TRUE(std::filesystem::exists(t.pasta / "dados" / "usuarios.selo"));
    EXPECT_EQ(*estado->tempo_sessao.ler(), std::nullopt);
    EXPECT_FALSE(estado->sessao_gerencia.ler()->has_value());
    // No wait is needed: without a calculator folder the phase is already ausente when the set-up
    // returns.
    EXPECT_EQ(t.calculadora().fase, EstadoCalculadora::Fase::ausente);
    EXPECT_EQ(t.calculadora().texto,
              "A calculadora da Receita não está instalada neste computador.");
    EXPECT_TRUE(t.shell.bandeja().has_value());
    EXPECT_TRUE(t.shell.janela("main")->visivel());
    EXPECT_FALSE(t.app.registrar_estado(std::make_shared<Estado>(t.relogio)))
        << "the state is registered once";
}

TEST(Configuracao, ModoDemonstracaoNaoTocaNaPastaDeDados) {
    Configuracao t({"quorvel", "--demo"});
    std::filesystem::create_directory(t.pasta / "programa" / "calculadora-receita");
    ASSERT_TRUE(configurar_aplicacao(t.app).ok());
    auto estado = t.app.estado();
    EXPECT_TRUE(estado->demonstracao);
    EXPECT_EQ(estado->pasta_dados, std::nullopt);
    EXPECT_TRUE(estado->banco->em_memoria());
    // The variable that names the data folder is still set, so its absence shows that the mode,
    // not a missing setting, kept the set-up from making it.
    EXPECT_FALSE(std::filesystem::exists(t.pasta / "dados"));
    EXPECT_EQ(*estado->estado_selo.ler(), std::nullopt);
    // No calculator in demonstration mode, even with its folder present.
    EXPECT_EQ(t.calculadora().fase, EstadoCalculadora::Fase::ausente);
    EXPECT_EQ(t.calculadora().texto, "A calculadora da Receita não foi iniciada.");
}

TEST(Configuracao, CalculadoraSoComSuaPasta) {
    {
        // The start task checks the installation; the launch is off in this release.
        Configuracao t;
        testes::instalar_calculadora_falsa(t.pasta / "programa");
        ASSERT_TRUE(configurar_aplicacao(t.app).ok());
        EXPECT_EQ(t.calculadora_apos_inicio().texto,
                  "A calculadora da Receita não vem nesta versão do programa.");
    }
    {
        Configuracao t;
        std::filesystem::create_directory(t.pasta / "programa" / "calculadora-receita");
        ASSERT_TRUE(configurar_aplicacao(t.app).ok());
        EXPECT_EQ(t.calculadora_apos_inicio().texto,
                  "A calculadora da Receita não está instalada neste computador.");
    }
    {
        Configuracao t;
        // A plain file with the folder's name counts as no installation, and the phase is settled
        // as soon as the set-up returns.
        std::ofstream(t.pasta / "programa" / "calculadora-receita") << "um arquivo";
        ASSERT_TRUE(configurar_aplicacao(t.app).ok());
        EXPECT_EQ(t.calculadora().fase, EstadoCalculadora::Fase::ausente);
        EXPECT_EQ(t.calculadora().texto,
                  "A calculadora da Receita não está instalada neste computador.");
    }
}

TEST(Configuracao, FalhaDaBandejaParaAPartidaComOEstadoRegistrado) {
    Configuracao t({"quorvel", "--demo"});
    t.shell.falhar_bandeja("sem bandeja");
    auto r = configurar_aplicacao(t.app);
    ASSERT_FALSE(r.ok());
    EXPECT_EQ(r.erro(), "sem bandeja");
    // The state is registered before the tray is made, so a tray failure stops the set-up but
    // leaves the state in place.
    EXPECT_NE(t.app.estado(), nullptr);
}

}  // namespace
}  // namespace quorvel::app
