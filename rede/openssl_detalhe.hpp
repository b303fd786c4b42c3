// Owners of OpenSSL objects and the fingerprint of a certificate OpenSSL holds, for the .cpp files
// of rede/ that work with OpenSSL (it brings in OpenSSL's headers).
#pragma once

#include <openssl/evp.h>
#include <openssl/x509.h>

#include <memory>
#include <string>

#include "base/liberador.hpp"

namespace quorvel::rede::detalhe {

using base::Liberador;
using ChavePtr = std::unique_ptr<EVP_PKEY, Liberador<EVP_PKEY, EVP_PKEY_free>>;
using X509Ptr = std::unique_ptr<X509, Liberador<X509, X509_free>>;
using Pkcs8Ptr =
    std::unique_ptr<PKCS8_PRIV_KEY_INFO, Liberador<PKCS8_PRIV_KEY_INFO, PKCS8_PRIV_KEY_INFO_free>>;

// The fingerprint of the certificate (impressao_de its DER); empty when it can't be encoded.
std::string impressao_do_x509(X509* cert);

}  // namespace quorvel::rede::detalhe
