// One program per data folder, from outside: a second quorvel-driver on a folder that a running
// one holds ends at once with its sentence and a non-zero exit, leaving the first working, also
// when the folder's lock file was deleted or replaced meanwhile; once the first has ended, the
// folder is free again. A killed holder frees it too. A folder that can't be reserved is refused
// with the reason: not a folder, no permission (as the user nobody), a read-only disk.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>

#include "so/trava_pasta.hpp"
#include "testes/apoio/banco_temporario.hpp"
#include "testes/apoio/driver.hpp"
#include "testes/apoio/programas_teste.hpp"

namespace quorvel::app {
namespace {

using nlohmann::json;
using testes::Driver;
using testes::rodar;
using testes::tem_programa;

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

TEST(PastaUnica, ArquivoDaTravaApagadoOuTrocadoNaoDeixaEntrarOutro) {
    namespace fs = std::filesystem;
    testes::PastaTemporaria pasta;
    const auto dados = pasta / "dados";
    const auto ambiente = testes::ambiente_com({{"KX_QV_PASTA_DADOS", dados.string()},
                                                {"KX_QV_DEMO", std::nullopt},
                                                {"XDG_CONFIG_HOME", (pasta / "config").string()}});
    Driver primeiro({}, ambiente);
    testes::instalar_escritorio(primeiro);
    const auto trava = dados / ".quorvel.trava";
    ASSERT_TRUE(fs::exists(trava));

    struct Caso {
        const char* nome;
        void (*mexer)(const fs::path& arquivo);
    };
    const Caso casos[] = {
        {"apagado", [](const fs::path& arquivo) { fs::remove(arquivo); }},
        {"trocado por outro arquivo",
         [](const fs::path& arquivo) {
             const auto novo = arquivo.parent_path() / "trava-nova";
             std::ofstream(novo) << "";
             fs::rename(novo, arquivo);
         }},
        {"trocado por uma pasta",
         [](const fs::path& arquivo) {
             fs::remove_all(arquivo);
             fs::create_directory(arquivo);
         }},
    };
    for (const auto& caso : casos) {
        SCOPED_TRACE(caso.nome);
        caso.mexer(trava);
        Driver segundo({}, ambiente);
        EXPECT_EQ(segundo.esperar_fim(), 1);
        EXPECT_NE(segundo.erros().find("O Quorvel já está aberto com esta pasta de dados."),
                  std::string::npos)
            << segundo.erros();
        EXPECT_TRUE(entrar(primeiro));
    }
    EXPECT_EQ(primeiro.esperar_fim(), 0);
    fs::remove_all(trava);
    Driver depois({}, ambiente);
    EXPECT_TRUE(entrar(depois));
    EXPECT_EQ(depois.esperar_fim(), 0);
}

// A start of quorvel-driver by the shell: its exit code and what it wrote to standard error.
struct Fim {
    int codigo = -1;
    std::string erros;
};

Fim rodar_driver(const std::string& comando) {
    auto [erros, codigo] = rodar(comando + " </dev/null 2>&1 >/dev/null");
    return {codigo, std::move(erros)};
}

std::string driver_na_pasta(const std::filesystem::path& dados,
                            const std::filesystem::path& config) {
    return "env -u KX_QV_DEMO KX_QV_PASTA_DADOS='" + dados.string() + "' XDG_CONFIG_HOME='" +
           config.string() + "' '" + (testes::pasta_da_compilacao() / "quorvel-driver").string() +
           "'";
}

constexpr std::string_view kSemReserva =
    "Não foi possível reservar a pasta de dados para este programa: ";

TEST(PastaUnica, PastaQueNaoSePodeReservarDizPorque) {
    testes::PastaTemporaria pasta;
    // The user nobody passes through the temporary folder, and owns its own configuration.
    ASSERT_EQ(::chmod(pasta.caminho().c_str(), 0755), 0);
    std::filesystem::create_directory(pasta / "config-nobody");
    ASSERT_EQ(::chown((pasta / "config-nobody").c_str(), 65534, 65534), 0);
    std::ofstream(pasta / "arquivo") << "não é uma pasta";
    std::filesystem::create_directory(pasta / "de-outro");  // root's, 0755
    std::filesystem::create_directory(pasta / "fechada");
    ASSERT_EQ(::chmod((pasta / "fechada").c_str(), 0700), 0);
    const std::string como_nobody = "setpriv --reuid=65534 --regid=65534 --clear-groups ";
    if (!tem_programa("setpriv")) GTEST_SKIP() << "sem setpriv";

    struct Caso {
        const char* nome;
        std::string comando;
        std::string motivo;
    };
    const Caso casos[] = {
        {"não é uma pasta", driver_na_pasta(pasta / "arquivo", pasta / "config"),
         "o caminho não é uma pasta (" + (pasta / "arquivo").string() + ")."},
        {"dentro de um arquivo", driver_na_pasta(pasta / "arquivo" / "dados", pasta / "config"),
         "o caminho não é uma pasta (" + (pasta / "arquivo" / "dados").string() + ")."},
        {"pasta de outro usuário",
         como_nobody + driver_na_pasta(pasta / "de-outro", pasta / "config-nobody"),
         "este usuário não tem permissão para gravar na pasta (" + (pasta / "de-outro").string() +
             ")."},
        {"pasta fechada a outros",
         como_nobody + driver_na_pasta(pasta / "fechada", pasta / "config-nobody"),
         "este usuário não tem permissão para gravar na pasta (" + (pasta / "fechada").string() +
             ")."},
    };
    for (const auto& caso : casos) {
        SCOPED_TRACE(caso.nome);
        const Fim fim = rodar_driver(caso.comando);
        EXPECT_EQ(fim.codigo, 1);
        EXPECT_NE(fim.erros.find(std::string(kSemReserva) + caso.motivo), std::string::npos)
            << fim.erros;
    }
    // Nothing was written where the folder couldn't be reserved.
    EXPECT_TRUE(std::filesystem::is_empty(pasta / "de-outro"));
}

// A folder on a disk mounted read-only, in a mount namespace of its own.
TEST(PastaUnica, PastaEmDiscoSoDeLeituraDizPorque) {
    testes::PastaTemporaria pasta;
    std::filesystem::create_directory(pasta / "disco");
    const std::string montar = "unshare -m sh -c \"mount -t tmpfs -o ro tmpfs '" +
                               (pasta / "disco").string() + "' && exec " +
                               driver_na_pasta(pasta / "disco", pasta / "config") + "\"";
    if (!tem_programa("unshare") || std::system(("unshare -m sh -c \"mount -t tmpfs -o ro tmpfs '" +
                                                 (pasta / "disco").string() + "'\" >/dev/null 2>&1")
                                                    .c_str()) != 0)
        GTEST_SKIP() << "sem como montar um disco só de leitura aqui";
    const Fim fim = rodar_driver(montar);
    EXPECT_EQ(fim.codigo, 1);
    EXPECT_NE(fim.erros.find(std::string(kSemReserva) + "a pasta está num disco só de leitura (" +
                             (pasta / "disco").string() + ")."),
              std::string::npos)
        << fim.erros;
}

// The program itself, twice on one data folder, on a virtual screen with a session bus: the
// second start (after the folder's lock file was deleted) brings the first one's hidden window
// back and ends with the sentence.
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
        // Nothing done to the folder's lock file lets the second one in.
        << "rm -f '" << (pasta / "dados" / ".quorvel.trava").string() << "'\n"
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
    const std::string saida = rodar(comando).first;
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
