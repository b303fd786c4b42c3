// The standalone fake lookup service that outside tests start: its first line, its canned
// answers as the lookups read them, and its clean exit when its input closes.
#include <gtest/gtest.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <nlohmann/json.hpp>
#include <string>

#include "integracoes/cep.hpp"
#include "integracoes/cnpj.hpp"

// POSIX leaves this declaration to the program. It is passed on so that the child runs with the
// same environment as the test.
extern char** environ;

namespace quorvel::integracoes {
namespace {

// Starts the service as a child process joined to the test by two pipes. The -1 and null starting
// values mark what hasn't been opened yet, so TearDown can release just what SetUp reached,
// including after a skip or a failed assertion.
class ConsultaFalsa : public ::testing::Test {
  protected:
    pid_t pid = -1;
    int entrada = -1;  // the child's standard input
    FILE* saida = nullptr;
    std::string endereco;
    std::string ca;

    void SetUp() override {
        const char* build = std::getenv("QV_BUILD");
        if (!build) GTEST_SKIP() << "QV_BUILD not set";
        const std::string programa = std::string(build) + "/quorvel-consulta-falsa";
        // In each pair, index 0 is the reading end and index 1 the writing end.
        int para_filho[2], do_filho[2];
        ASSERT_EQ(pipe(para_filho), 0);
        ASSERT_EQ(pipe(do_filho), 0);
        posix_spawn_file_actions_t acoes;
        posix_spawn_file_actions_init(&acoes);
        posix_spawn_file_actions_adddup2(&acoes, para_filho[0], STDIN_FILENO);
        posix_spawn_file_actions_adddup2(&acoes, do_filho[1], STDOUT_FILENO);
        // The child must not keep a writing end of its own input, or that input would never reach
        // its end when the test closes it.
        posix_spawn_file_actions_addclose(&acoes, para_filho[1]);
        posix_spawn_file_actions_addclose(&acoes, do_filho[0]);
        char* argv[] = {const_cast<char*>(programa.c_str()), nullptr};
        ASSERT_EQ(posix_spawn(&pid, programa.c_str(), &acoes, nullptr, argv, environ), 0);
        posix_spawn_file_actions_destroy(&acoes);
        close(para_filho[0]);
        // With this copy left open, the read below would wait forever if the child died without
        // writing.
        close(do_filho[1]);
        entrada = para_filho[1];
        saida = fdopen(do_filho[0], "r");
        char linha[4096];
        // This read blocks until the child has printed its line, which takes the place of a sleep
        // while it starts.
        ASSERT_NE(std::fgets(linha, sizeof linha, saida), nullptr);
        const auto j = nlohmann::json::parse(linha);
        endereco = j.at("endereco").get<std::string>();
        ca = j.at("ca").get<std::string>();
    }

    void TearDown() override {
        // The input is closed before the wait because that is what makes the child end. In the
        // reverse order waitpid would hang.
        if (entrada >= 0) close(entrada);
        if (saida) std::fclose(saida);
        if (pid > 0) waitpid(pid, nullptr, 0);
    }
};

TEST_F(ConsultaFalsa, RespondeAsConsultasEEncerraQuandoAEntradaFecha) {
    EXPECT_TRUE(endereco.starts_with("https://127.0.0.1:"));
    EXPECT_TRUE(std::filesystem::exists(ca));

    ConfiguracaoServicos configuracao;
    configuracao.url_cep = endereco;
    configuracao.url_cnpj = endereco;
    configuracao.ca_extra = ca;
    base::RelogioFalso relogio;
    UltimaConsulta ultima;
    const AmbienteConsulta ambiente{configuracao, relogio, ultima, false};
    // The lookups share one record of the last query and need a full second between them. The
    // clock is fake, so the test moves it instead of waiting.
    auto proxima = [&] { relogio.avancar(std::chrono::seconds(1)); };

    auto se = consultar_cep("01001-000", ambiente);
    ASSERT_TRUE(se.ok()) << se.erro();
    EXPECT_EQ(se->municipio, "São Paulo");
    proxima();
    EXPECT_EQ(consultar_cep("12345678", ambiente).erro(), "CEP não encontrado.");
    proxima();
    EXPECT_EQ(consultar_cep("00000500", ambiente).erro(),
              "O serviço de CEP não respondeu. Preencha à mão.");
    proxima();
    EXPECT_EQ(consultar_cep("66666666", ambiente).erro(),
              "Resposta inesperada do serviço de consulta.");
    proxima();
    auto padaria = consultar_cnpj("11.222.333/0001-81", ambiente);
    ASSERT_TRUE(padaria.ok()) << padaria.erro();
    EXPECT_EQ(padaria->razao_social, "Padaria do Joao Ltda");
    proxima();
    EXPECT_EQ(consultar_cnpj("44.444.444/0001-91", ambiente).erro(),
              "Muitas consultas seguidas. Espere um minuto.");
    proxima();
    EXPECT_EQ(consultar_cnpj("22.222.222/0001-91", ambiente).erro(),
              "CNPJ não encontrado na Receita.");

    close(entrada);
    // Resetting this, and pid after the wait, keeps TearDown from closing or waiting a second
    // time.
    entrada = -1;
    int estado = 0;
    ASSERT_EQ(waitpid(pid, &estado, 0), pid);
    pid = -1;
    EXPECT_TRUE(WIFEXITED(estado) && WEXITSTATUS(estado) == 0);
    // The certificate file existed at the start, so its absence shows that the child removed it
    // before leaving.
    EXPECT_FALSE(std::filesystem::exists(ca));
}

}  // namespace
}  // namespace quorvel::integracoes
