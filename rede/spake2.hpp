// The password-authenticated key exchange of pairing (SPAKE2 over the Ed25519 group), the same
// code on the station (side A) and on the office server (side B), and the proofs with which each
// side shows the other that it derived the same key and saw the same two certificates.
//
// The profile, fixed on both sides:
// - password: the pairing code's ASCII bytes, hashed (SHA-512, behind a fixed prefix) and reduced
//   modulo the group order to the scalar w;
// - blinding points M (side A) and N (side B): hash-to-curve (Elligator 2, cofactor cleared) of the
//   SHA-256 of two fixed seeds;
// - side A sends T = x·G + w·M, side B sends S = y·G + w·N, each as a 33-byte message: the side
//   byte ("A" or "B") and the 32-byte compressed point; x and y come from 64 bytes of the system's
//   secure random source reduced modulo the group order;
// - a received point must be canonical, on the curve, in the prime-order subgroup and not of small
//   order, and the shared point K must not be the identity; otherwise the exchange is refused;
// - key: SHA-256 of the transcript, each item behind its length as 8 bytes little-endian: identity
//   A, identity B, T, S, K, w.
//
// A proof is HMAC-SHA256, keyed with the exchange's key, over the side's proof label, "|", the
// server's fingerprint, "|", the station's fingerprint (64 lower-case hexadecimal characters each).
//
// Pure functions of their arguments and the system's random source; safe from several threads.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <string_view>

namespace quorvel::rede {

// The two identities of the exchange and the two proof labels: fixed ASCII texts, all distinct.
inline constexpr std::string_view rotulo_spake_caixa = "quorvel-pareamento-caixa";
inline constexpr std::string_view rotulo_spake_servidor = "quorvel-pareamento-servidor";
inline constexpr std::string_view rotulo_prova_caixa = "quorvel-prova-caixa";
inline constexpr std::string_view rotulo_prova_servidor = "quorvel-prova-servidor";

// Whose proof: the station's uses rotulo_prova_caixa, the server's rotulo_prova_servidor.
enum class LadoPareamento : std::uint8_t { caixa = 0, servidor = 1 };

using MensagemSpake = std::array<std::uint8_t, 33>;
using ChaveSpake = std::array<std::uint8_t, 32>;
using Prova = std::array<std::uint8_t, 32>;

// One side's state of an exchange: its secret scalar, the password scalar and its own message.
// It lives only for one exchange; the secrets are wiped when it goes away.
class EstadoSpake {
  public:
    ~EstadoSpake();
    EstadoSpake(const EstadoSpake&) = delete;
    EstadoSpake& operator=(const EstadoSpake&) = delete;
    EstadoSpake(EstadoSpake&& outro) noexcept;
    EstadoSpake& operator=(EstadoSpake&&) = delete;

    // The 33-byte message this side sends.
    const MensagemSpake& mensagem() const { return mensagem_; }

    // Finishes the exchange with the other side's message: the 32-byte key, or nullopt when the
    // message is not 33 bytes, does not carry the other side's byte or a valid point, or leads to
    // the identity.
    std::optional<ChaveSpake> concluir(std::span<const std::uint8_t> recebida) const;

  private:
    friend EstadoSpake iniciar_spake_caixa(std::string_view codigo);
    friend EstadoSpake iniciar_spake_servidor(std::string_view codigo);
    EstadoSpake(bool lado_a, std::string_view codigo);

    bool lado_a_;
    std::array<std::uint8_t, 32> segredo_{};
    std::array<std::uint8_t, 32> senha_{};
    MensagemSpake mensagem_{};
};

// Side A (the station) and side B (the server), each with a fresh secret scalar; the code is the
// normalised pairing code, used as its bytes.
EstadoSpake iniciar_spake_caixa(std::string_view codigo);
EstadoSpake iniciar_spake_servidor(std::string_view codigo);

// The side's proof over the two fingerprints, keyed with the exchange's key.
Prova calcular_prova(std::span<const std::uint8_t> chave, LadoPareamento lado,
                     std::string_view impressao_servidor, std::string_view impressao_caixa);

// True only when the received proof is exactly 32 bytes and equals calcular_prova of the same
// values; all 32 bytes are compared whatever the position of the first difference.
bool conferir_prova(std::span<const std::uint8_t> chave, LadoPareamento lado,
                    std::string_view impressao_servidor, std::string_view impressao_caixa,
                    std::span<const std::uint8_t> recebida);

// The fixed parts of the profile, for whoever needs to check them.
namespace spake_detalhe {
std::array<std::uint8_t, 32> ponto_m();
std::array<std::uint8_t, 32> ponto_n();
std::array<std::uint8_t, 32> escalar_da_senha(std::string_view codigo);
}  // namespace spake_detalhe

}  // namespace quorvel::rede
