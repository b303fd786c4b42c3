// Internal to the fiscal XML reader (integracoes/nota_fiscal*.cpp): the helpers shared by the
// NF-e and the NFS-e readings, each returning the reader's refusal on a bad value. Included only
// by .cpp files that already include <pugixml.hpp>. Pure functions.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "dominio/nota_fiscal.hpp"
#include "integracoes/nota_fiscal.hpp"
#include "integracoes/xml.hpp"

namespace quorvel::integracoes::leitura {

template <class T>
using Lido = Resultado<T, ErroLeituraNota>;

inline Falha<ErroLeituraNota> recusa(std::string texto) {
    return falha_de(ErroLeituraNota{ErroLeituraNota::Tipo::XmlInvalido, std::move(texto)});
}
inline Falha<ErroLeituraNota> recusa(ErroLeituraNota::Tipo tipo) {
    return falha_de(ErroLeituraNota{tipo, {}});
}

// texto_do_filho, refusing a missing value with "campo <local> não encontrado".
Lido<std::string> campo_obrigatorio(const pugi::xml_node& elemento, std::string_view local);

// ler_decimal of the child's text; 0 when the element or the value is missing.
Lido<std::int64_t> decimal_opcional(const pugi::xml_node& elemento, std::string_view local,
                                    int casas);

// Whether every byte is an ASCII digit (true for an empty text).
bool so_digitos(std::string_view texto);

// The group's CST (3 digits) and cClassTrib (6 digits), both required, from `origem` into `grupo`.
Lido<void> ler_cst_e_classificacao(const pugi::xml_node& origem, dominio::GrupoIbsCbs& grupo);

// A copy of the text when it is exactly `n` ASCII digits.
std::optional<std::string> digitos_exatos(std::string_view texto, std::size_t n);

// The issue moment (dhEmi) normalised to 25 characters: at least 19 bytes, the first ten ending
// on a character boundary and making a calendar date (data_de_calendario); else "data de emissão
// inválida".
Lido<std::string> momento_de_emissao(std::string_view texto);

// Whether the text's first ten bytes are a calendar date written "AAAA-MM-DD": ASCII digits with
// "-" at the fifth and eighth positions, a month from 01 to 12, a day that exists in that month,
// and a year of dominio::Data (1900 to 2200). Only such a date gives the vault a month it can
// file, list and reopen.
bool data_de_calendario(std::string_view texto);

Lido<dominio::NotaFiscal> ler_nfe(const pugi::xml_node& inf_nfe);
Lido<dominio::NotaFiscal> ler_nfse(const pugi::xml_node& inf_nfse);

}  // namespace quorvel::integracoes::leitura
