/*
 * Fills one X509 object step by step and hands back its DER together with the private key's.
 * gerar_identidade makes the key, runs the small helpers in a chain that stops at the first
 * failure, signs, and encodes both objects. Signing must stay last, because the signature covers
 * the fields set before it. The fingerprint functions meet in impressao_de, which hashes DER
 * bytes; detalhe::impressao_do_x509 encodes its object first.
 */
#include "rede/identidade.hpp"

#include <openssl/asn1.h>
#include <openssl/bn.h>
#include <openssl/ec.h>
#include <openssl/evp.h>
#include <openssl/x509.h>
#include <openssl/x509v3.h>

#include <memory>

#include "dominio/hash.hpp"
#include "dominio/texto.hpp"
#include "rede/openssl_detalhe.hpp"

namespace quorvel::rede {

namespace {

constexpr std::string_view kPrefixoNome = "Quorvel ";
constexpr std::size_t kCaracteresDoNome = 60;
// Both ends of the validity are fixed texts, so the clock of the computer that makes the
// certificate plays no part in it.
constexpr const char* kValidoDesde = "20250101000000Z";
constexpr const char* kValidoAte = "20991231000000Z";
constexpr std::size_t kBytesDaSerie = 20;

using detalhe::ChavePtr;
using detalhe::Liberador;
using detalhe::Pkcs8Ptr;
using detalhe::X509Ptr;
using BnPtr = std::unique_ptr<BIGNUM, Liberador<BIGNUM, BN_free>>;
using NomePtr = std::unique_ptr<X509_NAME, Liberador<X509_NAME, X509_NAME_free>>;
using ExtensaoPtr = std::unique_ptr<X509_EXTENSION, Liberador<X509_EXTENSION, X509_EXTENSION_free>>;

// The DER of an OpenSSL object through its i2d function; empty when encoding fails.
template <class T>
std::vector<std::uint8_t> der_de(const T* objeto, int (*codificar)(const T*, unsigned char**)) {
    const int tamanho = codificar(objeto, nullptr);
    if (tamanho <= 0) return {};
    std::vector<std::uint8_t> der(static_cast<std::size_t>(tamanho));
    // The first call, with a null output, only measured. This one writes and moves `p` past the
    // last byte, which is why a separate pointer is passed.
    unsigned char* p = der.data();
    if (codificar(objeto, &p) != tamanho) return {};
    return der;
}

// Serial number: the first 20 bytes of the SHA-256 of the uncompressed public point, top bit
// cleared, as a positive minimal INTEGER.
bool definir_serie(X509* cert, EVP_PKEY* chave) {
    // An uncompressed P-256 point is the byte 0x04 and two 32-byte coordinates: 1 + 32 + 32 = 65.
    // Another length or leading byte fails below.
    unsigned char ponto[65];
    std::size_t tamanho = 0;
    if (EVP_PKEY_get_octet_string_param(chave, "encoded-pub-key", ponto, sizeof ponto, &tamanho) !=
            1 ||
        tamanho != sizeof ponto || ponto[0] != 0x04)
        return false;
    auto resumo = dominio::sha256(std::span<const std::uint8_t>(ponto, tamanho));
    // With the top bit clear the INTEGER needs no leading zero byte to stay positive, so it fits
    // in 20 bytes: a first byte of 0xF3 becomes 0x73.
    resumo[0] &= 0x7F;
    BnPtr numero(BN_bin2bn(resumo.data(), kBytesDaSerie, nullptr));
    // The serial is written in place, into the INTEGER that the certificate already owns.
    return numero && BN_to_ASN1_INTEGER(numero.get(), X509_get_serialNumber(cert)) != nullptr;
}

bool definir_nome(X509* cert, std::string_view nome) {
    const std::string comum =
        std::string(kPrefixoNome) + dominio::primeiros_caracteres(nome, kCaracteresDoNome);
    NomePtr assunto(X509_NAME_new());
    if (!assunto || X509_NAME_add_entry_by_NID(assunto.get(), NID_commonName, V_ASN1_UTF8STRING,
                                               reinterpret_cast<const unsigned char*>(comum.data()),
                                               static_cast<int>(comum.size()), -1, 0) != 1)
        return false;
    // Both setters copy the name, so `assunto` still frees its own.
    return X509_set_subject_name(cert, assunto.get()) == 1 &&
           X509_set_issuer_name(cert, assunto.get()) == 1;
}

bool definir_validade(X509* cert) {
    // RFC 5280 encoding: UTCTime up to 2049, GeneralizedTime from 2050.
    return ASN1_TIME_set_string_X509(X509_getm_notBefore(cert), kValidoDesde) == 1 &&
           ASN1_TIME_set_string_X509(X509_getm_notAfter(cert), kValidoAte) == 1;
}

bool definir_nome_alternativo(X509* cert) {
    const std::string valor = "DNS:" + std::string(NOME_SERVIDOR_LOCAL);
    ExtensaoPtr extensao(
        X509V3_EXT_conf_nid(nullptr, nullptr, NID_subject_alt_name, valor.c_str()));
    // A copy is appended (-1 means at the end), so `extensao` keeps ownership of the original.
    return extensao && X509_add_ext(cert, extensao.get(), -1) == 1;
}

}  // namespace

Resultado<IdentidadeRede, ErroRede> gerar_identidade(std::string_view nome) {
    const auto falhou = falha_de(ErroRede(ErroRede::Tipo::IdentidadeFalhou));
    ChavePtr chave(EVP_EC_gen("P-256"));
    X509Ptr cert(X509_new());
    if (!chave || !cert) return falhou;
    // Version 3 is what allows the extension. X509_sign returns the signature's size, not 1, hence
    // its different test.
    if (X509_set_version(cert.get(), X509_VERSION_3) != 1 ||
        !definir_serie(cert.get(), chave.get()) || !definir_nome(cert.get(), nome) ||
        !definir_validade(cert.get()) || X509_set_pubkey(cert.get(), chave.get()) != 1 ||
        !definir_nome_alternativo(cert.get()) ||
        X509_sign(cert.get(), chave.get(), EVP_sha256()) <= 0)
        return falhou;

    Pkcs8Ptr pkcs8(EVP_PKEY2PKCS8(chave.get()));
    if (!pkcs8) return falhou;
    IdentidadeRede identidade{der_de(cert.get(), i2d_X509),
                              der_de(pkcs8.get(), i2d_PKCS8_PRIV_KEY_INFO)};
    if (identidade.cert_der.empty() || identidade.chave.empty()) return falhou;
    return identidade;
}

std::string impressao_de(std::span<const std::uint8_t> cert_der) {
    return dominio::hex(dominio::sha256(cert_der));
}

std::string detalhe::impressao_do_x509(X509* cert) {
    const auto der = der_de(static_cast<const X509*>(cert), i2d_X509);
    // Without this test a failed encoding would give the hash of zero bytes, which looks like a
    // real fingerprint.
    return der.empty() ? std::string() : impressao_de(der);
}

}  // namespace quorvel::rede
