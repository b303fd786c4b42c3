// The secret vault: turns a small secret into protected bytes that only this user on this
// computer can open, and back. It keeps nothing itself; callers store the protected bytes where
// they need them (a file, a database column).
//
// Protection is XChaCha20-Poly1305 under this user's vault key (chave_cofre.hpp), with a fixed
// label as associated data; the protected form is the random 24-byte nonce followed by the
// ciphertext and its tag. Bytes protected by another user (another key file), on another
// computer, or altered in any way do not open.
//
// Synchronous; no shared state of its own: safe to call from several threads at once.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>

#include "base/resultado.hpp"
#include "dominio/hash.hpp"

namespace quorvel::cofre {

// Largest secret that can be protected, and largest protected form that is opened.
inline constexpr std::size_t kMaximoSegredo = 0x100000;
inline constexpr std::size_t kMaximoProtegido = 0x200000;

// The vault's error; the user reads texto().
class ErroCofre {
  public:
    enum class Tipo { GuardarFalhou, AbrirFalhou, ForaDoWindows };

    ErroCofre(Tipo tipo) : tipo_(tipo) {}
    Tipo tipo() const { return tipo_; }
    std::string texto() const;
    // Lets Resultado<T> (errors as sentences) take an ErroCofre directly.
    operator std::string() const { return texto(); }
    bool operator==(const ErroCofre&) const = default;

  private:
    Tipo tipo_;
};

// Protects 0 to kMaximoSegredo bytes; creates this user's vault key on first use.
Resultado<dominio::Bytes, ErroCofre> guardar_no_cofre(std::span<const std::uint8_t> segredo);

// Opens 1 to kMaximoProtegido protected bytes made by guardar_no_cofre for this user.
Resultado<dominio::Bytes, ErroCofre> abrir_do_cofre(std::span<const std::uint8_t> protegido);

}  // namespace quorvel::cofre
