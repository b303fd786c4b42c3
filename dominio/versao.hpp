// Version numbers of the program: the semantic-version reading with its order (the running
// version, the versions an update offers) and the looser list of numbers that decides whether an
// update is mandatory. Pure functions; safe from several threads at once.
#pragma once

#include <compare>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace quorvel::dominio {

// A semantic version: "MAJOR.MINOR.PATCH", optionally "-" and dot-separated pre-release
// identifiers, optionally "+" and build metadata (read, then dropped: it plays no part in the
// order). Ordered by major, minor and patch, then a pre-release below its release; pre-release
// identifiers compare one by one, numeric ones by value and below alphanumeric ones, which compare
// byte by byte; a longer list of equal identifiers is the greater.
struct VersaoSemantica {
    std::uint64_t maior = 0;
    std::uint64_t menor = 0;
    std::uint64_t correcao = 0;
    std::vector<std::string> pre_lancamento;  // empty for a release
    bool operator==(const VersaoSemantica&) const = default;
    std::strong_ordering operator<=>(const VersaoSemantica& outra) const;
};

// Reads a semantic version (numbers without leading zeros that fit 64 bits; identifiers of ASCII
// letters, digits and "-", none empty, numeric pre-release ones without leading zeros); nullopt for
// anything else.
std::optional<VersaoSemantica> ler_versao(std::string_view texto);

// The numbers of a version text split at every "." (an empty part, or an empty text, fails); each
// part is an optional single "+" and then decimal digits that fit 64 bits. None when any part
// fails to read.
std::optional<std::vector<std::uint64_t>> numeros_da_versao(std::string_view texto);

// Whether `atual` lies below `minima`: both must read as exactly three numbers, compared in
// order, the first difference deciding. Any other text (an empty minimum included) is not below.
bool versao_abaixo_da_minima(std::string_view atual, std::string_view minima);

}  // namespace quorvel::dominio
