#include "rede/tls.hpp"

#include <openssl/evp.h>
#include <openssl/ssl.h>
#include <openssl/x509.h>

#include <exception>

#include "rede/tls_detalhe.hpp"

namespace quorvel::rede {

namespace {

namespace ssl = boost::asio::ssl;

// ALPN's wire form of the one protocol offered: its length, then its name.
constexpr unsigned char kAlpn[] = {8, 'h', 't', 't', 'p', '/', '1', '.', '1'};

using detalhe::ChavePtr;
using detalhe::Pkcs8Ptr;
using detalhe::X509Ptr;

// TLS 1.3 only, and this computer's certificate with its key (which must match).
bool preparar(SSL_CTX* ctx, const IdentidadeRede& identidade) {
    if (SSL_CTX_set_min_proto_version(ctx, TLS1_3_VERSION) != 1 ||
        SSL_CTX_set_max_proto_version(ctx, TLS1_3_VERSION) != 1)
        return false;
    const unsigned char* p = identidade.cert_der.data();
    X509Ptr cert(d2i_X509(nullptr, &p, static_cast<long>(identidade.cert_der.size())));
    if (!cert || p != identidade.cert_der.data() + identidade.cert_der.size()) return false;
    p = identidade.chave.data();
    Pkcs8Ptr pkcs8(
        d2i_PKCS8_PRIV_KEY_INFO(nullptr, &p, static_cast<long>(identidade.chave.size())));
    if (!pkcs8 || p != identidade.chave.data() + identidade.chave.size()) return false;
    ChavePtr chave(EVP_PKCS82PKEY(pkcs8.get()));
    return chave && SSL_CTX_use_certificate(ctx, cert.get()) == 1 &&
           SSL_CTX_use_PrivateKey(ctx, chave.get()) == 1 && SSL_CTX_check_private_key(ctx) == 1;
}

// PinoServidor: records the presented certificate's fingerprint, then accepts it only when none
// is expected or it is the expected one. Chain, name, dates and the certificate's own signature
// are not looked at: the pin replaces them. The handshake signature is still checked by the TLS
// library against this certificate's key.
int conferir_pino(X509_STORE_CTX* contexto, void* arg) {
    const auto& pino = *static_cast<const detalhe::PinoServidor*>(arg);
    X509* cert = X509_STORE_CTX_get0_cert(contexto);
    const std::string impressao = cert ? detalhe::impressao_do_x509(cert) : std::string();
    if (impressao.empty()) {
        X509_STORE_CTX_set_error(contexto, X509_V_ERR_UNSPECIFIED);
        return 0;
    }
    if (auto vista = pino.vista->travar()) **vista = impressao;
    if (!pino.esperado || *pino.esperado == impressao) return 1;
    X509_STORE_CTX_set_error(contexto, detalhe::kFalhaServidorDiferente);
    return 0;
}

// ProvaDePosse: any client certificate; the handshake proves the key, the fingerprint decides.
int aceitar_qualquer(X509_STORE_CTX*, void*) {
    return 1;
}

int escolher_alpn(SSL*, const unsigned char** escolhido, unsigned char* tamanho,
                  const unsigned char* oferecidos, unsigned int tamanho_oferecidos, void*) {
    unsigned char* saida = nullptr;
    if (SSL_select_next_proto(&saida, tamanho, kAlpn, sizeof kAlpn, oferecidos,
                              tamanho_oferecidos) != OPENSSL_NPN_NEGOTIATED)
        return SSL_TLSEXT_ERR_ALERT_FATAL;
    *escolhido = saida;
    return SSL_TLSEXT_ERR_OK;
}

}  // namespace

ConfigTls::ConfigTls(std::unique_ptr<detalhe::ConfigTls> impl) : impl_(std::move(impl)) {}
ConfigTls::~ConfigTls() = default;

Resultado<ClienteTls, ErroRede> config_cliente_tls(const IdentidadeRede& identidade,
                                                   std::optional<std::string> esperado) {
    const auto falhou = falha_de(ErroRede(ErroRede::Tipo::IdentidadeFalhou));
    try {
        auto impl = std::make_unique<detalhe::ConfigTls>(ssl::context::tls_client);
        SSL_CTX* ctx = impl->contexto.native_handle();
        if (!preparar(ctx, identidade) || SSL_CTX_set_alpn_protos(ctx, kAlpn, sizeof kAlpn) != 0)
            return falhou;
        auto vista = std::make_shared<VistaServidor>();
        impl->pino = {std::move(esperado), vista};
        SSL_CTX_set_verify(ctx, SSL_VERIFY_PEER, nullptr);
        SSL_CTX_set_cert_verify_callback(ctx, conferir_pino, &impl->pino);
        return ClienteTls{std::make_shared<const ConfigTls>(std::move(impl)), std::move(vista)};
    } catch (const std::exception&) {
        return falhou;
    }
}

Resultado<std::shared_ptr<const ConfigTls>, ErroRede> config_servidor_tls(
    const IdentidadeRede& identidade) {
    const auto falhou = falha_de(ErroRede(ErroRede::Tipo::IdentidadeFalhou));
    try {
        auto impl = std::make_unique<detalhe::ConfigTls>(ssl::context::tls_server);
        SSL_CTX* ctx = impl->contexto.native_handle();
        if (!preparar(ctx, identidade)) return falhou;
        SSL_CTX_set_verify(ctx, SSL_VERIFY_PEER | SSL_VERIFY_FAIL_IF_NO_PEER_CERT, nullptr);
        SSL_CTX_set_cert_verify_callback(ctx, aceitar_qualquer, nullptr);
        SSL_CTX_set_alpn_select_cb(ctx, escolher_alpn, nullptr);
        return std::shared_ptr<const ConfigTls>(std::make_shared<const ConfigTls>(std::move(impl)));
    } catch (const std::exception&) {
        return falhou;
    }
}

}  // namespace quorvel::rede
