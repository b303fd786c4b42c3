#include "testes/apoio/inundacao.hpp"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <openssl/bio.h>
#include <openssl/ssl.h>
#include <poll.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <string>
#include <vector>

namespace quorvel::testes {

namespace {

using Relogio = std::chrono::steady_clock;

// The first flight of a TLS 1.3 client, as a station's library writes it.
std::string client_hello() {
    std::string hello;
    SSL_CTX* contexto = SSL_CTX_new(TLS_client_method());
    if (!contexto) return hello;
    SSL_CTX_set_min_proto_version(contexto, TLS1_3_VERSION);
    SSL* ssl = SSL_new(contexto);
    if (ssl) {
        SSL_set_bio(ssl, BIO_new(BIO_s_mem()), BIO_new(BIO_s_mem()));
        SSL_set_connect_state(ssl);
        (void)SSL_do_handshake(ssl);  // wants the server's reply
        char* dados = nullptr;
        const long n = BIO_get_mem_data(SSL_get_wbio(ssl), &dados);
        if (n > 0) hello.assign(dados, static_cast<std::size_t>(n));
        SSL_free(ssl);
    }
    SSL_CTX_free(contexto);
    return hello;
}

// A non-blocking connection to 127.0.0.1:porta from 127.0.0.(2 + endereco); -1 when it can't
// even start.
int abrir(std::uint16_t porta, std::size_t endereco, bool& conectando) {
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    if (fd < 0) return -1;
    sockaddr_in origem{};
    origem.sin_family = AF_INET;
    origem.sin_addr.s_addr = htonl(INADDR_LOOPBACK + 1 + static_cast<std::uint32_t>(endereco));
    sockaddr_in destino{};
    destino.sin_family = AF_INET;
    destino.sin_port = htons(porta);
    destino.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (::bind(fd, reinterpret_cast<sockaddr*>(&origem), sizeof origem) != 0) {
        ::close(fd);
        return -1;
    }
    const int r = ::connect(fd, reinterpret_cast<sockaddr*>(&destino), sizeof destino);
    if (r != 0 && errno != EINPROGRESS) {
        ::close(fd);
        return -1;
    }
    conectando = r != 0;
    return fd;
}

}  // namespace

void elevar_limite_de_arquivos(std::size_t desejado) {
    rlimit limite{};
    if (::getrlimit(RLIMIT_NOFILE, &limite) != 0) return;
    limite.rlim_cur =
        std::max<rlim_t>(limite.rlim_cur, std::min<rlim_t>(limite.rlim_max, desejado));
    ::setrlimit(RLIMIT_NOFILE, &limite);
}

Inundacao::Inundacao(Opcoes opcoes) : opcoes_(opcoes), fio_([this] { manter(); }) {}

Inundacao::~Inundacao() {
    parar_ = true;
    fio_.join();
}

bool Inundacao::esperar_completa(std::chrono::seconds limite) const {
    const auto prazo = Relogio::now() + limite;
    while (!completa_) {
        if (Relogio::now() > prazo) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return true;
}

void Inundacao::manter() {
    struct Vaga {
        int fd = -1;
        bool conectando = false;
        std::size_t enviados = 0;  // bytes of the hello sent
        bool ja_aberta = false;
        Relogio::time_point reabrir_em{};
    };
    const std::string hello = opcoes_.modo == Modo::gotejando ? client_hello() : std::string();
    std::vector<Vaga> vagas(opcoes_.enderecos * opcoes_.por_endereco);
    std::vector<pollfd> fds;
    std::vector<std::size_t> de_quem;
    const auto fim = Relogio::now() + opcoes_.duracao_maxima;
    auto proxima_gota = Relogio::now() + opcoes_.gota;
    std::size_t ja_abertas = 0;

    auto fechar = [this](Vaga& vaga, Relogio::time_point agora) {
        ::close(vaga.fd);
        vaga.fd = -1;
        vaga.reabrir_em = agora + opcoes_.pausa;
    };

    while (!parar_ && Relogio::now() < fim) {
        auto agora = Relogio::now();
        std::size_t abertas = 0;
        for (std::size_t i = 0; i < vagas.size(); ++i) {
            Vaga& vaga = vagas[i];
            if (vaga.fd < 0 && agora >= vaga.reabrir_em && feitas_ < opcoes_.conexoes_maximas) {
                vaga.fd = abrir(opcoes_.porta, i / opcoes_.por_endereco, vaga.conectando);
                vaga.enviados = 0;
                if (vaga.fd < 0) {
                    vaga.reabrir_em = agora + opcoes_.pausa;
                } else {
                    ++feitas_;
                    if (!vaga.ja_aberta) ++ja_abertas;
                    vaga.ja_aberta = true;
                }
            }
            if (vaga.fd >= 0) ++abertas;
        }
        abertas_ = abertas;
        if (ja_abertas == vagas.size()) completa_ = true;

        if (opcoes_.modo == Modo::gotejando && agora >= proxima_gota) {
            for (Vaga& vaga : vagas) {
                if (vaga.fd < 0 || vaga.conectando || vaga.enviados >= hello.size()) continue;
                if (::send(vaga.fd, hello.data() + vaga.enviados, 1, MSG_NOSIGNAL | MSG_DONTWAIT) ==
                    1)
                    ++vaga.enviados;
            }
            proxima_gota = agora + opcoes_.gota;
        }

        fds.clear();
        de_quem.clear();
        for (std::size_t i = 0; i < vagas.size(); ++i) {
            if (vagas[i].fd < 0) continue;
            const short eventos = vagas[i].conectando ? POLLOUT : (POLLIN | POLLRDHUP);
            fds.push_back({vagas[i].fd, eventos, 0});
            de_quem.push_back(i);
        }
        auto espera = std::chrono::milliseconds(20);
        if (opcoes_.modo == Modo::gotejando)
            espera = std::clamp(std::chrono::duration_cast<std::chrono::milliseconds>(
                                    proxima_gota - Relogio::now()),
                                std::chrono::milliseconds(0), espera);
        ::poll(fds.data(), fds.size(), static_cast<int>(espera.count()));

        agora = Relogio::now();
        for (std::size_t k = 0; k < fds.size(); ++k) {
            Vaga& vaga = vagas[de_quem[k]];
            const short r = fds[k].revents;
            if (!r) continue;
            if (vaga.conectando) {
                int erro = 0;
                socklen_t tamanho = sizeof erro;
                ::getsockopt(vaga.fd, SOL_SOCKET, SO_ERROR, &erro, &tamanho);
                if (erro == 0 && (r & POLLOUT)) {
                    vaga.conectando = false;
                } else {
                    fechar(vaga, agora);
                }
                continue;
            }
            // The server closed it (it never writes to these): opened again after the pause.
            if (r & (POLLIN | POLLRDHUP | POLLHUP | POLLERR)) {
                ++fechadas_;
                fechar(vaga, agora);
            }
        }
    }
    for (Vaga& vaga : vagas)
        if (vaga.fd >= 0) ::close(vaga.fd);
    abertas_ = 0;
}

}  // namespace quorvel::testes
