// The office server under a hostile peer on the local network: a paired station (127.0.0.1) keeps
// synchronising while another address (127.0.0.2) holds a thousand idle TCP connections, or
// dozens of TLS connections with certificates of its own that announce 16 MiB bodies. Bounded in
// count; every wait is a condition polled for at most 10 s.
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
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
#include "rede/identidade.hpp"
#include "rede/protocolo.hpp"
#include "rede/servidor_estado.hpp"
#include "testes/apoio/banco_temporario.hpp"
#include "testes/apoio/estado_teste.hpp"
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

// A plain TCP connection to 127.0.0.1:porta from 127.0.0.2, kept open; -1 when refused.
int conexao_do_atacante(std::uint16_t porta) {
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0) return -1;
    sockaddr_in origem{};
    origem.sin_family = AF_INET;
    ::inet_pton(AF_INET, "127.0.0.2", &origem.sin_addr);
    sockaddr_in destino{};
    destino.sin_family = AF_INET;
    destino.sin_port = htons(porta);
    ::inet_pton(AF_INET, "127.0.0.1", &destino.sin_addr);
    if (::bind(fd, reinterpret_cast<sockaddr*>(&origem), sizeof origem) != 0 ||
        ::connect(fd, reinterpret_cast<sockaddr*>(&destino), sizeof destino) != 0) {
        ::close(fd);
        return -1;
    }
    return fd;
}

// `quantas` idle connections from 127.0.0.2, each reopened as soon as the server closes it, until
// the flood is dropped (or for at most 60 s, or 50,000 connections).
class Inundacao {
  public:
    Inundacao(std::uint16_t porta, std::size_t quantas)
        : fio_([this, porta, quantas] { manter(porta, quantas); }) {}
    ~Inundacao() {
        parar_ = true;
        fio_.join();
    }
    std::size_t abertas() const { return abertas_; }

  private:
    void manter(std::uint16_t porta, std::size_t quantas) {
        std::vector<pollfd> fds;
        std::size_t feitas = 0;
        const auto fim = std::chrono::steady_clock::now() + 60s;
        while (!parar_ && std::chrono::steady_clock::now() < fim && feitas < 50'000) {
            while (fds.size() < quantas && feitas < 50'000) {
                const int fd = conexao_do_atacante(porta);
                ++feitas;
                if (fd < 0) break;
                fds.push_back({fd, POLLIN | POLLRDHUP, 0});
            }
            abertas_ = fds.size();
            ::poll(fds.data(), fds.size(), 20);
            // Closed by the server: reopened on the next turn.
            std::erase_if(fds, [](const pollfd& p) {
                if (!(p.revents & (POLLIN | POLLRDHUP | POLLHUP | POLLERR))) return false;
                ::close(p.fd);
                return true;
            });
        }
        for (const auto& p : fds)
            ::close(p.fd);
    }

    std::atomic<bool> parar_{false};
    std::atomic<std::size_t> abertas_{0};
    std::thread fio_;
};

class ServidorSobAtaque : public ::testing::Test {
  protected:
    ServidorSobAtaque() {
        // A thousand connections and their accepted ends in one process.
        rlimit limite{};
        ::getrlimit(RLIMIT_NOFILE, &limite);
        limite.rlim_cur =
            std::max<rlim_t>(limite.rlim_cur, std::min<rlim_t>(limite.rlim_max, 8192));
        ::setrlimit(RLIMIT_NOFILE, &limite);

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
    Inundacao inundacao(porta, 1000);
    ASSERT_TRUE(aguardar([&] { return inundacao.abertas() == 1000; }));
    EXPECT_TRUE(estacao_sincroniza("caio"));
    EXPECT_TRUE(estacao_sincroniza("davi"));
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
