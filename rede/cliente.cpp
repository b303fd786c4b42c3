/*
 * Runs one HTTPS request as a coroutine on the event loop. enviar_pedido spawns executar, which
 * awaits pedir and passes the outcome to Entrega; pedir resolves the address, connects, does the
 * handshake, sends the request and reads the head and then the body, returning at the first step
 * that fails. Each stage puts its own deadline on the stream, and a missed deadline surfaces as
 * that stage's error. enviar_pedido_e_esperar follows the same path and blocks on a promise.
 */
#include "rede/cliente.hpp"

#include <openssl/ssl.h>

#include <boost/asio.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/http.hpp>
#include <boost/beast/ssl.hpp>
#include <future>
#include <optional>
#include <utility>
#include <vector>

#include "dominio/texto.hpp"
#include "rede/identidade.hpp"
#include "rede/mensagens.hpp"
#include "rede/tls_detalhe.hpp"

namespace quorvel::rede {

namespace {

namespace asio = boost::asio;
namespace beast = boost::beast;
namespace http = beast::http;
using tcp = asio::ip::tcp;
using Relogio = std::chrono::steady_clock;
using Tipo = ErroRede::Tipo;

constexpr std::size_t kMaximoDaRecusa = 200;
constexpr std::string_view kTipoJson = "application/json";

struct Destino {
    std::string host;
    std::string porta;
};

// "host:port" or "[v6]:port", the port 1 to 65535 in decimal; none for anything else.
std::optional<Destino> separar(std::string_view endereco) {
    std::string_view host;
    std::string_view porta;
    if (endereco.starts_with('[')) {
        const auto fim = endereco.find(']');
        // The search result is tested first, so fim + 1 is at most the length and substr can't
        // throw; "[::1]" with no port gives an empty piece here and is refused.
        if (fim == std::string_view::npos || endereco.substr(fim + 1, 1) != ":")
            return std::nullopt;
        host = endereco.substr(1, fim - 1);
        porta = endereco.substr(fim + 2);
    } else {
        const auto dois_pontos = endereco.rfind(':');
        if (dois_pontos == std::string_view::npos) return std::nullopt;
        host = endereco.substr(0, dois_pontos);
        porta = endereco.substr(dois_pontos + 1);
        // A second colon means an IPv6 address without brackets, where the port could not be told
        // from the last group: "::1:443" is refused, "[::1]:443" is accepted.
        if (host.find(':') != std::string_view::npos) return std::nullopt;
    }
    // At most five digits keeps the sum below at 99999 or less, so it can't overflow before the
    // range test. Leading zeros pass: "00080" counts as 80.
    if (host.empty() || porta.empty() || porta.size() > 5) return std::nullopt;
    unsigned valor = 0;
    for (char c : porta) {
        if (c < '0' || c > '9') return std::nullopt;
        valor = valor * 10 + static_cast<unsigned>(c - '0');
    }
    if (valor == 0 || valor > 65535) return std::nullopt;
    return Destino{std::string(host), std::string(porta)};
}

// A path the request line can carry: "/" then visible ASCII characters.
bool alvo_valido(std::string_view rota) {
    if (!rota.starts_with('/')) return false;
    for (char c : rota) {
        // Plain char may be signed; converted, bytes from 128 up compare as large values and not
        // as negative ones.
        const auto byte = static_cast<unsigned char>(c);
        if (byte <= 32 || byte >= 127) return false;
    }
    return true;
}

// The addresses of `destino`: used as they are for an IP address, else resolved on the blocking
// pool; empty when nothing came by `limite` or the name resolves to nothing.
asio::awaitable<std::vector<tcp::endpoint>> enderecos(so::Execucao& execucao,
                                                      const Destino& destino,
                                                      Relogio::time_point limite) {
    beast::error_code erro;
    const auto ip = asio::ip::make_address(destino.host, erro);
    // std::stoul would throw on text that is not a number; separar has already limited the port to
    // digits from 1 to 65535, so the narrowing loses nothing either.
    const auto porta = static_cast<std::uint16_t>(std::stoul(destino.porta));
    if (!erro) {
        std::vector<tcp::endpoint> direto{tcp::endpoint(ip, porta)};
        co_return direto;
    }

    // The pool's answer and the time limit meet on this coroutine's strand.
    struct Resolucao {
        explicit Resolucao(asio::any_io_executor executor) : fim(std::move(executor)) {}
        asio::steady_timer fim;
        bool pronta = false;
        std::vector<tcp::endpoint> achados;
    };
    auto executor = co_await asio::this_coro::executor;
    auto r = std::make_shared<Resolucao>(executor);
    r->fim.expires_at(limite);
    // The lookup blocks and can outlast the time limit, so the task holds its own copies of the
    // shared state, executor and destination and uses nothing from the coroutine's frame.
    execucao.bloqueante([r, executor, destino] {
        std::vector<tcp::endpoint> achados;
        asio::io_context local;
        tcp::resolver resolvedor(local);
        beast::error_code falha;
        for (const auto& entrada : resolvedor.resolve(destino.host, destino.porta, falha))
            achados.push_back(entrada.endpoint());
        // Posting to the strand means pronta and achados are written only there, never while the
        // coroutine reads them; cancelling the timer wakes it early.
        asio::post(executor, [r, achados = std::move(achados)]() mutable {
            r->pronta = true;
            r->achados = std::move(achados);
            r->fim.cancel();
        });
    });
    // Both expiry and cancellation end this wait, so its result is ignored and pronta decides. An
    // answer that reached the strand just before the coroutine resumed still counts.
    if (!r->pronta) co_await r->fim.async_wait(asio::as_tuple(asio::use_awaitable));
    std::vector<tcp::endpoint> achados;
    if (r->pronta) achados = std::move(r->achados);
    co_return achados;
}

RespostaServidor recusa_do_status(unsigned status, std::string_view corpo) {
    switch (status) {
        case 401:
            return falha_de(ErroRede(Tipo::NaoPareada));
        case 426:
            return falha_de(ErroRede(Tipo::VersaoDiferente));
        case 403:
            return falha_de(ErroRede(Tipo::CodigoRecusado));
        default:
            break;
    }
    // Only statuses without a fixed meaning above get here, a 3xx included, since redirects are
    // not followed.
    auto motivo = ler_erro(corpo);
    return falha_de(
        ErroRede::recusado(motivo ? dominio::primeiros_caracteres(*motivo, kMaximoDaRecusa) : ""));
}

asio::awaitable<RespostaServidor> pedir(so::Execucao& execucao, PedidoRede pedido,
                                        PrazosCliente prazos) {
    const auto sem_resposta = falha_de(ErroRede(Tipo::SemResposta));
    const auto invalida = falha_de(ErroRede(Tipo::RespostaInvalida));

    // 1. Connect.
    const auto limite_conexao = Relogio::now() + prazos.conectar;
    const auto destino = separar(pedido.endereco);
    if (!destino) co_return sem_resposta;
    const auto destinos = co_await enderecos(execucao, *destino, limite_conexao);
    if (destinos.empty()) co_return sem_resposta;
    auto executor = co_await asio::this_coro::executor;
    beast::tcp_stream conexao(executor);
    conexao.expires_at(limite_conexao);
    auto [erro_conexao, usado] =
        co_await conexao.async_connect(destinos, asio::as_tuple(asio::use_awaitable));
    if (erro_conexao) co_return sem_resposta;

    // 2, 3. TLS, pinned by the configuration, under the fixed server name.
    beast::ssl_stream<beast::tcp_stream> fluxo(std::move(conexao), pedido.tls->impl().contexto);
    const std::string nome(NOME_SERVIDOR_LOCAL);
    // The name travels in the client's first handshake message, so it must be set before
    // async_handshake.
    if (SSL_set_tlsext_host_name(fluxo.native_handle(), nome.c_str()) != 1)
        co_return falha_de(ErroRede(Tipo::EnderecoInvalido));
    auto& camada = beast::get_lowest_layer(fluxo);
    camada.expires_after(prazos.handshake);
    auto [erro_handshake] = co_await fluxo.async_handshake(asio::ssl::stream_base::client,
                                                           asio::as_tuple(asio::use_awaitable));
    if (erro_handshake) {
        // The handshake error alone doesn't say why it failed; the verify result separates a
        // different server certificate from other failures.
        if (SSL_get_verify_result(fluxo.native_handle()) == detalhe::kFalhaServidorDiferente)
            co_return falha_de(ErroRede(Tipo::ServidorTrocado));
        co_return sem_resposta;
    }

    // 5. The request.
    if (!alvo_valido(pedido.rota)) co_return falha_de(ErroRede(Tipo::EnderecoInvalido));
    http::request<http::string_body> saida{
        pedido.metodo == MetodoRede::get ? http::verb::get : http::verb::post, pedido.rota, 11};
    saida.set(http::field::host, NOME_SERVIDOR_LOCAL);
    saida.set(kCabecalhoProtocolo, std::to_string(pedido.versao));
    saida.set(http::field::content_type, kTipoJson);
    saida.body() = std::move(pedido.corpo);
    // Derives the length header from the body, so it must follow the assignment above.
    saida.prepare_payload();

    // 6. Sent, and the reply's head within its time.
    camada.expires_after(prazos.cabecalho);
    auto [erro_envio, enviados] =
        co_await http::async_write(fluxo, saida, asio::as_tuple(asio::use_awaitable));
    if (erro_envio) co_return sem_resposta;
    // Reading the head may also pull in the first bytes of the body, so the same buffer must serve
    // both reads.
    beast::flat_buffer buffer;
    http::response_parser<http::string_body> leitor;
    // With the parser's default limit, a large declared length would already fail the head read
    // and come out as SemResposta, not RespostaInvalida.
    leitor.body_limit(boost::none);  // the allowance is judged below, once the head is read
    auto [erro_cabeca, lido_cabeca] = co_await http::async_read_header(
        fluxo, buffer, leitor, asio::as_tuple(asio::use_awaitable));
    if (erro_cabeca) co_return sem_resposta;

    // 7. The body, within the allowance and its time.
    if (const auto tamanho = leitor.content_length(); tamanho && *tamanho > prazos.corpo_maximo)
        co_return invalida;
    // Still needed after the test above: a chunked reply, or one that ends when the connection
    // closes, declares no length.
    leitor.body_limit(prazos.corpo_maximo);
    camada.expires_after(prazos.corpo);
    // A reply with no body, such as a 204, is complete once its head is read.
    if (!leitor.is_done()) {
        auto [erro_corpo, lido_corpo] =
            co_await http::async_read(fluxo, buffer, leitor, asio::as_tuple(asio::use_awaitable));
        if (erro_corpo) co_return invalida;
    }

    // 8, 9. The status.
    const unsigned status = leitor.get().result_int();
    std::string corpo = std::move(leitor.get().body());
    if (status >= 200 && status <= 299) co_return corpo;
    co_return recusa_do_status(status, corpo);
}

// Calls its function exactly once: with the outcome, or with SemResposta when the call's task is
// dropped unfinished (the runtime stopping).
class Entrega {
  public:
    explicit Entrega(std::function<void(RespostaServidor)> f) : f_(std::move(f)) {}
    // A moved-from std::function has an unspecified state, so the source is emptied explicitly;
    // otherwise its destructor might call the function as well.
    Entrega(Entrega&& outra) noexcept : f_(std::exchange(outra.f_, nullptr)) {}
    Entrega& operator=(Entrega&&) = delete;
    ~Entrega() {
        if (f_) f_(falha_de(ErroRede(Tipo::SemResposta)));
    }
    // f_ is emptied before the call, so the destructor finds nothing left to deliver. A second
    // call would throw std::bad_function_call.
    void operator()(RespostaServidor r) { std::exchange(f_, nullptr)(std::move(r)); }

  private:
    std::function<void(RespostaServidor)> f_;
};

asio::awaitable<void> executar(so::Execucao& execucao, PedidoRede pedido, Entrega entrega,
                               PrazosCliente prazos) {
    // The outcome is kept here and delivered after the try block, so an exception thrown by the
    // caller's function is not taken for a failed request.
    std::optional<RespostaServidor> fim;
    try {
        fim.emplace(co_await pedir(execucao, std::move(pedido), prazos));
    } catch (const std::exception&) {
        fim.emplace(falha_de(ErroRede(Tipo::SemResposta)));
    }
    entrega(std::move(*fim));
}

}  // namespace

void enviar_pedido(so::Execucao& execucao, PedidoRede pedido,
                   std::function<void(RespostaServidor)> ao_terminar, PrazosCliente prazos) {
    // The strand keeps the steps of one call from running at once even when several threads run
    // the loop. The runtime is held by reference and must outlive the call.
    asio::co_spawn(asio::make_strand(execucao.laco()),
                   executar(execucao, std::move(pedido), Entrega(std::move(ao_terminar)), prazos),
                   asio::detached);
}

RespostaServidor enviar_pedido_e_esperar(so::Execucao& execucao, PedidoRede pedido,
                                         PrazosCliente prazos) {
    // std::function needs a copyable callable and std::promise is move-only, hence the shared
    // pointer.
    auto promessa = std::make_shared<std::promise<RespostaServidor>>();
    auto futuro = promessa->get_future();
    enviar_pedido(
        execucao, std::move(pedido),
        [promessa](RespostaServidor r) { promessa->set_value(std::move(r)); }, prazos);
    return futuro.get();
}

}  // namespace quorvel::rede
