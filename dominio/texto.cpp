/*
 * Reads and rewrites UTF-8 text character by character. Nearly everything that walks a text does
 * so through ler_caractere, which gives a character and its length in bytes; the length is at
 * least 1, even for ill-formed input, so those loops always end. Each caller decides what an
 * ill-formed sequence means: invalid text, a replacement character, one counted character, or
 * bytes copied as they are. Character classes and case mapping come from ICU, while the ASCII
 * comparison and the accent folding use their own rules. No state is shared between calls.
 */
#include "dominio/texto.hpp"

#include <unicode/bytestream.h>
#include <unicode/casemap.h>
#include <unicode/stringpiece.h>
#include <unicode/uchar.h>

#include <cstdint>
#include <new>
#include <stdexcept>

namespace quorvel::dominio {

namespace {

// U+FFFD, the Unicode replacement character, stands in for what cannot be decoded or encoded.
constexpr char32_t kSubstituto = 0xFFFD;
// Above 0x10FFFF, the last code point, so no decoded character can be mistaken for it.
constexpr char32_t kMalFormado = 0xFFFFFFFF;

struct Lido {
    char32_t c;  // kMalFormado for an ill-formed sequence
    std::size_t tamanho;
};

// Bytes after the first have the form 10xxxxxx; the mask keeps the two top bits.
bool continuacao(unsigned char b) {
    return (b & 0xC0) == 0x80;
}

// Reads one character at `i`. An ill-formed sequence is its maximal subpart: the longest run of
// bytes that starts a well-formed sequence, at least one byte (as ICU and the W3C decoders do).
Lido ler_caractere(std::string_view t, std::size_t i) {
    // Needs `i` below the size of the text; the callers' loop conditions see to it.
    const auto b0 = static_cast<unsigned char>(t[i]);
    if (b0 < 0x80) return {b0, 1};
    std::size_t faltam;
    char32_t c;
    // Range allowed for the second byte, narrowed below for four first bytes. After E0 and F0 the
    // lower limit rises to refuse characters written longer than necessary; after ED the upper one
    // falls to refuse surrogates (D800 to DFFF), and after F4 to refuse code points above 10FFFF.
    unsigned char min2 = 0x80, max2 = 0xBF;
    // C0 and C1 are left out because they could only start two-byte forms of ASCII characters.
    if (b0 >= 0xC2 && b0 <= 0xDF) {
        faltam = 1;
        c = b0 & 0x1F;
    } else if (b0 >= 0xE0 && b0 <= 0xEF) {
        faltam = 2;
        c = b0 & 0x0F;
        if (b0 == 0xE0) min2 = 0xA0;
        if (b0 == 0xED) max2 = 0x9F;
    } else if (b0 >= 0xF0 && b0 <= 0xF4) {
        faltam = 3;
        c = b0 & 0x07;
        if (b0 == 0xF0) min2 = 0x90;
        if (b0 == 0xF4) max2 = 0x8F;
    } else {
        return {kMalFormado, 1};
    }
    // `n` counts the bytes accepted so far. The byte that breaks the sequence is not included, so
    // the next read starts on it: E2 82 41 gives an ill-formed sequence of 2 bytes and then the
    // letter A.
    std::size_t n = 1;
    for (std::size_t k = 0; k < faltam; ++k) {
        if (i + n >= t.size()) return {kMalFormado, n};
        const auto b = static_cast<unsigned char>(t[i + n]);
        const bool cabe = k == 0 ? (b >= min2 && b <= max2) : continuacao(b);
        if (!cabe) return {kMalFormado, n};
        // Each further byte adds six bits: for "ç" (C3 A7), 0x03 shifted by 6 is 0xC0, and with
        // 0x27 it becomes 0xE7.
        c = (c << 6) | (b & 0x3F);
        ++n;
    }
    return {c, n};
}

// Does not check its argument: a surrogate or a value above 0x10FFFF must be replaced before the
// call, as para_utf8 does.
void anexar_utf8(std::string& saida, char32_t c) {
    if (c < 0x80) {
        saida += static_cast<char>(c);
    } else if (c < 0x800) {
        saida += static_cast<char>(0xC0 | (c >> 6));
        saida += static_cast<char>(0x80 | (c & 0x3F));
    } else if (c < 0x10000) {
        saida += static_cast<char>(0xE0 | (c >> 12));
        saida += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        saida += static_cast<char>(0x80 | (c & 0x3F));
    } else {
        saida += static_cast<char>(0xF0 | (c >> 18));
        saida += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
        saida += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        saida += static_cast<char>(0x80 | (c & 0x3F));
    }
}

// Sets `tamanho` whatever the answer, because the callers advance by it after both results. An
// ill-formed sequence is not white space, so trimming keeps it.
bool espaco_em(std::string_view t, std::size_t i, std::size_t& tamanho) {
    const Lido l = ler_caractere(t, i);
    tamanho = l.tamanho;
    return l.c != kMalFormado && e_espaco_branco(l.c);
}

enum class Caixa { Alta, Baixa };

// ICU takes 32-bit lengths; a longer text is mapped in pieces cut at character boundaries.
std::string mapear_caixa(std::string_view texto, Caixa caixa) {
    // 2^30 bytes, which fits the signed 32-bit length of StringPiece.
    constexpr std::size_t pedaco_maximo = std::size_t{1} << 30;
    std::string saida;
    saida.reserve(texto.size());
    // The sink appends to `saida`, so the mapped pieces join up in order.
    icu::StringByteSink<std::string> destino(&saida);
    std::size_t inicio = 0;
    while (inicio < texto.size()) {
        std::size_t fim = texto.size();
        if (fim - inicio > pedaco_maximo) {
            fim = inicio + pedaco_maximo;
            // Steps back until the cut falls before a byte that starts a character. texto[fim]
            // exists, because this branch runs only when more than one piece remains.
            while (fim > inicio && continuacao(static_cast<unsigned char>(texto[fim])))
                --fim;
            // Without this the piece would be empty and the outer loop would never advance.
            if (fim == inicio) fim = inicio + pedaco_maximo;  // nothing but stray bytes
        }
        const icu::StringPiece pedaco(texto.data() + inicio, static_cast<int32_t>(fim - inicio));
        UErrorCode erro = U_ZERO_ERROR;
        if (caixa == Caixa::Alta) {
            icu::CaseMap::utf8ToUpper("", 0, pedaco, destino, nullptr, erro);
        } else {
            icu::CaseMap::utf8ToLower("", 0, pedaco, destino, nullptr, erro);
        }
        if (erro == U_MEMORY_ALLOCATION_ERROR) throw std::bad_alloc();
        if (U_FAILURE(erro)) throw std::runtime_error(u_errorName(erro));
        inicio = fim;
    }
    return saida;
}

}  // namespace

bool utf8_valido(std::string_view texto) {
    for (std::size_t i = 0; i < texto.size();) {
        const Lido l = ler_caractere(texto, i);
        if (l.c == kMalFormado) return false;
        i += l.tamanho;
    }
    return true;
}

// The bound comes before the cast because UChar32 is signed: kMalFormado would turn into a
// negative number.
bool e_espaco_branco(char32_t c) {
    return c <= 0x10FFFF && u_hasBinaryProperty(static_cast<UChar32>(c), UCHAR_WHITE_SPACE);
}

bool e_alfanumerico(char32_t c) {
    if (c > 0x10FFFF) return false;
    const auto cp = static_cast<UChar32>(c);
    if (u_hasBinaryProperty(cp, UCHAR_ALPHABETIC)) return true;
    // Numbers that are not alphabetic also count, among them decimal digits and signs such as "½".
    const auto tipo = u_charType(cp);
    return tipo == U_DECIMAL_DIGIT_NUMBER || tipo == U_LETTER_NUMBER || tipo == U_OTHER_NUMBER;
}

bool e_maiuscula(char32_t c) {
    return c <= 0x10FFFF && u_hasBinaryProperty(static_cast<UChar32>(c), UCHAR_UPPERCASE);
}

std::u32string caracteres(std::string_view texto) {
    std::u32string saida;
    // Every character takes at least one byte, so the byte count is enough room.
    saida.reserve(texto.size());
    for (std::size_t i = 0; i < texto.size();) {
        const Lido l = ler_caractere(texto, i);
        saida += l.c == kMalFormado ? kSubstituto : l.c;
        i += l.tamanho;
    }
    return saida;
}

std::string para_utf8(std::u32string_view caracteres) {
    std::string saida;
    saida.reserve(caracteres.size());
    for (char32_t c : caracteres) {
        // Surrogates and values above 0x10FFFF have no UTF-8 form and are written as U+FFFD.
        const bool escalar = c <= 0x10FFFF && !(c >= 0xD800 && c <= 0xDFFF);
        anexar_utf8(saida, escalar ? c : kSubstituto);
    }
    return saida;
}

std::string aparar(std::string_view texto) {
    std::size_t inicio = 0, tamanho = 0;
    while (inicio < texto.size() && espaco_em(texto, inicio, tamanho))
        inicio += tamanho;
    // The end of the last character that is not white space.
    std::size_t fim = inicio;
    // Runs to the end of the text because characters are read only forwards. For "  a b  "
    // `inicio` is 2 and `fim` moves to 3 and then 5, giving "a b"; when all is white space both
    // equal the size and the result is empty.
    for (std::size_t i = inicio; i < texto.size(); i += tamanho) {
        if (!espaco_em(texto, i, tamanho)) fim = i + tamanho;
    }
    return std::string(texto.substr(inicio, fim - inicio));
}

std::string juntar_espacos(std::string_view texto) {
    std::string saida;
    saida.reserve(texto.size());
    bool espaco_pendente = false;
    std::size_t tamanho = 0;
    for (std::size_t i = 0; i < texto.size(); i += tamanho) {
        if (espaco_em(texto, i, tamanho)) {
            // A space is only noted here and written before the next visible character, so
            // trailing white space never comes out; leading white space is ignored while `saida`
            // is empty. Line breaks and tabs also become a single space.
            espaco_pendente = !saida.empty();
            continue;
        }
        if (espaco_pendente) saida += ' ';
        espaco_pendente = false;
        saida.append(texto.substr(i, tamanho));
    }
    return saida;
}

// Compares bytes, folding only A to Z: "ANA" equals "ana", but "É" differs from "é".
bool iguais_sem_caixa_ascii(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    auto minuscula = [](char c) {
        return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
    };
    for (std::size_t i = 0; i < a.size(); ++i)
        if (minuscula(a[i]) != minuscula(b[i])) return false;
    return true;
}

// An ill-formed sequence counts as one character, the same measure caracteres and
// primeiros_caracteres use.
std::size_t contar_caracteres(std::string_view texto) {
    std::size_t n = 0;
    for (std::size_t i = 0; i < texto.size(); ++n)
        i += ler_caractere(texto, i).tamanho;
    return n;
}

// Cuts only between characters; a text with fewer than `n` comes back whole.
std::string primeiros_caracteres(std::string_view texto, std::size_t n) {
    std::size_t i = 0;
    for (std::size_t k = 0; k < n && i < texto.size(); ++k)
        i += ler_caractere(texto, i).tamanho;
    return std::string(texto.substr(0, i));
}

std::string maiusculas(std::string_view texto) {
    return mapear_caixa(texto, Caixa::Alta);
}

std::string minusculas(std::string_view texto) {
    return mapear_caixa(texto, Caixa::Baixa);
}

char32_t letra_sem_acento(char32_t c, Acentos acentos) {
    using enum Acentos;
    struct Letra {
        char32_t acentuada;
        char32_t base;
        Acentos menor_conjunto;  // the first set that folds it
    };
    // Lower case; a capital is looked up by its lower-case letter (Latin-1 capitals are 0x20
    // below).
    static constexpr Letra kLetras[] = {
        {U'à', U'a', portugues}, {U'á', U'a', portugues}, {U'â', U'a', portugues},
        {U'ã', U'a', portugues}, {U'ä', U'a', latinos},   {U'ç', U'c', portugues},
        {U'è', U'e', latinos},   {U'é', U'e', portugues}, {U'ê', U'e', portugues},
        {U'ë', U'e', latin1},    {U'ì', U'i', latinos},   {U'í', U'i', portugues},
        {U'î', U'i', latinos},   {U'ï', U'i', latin1},    {U'ò', U'o', latinos},
        {U'ó', U'o', portugues}, {U'ô', U'o', portugues}, {U'õ', U'o', portugues},
        {U'ö', U'o', latin1},    {U'ù', U'u', latinos},   {U'ú', U'u', portugues},
        {U'û', U'u', latinos},   {U'ü', U'u', latinos},
    };
    // The range also takes in "×" and letters such as "Ñ"; their shifted values are not in the
    // table, so they come back unchanged.
    const bool maiuscula = c >= U'À' && c <= U'Ü';
    const char32_t minuscula = maiuscula ? c + 0x20 : c;
    for (const Letra& letra : kLetras) {
        if (letra.acentuada != minuscula) continue;
        // Relies on the order of the Acentos enumerators, from the narrowest set to the widest. A
        // letter outside the requested set is returned as it came, capital included.
        if (letra.menor_conjunto > acentos) return c;
        // The capital is restored by the same distance: "À" (C0) is looked up as "à" (E0), whose
        // base "a" (61) minus 20 hexadecimal gives "A" (41).
        return maiuscula ? letra.base - 0x20 : letra.base;
    }
    return c;
}

}  // namespace quorvel::dominio
