// The 27 Brazilian federative units with their letters, names and two-digit IBGE codes (the
// code the NF-e standard calls cUF, also the first two digits of a municipality's code).
// Constant data; safe from several threads at once.
#pragma once

#include <array>
#include <optional>
#include <string_view>

namespace quorvel::dominio {

struct Uf {
    std::string_view sigla;  // two capital letters
    std::string_view nome;
    std::string_view codigo;  // two digits
};

extern const std::array<Uf, 27> kUfs;

// The unit whose code is the first two characters of a municipality's code; none when the text
// is shorter or no unit has that code.
std::optional<Uf> uf_do_municipio(std::string_view municipio);

// The unit with those letters (exact, case significant).
std::optional<Uf> uf_por_sigla(std::string_view sigla);

}  // namespace quorvel::dominio
