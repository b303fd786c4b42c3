// The outbound HTTP client against a local HTTPS fake: 50 sequential requests through
// executar_http, beside the same 50 on one bare libcurl handle kept for the whole run (the
// floor: connection and TLS session reused, trust store loaded once), and on a new bare handle
// per request that loads the system's trust store each time (what a client built per request
// pays).
#include <benchmark/benchmark.h>
#include <curl/curl.h>
#include <openssl/pem.h>
#include <openssl/ssl.h>
#include <openssl/x509.h>

#include <memory>
#include <stdexcept>
#include <string>

#include "integracoes/http.hpp"
#include "testes/apoio/servidor_https_falso.hpp"

namespace {

using quorvel::integracoes::executar_http;
using quorvel::integracoes::OpcoesHttp;
using quorvel::integracoes::PedidoHttp;
using quorvel::testes::RespostaFalsa;
using quorvel::testes::ServidorHttpsFalso;

constexpr int kPedidos = 50;

// One fake for the whole run (never destroyed: the benchmarks may end in any order).
ServidorHttpsFalso& servidor() {
    static ServidorHttpsFalso* s = [] {
        curl_global_init(CURL_GLOBAL_DEFAULT);
        auto* novo = new ServidorHttpsFalso();
        novo->responder("/ping", RespostaFalsa::json(200, R"({"ok":true})"));
        return novo;
    }();
    return *s;
}

size_t descartar(char*, size_t tamanho, size_t n, void*) {
    return tamanho * n;
}

// Adds the fake's authority to the store libcurl loaded (as a per-request client does).
CURLcode acrescentar_autoridade(CURL*, void* contexto, void* caminho) {
    X509_STORE* loja = SSL_CTX_get_cert_store(static_cast<SSL_CTX*>(contexto));
    FILE* arquivo = std::fopen(static_cast<const char*>(caminho), "r");
    if (!arquivo) return CURLE_SSL_CERTPROBLEM;
    while (X509* c = PEM_read_X509(arquivo, nullptr, nullptr, nullptr)) {
        X509_STORE_add_cert(loja, c);
        X509_free(c);
    }
    std::fclose(arquivo);
    return CURLE_OK;
}

void pedir(CURL* c, const std::string& url) {
    curl_easy_setopt(c, CURLOPT_URL, url.c_str());
    curl_easy_setopt(c, CURLOPT_WRITEFUNCTION, descartar);
    if (curl_easy_perform(c) != CURLE_OK) throw std::runtime_error("pedido falhou");
}

void BM_ExecutarHttp(benchmark::State& state) {
    PedidoHttp pedido;
    pedido.url = servidor().endereco() + "/ping";
    OpcoesHttp opcoes;
    opcoes.ca_extra = servidor().caminho_ca();
    for (auto _ : state)
        for (int i = 0; i < kPedidos; ++i)
            if (!executar_http(pedido, opcoes)) state.SkipWithError("pedido falhou");
    state.counters["pedidos"] = kPedidos;
}
BENCHMARK(BM_ExecutarHttp)->Unit(benchmark::kMillisecond);

void BM_CurlReutilizado(benchmark::State& state) {
    const std::string url = servidor().endereco() + "/ping";
    const std::string ca = servidor().caminho_ca();
    std::unique_ptr<CURL, decltype(&curl_easy_cleanup)> c(curl_easy_init(), curl_easy_cleanup);
    curl_easy_setopt(c.get(), CURLOPT_CAINFO, ca.c_str());
    curl_easy_setopt(c.get(), CURLOPT_CAPATH, nullptr);
    for (auto _ : state)
        for (int i = 0; i < kPedidos; ++i)
            pedir(c.get(), url);
    state.counters["pedidos"] = kPedidos;
}
BENCHMARK(BM_CurlReutilizado)->Unit(benchmark::kMillisecond);

void BM_CurlNovoPorPedido(benchmark::State& state) {
    const std::string url = servidor().endereco() + "/ping";
    std::string ca = servidor().caminho_ca();
    for (auto _ : state)
        for (int i = 0; i < kPedidos; ++i) {
            std::unique_ptr<CURL, decltype(&curl_easy_cleanup)> c(curl_easy_init(),
                                                                  curl_easy_cleanup);
            curl_easy_setopt(c.get(), CURLOPT_SSL_CTX_FUNCTION, acrescentar_autoridade);
            curl_easy_setopt(c.get(), CURLOPT_SSL_CTX_DATA, ca.data());
            pedir(c.get(), url);
        }
    state.counters["pedidos"] = kPedidos;
}
BENCHMARK(BM_CurlNovoPorPedido)->Unit(benchmark::kMillisecond);

}  // namespace
