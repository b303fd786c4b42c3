// This computer's identity on the office network: an ECDSA P-256 key pair and a self-signed
// X.509 certificate made here, with no certificate authority behind it. The two sides of the
// network know each other only by the certificate's fingerprint (SHA-256 of its DER, 64 lower-case
// hexadecimal characters): a station pins the server's, the server records its stations'.
//
// The certificate: version 3; serial number the first 20 bytes of the SHA-256 of the public point
// (uncompressed, 65 bytes) with the top bit cleared; subject and issuer one commonName, a
// UTF8String "Quorvel " followed by the first 60 characters of the given name; valid from
// 2025-01-01 to 2099-12-31; exactly one extension, a non-critical subjectAltName holding the
// dNSName NOME_SERVIDOR_LOCAL; signed ecdsa-with-SHA256 with its own key. The key is kept as
// PKCS#8 DER (138 bytes), in memory only: storing it is the secret vault's business.
//
// Pure functions of their arguments (and the system's random source); safe from several threads.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "base/resultado.hpp"
#include "rede/protocolo.hpp"

namespace quorvel::rede {

// The host name in every certificate of the network, on the server and on stations alike; the
// TLS server name and "host" header a station sends, whatever address it connects to.
inline constexpr std::string_view NOME_SERVIDOR_LOCAL = "quorvel-servidor.local";

struct IdentidadeRede {
    std::vector<std::uint8_t> cert_der;
    std::vector<std::uint8_t> chave;  // PKCS#8 PrivateKeyInfo, DER
};

// A new key pair and its certificate; every call makes a new key. IdentidadeFalhou when key
// generation, encoding or signing fails.
Resultado<IdentidadeRede, ErroRede> gerar_identidade(std::string_view nome);

// The fingerprint of a certificate: SHA-256 of its DER in lower-case hexadecimal.
std::string impressao_de(std::span<const std::uint8_t> cert_der);

}  // namespace quorvel::rede
