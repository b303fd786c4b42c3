/*
 * Seals a secret into one self-contained buffer and opens it again, with the key that chave_cofre
 * supplies. Sealing uses obter_chave_cofre and may create the key; opening uses ler_chave_cofre,
 * since a new key could open nothing sealed before. Each direction reports its failures as one
 * ErroCofre kind, so a caller learns that it failed but not at which step.
 */
#include "cofre/cofre.hpp"

#include <sodium.h>

#include "cofre/chave_cofre.hpp"

namespace quorvel::cofre {

namespace {

// Bound to every protected secret; changing it would make every stored secret unreadable.
constexpr char kEntropia[] = "Quorvel: cofre do usuario, entropia fixa (v1).  ";
// sizeof counts the closing NUL, which is not part of the associated data; both calls subtract it
// too.
static_assert(sizeof(kEntropia) - 1 == 48);

constexpr std::size_t kTamanhoNonce = crypto_aead_xchacha20poly1305_ietf_NPUBBYTES;
constexpr std::size_t kTamanhoTag = crypto_aead_xchacha20poly1305_ietf_ABYTES;
// libsodium receives only a pointer to the key, so its length has to be checked here.
static_assert(crypto_aead_xchacha20poly1305_ietf_KEYBYTES == sizeof(ChaveCofre{}.bytes));

const unsigned char* entropia() {
    return reinterpret_cast<const unsigned char*>(kEntropia);
}

}  // namespace

std::string ErroCofre::texto() const {
    switch (tipo_) {
        case Tipo::GuardarFalhou:
            return "Não foi possível guardar o segredo no cofre do Windows.";
        case Tipo::AbrirFalhou:
            return "Não foi possível abrir o segredo guardado (foi gravado em outro computador ou "
                   "outro usuário do Windows). Cadastre de novo.";
        case Tipo::ForaDoWindows:
            return "O cofre só existe no Windows.";
    }
    return {};
}

Resultado<dominio::Bytes, ErroCofre> guardar_no_cofre(std::span<const std::uint8_t> segredo) {
    const ErroCofre erro(ErroCofre::Tipo::GuardarFalhou);
    if (segredo.size() > kMaximoSegredo) return falha_de(erro);
    auto chave = obter_chave_cofre();
    if (!chave) return falha_de(erro);
    // A 10-byte secret takes 24 + 10 + 16 = 50 bytes, and an empty one 40.
    dominio::Bytes protegido(kTamanhoNonce + segredo.size() + kTamanhoTag);
    // The nonce must be new for each call: repeating one under the same key would break the
    // encryption.
    randombytes_buf(protegido.data(), kTamanhoNonce);
    unsigned long long tamanho = 0;
    if (crypto_aead_xchacha20poly1305_ietf_encrypt(
            protegido.data() + kTamanhoNonce, &tamanho, segredo.data(), segredo.size(), entropia(),
            sizeof(kEntropia) - 1, nullptr, protegido.data(), chave->bytes.data()) != 0 ||
        tamanho != segredo.size() + kTamanhoTag)
        return falha_de(erro);
    return protegido;
}

Resultado<dominio::Bytes, ErroCofre> abrir_do_cofre(std::span<const std::uint8_t> protegido) {
    const ErroCofre erro(ErroCofre::Tipo::AbrirFalhou);
    if (protegido.empty() || protegido.size() > kMaximoProtegido) return falha_de(erro);
    // Keeps the unsigned subtraction below from wrapping round. Exactly 40 bytes passes and stands
    // for an empty secret.
    if (protegido.size() < kTamanhoNonce + kTamanhoTag) return falha_de(erro);
    auto chave = ler_chave_cofre();
    if (!chave) return falha_de(erro);
    dominio::Bytes segredo(protegido.size() - kTamanhoNonce - kTamanhoTag);
    unsigned long long tamanho = 0;
    if (crypto_aead_xchacha20poly1305_ietf_decrypt(
            segredo.data(), &tamanho, nullptr, protegido.data() + kTamanhoNonce,
            protegido.size() - kTamanhoNonce, entropia(), sizeof(kEntropia) - 1, protegido.data(),
            chave->bytes.data()) != 0 ||
        tamanho != segredo.size()) {
        // Clears whatever the failed call may have left in the output before the buffer is
        // released.
        sodium_memzero(segredo.data(), segredo.size());
        return falha_de(erro);
    }
    return segredo;
}

}  // namespace quorvel::cofre
