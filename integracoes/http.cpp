#include "integracoes/http.hpp"

#include <curl/curl.h>
#include <openssl/err.h>
#include <openssl/pem.h>
#include <openssl/ssl.h>
#include <openssl/x509.h>

#include <algorithm>
#include <charconv>
#include <map>
#include <memory>
#include <mutex>
#include <string_view>

#include "dominio/hash.hpp"
#include "so/arquivo_inteiro.hpp"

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

struct LiberarLoja {
    void operator()(X509_STORE* l) const { X509_STORE_free(l); }
};
using LojaPtr = std::unique_ptr<X509_STORE, LiberarLoja>;

struct LiberarCurl {
    void operator()(CURL* c) const { curl_easy_cleanup(c); }
};
using CurlPtr = std::unique_ptr<CURL, LiberarCurl>;

struct LiberarLista {
    void operator()(curl_slist* l) const { curl_slist_free_all(l); }
};

// The largest trust-anchor file read (the system's bundle is a few hundred KiB).
constexpr std::size_t kMaximoArquivoAncoras = 16 * 1024 * 1024;
// Stores with extra anchors kept at once; the settings name only a few anchor sets.
constexpr std::size_t kMaximoLojas = 16;
// Idle handles kept per anchor set; more than the blocking pool's threads are never in use.
constexpr std::size_t kMaximoLivresPorLoja = 8;

// Reads every certificate of a PEM text; nullopt when it holds none.
std::optional<std::vector<X509Ptr>> ler_ancoras_pem(std::string_view pem) {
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

// The text of a PEM file; nullopt when it can't be read.
std::optional<std::string> ler_arquivo_pem(const std::string& caminho) {
    auto bytes = so::ler_arquivo_inteiro(caminho, kMaximoArquivoAncoras);
    if (!bytes) return std::nullopt;
    return std::string(bytes->begin(), bytes->end());
}

// The trust anchors every request starts from: the bundle and the folder libcurl would load by
// default, read once for the life of the process.
struct AncorasDoSistema {
    std::vector<X509Ptr> certificados;
    std::string pasta;  // hashed folder looked into for issuers not in the bundle; may be empty
};

const AncorasDoSistema& ancoras_do_sistema() {
    static const AncorasDoSistema ancoras = [] {
        AncorasDoSistema a;
        CurlPtr curl(curl_easy_init());
        char* arquivo = nullptr;
        char* pasta = nullptr;
        if (curl) {
            curl_easy_getinfo(curl.get(), CURLINFO_CAINFO, &arquivo);
            curl_easy_getinfo(curl.get(), CURLINFO_CAPATH, &pasta);
        }
        if (arquivo)
            if (auto pem = ler_arquivo_pem(arquivo))
                if (auto lidas = ler_ancoras_pem(*pem)) a.certificados = std::move(*lidas);
        if (pasta) a.pasta = pasta;
        return a;
    }();
    return ancoras;
}

// A store of the system's anchors plus `extras`, verifying as libcurl's own does (an
// intermediate certificate among the anchors is trusted as one).
LojaPtr nova_loja(const std::vector<X509Ptr>& extras) {
    LojaPtr loja(X509_STORE_new());
    if (!loja) return nullptr;
    const AncorasDoSistema& sistema = ancoras_do_sistema();
    for (const auto* lista : {&sistema.certificados, &extras})
        for (const auto& c : *lista)
            X509_STORE_add_cert(loja.get(), c.get());  // a repeated anchor is no error
    if (!sistema.pasta.empty()) X509_STORE_load_path(loja.get(), sistema.pasta.c_str());
    X509_STORE_set_flags(loja.get(), X509_V_FLAG_PARTIAL_CHAIN);
    ERR_clear_error();
    return loja;
}

// The trust of one request: its store, shared with every request that has the same extra
// anchors, and the name of that anchor set (empty for the system's alone).
struct Confianca {
    std::shared_ptr<X509_STORE> loja;
    std::string conjunto;
};

// The store for the system's anchors plus the request's extras (a PEM file and a PEM text),
// built the first time that set is seen and kept; nullopt when an extra can't be read or holds
// no certificate.
std::optional<Confianca> confianca_para(const OpcoesHttp& opcoes) {
    std::vector<std::string> extras;
    if (!opcoes.ca_extra.empty()) {
        auto arquivo = ler_arquivo_pem(opcoes.ca_extra);
        if (!arquivo) return std::nullopt;
        extras.push_back(std::move(*arquivo));
    }
    if (!opcoes.ca_extra_pem.empty()) extras.push_back(opcoes.ca_extra_pem);
    std::string conjunto;
    if (!extras.empty()) {
        dominio::Sha256 digesto;
        for (const auto& pem : extras) {
            digesto.atualizar(std::to_string(pem.size()) + ":");
            digesto.atualizar(pem);
        }
        conjunto = dominio::hex(digesto.finalizar());
    }

    static std::mutex mutex;
    static std::map<std::string, std::shared_ptr<X509_STORE>> lojas;
    std::lock_guard lock(mutex);
    if (auto achada = lojas.find(conjunto); achada != lojas.end())
        return Confianca{achada->second, conjunto};
    std::vector<X509Ptr> certificados;
    for (const auto& pem : extras) {
        auto lidos = ler_ancoras_pem(pem);
        if (!lidos) return std::nullopt;
        for (auto& c : *lidos)
            certificados.push_back(std::move(c));
    }
    LojaPtr loja = nova_loja(certificados);
    if (!loja) return std::nullopt;
    if (lojas.size() >= kMaximoLojas) lojas.clear();  // requests in flight keep theirs
    std::shared_ptr<X509_STORE> compartilhada(loja.release(), X509_STORE_free);
    lojas.emplace(conjunto, compartilhada);
    return Confianca{std::move(compartilhada), conjunto};
}

// Handles kept between requests with their open connections, TLS sessions and name cache, in
// one list per anchor set: a handle only serves requests that trust exactly what its
// connections were verified against. A handle that presented a client certificate is never
// kept, so neither the certificate nor a connection or session made with it outlives its
// request.
class Manejadores {
  public:
    CurlPtr tomar(const std::string& conjunto) {
        {
            std::lock_guard lock(mutex_);
            auto& livres = livres_[conjunto];
            if (!livres.empty()) {
                CurlPtr c = std::move(livres.back());
                livres.pop_back();
                return c;
            }
        }
        return CurlPtr(curl_easy_init());
    }

    // Takes back a handle whose transfer is over; its settings are cleared first, which leaves
    // its connections and caches.
    void devolver(const std::string& conjunto, CurlPtr c) {
        curl_easy_reset(c.get());
        std::lock_guard lock(mutex_);
        auto& livres = livres_[conjunto];
        if (livres.size() < kMaximoLivresPorLoja) livres.push_back(std::move(c));
    }

  private:
    std::mutex mutex_;
    std::map<std::string, std::vector<CurlPtr>> livres_;
};

Manejadores& manejadores() {
    static Manejadores m;
    return m;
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
    bool erro_cortado = false;
    const std::function<bool(std::string_view)>* destino = nullptr;
    bool destino_recusou = false;
    std::size_t recebidos = 0;  // bytes of the final reply's body kept (or handed on)
    bool segue_redirecionamentos = false;
    X509_STORE* loja = nullptr;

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
        recebidos = 0;
    }

    // Keeps a piece of the final reply's body; false when the destination refused it.
    bool guardar(const char* dados, std::size_t n) {
        recebidos += n;
        if (!destino) {
            corpo.append(dados, n);
            return true;
        }
        if (n == 0 || (*destino)(std::string_view(dados, n))) return true;
        destino_recusou = true;
        return false;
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
            if (t.erro_cortado && (codigo < 200 || codigo > 299)) {
                t.corpo_excessivo = true;  // the reply stands, without its body
                return 0;
            }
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
    if (total > t.limite - std::min(t.limite, t.recebidos)) {
        // One byte past the cap is kept, so that the body reads as longer than the cap.
        const size_t cabe = t.limite + 1 - std::min(t.limite + 1, t.recebidos);
        t.guardar(dados, std::min(total, cabe));
        t.corpo_excessivo = true;
        return 0;
    }
    return t.guardar(dados, total) ? total : 0;
}

// Each new TLS connection verifies against the request's kept store, never a reloaded one.
CURLcode ao_preparar_tls(CURL*, void* contexto_ssl, void* p) {
    auto& t = *static_cast<Transferencia*>(p);
    if (!t.loja) return CURLE_SSL_CERTPROBLEM;
    SSL_CTX_set1_cert_store(static_cast<SSL_CTX*>(contexto_ssl), t.loja);
    return CURLE_OK;
}

// Settings of one request on a handle; false when libcurl refuses one.
bool configurar(CURL* c, const PedidoHttp& pedido, const OpcoesHttp& opcoes, Transferencia& t,
                curl_slist* cabecalhos) {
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
        // The anchors come from the kept store (ao_preparar_tls): libcurl loads none itself.
        curl_easy_setopt(c, CURLOPT_CAINFO, nullptr) == CURLE_OK &&
        curl_easy_setopt(c, CURLOPT_CAPATH, nullptr) == CURLE_OK &&
        curl_easy_setopt(c, CURLOPT_CA_CACHE_TIMEOUT, 0L) == CURLE_OK &&
        curl_easy_setopt(c, CURLOPT_SSL_CTX_FUNCTION, ao_preparar_tls) == CURLE_OK &&
        curl_easy_setopt(c, CURLOPT_SSL_CTX_DATA, &t) == CURLE_OK &&
        curl_easy_setopt(c, CURLOPT_HEADERFUNCTION, ao_receber_cabecalho) == CURLE_OK &&
        curl_easy_setopt(c, CURLOPT_HEADERDATA, &t) == CURLE_OK &&
        curl_easy_setopt(c, CURLOPT_WRITEFUNCTION, ao_receber_corpo) == CURLE_OK &&
        curl_easy_setopt(c, CURLOPT_WRITEDATA, &t) == CURLE_OK &&
        curl_easy_setopt(c, CURLOPT_HTTPHEADER, cabecalhos) == CURLE_OK;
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
    return montado;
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
    auto confianca = confianca_para(opcoes);
    if (!confianca) return falha_de(FalhaHttp::ClienteIndisponivel);

    std::unique_ptr<curl_slist, LiberarLista> lista;
    auto acrescentar = [&](const std::string& linha) {
        curl_slist* nova = curl_slist_append(lista.get(), linha.c_str());
        if (!nova) return false;
        lista.release();
        lista.reset(nova);
        return true;
    };
    // A line break inside a header would send a second header: such a request is not sent.
    auto enviavel = [](std::string_view texto) {
        return texto.find_first_of(std::string_view("\r\n\0", 3)) == std::string_view::npos;
    };
    for (const auto& [nome, valor] : pedido.cabecalhos) {
        if (nome.empty() || !enviavel(nome) || !enviavel(valor) ||
            nome.find(':') != std::string::npos)
            return falha_de(FalhaHttp::PedidoInvalido);
    }
    for (const auto& [nome, valor] : pedido.cabecalhos) {
        if (!acrescentar(nome + ": " + valor)) return falha_de(FalhaHttp::ClienteIndisponivel);
    }
    if (!pedido.corpo.empty() && !acrescentar("Expect:")) {
        return falha_de(FalhaHttp::ClienteIndisponivel);
    }
    if (opcoes.sem_accept && !acrescentar("Accept:"))
        return falha_de(FalhaHttp::ClienteIndisponivel);

    // A request with a client certificate gets a handle of its own, dropped after it.
    const bool com_certificado = !opcoes.certificado_cliente_pem.empty();
    CurlPtr curl =
        com_certificado ? CurlPtr(curl_easy_init()) : manejadores().tomar(confianca->conjunto);
    if (!curl) return falha_de(FalhaHttp::ClienteIndisponivel);
    CURL* c = curl.get();
    struct Devolucao {
        CurlPtr& curl;
        const std::string* conjunto;  // null: not kept
        ~Devolucao() {
            if (conjunto && curl) manejadores().devolver(*conjunto, std::move(curl));
        }
    } devolucao{curl, com_certificado ? nullptr : &confianca->conjunto};

    Transferencia t;
    t.curl = c;
    t.limite = opcoes.limite_corpo;
    t.corpo_inteiro = opcoes.ler_corpo_inteiro;
    t.erro_cortado = opcoes.corpo_de_erro_cortado;
    if (opcoes.destino_corpo && !opcoes.ler_corpo_inteiro) t.destino = &opcoes.destino_corpo;
    t.segue_redirecionamentos = opcoes.max_redirecionamentos > 0;
    t.loja = confianca->loja.get();
    if (!configurar(c, pedido, opcoes, t, lista.get()))
        return falha_de(FalhaHttp::ClienteIndisponivel);

    const CURLcode codigo = curl_easy_perform(c);
    if (t.tamanho_excessivo) return falha_de(FalhaHttp::TamanhoDeclaradoExcessivo);
    if (t.destino_recusou) return falha_de(FalhaHttp::CorpoInterrompido);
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
