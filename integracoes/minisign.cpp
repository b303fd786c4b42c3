/*
 * Reads a minisign public key and checks pre-hashed signatures against it. A check on whole
 * contents only computes their digest and hands it to the digest check, so both entries end in the
 * same steps. Those steps run in order: layout of the text, Base64 and lengths, algorithm letters,
 * key id, and last the two Ed25519 verifications, the second of which covers the first signature
 * and the trusted comment. The first step to fail decides the sentence returned, and nullopt means
 * that all passed.
 */
#include "integracoes/minisign.hpp"

#include <sodium.h>

#include <algorithm>
#include <vector>

#include "dominio/base64.hpp"

namespace quorvel::integracoes {
namespace {

constexpr std::string_view kComentarioLivre = "untrusted comment: ";
constexpr std::string_view kComentarioConfiavel = "trusted comment: ";
constexpr std::string_view kChaveInvalida = "A chave pública de atualização é inválida.";
constexpr std::string_view kAssinaturaMalformada =
    "A assinatura do pacote de atualização está malformada.";

// The text split into lines ended by "\n"; the last line may lack it. None when a line holds a
// carriage return or a NUL.
std::optional<std::vector<std::string_view>> linhas(std::string_view texto) {
    std::vector<std::string_view> resultado;
    // "a\nb" and "a\nb\n" both give two lines, since nothing is left after the final line feed,
    // but "a\nb\n\n" gives a third, empty one. The views point into the caller's text, which must
    // outlive them.
    while (!texto.empty()) {
        auto fim = texto.find('\n');
        auto linha = texto.substr(0, fim);
        if (linha.find('\r') != std::string_view::npos ||
            linha.find('\0') != std::string_view::npos)
            return std::nullopt;
        resultado.push_back(linha);
        if (fim == std::string_view::npos) break;
        texto.remove_prefix(fim + 1);
    }
    return resultado;
}

}  // namespace

Resultado<ChaveMinisign> ler_chave_minisign(std::string_view base64_do_arquivo) {
    auto arquivo = dominio::ler_base64_estrito(base64_do_arquivo);
    if (!arquivo) return falha(std::string(kChaveInvalida));
    std::string_view texto(reinterpret_cast<const char*>(arquivo->data()), arquivo->size());
    // linhas accepts a last line without a line feed, so the stricter rule for the key has to be
    // enforced here.
    if (!texto.ends_with('\n')) return falha(std::string(kChaveInvalida));
    auto partes = linhas(texto);
    if (!partes || partes->size() != 2 || !(*partes)[0].starts_with(kComentarioLivre))
        return falha(std::string(kChaveInvalida));
    auto bytes = dominio::ler_base64_estrito((*partes)[1]);
    // 42 is 2 letters, 8 bytes of id and 32 of key. The size is tested first, so the indexing here
    // and the copies below stay in range.
    if (!bytes || bytes->size() != 42 || (*bytes)[0] != 'E' || (*bytes)[1] != 'd')
        return falha(std::string(kChaveInvalida));
    ChaveMinisign chave;
    std::copy_n(bytes->begin() + 2, 8, chave.id.begin());
    std::copy_n(bytes->begin() + 10, 32, chave.chave.begin());
    return chave;
}

// The header reserves plain bytes for libsodium's state; if the library's type outgrew them, the
// casts below would write past the member, so the build stops instead.
static_assert(sizeof(crypto_generichash_state) <= 384 && alignof(crypto_generichash_state) <= 64);

ResumoMinisign::ResumoMinisign() {
    // Safe to call again; the generic hash needs no more than the library's set-up.
    if (sodium_init() < 0) return;
    // No key is given, and the output length is fixed here at 64; concluir must ask for the same
    // length.
    crypto_generichash_init(reinterpret_cast<crypto_generichash_state*>(estado_.data()), nullptr, 0,
                            crypto_generichash_BYTES_MAX);
}

void ResumoMinisign::acrescentar(std::span<const std::uint8_t> pedaco) {
    // Where the pieces are split does not matter: "AB" then "C" gives the digest of "ABC".
    crypto_generichash_update(reinterpret_cast<crypto_generichash_state*>(estado_.data()),
                              pedaco.data(), pedaco.size());
}

std::array<std::uint8_t, 64> ResumoMinisign::concluir() {
    static_assert(crypto_generichash_BYTES_MAX == 64);
    std::array<std::uint8_t, 64> resumo{};
    crypto_generichash_final(reinterpret_cast<crypto_generichash_state*>(estado_.data()),
                             resumo.data(), resumo.size());
    return resumo;
}

std::optional<std::string> conferir_assinatura_minisign(std::span<const std::uint8_t> conteudo,
                                                        std::string_view assinatura,
                                                        const ChaveMinisign& chave) {
    ResumoMinisign resumo;
    resumo.acrescentar(conteudo);
    return conferir_resumo_minisign(resumo.concluir(), assinatura, chave);
}

std::optional<std::string> conferir_resumo_minisign(const std::array<std::uint8_t, 64>& resumo,
                                                    std::string_view assinatura,
                                                    const ChaveMinisign& chave) {
    if (sodium_init() < 0) return "Não foi possível conferir a assinatura do pacote.";
    auto partes = linhas(assinatura);
    if (!partes || partes->size() != 4 || !(*partes)[0].starts_with(kComentarioLivre) ||
        !(*partes)[2].starts_with(kComentarioConfiavel))
        return std::string(kAssinaturaMalformada);
    auto assinada = dominio::ler_base64_estrito((*partes)[1]);
    auto global = dominio::ler_base64_estrito((*partes)[3]);
    if (!assinada || assinada->size() != 2 + 8 + crypto_sign_BYTES || !global ||
        global->size() != crypto_sign_BYTES)
        return std::string(kAssinaturaMalformada);
    // Minisign's "Ed" signatures sign the file itself, not its digest, so they could not be
    // verified from `resumo`.
    if ((*assinada)[0] != 'E' || (*assinada)[1] != 'D')
        return "A assinatura do pacote de atualização usa um algoritmo não aceito.";
    // The id is not covered by the signature; it only tells a wrong key from a bad signature, and
    // the proof is the verification below.
    if (!std::equal(chave.id.begin(), chave.id.end(), assinada->begin() + 2))
        return "O pacote de atualização foi assinado com outra chave.";

    const std::uint8_t* assinatura_arquivo = assinada->data() + 10;
    // The signed message is the 64-byte digest.
    if (crypto_sign_verify_detached(assinatura_arquivo, resumo.data(), resumo.size(),
                                    chave.chave.data()) != 0)
        return "A assinatura do pacote de atualização não confere.";

    auto confiavel = (*partes)[2].substr(kComentarioConfiavel.size());
    // The second signature covers the 64 bytes of the first, without the letters and id, then the
    // comment without its "trusted comment: " prefix.
    std::vector<std::uint8_t> global_assinado(assinatura_arquivo,
                                              assinatura_arquivo + crypto_sign_BYTES);
    global_assinado.insert(global_assinado.end(), confiavel.begin(), confiavel.end());
    if (crypto_sign_verify_detached(global->data(), global_assinado.data(), global_assinado.size(),
                                    chave.chave.data()) != 0)
        return "O comentário confiável da assinatura do pacote de atualização não confere.";
    return std::nullopt;
}

}  // namespace quorvel::integracoes
