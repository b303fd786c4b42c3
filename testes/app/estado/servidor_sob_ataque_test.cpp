// The office server under a hostile peer on the local network: a paired station (127.0.0.1) keeps
// synchronising while other addresses (127.0.0.2, or forty of them) hold a thousand idle TCP
// connections, trickle TLS handshakes a byte a second, or open dozens of TLS connections with
// certificates of their own that announce 16 MiB bodies. Bounded in count and time; every wait is
// a condition polled for at most 10 s, or a pass bounded by the station's own time-outs.
#include <gtest/gtest.h>

#include <boost/asio.hpp>
#include <boost/asio/ssl.hpp>
#include <chrono>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "app/estado/estado_rede.hpp"
#include "app/servicos/rede.hpp"
#include "dados/loja.hpp"
#include "dados/rede.hpp"
#include "rede/identidade.hpp"
#include "rede/protocolo.hpp"
#include "rede/servidor_estado.hpp"
#include "rede/sincronizacao.hpp"
#include "testes/apoio/banco_temporario.hpp"
#include "testes/apoio/estado_teste.hpp"
#include "testes/apoio/inundacao.hpp"
#include "testes/apoio/porta_livre.hpp"
#include "testes/apoio/usuarios_teste.hpp"
#include "testes/apoio/variavel_temporaria.hpp"

namespace quorvel::app {
namespace {

namespace asio = boost::asio;
using namespace std::chrono_literals;

bool aguardar(const std::function<bool()>& condicao) {
    const auto limite = std::chrono::steady_clock::now() + 10s;
    while (!condicao()) {
        if (std::chrono::steady_clock::now() > limite) return false;
        std::this_thread::sleep_for(10ms);
    }
    return true;
}

class ServidorSobAtaque : public ::testing::Test {
  protected:
    ServidorSobAtaque() {
        // A thousand connections and their accepted ends in one process.
        testes::elevar_limite_de_arquivos();

        servidor->computador = "SERVIDOR";
        EXPECT_TRUE(dados::criar_loja(servidor.banco(), "Escritório Modelo"));
        testes::criar_usuario_teste(
            servidor.banco(), testes::NovoUsuarioTeste{"bia", "senha-da-bia", dominio::Perfil::dono,
                                                       "Bia Lima", std::nullopt, true});
        testes::criar_usuario_teste(
            estacao.banco(), testes::NovoUsuarioTeste{"ana", "senha-certa", dominio::Perfil::dono,
                                                      "Ana Souza", std::nullopt, true});
        estacao.entrar(dominio::Perfil::dono);

        porta = testes::porta_para_servidor();
        EXPECT_NE(porta, 0);
        EXPECT_TRUE(aguardar([&] {
            return iniciar_servidor(ServicosRede{execucao, nullptr}, id_servidor,
                                    servidor->estado_rede, servidor->banco, "SERVIDOR", porta)
                .ok();
        }));
        auto rodando = servidor_em_execucao(*servidor->estado_rede);
        EXPECT_TRUE(rodando);
        if (rodando) {
            EXPECT_TRUE(rede::definir_codigo(*rodando, "123456", std::chrono::steady_clock::now()));
        }
        auto pareado = parear_estacao(execucao, estacao.estado(), "ana",
                                      "127.0.0.1:" + std::to_string(porta), "123-456");
        EXPECT_TRUE(pareado) << (pareado ? "" : pareado.erro());
        EXPECT_TRUE(
            aguardar([&] { return ler_situacao_estacao(*estacao->estado_rede).conectado; }));
    }
    ~ServidorSobAtaque() override {
        parar_rede(*estacao->estado_rede);
        parar_rede(*servidor->estado_rede);
        EXPECT_TRUE(aguardar([&] { return estacao->banco.use_count() == 2; }));
    }

    // A user made on the server reaches the station through its synchronisation.
    bool estacao_sincroniza(const std::string& login) {
        testes::criar_usuario_teste(
            servidor.banco(),
            testes::NovoUsuarioTeste{login, "senha-" + login, dominio::Perfil::operador, login,
                                     std::nullopt, true});
        estacao->acordar_sincronizacao->sinalizar();
        return aguardar([&] {
            return testes::ler_texto(
                       estacao.banco(),
                       "SELECT COUNT(*) FROM usuarios WHERE login = '" + login + "'") == "1";
        });
    }

    // Synchronisation passes of the station from 127.0.0.1, one after the other, as its loop
    // makes them: how many of `vezes` succeeded.
    int passes_servidos(int vezes) {
        auto config = dados::ler_config_rede(estacao.banco());
        auto chave = dados::ler_chave_rede(estacao.banco());
        EXPECT_TRUE(config && chave && *chave && config->servidor_endereco &&
                    config->servidor_impressao);
        if (!config || !chave || !*chave || !config->servidor_endereco ||
            !config->servidor_impressao)
            return 0;
        auto identidade = abrir_chave_rede(**chave);
        EXPECT_TRUE(identidade);
        if (!identidade) return 0;
        const rede::AlvoSincronizacao alvo{*config->servidor_endereco, *identidade,
                                           *config->servidor_impressao};
        int servidos = 0;
        for (int i = 0; i < vezes; ++i) {
            auto passe = rede::rodada_sincronizacao(execucao, estacao.banco(), alvo);
            if (passe)
                ++servidos;
            else
                ADD_FAILURE() << "passe " << i + 1 << ": " << passe.erro();
        }
        return servidos;
    }

    so::Execucao execucao{2, 8};
    testes::PastaTemporaria pasta_configuracao;
    testes::VariavelTemporaria configuracao{"XDG_CONFIG_HOME",
                                            pasta_configuracao.caminho().c_str()};
    testes::EstadoTeste servidor;
    testes::EstadoTeste estacao;
    const rede::IdentidadeRede id_servidor = *rede::gerar_identidade("SERVIDOR");
    std::uint16_t porta = 0;
};

TEST_F(ServidorSobAtaque, MilConexoesMudasDeOutroEnderecoNaoParamAEstacao) {
    testes::Inundacao inundacao({.porta = porta, .enderecos = 1, .por_endereco = 1000});
    ASSERT_TRUE(inundacao.esperar_completa());
    EXPECT_TRUE(estacao_sincroniza("caio"));
    EXPECT_TRUE(estacao_sincroniza("davi"));
}

// A hostile peer with many addresses of the local network (40 here): a thousand connections that
// never send a byte, or handshakes that trickle their first message a byte a second; every
// connection the server closes is opened again. The station's passes are all served.
TEST_F(ServidorSobAtaque, InundacoesDeQuarentaEnderecosNaoParamAEstacao) {
    using Modo = testes::Inundacao::Modo;
    const struct {
        const char* nome;
        testes::Inundacao::Opcoes opcoes;
        const char* novo_usuario;
    } casos[] = {
        {"mil conexões mudas",
         {.porta = porta, .modo = Modo::muda, .enderecos = 40, .por_endereco = 25},
         "eva"},
        {"handshakes a um byte por segundo",
         {.porta = porta, .modo = Modo::gotejando, .enderecos = 40, .por_endereco = 10},
         "ivo"},
    };
    for (const auto& c : casos) {
        testes::Inundacao inundacao(c.opcoes);
        ASSERT_TRUE(inundacao.esperar_completa()) << c.nome;
        EXPECT_EQ(passes_servidos(10), 10) << c.nome;
        EXPECT_TRUE(estacao_sincroniza(c.novo_usuario)) << c.nome;
    }
}

// A TLS client from 127.0.0.2 with a self-made certificate: connects, then sends a request head
// that announces a 16 MiB body and no body.
struct ClienteTlsAtacante {
    asio::io_context io;
    asio::ssl::context contexto{asio::ssl::context::tls_client};
    std::unique_ptr<asio::ssl::stream<asio::ip::tcp::socket>> fluxo;

    bool conectar(std::uint16_t porta, const rede::IdentidadeRede& identidade) {
        SSL_CTX_set_min_proto_version(contexto.native_handle(), TLS1_3_VERSION);
        contexto.use_certificate(asio::buffer(identidade.cert_der), asio::ssl::context::asn1);
        contexto.use_private_key(asio::buffer(identidade.chave), asio::ssl::context::asn1);
        fluxo = std::make_unique<asio::ssl::stream<asio::ip::tcp::socket>>(io, contexto);
        boost::system::error_code erro;
        auto& socket = fluxo->lowest_layer();
        socket.open(asio::ip::tcp::v4(), erro);
        if (!erro) socket.bind({asio::ip::make_address("127.0.0.2"), 0}, erro);
        if (!erro) socket.connect({asio::ip::make_address("127.0.0.1"), porta}, erro);
        if (!erro) fluxo->handshake(asio::ssl::stream_base::client, erro);
        return !erro;
    }
    // Sends the head; the first line of what the server answers ("" when it closed instead).
    std::string anunciar_corpo_grande(std::string_view rota) {
        const std::string cabeca = "POST " + std::string(rota) +
                                   " HTTP/1.1\r\nhost: quorvel\r\nx-kx-protocolo: 1\r\n"
                                   "content-type: application/json\r\ncontent-length: 16777216\r\n"
                                   "\r\n";
        boost::system::error_code erro;
        asio::write(*fluxo, asio::buffer(cabeca), erro);
        if (erro) return {};
        // What comes within 3 s: a server that waits for the body answers nothing.
        std::string lido;
        char b[512];
        std::function<void()> ler = [&] {
            fluxo->async_read_some(asio::buffer(b),
                                   [&](boost::system::error_code e, std::size_t n) {
                                       lido.append(b, n);
                                       if (!e && lido.find("\r\n") == std::string::npos) ler();
                                   });
        };
        ler();
        io.restart();
        io.run_for(3s);
        return lido.substr(0, lido.find("\r\n"));
    }
};

TEST_F(ServidorSobAtaque, CorposGrandesDeQuemNaoEstaPareadoNaoSaoLidos) {
    std::vector<std::unique_ptr<ClienteTlsAtacante>> atacantes;
    int respondidos = 0;
    for (int i = 0; i < 64; ++i) {
        auto cliente = std::make_unique<ClienteTlsAtacante>();
        const auto identidade = *rede::gerar_identidade("ATACANTE");
        if (!cliente->conectar(porta, identidade)) continue;
        const std::string rota = i % 2 ? "/v1/sinc/enviar" : "/v1/parear/inicio";
        const std::string linha = cliente->anunciar_corpo_grande(rota);
        // Answered at once without the body (no paired station there), or turned away.
        if (!linha.empty()) {
            ++respondidos;
            EXPECT_EQ(linha, rota == "/v1/sinc/enviar" ? "HTTP/1.1 401 Unauthorized"
                                                       : "HTTP/1.1 413 Payload Too Large");
        }
        atacantes.push_back(std::move(cliente));
    }
    EXPECT_GT(respondidos, 0);
    EXPECT_TRUE(estacao_sincroniza("caio"));
}

}  // namespace
}  // namespace quorvel::app
