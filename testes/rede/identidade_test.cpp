// This computer's network identity: the certificate's fields, the key's form and the fingerprint.
#include "rede/identidade.hpp"

#include <gtest/gtest.h>
#include <openssl/bn.h>
#include <openssl/evp.h>
#include <openssl/x509.h>
#include <openssl/x509v3.h>

#include <memory>
#include <string>

#include "dominio/hash.hpp"

namespace quorvel::rede {
namespace {

// Decodes an identity's two DER buffers into OpenSSL objects that it owns and frees. A buffer that
// does not parse leaves its pointer null without any error, so check cert and chave before calling
// the methods, which use cert unchecked.
struct Certificado {
    explicit Certificado(const IdentidadeRede& id) {
        // The d2i functions move the pointer they are given past the bytes they read, so they get
        // this local copy, which is set again for the key.
        const unsigned char* p = id.cert_der.data();
        cert.reset(d2i_X509(nullptr, &p, static_cast<long>(id.cert_der.size())));
        p = id.chave.data();
        chave.reset(d2i_AutoPrivateKey(nullptr, &p, static_cast<long>(id.chave.size())));
    }
    std::string nome_comum() const {
        X509_NAME* nome = X509_get_subject_name(cert.get());
        // The search starts after the index given, so -1 includes entry 0.
        const int i = X509_NAME_get_index_by_NID(nome, NID_commonName, -1);
        const ASN1_STRING* valor = X509_NAME_ENTRY_get_data(X509_NAME_get_entry(nome, i));
        // Accented names rely on this type: a UTF8String holds the name's UTF-8 bytes as they are,
        // so they can be compared directly with a std::string.
        EXPECT_EQ(ASN1_STRING_type(valor), V_ASN1_UTF8STRING);
        return std::string(reinterpret_cast<const char*>(ASN1_STRING_get0_data(valor)),
                           static_cast<std::size_t>(ASN1_STRING_length(valor)));
    }
    std::string serie_hex() const {
        std::unique_ptr<BIGNUM, decltype(&BN_free)> bn(
            ASN1_INTEGER_to_BN(X509_get0_serialNumber(cert.get()), nullptr), BN_free);
        // BN_num_bytes counts no leading zero bytes, so this text is the serial's shortest form
        // and may have fewer than 40 digits.
        std::string bytes(static_cast<std::size_t>(BN_num_bytes(bn.get())), '\0');
        BN_bn2bin(bn.get(), reinterpret_cast<unsigned char*>(bytes.data()));
        return dominio::hex(dominio::bytes_de(bytes));
    }
    std::unique_ptr<X509, decltype(&X509_free)> cert{nullptr, X509_free};
    std::unique_ptr<EVP_PKEY, decltype(&EVP_PKEY_free)> chave{nullptr, EVP_PKEY_free};
};

// Returns the stored characters unconverted, so a test sees the encoding itself: a two-digit year
// in UTCTime, four digits in GeneralizedTime.
std::string texto_do_tempo(const ASN1_TIME* t) {
    return std::string(reinterpret_cast<const char*>(ASN1_STRING_get0_data(t)),
                       static_cast<std::size_t>(ASN1_STRING_length(t)));
}

TEST(IdentidadeRede, CertificadoAutoassinadoComOsCamposFixos) {
    auto id = gerar_identidade("CAIXA-1");
    ASSERT_TRUE(id);
    Certificado c(*id);
    ASSERT_TRUE(c.cert);
    ASSERT_TRUE(c.chave);

    EXPECT_EQ(X509_get_version(c.cert.get()), X509_VERSION_3);
    EXPECT_EQ(X509_get_signature_nid(c.cert.get()), NID_ecdsa_with_SHA256);
    EXPECT_EQ(c.nome_comum(), "Quorvel CAIXA-1");
    // Issuer equal to subject is just the naming half of self-signed; X509_verify below checks the
    // signature half.
    EXPECT_EQ(
        X509_NAME_cmp(X509_get_subject_name(c.cert.get()), X509_get_issuer_name(c.cert.get())), 0);
    EXPECT_EQ(X509_NAME_entry_count(X509_get_subject_name(c.cert.get())), 1);

    // UTCTime for 2025, GeneralizedTime for 2099.
    EXPECT_EQ(ASN1_STRING_type(X509_get0_notBefore(c.cert.get())), V_ASN1_UTCTIME);
    EXPECT_EQ(texto_do_tempo(X509_get0_notBefore(c.cert.get())), "250101000000Z");
    EXPECT_EQ(ASN1_STRING_type(X509_get0_notAfter(c.cert.get())), V_ASN1_GENERALIZEDTIME);
    EXPECT_EQ(texto_do_tempo(X509_get0_notAfter(c.cert.get())), "20991231000000Z");

    // One extension: a non-critical subjectAltName with the one fixed host name.
    ASSERT_EQ(X509_get_ext_count(c.cert.get()), 1);
    X509_EXTENSION* ext = X509_get_ext(c.cert.get(), 0);
    EXPECT_EQ(OBJ_obj2nid(X509_EXTENSION_get_object(ext)), NID_subject_alt_name);
    EXPECT_EQ(X509_EXTENSION_get_critical(ext), 0);
    // X509V3_EXT_d2i returns a new structure that the caller must free, unlike ext, which still
    // belongs to the certificate.
    auto* nomes = static_cast<GENERAL_NAMES*>(X509V3_EXT_d2i(ext));
    ASSERT_EQ(sk_GENERAL_NAME_num(nomes), 1);
    const GENERAL_NAME* nome = sk_GENERAL_NAME_value(nomes, 0);
    ASSERT_EQ(nome->type, GEN_DNS);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(ASN1_STRING_get0_data(nome->d.dNSName))),
              NOME_SERVIDOR_LOCAL);
    GENERAL_NAMES_free(nomes);
    EXPECT_TRUE(std::string_view(NOME_SERVIDOR_LOCAL).ends_with(".local"));

    // P-256, the key of the certificate, signed by itself.
    EVP_PKEY* publica = X509_get0_pubkey(c.cert.get());
    // publica is borrowed from the certificate, so it is not freed here and is valid only while c
    // lives.
    EXPECT_TRUE(EVP_PKEY_is_a(publica, "EC"));
    char curva[32] = {};
    EVP_PKEY_get_utf8_string_param(publica, "group", curva, sizeof curva, nullptr);
    EXPECT_STREQ(curva, "prime256v1");
    // Compared with 1 because EVP_PKEY_eq and X509_verify can return negative numbers on errors,
    // which a plain truth test would accept.
    EXPECT_EQ(EVP_PKEY_eq(publica, c.chave.get()), 1);
    EXPECT_EQ(X509_verify(c.cert.get(), publica), 1);

    // The key as PKCS#8 with the public point, 138 bytes.
    EXPECT_EQ(id->chave.size(), 138u);
    const unsigned char* p = id->chave.data();
    // d2i_AutoPrivateKey also reads the older EC key form, so a loaded key proves nothing about
    // its wrapping. This parser takes PKCS#8 alone.
    std::unique_ptr<PKCS8_PRIV_KEY_INFO, decltype(&PKCS8_PRIV_KEY_INFO_free)> pkcs8(
        d2i_PKCS8_PRIV_KEY_INFO(nullptr, &p, static_cast<long>(id->chave.size())),
        PKCS8_PRIV_KEY_INFO_free);
    EXPECT_TRUE(pkcs8);

    // Serial: the first 20 bytes of the SHA-256 of the uncompressed point, top bit cleared.
    unsigned char ponto[65];
    std::size_t tamanho = 0;
    // An uncompressed P-256 point is the byte 0x04 and two 32-byte coordinates, 65 bytes in all,
    // which is the size of ponto.
    ASSERT_EQ(
        EVP_PKEY_get_octet_string_param(publica, "encoded-pub-key", ponto, sizeof ponto, &tamanho),
        1);
    auto resumo = dominio::sha256(std::span<const std::uint8_t>(ponto, tamanho));
    // DER integers are signed: with the top bit set, a positive serial would need an extra zero
    // byte and grow to 21.
    resumo[0] &= 0x7F;
    std::string esperada = dominio::hex(std::span<const std::uint8_t>(resumo.data(), 20));
    // Matches serie_hex, which drops leading zero bytes: a digest starting 00 3f is expected as
    // "3f...". Two digits go at a time because a byte is two digits.
    while (esperada.starts_with("00"))
        esperada.erase(0, 2);  // minimal form
    EXPECT_EQ(c.serie_hex(), esperada);
}

// The limit counts characters, not bytes: 70 "ç" take 140 bytes in UTF-8 and the 60 kept take 120.
// The prefix is outside the limit, and an empty name leaves the prefix with its trailing space.
TEST(IdentidadeRede, NomeComumLevaOsPrimeiros60Caracteres) {
    const std::string setenta(70, 'x');
    std::string acentos;
    for (int i = 0; i < 70; ++i)
        acentos += "ç";
    std::string sessenta_acentos;
    for (int i = 0; i < 60; ++i)
        sessenta_acentos += "ç";
    const struct {
        std::string nome;
        std::string comum;
    } casos[] = {
        {"ESTACAO", "Quorvel ESTACAO"},
        {"", "Quorvel "},
        {setenta, "Quorvel " + std::string(60, 'x')},
        {std::string(40, 'a'), "Quorvel " + std::string(40, 'a')},
        {acentos, "Quorvel " + sessenta_acentos},  // never cut inside a character
    };
    for (const auto& c : casos) {
        auto id = gerar_identidade(c.nome);
        ASSERT_TRUE(id) << c.nome;
        EXPECT_EQ(Certificado(*id).nome_comum(), c.comum) << c.nome;
    }
}

// Both identities get the same name, so the differences cannot come from the input. The serial is
// derived from the public key, so new keys give new serials.
TEST(IdentidadeRede, CadaIdentidadeTemChaveImpressaoESerieNovas) {
    auto a = gerar_identidade("PC");
    auto b = gerar_identidade("PC");
    ASSERT_TRUE(a && b);
    const std::string ia = impressao_de(a->cert_der);
    EXPECT_EQ(ia.size(), 64u);
    // The fingerprint is lower-case hexadecimal without separators, 64 digits for the 32 bytes of
    // SHA-256.
    EXPECT_EQ(ia.find_first_not_of("0123456789abcdef"), std::string::npos);
    EXPECT_EQ(ia, dominio::hex(dominio::sha256(a->cert_der)));
    EXPECT_NE(ia, impressao_de(b->cert_der));
    EXPECT_NE(a->chave, b->chave);
    EXPECT_NE(Certificado(*a).serie_hex(), Certificado(*b).serie_hex());
}

}  // namespace
}  // namespace quorvel::rede
