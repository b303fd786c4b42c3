/*
 * Starts real child processes and checks how they are watched, waited for, stopped and given their
 * environment and folder. Where a child's view matters, its script exits at once if the view is
 * right and sleeps 30 seconds if not. The last test runs programs to their end and compares the
 * collected output and exit code.
 */
#include "so/processos.hpp"

#include <gtest/gtest.h>
#include <signal.h>

#include <chrono>
#include <filesystem>
#include <thread>

namespace quorvel::so {
namespace {

// Polls until the process reports its end (or a minute at least passes, on a loaded machine).
bool termina_logo(Processo& p) {
    // 6000 rounds of 10 ms give the 60 seconds.
    for (int i = 0; i < 6000; ++i) {
        // Compares with a filled optional, so an empty answer, from a handle that watches no
        // process, does not count as an end.
        if (p.terminou() == std::optional<bool>(true)) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return false;
}

TEST(Processos, AcompanhaEEncerraUmProgramaQueNaoTerminaSozinho) {
    auto p = Processo::iniciar("/bin/sleep", {"30"});
    ASSERT_TRUE(p.ok()) << p.erro();
    EXPECT_GT(p->id(), 0);
    EXPECT_EQ(p->terminou(), std::optional<bool>(false));
    const auto antes = std::chrono::steady_clock::now();
    p->encerrar();
    // Far below the child's 30 seconds, so a pass means it was ended early and not waited out.
    EXPECT_LT(std::chrono::steady_clock::now() - antes, std::chrono::seconds(5));
    EXPECT_EQ(p->terminou(), std::optional<bool>(true));
    p->encerrar();  // a second stop does nothing
}

TEST(Processos, EsperarDaOCodigoDeSaida) {
    for (int codigo : {0, 1, 3}) {
        auto p = Processo::iniciar("/bin/sh", {"-c", "exit " + std::to_string(codigo)});
        ASSERT_TRUE(p.ok()) << p.erro();
        EXPECT_EQ(p->esperar(), std::optional<int>(codigo));
        EXPECT_EQ(p->esperar(), std::nullopt);  // reaped already
    }
    // A process killed by a signal has no exit code, so the first wait already returns empty.
    auto morto = Processo::iniciar("/bin/sh", {"-c", "kill -9 $$"});
    ASSERT_TRUE(morto.ok());
    EXPECT_EQ(morto->esperar(), std::nullopt);
}

TEST(Processos, VariaveisAcrescentadasEPastaDeTrabalhoChegamAoFilho) {
    const auto pasta = std::filesystem::temp_directory_path();
    // The child ends at once only when it sees both; otherwise it sleeps.
    const std::string roteiro = "test \"$QV_TESTE_PORTA\" = 4242 && test \"$(pwd -P)\" = \"" +
                                std::filesystem::canonical(pasta).string() +
                                "\" && exit 0; sleep 30";
    auto p = Processo::iniciar("/bin/sh", {"-c", roteiro}, {"QV_TESTE_PORTA=4242"}, pasta);
    ASSERT_TRUE(p.ok()) << p.erro();
    EXPECT_TRUE(termina_logo(*p));
}

TEST(Processos, AVariavelDadaSubstituiADoAmbiente) {
    setenv("QV_TESTE_PORTA", "1", 1);
    auto p =
        Processo::iniciar("/bin/sh", {"-c", "test \"$QV_TESTE_PORTA\" = 7 && exit 0; sleep 30"},
                          {"QV_TESTE_PORTA=7"});
    // The child received its environment at the start, so removing the variable here affects just
    // this process.
    unsetenv("QV_TESTE_PORTA");
    ASSERT_TRUE(p.ok());
    EXPECT_TRUE(termina_logo(*p));
}

TEST(Processos, ProgramaInexistenteEhRecusadoELargarUmProcessoOEncerra) {
    EXPECT_FALSE(Processo::iniciar("/nao/existe/programa", {}).ok());
    // Declared outside the block because the check needs the number after both handles are gone.
    pid_t id = 0;
    {
        auto p = Processo::iniciar("/bin/sleep", {"30"});
        ASSERT_TRUE(p.ok());
        id = p->id();
        Processo movido = std::move(*p);
        EXPECT_EQ(p->terminou(), std::nullopt);  // the moved-from handle watches nothing
    }
    // Signal 0 delivers nothing and just tests whether the process exists. A child that ended but
    // was not reaped would still be found, so a failure here shows it was collected.
    EXPECT_NE(kill(id, 0), 0) << "dropping the handle reaped the child";
}

TEST(Processos, PortaLocalLivre) {
    auto porta = porta_local_livre();
    ASSERT_TRUE(porta.has_value());
    EXPECT_GT(*porta, 0);
}

TEST(Processos, ExecutarProgramaColheSaidaECodigo) {
    struct Caso {
        const char* script;
        std::size_t limite;
        int codigo;
        std::string saida;
    };
    for (const auto& c : {
             // The fields are script, output limit, exit code and kept output. With a limit of 10,
             // the 100000 characters are cut to ten x and the code is still 0. A killed program
             // gives -1 and keeps what it printed before, and error output is left out.
             Caso{"printf 'linha 1\\nlinha 2'; exit 3", 1024, 3, "linha 1\nlinha 2"},
             Caso{"head -c 100000 /dev/zero | tr '\\0' x", 10, 0, "xxxxxxxxxx"},
             Caso{"printf antes; kill -9 $$", 1024, -1, "antes"},
             Caso{"echo erro >&2", 1024, 0, ""},
         }) {
        auto saida = executar_programa("sh", {"-c", c.script}, c.limite);
        ASSERT_TRUE(saida) << c.script << ": " << saida.erro();
        EXPECT_EQ(saida->codigo, c.codigo) << c.script;
        EXPECT_EQ(saida->saida, c.saida) << c.script;
    }
    EXPECT_FALSE(executar_programa("/nao/existe/programa", {}));
}

}  // namespace
}  // namespace quorvel::so
