// The reader of fiscal XML: the text of one NF-e or NFC-e (model 55 or 65, bare or wrapped with
// its authorisation protocol) or national NFS-e becomes a dominio::NotaFiscal, or is refused with
// one ErroLeituraNota. The reader decides nothing about clients, situations or storage.
//
// Frame: a text over 5 MiB is GrandeDemais; leading byte-order marks are skipped; the rest is
// parsed by integracoes/xml (DOCTYPE refused, at most 400,000 nodes); an infNFSe in the national
// NFS-e namespace is read as an NFS-e, else an infNFe in the NF-e namespace as an NF-e, both
// found at any depth. Amounts are cut, never rounded, to centavos (2 places) and parts per
// million (4 places); free texts are cleaned with normalizar_texto and cut by characters.
//
// Pure functions: no input or output, no clock, no shared state; safe from several threads at
// once. The result owns all its texts.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "base/resultado.hpp"
#include "dominio/nota_fiscal.hpp"

namespace quorvel::integracoes {

inline constexpr std::size_t kTamanhoMaximoXml = 5'242'880;
inline constexpr std::size_t kNosMaximosNota = 400'000;
inline constexpr std::size_t kItensMaximosNfe = 990;
inline constexpr std::string_view kEspacoNfe = "http://www.portalfiscal.inf.br/nfe";
inline constexpr std::string_view kEspacoNfse = "http://www.sped.fazenda.gov.br/nfse";

// The reader's refusal; `texto` is set for XmlInvalido only (its reason, such as "XML
// malformado" or "campo <vNF> não encontrado").
struct ErroLeituraNota {
    enum class Tipo { GrandeDemais, XmlInvalido, ChaveNaoConfere, ModeloNaoSuportado };
    Tipo tipo = Tipo::XmlInvalido;
    std::string texto;
    bool operator==(const ErroLeituraNota&) const = default;
};

// The sentence the user reads for a refusal.
std::string exibir_erro_leitura(const ErroLeituraNota& erro);

Resultado<dominio::NotaFiscal, ErroLeituraNota> ler_nota_fiscal(std::string_view texto);

// A decimal text ("1234.56": 1 to 13 integer digits, at most 10 decimals, ASCII only) scaled by
// 10^casas, surplus decimals cut; refused with "número inválido: " and its first 20 characters.
Resultado<std::int64_t, ErroLeituraNota> ler_decimal(std::string_view texto, int casas);

// White-space runs folded to one space, the ends trimmed, control characters dropped, then at
// most `n` characters kept.
std::string normalizar_texto(std::string_view texto, std::size_t n);

}  // namespace quorvel::integracoes
