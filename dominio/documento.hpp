// Brazilian tax numbers: the CPF of a person (11 digits) and the CNPJ of a company (14
// characters, the first twelve may be letters A-Z). Reads a number as typed or as a spreadsheet
// holds it, checks its check digits and keeps it in a clean form; also the display mask, the
// refusal messages and the digits of a text. Pure functions; safe from several threads at once.
#pragma once

#include <string>
#include <string_view>
#include <utility>

#include "base/resultado.hpp"

namespace quorvel::dominio {

enum class TipoDocumento { Cpf, Cnpj };

// Why a number was refused, in this order: wrong length, invalid CPF, invalid CNPJ.
enum class ErroDocumento { TamanhoErrado, CpfInvalido, CnpjInvalido };

// A validated CPF or CNPJ: its clean text (11 digits, or 12 characters 0-9/A-Z and 2 digits),
// which is how it is stored and sent. Made only by validar_documento.
class Documento {
  public:
    TipoDocumento tipo() const { return tipo_; }
    const std::string& texto() const { return texto_; }
    bool operator==(const Documento&) const = default;

  private:
    friend Resultado<Documento, ErroDocumento> validar_documento(std::string_view);
    Documento(TipoDocumento tipo, std::string texto) : tipo_(tipo), texto_(std::move(texto)) {}
    TipoDocumento tipo_;
    std::string texto_;
};

// Drops spaces (U+0020), '.', '-' and '/', upper-cases the rest and checks it: 11 bytes as a
// CPF, 14 bytes as a CNPJ, any other length is TamanhoErrado.
Resultado<Documento, ErroDocumento> validar_documento(std::string_view texto);

// The sentence shown to the user for a refusal.
std::string_view exibir_erro_documento(ErroDocumento erro);

// ddd.ddd.ddd-dd for a CPF, cc.ccc.ccc/cccc-cc for a CNPJ.
std::string formatar_documento(const Documento& documento);

// Only the characters '0' to '9' of the text, in order (other digits of Unicode are left out).
std::string somente_digitos(std::string_view texto);

}  // namespace quorvel::dominio
