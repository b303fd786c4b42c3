/*
 * Computes digests and HMACs through OpenSSL and converts bytes to and from hexadecimal. The
 * one-call digests share `digerir`, while Sha256 keeps an OpenSSL context between calls: the
 * constructor starts it, atualizar feeds it as often as needed and finalizar ends it. An OpenSSL
 * failure is thrown as a runtime_error, whereas unreadable hexadecimal is an ordinary nullopt.
 */
#include "dominio/hash.hpp"

#include <openssl/crypto.h>
#include <openssl/evp.h>
#include <openssl/hmac.h>

#include <stdexcept>

namespace quorvel::dominio {

// Only a view of the same memory: the text must outlive the span.
std::span<const std::uint8_t> bytes_de(std::string_view texto) {
    return {reinterpret_cast<const std::uint8_t*>(texto.data()), texto.size()};
}

namespace {
// `N` must be the digest size of `md`, because OpenSSL writes the whole digest into `saida` before
// `n` can be compared.
template <std::size_t N>
std::array<std::uint8_t, N> digerir(const EVP_MD* md, std::span<const std::uint8_t> dados) {
    std::array<std::uint8_t, N> saida{};
    unsigned int n = 0;
    if (EVP_Digest(dados.data(), dados.size(), saida.data(), &n, md, nullptr) != 1 || n != N)
        throw std::runtime_error("falha no resumo criptográfico");
    return saida;
}
}  // namespace

std::array<std::uint8_t, 32> sha256(std::span<const std::uint8_t> dados) {
    return digerir<32>(EVP_sha256(), dados);
}

std::array<std::uint8_t, 48> sha384(std::span<const std::uint8_t> dados) {
    return digerir<48>(EVP_sha384(), dados);
}

std::array<std::uint8_t, 32> hmac_sha256(std::span<const std::uint8_t> chave,
                                         std::span<const std::uint8_t> dados) {
    std::array<std::uint8_t, 32> saida{};
    unsigned int n = 0;
    // An empty span may hold a null pointer, which is not the same to HMAC as a key of length
    // zero. This byte lends a valid address and is never read, as the length passed is 0.
    static const std::uint8_t vazio = 0;
    if (!HMAC(EVP_sha256(), chave.empty() ? &vazio : chave.data(), static_cast<int>(chave.size()),
              dados.data(), dados.size(), saida.data(), &n) ||
        n != 32)
        throw std::runtime_error("falha no HMAC");
    return saida;
}

struct Sha256::Impl {
    EVP_MD_CTX* ctx = EVP_MD_CTX_new();
    ~Impl() { EVP_MD_CTX_free(ctx); }
};

Sha256::Sha256() : impl_(std::make_unique<Impl>()) {
    // When this throws, ~Sha256 does not run, but the finished `impl_` member is still destroyed
    // and frees its context.
    if (!impl_->ctx || EVP_DigestInit_ex(impl_->ctx, EVP_sha256(), nullptr) != 1)
        throw std::runtime_error("falha no resumo criptográfico");
}

// Defined here because unique_ptr can only delete Impl where the type is complete.
Sha256::~Sha256() = default;

void Sha256::atualizar(std::span<const std::uint8_t> dados) {
    if (EVP_DigestUpdate(impl_->ctx, dados.data(), dados.size()) != 1)
        throw std::runtime_error("falha no resumo criptográfico");
}

// Ends the context: the object must not be fed or finished again afterwards.
std::array<std::uint8_t, 32> Sha256::finalizar() {
    std::array<std::uint8_t, 32> saida{};
    unsigned int n = 0;
    if (EVP_DigestFinal_ex(impl_->ctx, saida.data(), &n) != 1 || n != 32)
        throw std::runtime_error("falha no resumo criptográfico");
    return saida;
}

std::string hex(std::span<const std::uint8_t> dados) {
    static constexpr char digitos[] = "0123456789abcdef";
    std::string saida;
    saida.reserve(dados.size() * 2);
    for (std::uint8_t b : dados) {
        saida.push_back(digitos[b >> 4]);
        saida.push_back(digitos[b & 0x0f]);
    }
    return saida;
}

std::optional<Bytes> de_hex(std::string_view texto) {
    // Empty text has an even length and gives an empty byte string, not nullopt.
    if (texto.size() % 2 != 0) return std::nullopt;
    auto valor = [](char c) -> int {
        if (c >= '0' && c <= '9') return c - '0';
        if (c >= 'a' && c <= 'f') return c - 'a' + 10;
        if (c >= 'A' && c <= 'F') return c - 'A' + 10;
        return -1;
    };
    Bytes saida;
    saida.reserve(texto.size() / 2);
    for (std::size_t i = 0; i < texto.size(); i += 2) {
        int alto = valor(texto[i]), baixo = valor(texto[i + 1]);
        if (alto < 0 || baixo < 0) return std::nullopt;
        // "2f" becomes 2 × 16 + 15 = 47.
        saida.push_back(static_cast<std::uint8_t>(alto * 16 + baixo));
    }
    return saida;
}

bool iguais_tempo_constante(std::span<const std::uint8_t> a, std::span<const std::uint8_t> b) {
    // Different lengths answer at once, so only the content is compared in constant time, not the
    // length.
    if (a.size() != b.size()) return false;
    return CRYPTO_memcmp(a.data(), b.data(), a.size()) == 0;
}

}  // namespace quorvel::dominio
