// The PIX "copia e cola" text: the payload of a static merchant-presented QR code (EMV fields
// with the Central Bank's PIX template, closed by a CRC-16/CCITT-FALSE), the recognition and
// normalisation of the office's PIX key, the restricted ASCII form of the receiver's name and
// city, and the masked key the audit log keeps.
//
// Contract: a key is stored and placed in the payload only in the form normalizar_chave_pix
// returns (at most 77 ASCII characters), which keeps every field's length within two digits.
// Pure functions on values; safe from several threads at once.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "base/resultado.hpp"

namespace quorvel::dominio {

// The error of the PIX rules: one fixed sentence per kind (texto()), answered unchanged.
struct ErroPix {
    enum class Tipo : std::uint8_t {
        ChaveInvalida,
        RecebedorVazio,
        CidadeVazia,
        ValorInvalido,
        IdentificadorInvalido,
    };
    Tipo tipo;

    std::string_view texto() const;
    // Lets Resultado<T> (errors as sentences) take an ErroPix directly.
    operator std::string() const { return std::string(texto()); }
    bool operator==(const ErroPix&) const = default;
};

// The longest stored key, in bytes (all kinds are ASCII).
inline constexpr std::size_t kTamanhoMaximoChavePix = 77;
// The most characters of the receiver's name and city in the payload.
inline constexpr std::size_t kLimiteRecebedorPix = 25;
inline constexpr std::size_t kLimiteCidadePix = 15;
// The largest amount a payload carries, in centavos (9999999999.99).
inline constexpr std::uint64_t kValorMaximoPix = 999'999'999'999;

// The typed key in its stored form: a random key (8-4-4-4-12 hex digits) in lower case, an
// e-mail in lower case, a mobile phone as '+' and its 12 or 13 digits starting with 55, or a
// CPF/CNPJ as validar_documento returns it. Tried in that order on the trimmed text.
Resultado<std::string, ErroPix> normalizar_chave_pix(std::string_view texto);

// The payload form of a name or city: the accented Latin vowels and Ç folded to their ASCII
// letter, only ASCII letters, digits, space, '-' and '.' kept, spaces folded and trimmed, then
// cut after `limite` characters (trailing spaces removed again). May be empty.
std::string texto_pix(std::string_view texto, std::size_t limite);

// The whole payload for the stored key, name and city, with an optional amount (field 54) and an
// optional transaction id ("***" when none). Checks the name, the city, the id, then the amount.
Resultado<std::string, ErroPix> pix_copia_e_cola(std::string_view chave, std::string_view recebedor,
                                                 std::string_view cidade,
                                                 std::optional<std::uint64_t> valor,
                                                 std::optional<std::string_view> txid);

// CRC-16/CCITT-FALSE (polynomial 0x1021, initial 0xFFFF, no reflection, no final XOR).
std::uint16_t crc16_ccitt_false(std::string_view bytes);

// The key with every character after the third replaced by '*'; three or fewer unchanged.
std::string mascarar_chave(std::string_view chave);

}  // namespace quorvel::dominio
