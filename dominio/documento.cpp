/*
 * Turns a typed CPF or CNPJ into a Documento, or into the reason for refusing it. The text is
 * stripped of separators and upper-cased, then its byte length alone picks the CPF or the CNPJ
 * check. Both checks turn the characters into numbers in a 14-place array and share one
 * weighted-sum routine. Since a Documento is built only after these checks, the display mask can
 * cut its text at fixed positions.
 */
#include "dominio/documento.hpp"

#include <array>
#include <cstddef>
#include <cstdint>

#include "dominio/texto.hpp"

namespace quorvel::dominio {

namespace {

bool digito(char c) {
    return c >= '0' && c <= '9';
}
bool maiuscula_ascii(char c) {
    return c >= 'A' && c <= 'Z';
}

// The check digit of a weighted sum: 0 when the remainder of 11 is below 2, else 11 - remainder.
int digito_verificador(const std::array<std::int64_t, 14>& valores, const int* pesos,
                       std::size_t quantos) {
    std::int64_t soma = 0;
    for (std::size_t i = 0; i < quantos; ++i)
        soma += valores[i] * pesos[i];
    const auto resto = static_cast<int>(soma % 11);
    // Remainders 0 and 1 would give 11 and 10, which do not fit in one digit, so both become 0; a
    // remainder of 9 gives 2.
    return resto < 2 ? 0 : 11 - resto;
}

// Expects exactly 11 bytes; the caller has checked the length.
bool cpf_valido(std::string_view t) {
    std::array<std::int64_t, 14> v{};
    for (std::size_t i = 0; i < 11; ++i) {
        if (!digito(t[i])) return false;
        v[i] = t[i] - '0';
    }
    // Eleven equal digits satisfy the arithmetic and need their own refusal: for all ones the sums
    // are 54 and 65, both leave 10, and both check digits come out as 1.
    bool todos_iguais = true;
    for (std::size_t i = 1; i < 11; ++i)
        todos_iguais = todos_iguais && v[i] == v[0];
    if (todos_iguais) return false;
    static constexpr int pesos1[] = {10, 9, 8, 7, 6, 5, 4, 3, 2};
    static constexpr int pesos2[] = {11, 10, 9, 8, 7, 6, 5, 4, 3, 2};
    // The second sum takes in the first check digit, `v[9]`, hence ten weights instead of nine.
    return digito_verificador(v, pesos1, 9) == v[9] && digito_verificador(v, pesos2, 10) == v[10];
}

bool cnpj_valido(std::string_view t) {
    // 14 bytes but fewer characters: a multi-byte character is there.
    if (contar_caracteres(t) != 14) return false;
    // The last two places must be digits; the loop below would let letters through there as well.
    if (!digito(t[12]) || !digito(t[13])) return false;
    std::array<std::int64_t, 14> v{};
    bool todos_zero = true;
    for (std::size_t i = 0; i < 14; ++i) {
        if (!digito(t[i]) && !maiuscula_ascii(t[i])) return false;
        v[i] = t[i] - '0';  // '0'-'9' are 0-9, 'A'-'Z' are 17-42
        todos_zero = todos_zero && v[i] == 0;
    }
    // Fourteen zeros would pass the arithmetic, as both sums and both check digits are 0.
    if (todos_zero) return false;
    static constexpr int pesos1[] = {5, 4, 3, 2, 9, 8, 7, 6, 5, 4, 3, 2};
    static constexpr int pesos2[] = {6, 5, 4, 3, 2, 9, 8, 7, 6, 5, 4, 3, 2};
    return digito_verificador(v, pesos1, 12) == v[12] && digito_verificador(v, pesos2, 13) == v[13];
}

}  // namespace

Resultado<Documento, ErroDocumento> validar_documento(std::string_view texto) {
    std::string sem_separadores;
    sem_separadores.reserve(texto.size());
    for (char c : texto) {
        // Separators are dropped wherever they stand, not just at the places of the mask.
        if (c != ' ' && c != '.' && c != '-' && c != '/') sem_separadores += c;
    }
    std::string limpo = maiusculas(sem_separadores);
    // Eleven bytes with a letter among them are reported as an invalid CPF, not as a wrong length.
    if (limpo.size() == 11) {
        if (!cpf_valido(limpo)) return falha_de(ErroDocumento::CpfInvalido);
        return Documento(TipoDocumento::Cpf, std::move(limpo));
    }
    if (limpo.size() == 14) {
        if (!cnpj_valido(limpo)) return falha_de(ErroDocumento::CnpjInvalido);
        return Documento(TipoDocumento::Cnpj, std::move(limpo));
    }
    return falha_de(ErroDocumento::TamanhoErrado);
}

std::string_view exibir_erro_documento(ErroDocumento erro) {
    switch (erro) {
        case ErroDocumento::TamanhoErrado:
            return "Digite um CPF (11 números) ou CNPJ (14 caracteres).";
        case ErroDocumento::CpfInvalido:
            return "CPF inválido: confira os números digitados.";
        case ErroDocumento::CnpjInvalido:
            return "CNPJ inválido: confira o que foi digitado.";
    }
    return "Digite um CPF (11 números) ou CNPJ (14 caracteres).";
}

std::string formatar_documento(const Documento& documento) {
    const std::string& t = documento.texto();
    if (documento.tipo() == TipoDocumento::Cpf) {
        return t.substr(0, 3) + '.' + t.substr(3, 3) + '.' + t.substr(6, 3) + '-' + t.substr(9, 2);
    }
    return t.substr(0, 2) + '.' + t.substr(2, 3) + '.' + t.substr(5, 3) + '/' + t.substr(8, 4) +
           '-' + t.substr(12, 2);
}

std::string somente_digitos(std::string_view texto) {
    std::string saida;
    for (char c : texto) {
        // Testing single bytes is enough in UTF-8: no byte of a multi-byte character falls in the
        // range of '0' to '9'.
        if (digito(c)) saida += c;
    }
    return saida;
}

}  // namespace quorvel::dominio
