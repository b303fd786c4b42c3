// One program per data folder, from outside: a second quorvel-driver on a folder that a running
// one holds ends at once with its sentence and a non-zero exit, leaving the first working; once
// the first has ended, the folder is free again. A killed holder frees it too.
#include <gtest/gtest.h>

#include <sys/wait.h>

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <fstream>

#include "so/trava_pasta.hpp"
#include "testes/apoio/banco_temporario.hpp"
#include "testes/apoio/driver.hpp"

namespace quorvel::app {
namespace {

using nlohmann::json;
using testes::Driver;

bool entrar(Driver& d) {
    return d.chamar("gestao_entrar", json{{"login", "ana"}, {"senha", "senha-do-socio"}})
        .contains("ok");
}

TEST(PastaUnica, SegundoDriverNaMesmaPastaTerminaComFrase) {
    testes::PastaTemporaria pasta;
    const auto ambiente = testes::ambiente_com({{"KX_QV_PASTA_DADOS", (pasta / "dados").string()},
                                                {"KX_QV_DEMO", std::nullopt},
                                                {"XDG_CONFIG_HOME", (pasta / "config").string()}});
    Driver primeiro({}, ambiente);
    testes::instalar_escritorio(primeiro);

    Driver segundo({}, ambiente);
    EXPECT_EQ(segundo.esperar_fim(), 1);
    EXPECT_NE(segundo.erros().find("O Quorvel já está aberto com esta pasta de dados."),
              std::string::npos)
        << segundo.erros();
    EXPECT_TRUE(entrar(primeiro));

    // Another folder is another office.
    Driver outro({}, testes::ambiente_com({{"KX_QV_PASTA_DADOS", (pasta / "outros").string()},
                                           {"KX_QV_DEMO", std::nullopt},
                                           {"XDG_CONFIG_HOME", (pasta / "config").string()}}));
    testes::instalar_escritorio(outro);
    EXPECT_EQ(outro.esperar_fim(), 0);

    // A holder killed outright frees the folder as one that ended.
    ::kill(primeiro.pid(), SIGKILL);
    EXPECT_EQ(primeiro.esperar_fim(), -SIGKILL);
    Driver depois({}, ambiente);
    EXPECT_TRUE(entrar(depois));
    EXPECT_EQ(depois.esperar_fim(), 0);
}

TEST(PastaUnica, TravaDoProprioProcessoValeDeNovo) {
    testes::PastaTemporaria pasta;
    ASSERT_EQ(so::travar_pasta_dados(pasta.caminho()).valor(), true);
    EXPECT_EQ(so::travar_pasta_dados(pasta.caminho()).valor(), true);
    EXPECT_FALSE(so::travar_pasta_dados(pasta / "nao-existe"));
}

bool tem_programa(const char* nome) {
    return std::system((std::string("command -v ") + nome + " >/dev/null 2>&1").c_str()) == 0;
}

// The program itself, twice on one data folder, on a virtual screen with a session bus: the
// second start brings the first one's hidden window back and ends with the sentence.
TEST(PastaUnica, SegundaJanelaTrazAPrimeiraParaAFrenteETermina) {
    if (!tem_programa("Xvfb") || !tem_programa("xdotool") || !tem_programa("dbus-run-session"))
        GTEST_SKIP() << "sem Xvfb, xdotool ou dbus-run-session";
    testes::PastaTemporaria pasta;
    const auto programa = testes::pasta_da_compilacao() / "quorvel";
    std::ofstream(pasta / "roteiro.sh")
        << "export KX_QV_PASTA_DADOS='" << (pasta / "dados").string() << "'\n"
        << "unset KX_QV_DEMO\n"
        << "'" << programa.string() << "' 2>/dev/null &\n"
        << "pid=$!\n"
        << "janela() { xdotool search --onlyvisible --name '^Quorvel$' 2>/dev/null | head -1; }\n"
        << "for i in $(seq 1 150); do w=$(janela); [ -n \"$w\" ] && break; sleep 0.2; done\n"
        << "[ -n \"$w\" ] || { echo sem-janela; kill $pid; exit 0; }\n"
        << "xdotool windowunmap \"$w\"\n"
        << "for i in $(seq 1 50); do [ -z \"$(janela)\" ] && break; sleep 0.1; done\n"
        << "[ -z \"$(janela)\" ] && echo escondida\n"
        << "'" << programa.string() << "' 2>'" << (pasta / "erros").string() << "'\n"
        << "echo segundo=$?\n"
        << "for i in $(seq 1 50); do [ -n \"$(janela)\" ] && break; sleep 0.1; done\n"
        << "[ -n \"$(janela)\" ] && echo na-frente\n"
        << "kill -0 $pid && echo vivo\n"
        << "kill $pid; wait $pid; exit 0\n";
    const std::string comando = "HOME='" + pasta.caminho().string() + "' XDG_CONFIG_HOME='" +
                                (pasta / "config").string() +
                                "' timeout 120 dbus-run-session -- sh '" QV_TELA_VIRTUAL "' sh '" +
                                (pasta / "roteiro.sh").string() + "' 2>&1";
    std::string saida;
    if (FILE* p = popen(comando.c_str(), "r")) {
        char bloco[4096];
        while (std::size_t n = std::fread(bloco, 1, sizeof bloco, p))
            saida.append(bloco, n);
        pclose(p);
    }
    EXPECT_NE(saida.find("escondida"), std::string::npos) << saida;
    EXPECT_NE(saida.find("segundo=1"), std::string::npos) << saida;
    EXPECT_NE(saida.find("na-frente"), std::string::npos) << saida;
    EXPECT_NE(saida.find("vivo"), std::string::npos) << saida;
    std::ifstream f(pasta / "erros");
    const std::string erros{std::istreambuf_iterator<char>(f), {}};
    EXPECT_NE(erros.find("O Quorvel já está aberto com esta pasta de dados."), std::string::npos)
        << erros;
}

}  // namespace
}  // namespace quorvel::app
