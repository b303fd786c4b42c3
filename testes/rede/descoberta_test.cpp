// What a search makes of the answers it heard: one entry per instance with its lowest IPv4
// address and its last answer's port and TXT entries, cut and ordered by full name.
#include "rede/descoberta.hpp"

#include <gtest/gtest.h>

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
    explicit NavegadorFixo(Resultado<std::vector<RespostaMdns>> respostas)
        : respostas_(std::move(respostas)) {}
    Resultado<std::vector<RespostaMdns>> procurar(std::string_view tipo,
                                                  std::chrono::milliseconds janela) override {
        tipo_ = tipo;
        janela_ = janela;
        return respostas_;
    }
    std::string tipo_;
    std::chrono::milliseconds janela_{};

  private:
    Resultado<std::vector<RespostaMdns>> respostas_;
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

    NavegadorFixo sem_servico(falha("daemon not running"));
    auto falhou = procurar_servidores(sem_servico);
    ASSERT_FALSE(falhou);
    EXPECT_EQ(falhou.erro().texto(),
              "O servidor não respondeu. Confira se ele está ligado e na mesma rede.");
}

}  // namespace
}  // namespace quorvel::rede
