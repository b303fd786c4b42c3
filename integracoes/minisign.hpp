// Checking a downloaded update package against the maker's minisign key, before anything of it
// is run or unpacked.
//
// The key is the Base64 text of a minisign public-key file: an "untrusted comment:" line and a
// line with the Base64 of "Ed", the 8-byte key id and the 32-byte Ed25519 key, each line ended by
// a line feed. The signature is the text of a ".minisig" file:
//
//   untrusted comment: <anything>
//   <Base64 of "ED", the key id, the Ed25519 signature of the BLAKE2b-512 of the file>
//   trusted comment: <text>
//   <Base64 of the Ed25519 signature of the file's signature followed by the trusted text>
//
// Only the "ED" (pre-hashed) algorithm is accepted. Pure functions; safe from several threads.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "base/resultado.hpp"

namespace quorvel::integracoes {

struct ChaveMinisign {
    std::array<std::uint8_t, 8> id{};
    std::array<std::uint8_t, 32> chave{};
};

// The key from its Base64 form, or a sentence saying it is not one.
Resultado<ChaveMinisign> ler_chave_minisign(std::string_view base64_do_arquivo);

// The BLAKE2b-512 digest that an "ED" signature signs, taken piece by piece, so that a file is
// checked as it is written, never held whole in memory.
class ResumoMinisign {
  public:
    ResumoMinisign();
    void acrescentar(std::span<const std::uint8_t> pedaco);
    // The digest of everything added; call once.
    std::array<std::uint8_t, 64> concluir();

  private:
    alignas(64) std::array<std::uint8_t, 384> estado_{};  // libsodium's generichash state
};

// Nothing when `assinatura` signs `conteudo` with `chave`; otherwise why not, as a sentence.
std::optional<std::string> conferir_assinatura_minisign(std::span<const std::uint8_t> conteudo,
                                                        std::string_view assinatura,
                                                        const ChaveMinisign& chave);

// The same for a file known by its digest (ResumoMinisign).
std::optional<std::string> conferir_resumo_minisign(const std::array<std::uint8_t, 64>& resumo,
                                                    std::string_view assinatura,
                                                    const ChaveMinisign& chave);

}  // namespace quorvel::integracoes
