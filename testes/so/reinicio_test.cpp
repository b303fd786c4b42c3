#include "so/reinicio.hpp"

#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>

#include "so/shell_sem_tela.hpp"
#include "testes/apoio/banco_temporario.hpp"
#include "testes/apoio/variavel_temporaria.hpp"

namespace quorvel::so {
namespace {

TEST(Reinicio, PedidoDeQualquerThreadTerminaOLacoENaoRelancaNoDriver) {
    for (bool relancar : {true, false}) {
        ShellSemTela shell;
        ReinicioPeloShell reinicio(shell, relancar);
        EXPECT_FALSE(reinicio.pedido());
        std::thread pedido;
        const int codigo =
            shell.executar([&] { pedido = std::thread([&] { reinicio.reiniciar(); }); });
        pedido.join();
        EXPECT_EQ(codigo, 0);
        EXPECT_TRUE(reinicio.pedido());
        EXPECT_EQ(reinicio.relancar(), relancar);
    }
}

// The command that asked for the restart still gets its reply out: the loop goes on serving for
// the grace, however often the restart is asked.
TEST(Reinicio, OLacoAindaAtendeDuranteAFolga) {
    ShellSemTela shell;
    ReinicioPeloShell reinicio(shell, false);
    bool atendido = false;
    const auto inicio = std::chrono::steady_clock::now();
    const int codigo = shell.executar([&] {
        reinicio.reiniciar();
        reinicio.reiniciar();
        shell.postar([&] { atendido = true; });
    });
    EXPECT_EQ(codigo, 0);
    EXPECT_TRUE(atendido);
    EXPECT_GE(std::chrono::steady_clock::now() - inicio, kFolgaReinicio);
}

TEST(Reinicio, DestruidoDuranteAFolgaNaoEncerraNada) {
    ShellSemTela shell;
    const auto inicio = std::chrono::steady_clock::now();
    {
        ReinicioPeloShell reinicio(shell, true);
        reinicio.reiniciar();
        EXPECT_TRUE(reinicio.pedido());
    }
    EXPECT_LT(std::chrono::steady_clock::now() - inicio, kFolgaReinicio);
}

std::string ler(const std::filesystem::path& caminho) {
    std::ifstream f(caminho);
    std::stringstream s;
    s << f.rdbuf();
    return s.str();
}

// A process (a fork of this test) asks for the new start and keeps running a while; the new
// program records the old one's state when it starts, its arguments and its environment.
TEST(Reinicio, NovoProgramaSoComecaDepoisDoFimDoAntigo) {
    testes::PastaTemporaria pasta;
    const auto saida = pasta / "saida";
    testes::VariavelTemporaria variavel("QV_TESTE_REINICIO", "herdada");
    const std::string roteiro =
        "e=$(cut -d' ' -f3 /proc/$QV_PID/stat 2>/dev/null || echo fim); "
        "printf '%s|%s|%s|%s' \"$e\" \"$0\" \"$1\" \"$QV_TESTE_REINICIO\" > " +
        saida.string() + ".parcial && mv " + saida.string() + ".parcial " + saida.string();

    const pid_t antigo = fork();
    ASSERT_GE(antigo, 0);
    if (antigo == 0) {
        setenv("QV_PID", std::to_string(getpid()).c_str(), 1);
        auto iniciado =
            iniciar_depois_do_fim("/bin/sh", {"sh", "-c", roteiro, "nome zero", "um argumento"});
        // Still running here: a new program started too early would find it alive.
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
        _exit(iniciado ? 0 : 1);
    }
    int situacao = 0;
    ASSERT_EQ(waitpid(antigo, &situacao, 0), antigo);
    ASSERT_TRUE(WIFEXITED(situacao));
    ASSERT_EQ(WEXITSTATUS(situacao), 0);
    for (int i = 0; i < 1000 && !std::filesystem::exists(saida); ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    const std::string registro = ler(saida);
    // A zombie (Z) or already gone: the old process had ended.
    EXPECT_TRUE(registro.starts_with("Z|") || registro.starts_with("fim|")) << registro;
    EXPECT_TRUE(registro.ends_with("|nome zero|um argumento|herdada")) << registro;
}

TEST(Reinicio, LinhaVaziaNaoComeca) {
    EXPECT_FALSE(iniciar_depois_do_fim("/bin/sh", {}));
    EXPECT_FALSE(iniciar_depois_do_fim("", {"quorvel"}));
}

}  // namespace
}  // namespace quorvel::so
