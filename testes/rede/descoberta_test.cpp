// What a search makes of the answers it heard: one entry per instance with its lowest IPv4
// address and its last answer's port and TXT entries, cut and ordered by full name; and the
// search where the discovery service can't be reached.
#include "rede/descoberta.hpp"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <string>
#include <thread>

#include "rede/navegador_avahi.hpp"
#include "testes/apoio/banco_temporario.hpp"
#include "testes/apoio/variavel_temporaria.hpp"

extern char** environ;

namespace quorvel::rede {
namespace {

RespostaMdns resposta(std::string nome, std::vector<std::string> enderecos,
                      std::uint16_t porta = 47800,
                      std::map<std::string, std::string> txt = {
                          {"loja", "Escritório"}, {"pc", "SERVIDOR"}, {"v", "1"}}) {
    return RespostaMdns{.nome_completo = std::move(nome),
                        .porta = porta,
                        .enderecos = std::move(enderecos),
                        .txt = std::move(txt)};
}

class NavegadorFixo : public NavegadorMdns {
  public:
    explicit NavegadorFixo(Resultado<std::vector<RespostaMdns>, FalhaMdns> respostas)
        : respostas_(std::move(respostas)) {}
    Resultado<std::vector<RespostaMdns>, FalhaMdns> procurar(
        std::string_view tipo, std::chrono::milliseconds janela) override {
        tipo_ = tipo;
        janela_ = janela;
        return respostas_;
    }
    std::string tipo_;
    std::chrono::milliseconds janela_{};

  private:
    Resultado<std::vector<RespostaMdns>, FalhaMdns> respostas_;
};

TEST(Descoberta, MenorEnderecoIpv4DeCadaInstancia) {
    const std::pair<std::vector<std::string>, const char*> casos[] = {
        {{"192.168.0.10", "10.0.0.7"}, "10.0.0.7:47800"},
        {{"192.168.0.20", "192.168.1.2", "192.168.0.5"}, "192.168.0.5:47800"},
        {{"fe80::1", "192.168.0.9", "192.168.0.9"}, "192.168.0.9:47800"},
    };
    for (const auto& [enderecos, esperado] : casos) {
        auto servidores = reunir_servidores({resposta("A._quorvel._tcp.local.", enderecos)});
        ASSERT_EQ(servidores.size(), 1u);
        EXPECT_EQ(servidores[0].endereco, esperado);
    }
    EXPECT_TRUE(reunir_servidores({resposta("A._quorvel._tcp.local.", {"fe80::1", "::1"})}).empty())
        << "IPv6 only: not listed";
}

TEST(Descoberta, RespostasDaMesmaInstanciaSeJuntam) {
    auto servidores = reunir_servidores({
        resposta("Quorvel B._quorvel._tcp.local.", {"192.168.0.30"}),
        resposta("Quorvel A._quorvel._tcp.local.", {"192.168.0.20"}, 47800,
                 {{"loja", "Antiga"}, {"pc", "A"}, {"v", "1"}}),
        resposta("Quorvel A._quorvel._tcp.local.", {"192.168.0.40"}, 47900,
                 {{"loja", "Nova"}, {"pc", "A"}, {"v", "2"}}),
    });
    EXPECT_EQ(servidores, (std::vector<ServidorEncontrado>{
                              {"Nova", "A", "192.168.0.20:47900", 2},
                              {"Escritório", "SERVIDOR", "192.168.0.30:47800", 1},
                          }));
}

TEST(Descoberta, TxtCortadoELimpo) {
    const std::string oitenta(80, 'x');
    auto servidores = reunir_servidores({resposta("A._quorvel._tcp.local.", {"10.0.0.1"}, 1,
                                                  {{"loja",
                                                    "Es\x01"
                                                    "critório" +
                                                        oitenta},
                                                   {"pc", std::string("PC\xff", 3)}})});
    ASSERT_EQ(servidores.size(), 1u);
    EXPECT_EQ(servidores[0].loja, "Escritório" + std::string(50, 'x'));
    EXPECT_EQ(servidores[0].computador, "PC\uFFFD") << "bytes that aren't UTF-8";
    EXPECT_EQ(servidores[0].versao, 0u) << "absent";
}

TEST(Descoberta, VersaoAnunciada) {
    const std::pair<const char*, std::uint32_t> casos[] = {
        {"2", 2},          {"+2", 2},  {"4294967295", 4294967295u},
        {"4294967296", 0}, {"-2", 0},  {"", 0},
        {"+", 0},          {"2a", 0},  {"abc", 0},
        {" 2", 0},         {"++2", 0},
    };
    for (const auto& [texto, versao] : casos)
        EXPECT_EQ(versao_anunciada(texto), versao) << texto;
}

TEST(Descoberta, ProcuraOTipoPorTresSegundos) {
    NavegadorFixo navegador(
        std::vector<RespostaMdns>{resposta("A._quorvel._tcp.local.", {"10.0.0.1"})});
    auto achados = procurar_servidores(navegador);
    ASSERT_TRUE(achados);
    EXPECT_EQ(achados->size(), 1u);
    EXPECT_EQ(navegador.tipo_, "_quorvel._tcp.local.");
    EXPECT_EQ(navegador.janela_, std::chrono::seconds(3));

    for (const FalhaMdns motivo : {FalhaMdns::SemServico, FalhaMdns::NaoComecou}) {
        NavegadorFixo sem_procura(falha_de(motivo));
        auto falhou = procurar_servidores(sem_procura);
        ASSERT_FALSE(falhou);
        EXPECT_EQ(falhou.erro(), motivo);
    }
}

// The real Avahi client where no daemon can be reached: without a system bus at all, and with a
// bus (a D-Bus daemon of the test's own) on which no Avahi daemon runs. The search answers at
// once that the service is missing, instead of listening for three seconds.
class AvahiAusente : public ::testing::Test {
  protected:
    ~AvahiAusente() override {
        if (barramento_ > 0) {
            ::kill(barramento_, SIGTERM);
            ::waitpid(barramento_, nullptr, 0);
        }
    }
    // Starts a D-Bus daemon listening on `caminho`; false where there is none to start.
    bool iniciar_barramento(const std::filesystem::path& caminho) {
        const std::string endereco = "--address=unix:path=" + caminho.string();
        const char* argumentos[] = {"dbus-daemon", "--session",   endereco.c_str(),
                                    "--nofork",    "--nopidfile", nullptr};
        // Its complaints (it can't raise its file limit, say) stay out of the test's output.
        posix_spawn_file_actions_t acoes;
        posix_spawn_file_actions_init(&acoes);
        posix_spawn_file_actions_addopen(&acoes, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
        const int r = ::posix_spawnp(&barramento_, "dbus-daemon", &acoes, nullptr,
                                     const_cast<char* const*>(argumentos), environ);
        posix_spawn_file_actions_destroy(&acoes);
        if (r != 0) {
            barramento_ = 0;
            return false;
        }
        // Its socket appears once it listens (a safety limit, not a measure).
        for (int i = 0; i < 1000 && !std::filesystem::exists(caminho); ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        return std::filesystem::exists(caminho);
    }

    testes::PastaTemporaria pasta;
    pid_t barramento_ = 0;
};

TEST_F(AvahiAusente, SemBarramentoDoSistema) {
    const std::string endereco = "unix:path=" + (pasta / "nenhum-barramento").string();
    testes::VariavelTemporaria sistema("DBUS_SYSTEM_BUS_ADDRESS", endereco.c_str());
    auto procura = navegador_avahi()->procurar(kTipoServicoProcurado, std::chrono::minutes(5));
    ASSERT_FALSE(procura);
    EXPECT_EQ(procura.erro(), FalhaMdns::SemServico);
}

TEST_F(AvahiAusente, BarramentoSemDaemonAvahi) {
    const auto caminho = pasta / "barramento";
    if (!iniciar_barramento(caminho)) GTEST_SKIP() << "dbus-daemon indisponível";
    const std::string endereco = "unix:path=" + caminho.string();
    testes::VariavelTemporaria sistema("DBUS_SYSTEM_BUS_ADDRESS", endereco.c_str());
    // A window of minutes: only a failure at once lets the test end.
    auto procura = navegador_avahi()->procurar(kTipoServicoProcurado, std::chrono::minutes(5));
    ASSERT_FALSE(procura);
    EXPECT_EQ(procura.erro(), FalhaMdns::SemServico);
}

}  // namespace
}  // namespace quorvel::rede
