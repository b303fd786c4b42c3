// Version numbers of the program: the strict "MAJOR.MINOR.PATCH" reading with its order (the
// running version, the versions an update offers) and the looser list of numbers that decides
// whether an update is mandatory. Pure functions; safe from several threads at once.
#pragma once

#include <compare>
#include <cstdint>
#include <optional>
#include <string_view>
#include <vector>

namespace quorvel::dominio {

// Ordered by major, then minor, then patch.
struct VersaoSemantica {
    int maior = 0;
    int menor = 0;
    int correcao = 0;
    auto operator<=>(const VersaoSemantica&) const = default;
};

// Reads "MAIOR.MENOR.CORRECAO" (digits only, no leading zeros); nullopt for anything else.
std::optional<VersaoSemantica> ler_versao(std::string_view texto);

// The numbers of a version text split at every "." (an empty part, or an empty text, fails); each
// part is an optional single "+" and then decimal digits that fit 64 bits. None when any part
// fails to read.
std::optional<std::vector<std::uint64_t>> numeros_da_versao(std::string_view texto);

// Whether `atual` lies below `minima`: both must read as exactly three numbers, compared in
// order, the first difference deciding. Any other text (an empty minimum included) is not below.
bool versao_abaixo_da_minima(std::string_view atual, std::string_view minima);

}  // namespace quorvel::dominio
