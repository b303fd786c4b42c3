// What a ConfigTls holds (rede/tls.hpp). Included only by the .cpp files of rede/ that make
// connections with it: it brings in Asio's TLS layer and OpenSSL.
#pragma once

#include <openssl/x509_vfy.h>

#include <boost/asio/ssl/context.hpp>
#include <memory>
#include <optional>
#include <string>

#include "rede/openssl_detalhe.hpp"
#include "rede/tls.hpp"

namespace quorvel::rede::detalhe {

// The station's check of the server certificate.
struct PinoServidor {
    std::optional<std::string> esperado;
    std::shared_ptr<VistaServidor> vista;
};

// The verification result a handshake ends with when the server is not the pinned one.
inline constexpr int kFalhaServidorDiferente = X509_V_ERR_APPLICATION_VERIFICATION;

struct ConfigTls {
    explicit ConfigTls(boost::asio::ssl::context::method metodo) : contexto(metodo) {}
    boost::asio::ssl::context contexto;
    PinoServidor pino;  // the client's only
};

}  // namespace quorvel::rede::detalhe
