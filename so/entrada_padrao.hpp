// Standard input read in blocks, for the programs that take their requests on it: each read
// takes whatever has arrived (up to the block's size), waiting only until something has.
//
// Call it from one thread at a time.
#pragma once

#include <cstddef>
#include <optional>
#include <span>

namespace quorvel::so {

// The number of bytes put at the start of `bloco`: at least one, or 0 once the input has ended;
// none on a read error.
std::optional<std::size_t> ler_entrada_padrao(std::span<char> bloco);

}  // namespace quorvel::so
