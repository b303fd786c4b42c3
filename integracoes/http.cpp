#include "integracoes/http.hpp"

#include <curl/curl.h>
#include <openssl/err.h>
#include <openssl/pem.h>
#include <openssl/ssl.h>
#include <openssl/x509.h>

#include <algorithm>
#include <charconv>
#include <fstream>
#include <iterator>
#include <memory>
#include <mutex>

namespace quorvel::integracoes {

namespace {

void iniciar_curl() {
    static std::once_flag uma_vez;
    std::call_once(uma_vez, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

struct LiberarX509 {
    void operator()(X509* c) const { X509_free(c); }
};
using X509Ptr = std::unique_ptr<X509, LiberarX509>;

struct LiberarCurl {
    void operator()(CURL* c) const { curl_easy_cleanup(c); }
};
struct LiberarLista {
    void operator()(curl_slist* l) const { curl_slist_free_all(l); }
};

// Reads every certificate of a PEM text; nullopt when it holds none.
std::optional<std::vector<X509Ptr>> ler_ancoras_pem(const std::string& pem) {
    std::unique_ptr<BIO, decltype(&BIO_free)> bio(
        BIO_new_mem_buf(pem.data(), static_cast<int>(pem.size())), BIO_free);
    if (!bio) return std::nullopt;
    std::vector<X509Ptr> certificados;
    while (X509* c = PEM_read_bio_X509(bio.get(), nullptr, nullptr, nullptr)) {
        certificados.emplace_back(c);
    }
    ERR_clear_error();  // the end of the text reads as an error
    if (certificados.empty()) return std::nullopt;
    return certificados;
}

// Reads every certificate of a PEM file; nullopt when the file can't be read or holds none.
std::optional<std::vector<X509Ptr>> ler_ancoras(const std::string& caminho) {
    std::ifstream arquivo(caminho, std::ios::binary);
    if (!arquivo) return std::nullopt;
    std::string pem((std::istreambuf_iterator<char>(arquivo)), std::istreambuf_iterator<char>());
    if (arquivo.bad()) return std::nullopt;
    return ler_ancoras_pem(pem);
}

std::string minusculas_ascii(std::string_view texto) {
    std::string r(texto);
    for (char& c : r) {
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    }
    return r;
}

std::string_view aparar(std::string_view t) {
    while (!t.empty() && (t.front() == ' ' || t.front() == '\t'))
        t.remove_prefix(1);
    while (!t.empty() &&
           (t.back() == ' ' || t.back() == '\t' || t.back() == '\r' || t.back() == '\n')) {
        t.remove_suffix(1);
    }
    return t;
}

// State of one transfer, shared with libcurl's callbacks.
struct Transferencia {
    CURL* curl = nullptr;
    std::size_t limite = 0;
    bool corpo_inteiro = false;
    bool segue_redirecionamentos = false;
    const std::vector<X509Ptr>* ancoras = nullptr;

    // The reply being received (a redirect is replaced by the reply that follows it).
    Cabecalhos cabecalhos;
    bool final = false;  // the headers of the reply that will be returned are complete
    bool tamanho_excessivo = false;
    bool corpo_excessivo = false;
    std::string corpo;

    void nova_resposta() {
        cabecalhos.clear();
        final = false;
        corpo.clear();
    }

    bool tem(std::string_view nome) const {
        return std::any_of(cabecalhos.begin(), cabecalhos.end(),
                           [&](const auto& c) { return c.first == nome; });
    }

    // The declared length exceeds the cap (an unreadable length counts as exceeding it).
    bool declara_tamanho_excessivo() const {
        if (tem("transfer-encoding")) return false;
        for (const auto& [nome, valor] : cabecalhos) {
            if (nome != "content-length") continue;
            std::uint64_t n = 0;
            auto [fim, erro] = std::from_chars(valor.data(), valor.data() + valor.size(), n);
            if (erro != std::errc() || fim != valor.data() + valor.size()) return true;
            if (n > limite) return true;
        }
        return false;
    }
};

size_t ao_receber_cabecalho(char* dados, size_t tamanho, size_t n, void* p) {
    auto& t = *static_cast<Transferencia*>(p);
    const size_t total = tamanho * n;
    std::string_view linha(dados, total);
    if (linha.starts_with("HTTP/")) {
        t.nova_resposta();
        return total;
    }
    if (aparar(linha).empty()) {
        long codigo = 0;
        curl_easy_getinfo(t.curl, CURLINFO_RESPONSE_CODE, &codigo);
        if (codigo < 200) return total;  // an interim reply; the real one follows
        const bool redirecionada = t.segue_redirecionamentos && codigo >= 300 && codigo < 400 &&
                                   codigo != 304 && t.tem("location");
        if (redirecionada) return total;
        t.final = true;
        if (t.corpo_inteiro) {
            // The caller refuses such a status without its body.
            return codigo >= 200 && codigo <= 299 ? total : 0;
        }
        if (t.declara_tamanho_excessivo()) {
            t.tamanho_excessivo = true;
            return 0;  // stops the transfer before any of the body is read
        }
        return total;
    }
    const auto dois_pontos = linha.find(':');
    if (dois_pontos != std::string_view::npos) {
        t.cabecalhos.emplace_back(minusculas_ascii(aparar(linha.substr(0, dois_pontos))),
                                  std::string(aparar(linha.substr(dois_pontos + 1))));
    }
    return total;
}

size_t ao_receber_corpo(char* dados, size_t tamanho, size_t n, void* p) {
    auto& t = *static_cast<Transferencia*>(p);
    const size_t total = tamanho * n;
    if (!t.final) return total;  // the body of a redirect, not kept
    if (t.corpo_inteiro) {
        // Everything is received; only the first limite + 1 bytes are kept.
        const size_t cabe = t.limite + 1 - std::min(t.limite + 1, t.corpo.size());
        t.corpo.append(dados, std::min(total, cabe));
        if (total > cabe) t.corpo_excessivo = true;
        return total;
    }
    if (total > t.limite - std::min(t.limite, t.corpo.size())) {
        // One byte past the cap is kept, so that the body reads as longer than the cap.
        const size_t cabe = t.limite + 1 - std::min(t.limite + 1, t.corpo.size());
        t.corpo.append(dados, std::min(total, cabe));
        t.corpo_excessivo = true;
        return 0;
    }
    t.corpo.append(dados, total);
    return total;
}

CURLcode ao_preparar_tls(CURL*, void* contexto_ssl, void* p) {
    auto& t = *static_cast<Transferencia*>(p);
    X509_STORE* repositorio = SSL_CTX_get_cert_store(static_cast<SSL_CTX*>(contexto_ssl));
    if (!repositorio) return CURLE_SSL_CERTPROBLEM;
    for (const auto& c : *t.ancoras) {
        X509_STORE_add_cert(repositorio, c.get());  // an anchor already present is no error
    }
    ERR_clear_error();
    return CURLE_OK;
}

}  // namespace

std::optional<std::string> RespostaHttp::cabecalho(std::string_view nome) const {
    for (const auto& [n, v] : cabecalhos) {
        if (n == nome) return v;
    }
    return std::nullopt;
}

Resultado<RespostaHttp, FalhaHttp> executar_http(const PedidoHttp& pedido,
                                                 const OpcoesHttp& opcoes) {
    iniciar_curl();
    std::optional<std::vector<X509Ptr>> ancoras;
    if (!opcoes.ca_extra.empty()) {
        ancoras = ler_ancoras(opcoes.ca_extra);
        if (!ancoras) return falha_de(FalhaHttp::ClienteIndisponivel);
    }
    if (!opcoes.ca_extra_pem.empty()) {
        auto da_memoria = ler_ancoras_pem(opcoes.ca_extra_pem);
        if (!da_memoria) return falha_de(FalhaHttp::ClienteIndisponivel);
        if (!ancoras) ancoras.emplace();
        for (auto& c : *da_memoria)
            ancoras->push_back(std::move(c));
    }
    std::unique_ptr<CURL, LiberarCurl> curl(curl_easy_init());
    if (!curl) return falha_de(FalhaHttp::ClienteIndisponivel);
    CURL* c = curl.get();

    Transferencia t;
    t.curl = c;
    t.limite = opcoes.limite_corpo;
    t.corpo_inteiro = opcoes.ler_corpo_inteiro;
    t.segue_redirecionamentos = opcoes.max_redirecionamentos > 0;
    if (ancoras) t.ancoras = &*ancoras;

    std::unique_ptr<curl_slist, LiberarLista> lista;
    auto acrescentar = [&](const std::string& linha) {
        curl_slist* nova = curl_slist_append(lista.get(), linha.c_str());
        if (!nova) return false;
        lista.release();
        lista.reset(nova);
        return true;
    };
    for (const auto& [nome, valor] : pedido.cabecalhos) {
        if (!acrescentar(nome + ": " + valor)) return falha_de(FalhaHttp::ClienteIndisponivel);
    }
    if (!pedido.corpo.empty() && !acrescentar("Expect:")) {
        return falha_de(FalhaHttp::ClienteIndisponivel);
    }
    if (opcoes.sem_accept && !acrescentar("Accept:"))
        return falha_de(FalhaHttp::ClienteIndisponivel);

    const char* protocolos = opcoes.somente_https ? "https" : "http,https";
    bool montado =
        curl_easy_setopt(c, CURLOPT_URL, pedido.url.c_str()) == CURLE_OK &&
        curl_easy_setopt(c, CURLOPT_PROTOCOLS_STR, protocolos) == CURLE_OK &&
        curl_easy_setopt(c, CURLOPT_REDIR_PROTOCOLS_STR, protocolos) == CURLE_OK &&
        curl_easy_setopt(c, CURLOPT_NOSIGNAL, 1L) == CURLE_OK &&
        curl_easy_setopt(c, CURLOPT_TIMEOUT_MS, static_cast<long>(opcoes.tempo_total.count())) ==
            CURLE_OK &&
        curl_easy_setopt(c, CURLOPT_CONNECTTIMEOUT_MS,
                         static_cast<long>(opcoes.tempo_conexao.count())) == CURLE_OK &&
        curl_easy_setopt(c, CURLOPT_FOLLOWLOCATION, t.segue_redirecionamentos ? 1L : 0L) ==
            CURLE_OK &&
        curl_easy_setopt(c, CURLOPT_MAXREDIRS, opcoes.max_redirecionamentos) == CURLE_OK &&
        (opcoes.agente.empty() ||
         curl_easy_setopt(c, CURLOPT_USERAGENT, opcoes.agente.c_str()) == CURLE_OK) &&
        (!opcoes.sem_proxy || curl_easy_setopt(c, CURLOPT_PROXY, "") == CURLE_OK) &&
        curl_easy_setopt(c, CURLOPT_SSL_VERIFYPEER, 1L) == CURLE_OK &&
        curl_easy_setopt(c, CURLOPT_SSL_VERIFYHOST, 2L) == CURLE_OK &&
        curl_easy_setopt(c, CURLOPT_HEADERFUNCTION, ao_receber_cabecalho) == CURLE_OK &&
        curl_easy_setopt(c, CURLOPT_HEADERDATA, &t) == CURLE_OK &&
        curl_easy_setopt(c, CURLOPT_WRITEFUNCTION, ao_receber_corpo) == CURLE_OK &&
        curl_easy_setopt(c, CURLOPT_WRITEDATA, &t) == CURLE_OK &&
        curl_easy_setopt(c, CURLOPT_HTTPHEADER, lista.get()) == CURLE_OK;
    if (montado && pedido.metodo == "HEAD") {
        montado = curl_easy_setopt(c, CURLOPT_NOBODY, 1L) == CURLE_OK;
    } else if (montado && pedido.metodo != "GET") {
        montado = curl_easy_setopt(c, CURLOPT_CUSTOMREQUEST, pedido.metodo.c_str()) == CURLE_OK;
    }
    if (montado && (!pedido.corpo.empty() || pedido.metodo == "POST")) {
        montado = curl_easy_setopt(c, CURLOPT_POSTFIELDSIZE_LARGE,
                                   static_cast<curl_off_t>(pedido.corpo.size())) == CURLE_OK &&
                  curl_easy_setopt(c, CURLOPT_POSTFIELDS, pedido.corpo.data()) == CURLE_OK;
    }
    if (montado && ancoras) {
        montado = curl_easy_setopt(c, CURLOPT_SSL_CTX_FUNCTION, ao_preparar_tls) == CURLE_OK &&
                  curl_easy_setopt(c, CURLOPT_SSL_CTX_DATA, &t) == CURLE_OK;
    }
    if (montado && !opcoes.certificado_cliente_pem.empty()) {
        curl_blob cert{const_cast<char*>(opcoes.certificado_cliente_pem.data()),
                       opcoes.certificado_cliente_pem.size(), CURL_BLOB_COPY};
        curl_blob chave{const_cast<char*>(opcoes.chave_cliente_pem.data()),
                        opcoes.chave_cliente_pem.size(), CURL_BLOB_COPY};
        montado = curl_easy_setopt(c, CURLOPT_SSLCERT_BLOB, &cert) == CURLE_OK &&
                  curl_easy_setopt(c, CURLOPT_SSLCERTTYPE, "PEM") == CURLE_OK &&
                  curl_easy_setopt(c, CURLOPT_SSLKEY_BLOB, &chave) == CURLE_OK &&
                  curl_easy_setopt(c, CURLOPT_SSLKEYTYPE, "PEM") == CURLE_OK;
    }
    if (!montado) return falha_de(FalhaHttp::ClienteIndisponivel);

    const CURLcode codigo = curl_easy_perform(c);
    if (t.tamanho_excessivo) return falha_de(FalhaHttp::TamanhoDeclaradoExcessivo);
    long final_status = 0;
    curl_easy_getinfo(c, CURLINFO_RESPONSE_CODE, &final_status);
    const bool recusada = t.corpo_inteiro && t.final && (final_status < 200 || final_status > 299);
    if (codigo != CURLE_OK && !recusada && (t.corpo_inteiro || !t.corpo_excessivo)) {
        return falha_de(t.final ? FalhaHttp::CorpoInterrompido : FalhaHttp::SemResposta);
    }
    if (!t.final) return falha_de(FalhaHttp::SemResposta);

    RespostaHttp resposta;
    resposta.status = static_cast<std::uint16_t>(std::clamp(final_status, 0L, 65535L));
    resposta.cabecalhos = std::move(t.cabecalhos);
    resposta.corpo = std::move(t.corpo);
    resposta.corpo_excessivo = t.corpo_excessivo;
    return resposta;
}

}  // namespace quorvel::integracoes
