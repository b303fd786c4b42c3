// The IBS/CBS conference of a stored note against the reference calculator, without input or
// output: the request body sent for a note (pedido_calculadora), the verdict on each item from
// the calculator's objects (conferir_item) and the verdict's stored text.
//
// Amounts are int64 centavos, rates int64 ppm. The request is a compact JSON object with its
// members in byte order; amounts and rates become JSON numbers through their decimal text
// ("1.5", "1000.0", "0.9"). Verdicts are compact JSON with `situacao` first. A verdict's text
// never passes kLimiteVeredito characters: the calculator's texts are shortened (the detail
// first, then the title, never the code) until it fits, so one odd error can't hold a note back
// on every run. Pure functions; safe from several threads at once.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "dominio/nota_fiscal.hpp"
#include "integracoes/calculadora.hpp"

namespace quorvel::integracoes {

// Most characters a stored verdict may have (the column's limit).
inline constexpr std::size_t kLimiteVeredito = 1'000;

// The compact request body for the note, or none when no request is made: no item carries the
// group, or the municipality code does not read as an unsigned 32-bit number. The nominal rates
// go with each item when the taxable event's year is 2027 or later.
std::optional<std::string> pedido_calculadora(const dominio::NotaFiscal& nota);

// The item's verdict as its stored text; the first object with the item's number decides.
std::string conferir_item(const dominio::ItemNotaFiscal& item,
                          const std::vector<ObjetoApi>& objetos);

// {"situacao":"sem_grupo"}: the verdict of every item of a note that was not sent.
std::string veredito_sem_grupo();
// Whether a stored verdict is "ok".
bool veredito_ok(std::string_view texto);

// An "erro" verdict from the calculator's texts (already cleaned and cut), shortened to fit.
std::string veredito_erro(std::string codigo, std::string titulo, std::string detalhe);

}  // namespace quorvel::integracoes
