// A client's tax regime: a one-byte code, stored in the database and sent in JSON as its name.
// Names are matched exactly (lower case, underscores, no white space). Pure functions; safe from
// several threads at once.
#pragma once

#include <array>
#include <cstdint>
#include <string_view>

#include "base/resultado.hpp"

namespace quorvel::dominio {

enum class Regime : std::uint8_t {
    mei = 0,
    simples_nacional = 1,
    simples_hibrido = 2,
    lucro_presumido = 3,
    lucro_real = 4,
    imune_isenta = 5,
    pessoa_fisica = 6,
};

// Every regime in code order, which is also the order the user is offered them in.
inline constexpr std::array<Regime, 7> kRegimes = {
    Regime::mei,        Regime::simples_nacional, Regime::simples_hibrido, Regime::lucro_presumido,
    Regime::lucro_real, Regime::imune_isenta,     Regime::pessoa_fisica,
};

// "mei", "simples_nacional", ...; empty for a code outside the seven.
std::string_view nome_do_regime(Regime regime);

// The regime whose name is exactly `nome`; otherwise a refusal that quotes the text and lists the
// seven names in code order.
Resultado<Regime> regime_do_nome(std::string_view nome);

}  // namespace quorvel::dominio
