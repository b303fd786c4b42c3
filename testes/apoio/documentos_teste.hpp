// Test fixture: valid CPFs and CNPJs made from a number, so tests and benchmarks can fill the
// client register with as many distinct clients as they need. Pure functions; any thread.
#pragma once

#include <cstdint>
#include <string>

namespace quorvel::testes {

namespace detalhe_documentos {
// The check digit of `corpo`: weights run down to 2 (a CNPJ's wrap to 9 after 2), characters
// weigh their code minus '0', and a remainder below 2 gives 0.
inline char digito_verificador(const std::string& corpo, bool cnpj) {
    int soma = 0;
    int peso = cnpj ? static_cast<int>(corpo.size()) - 7 : static_cast<int>(corpo.size()) + 1;
    for (char c : corpo) {
        if (cnpj && peso < 2) peso = 9;
        soma += (c - '0') * peso;
        --peso;
    }
    const int resto = soma % 11;
    return static_cast<char>('0' + (resto < 2 ? 0 : 11 - resto));
}
}  // namespace detalhe_documentos

// The n-th test CPF (n below 11,000,000, so its digits are never all equal): 11 digits with valid
// check digits.
inline std::string cpf_de_teste(std::uint64_t n) {
    std::string corpo = std::to_string(100'000'000 + n);
    corpo += detalhe_documentos::digito_verificador(corpo, false);
    corpo += detalhe_documentos::digito_verificador(corpo, false);
    return corpo;
}

// The n-th test CNPJ (n below 90,000,000): 14 digits with valid check digits, branch 0001.
inline std::string cnpj_de_teste(std::uint64_t n) {
    std::string corpo = std::to_string(10'000'000 + n) + "0001";
    corpo += detalhe_documentos::digito_verificador(corpo, true);
    corpo += detalhe_documentos::digito_verificador(corpo, true);
    return corpo;
}

}  // namespace quorvel::testes
