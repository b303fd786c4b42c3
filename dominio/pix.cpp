/*
 * Normalises PIX keys and assembles the text of a PIX payment code. A typed key first goes through
 * normalizar_chave_pix, and the caller later hands the stored result to pix_copia_e_cola, which
 * places it in the payload without checking it again. That function reduces the name and city with
 * texto_pix, writes each field as id, length and value through escrever_campo, and closes the text
 * with the checksum of all that precedes it. Failures come back as an ErroPix kind, whose sentence
 * texto() supplies.
 */
#include "dominio/pix.hpp"

#include <fmt/format.h>
#include <array>

#include "dominio/documento.hpp"
#include "dominio/texto.hpp"

namespace quorvel::dominio {

namespace {

using Tipo = ErroPix::Tipo;

Falha<ErroPix> falha_pix(Tipo tipo) {
    return falha_de(ErroPix{tipo});
}

bool e_hexadecimal(char c) {
    return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
}

bool e_digito(char c) {
    return c >= '0' && c <= '9';
}

bool e_letra_ou_digito(char c) {
    return e_digito(c) || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}

// Changes bytes A to Z alone. Both callers have already limited the text to ASCII, so no accented
// letter is left in upper case.
std::string minusculas_ascii(std::string_view texto) {
    std::string saida(texto);
    for (char& c : saida)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    return saida;
}

bool chave_aleatoria(std::string_view texto) {
    constexpr std::array<std::size_t, 5> kGrupos = {8, 4, 4, 4, 12};
    std::size_t inicio = 0;
    for (std::size_t i = 0; i < kGrupos.size(); ++i) {
        const std::size_t fim = texto.find('-', inicio);
        const bool ultimo = i + 1 == kGrupos.size();
        // The first four groups must be followed by a hyphen and the fifth must not, so a missing
        // or an extra group fails here.
        if (ultimo != (fim == std::string_view::npos)) return false;
        const std::string_view grupo =
            texto.substr(inicio, ultimo ? std::string_view::npos : fim - inicio);
        if (grupo.size() != kGrupos[i]) return false;
        for (char c : grupo)
            if (!e_hexadecimal(c)) return false;
        // After the last group fim is npos and the sum wraps to 0, which is harmless because the
        // loop ends there.
        inicio = fim + 1;
    }
    return true;
}

bool email_aceito(std::string_view texto) {
    if (texto.size() > kTamanhoMaximoChavePix) return false;
    // Accepts printable ASCII without the space, so one byte is one character and the size limit
    // above counts both.
    for (unsigned char c : texto)
        if (c < 33 || c > 126) return false;
    const std::size_t arroba = texto.find('@');
    if (arroba == 0) return false;
    // Relies on the caller having found an '@'. The rest must hold a dot and no second '@'.
    const std::string_view dominio = texto.substr(arroba + 1);
    return dominio.find('@') == std::string_view::npos &&
           dominio.find('.') != std::string_view::npos;
}

// Expects a text that starts with '+', which substr(1) skips. "+55 (11) 98765-4321" gives 13
// digits and returns "+5511987654321"; the 12-digit form has an 8-digit number after the area
// code. Any other character, a second '+' included, refuses the key.
std::optional<std::string> celular(std::string_view texto) {
    std::string digitos;
    for (char c : texto.substr(1)) {
        if (e_digito(c))
            digitos += c;
        else if (c != ' ' && c != '(' && c != ')' && c != '-')
            return std::nullopt;
    }
    if ((digitos.size() != 12 && digitos.size() != 13) || !digitos.starts_with("55"))
        return std::nullopt;
    return "+" + digitos;
}

// Field 53 with "986" becomes "5303986". The width is a minimum, so a value of 100 bytes or more
// would print three digits and break the layout; callers must stay within 99.
void escrever_campo(std::string& destino, std::string_view id, std::string_view valor) {
    destino += id;
    destino += fmt::format("{:02}", valor.size());
    destino += valor;
}

// Integer arithmetic avoids rounding: 12345 gives "123.45" and 5 gives "0.05".
std::string valor_do_payload(std::uint64_t centavos) {
    return fmt::format("{}.{:02}", centavos / 100, centavos % 100);
}

}  // namespace

std::string_view ErroPix::texto() const {
    switch (tipo) {
        case Tipo::ChaveInvalida:
            return "Chave PIX inválida. Use CPF, CNPJ, e-mail, celular com DDD (ex.: "
                   "+5511987654321) ou a chave aleatória.";
        case Tipo::RecebedorVazio:
            return "Informe o nome de quem recebe o PIX.";
        case Tipo::CidadeVazia:
            return "Informe a cidade de quem recebe o PIX.";
        case Tipo::ValorInvalido:
            return "Valor do PIX inválido.";
        case Tipo::IdentificadorInvalido:
            return "Identificador do PIX inválido (até 25 letras e números).";
    }
    return "Chave PIX inválida.";
}

Resultado<std::string, ErroPix> normalizar_chave_pix(std::string_view texto) {
    const std::string chave = aparar(texto);
    if (chave_aleatoria(chave)) return minusculas_ascii(chave);
    if (chave.find('@') != std::string::npos) {
        if (!email_aceito(chave)) return falha_pix(Tipo::ChaveInvalida);
        return minusculas_ascii(chave);
    }
    // A phone is recognised by its '+' alone; digits typed without it are checked as a CPF or CNPJ
    // below.
    if (chave.starts_with('+')) {
        auto numero = celular(chave);
        if (!numero) return falha_pix(Tipo::ChaveInvalida);
        return std::move(*numero);
    }
    auto documento = validar_documento(chave);
    if (!documento) return falha_pix(Tipo::ChaveInvalida);
    return documento->texto();
}

std::string texto_pix(std::string_view texto, std::size_t limite) {
    std::string saida;
    for (char32_t c : caracteres(texto)) {
        // Accented Latin-1 letters become their ASCII base letter; what is not then an ASCII
        // letter, digit, '-', '.' or space is dropped.
        const char32_t base = letra_sem_acento(c, Acentos::latin1);
        // Must come before the narrowing cast, which could otherwise turn a wide code point into
        // an unrelated ASCII letter: 0x141 would become 'A'.
        if (base >= 0x80) continue;
        const char letra = static_cast<char>(base);
        if (!e_letra_ou_digito(letra) && letra != '-' && letra != '.' && letra != ' ') continue;
        // Runs of spaces become one; none at the start.
        if (letra == ' ' && (saida.empty() || saida.back() == ' ')) continue;
        saida += letra;
    }
    // Only ASCII is left, so cutting by bytes cannot split a character. The cut may expose a
    // space, which the next loop removes: "São José" with limit 4 becomes "Sao " and then "Sao".
    if (saida.size() > limite) saida.resize(limite);
    while (!saida.empty() && saida.back() == ' ')
        saida.pop_back();
    return saida;
}

Resultado<std::string, ErroPix> pix_copia_e_cola(std::string_view chave, std::string_view recebedor,
                                                 std::string_view cidade,
                                                 std::optional<std::uint64_t> valor,
                                                 std::optional<std::string_view> txid) {
    const std::string nome = texto_pix(recebedor, kLimiteRecebedorPix);
    if (nome.empty()) return falha_pix(Tipo::RecebedorVazio);
    const std::string cidade_pix = texto_pix(cidade, kLimiteCidadePix);
    if (cidade_pix.empty()) return falha_pix(Tipo::CidadeVazia);

    // No txid and a literal "***" are treated alike and skip the checks; an empty txid is refused,
    // not taken as absent.
    const std::string_view identificador = txid.value_or("***");
    if (identificador != "***") {
        if (identificador.empty() || identificador.size() > 25)
            return falha_pix(Tipo::IdentificadorInvalido);
        for (char c : identificador)
            if (!e_letra_ou_digito(c)) return falha_pix(Tipo::IdentificadorInvalido);
    }

    std::string payload;
    escrever_campo(payload, "00", "01");
    std::string conta;
    escrever_campo(conta, "00", "br.gov.bcb.pix");
    escrever_campo(conta, "01", chave);
    // The nested field is the tightest one: 18 bytes for the identifier field plus 4 + 77 for the
    // longest key make 99, the most two digits can state.
    escrever_campo(payload, "26", conta);
    escrever_campo(payload, "52", "0000");
    escrever_campo(payload, "53", "986");
    // Without an amount field 54 is left out altogether; an amount of zero is an error, not a way
    // to leave it open.
    if (valor) {
        if (*valor < 1 || *valor > kValorMaximoPix) return falha_pix(Tipo::ValorInvalido);
        escrever_campo(payload, "54", valor_do_payload(*valor));
    }
    escrever_campo(payload, "58", "BR");
    escrever_campo(payload, "59", nome);
    escrever_campo(payload, "60", cidade_pix);
    std::string adicionais;
    escrever_campo(adicionais, "05", identificador);
    escrever_campo(payload, "62", adicionais);
    // The checksum covers its own id and length, so "6304" must be appended before it is computed.
    // It is written as four upper-case hex digits, zero-padded.
    payload += "6304";
    payload += fmt::format("{:04X}", crc16_ccitt_false(payload));
    return payload;
}

std::uint16_t crc16_ccitt_false(std::string_view bytes) {
    std::uint16_t crc = 0xFFFF;
    for (unsigned char byte : bytes) {
        // The byte enters at the high end and bits leave from the top. The casts drop what the
        // shift pushes past 16 bits, since the arithmetic is done in int. The text "123456789"
        // gives 0x29B1, the usual check value.
        crc ^= static_cast<std::uint16_t>(byte << 8);
        for (int bit = 0; bit < 8; ++bit)
            crc = (crc & 0x8000) ? static_cast<std::uint16_t>((crc << 1) ^ 0x1021)
                                 : static_cast<std::uint16_t>(crc << 1);
    }
    return crc;
}

std::string mascarar_chave(std::string_view chave) {
    // Counts characters, not bytes, so the mask keeps the visible length: an 11-digit key shows 3
    // digits and 8 asterisks. The early return also keeps n - 3 from wrapping.
    const std::size_t n = contar_caracteres(chave);
    if (n <= 3) return std::string(chave);
    return primeiros_caracteres(chave, 3) + std::string(n - 3, '*');
}

}  // namespace quorvel::dominio
