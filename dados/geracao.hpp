// What a generation of rows did (obligations of a competência, the month's charges), as the
// data modules that generate report it and the commands answer it. A plain value.
#pragma once

#include <cstdint>

namespace quorvel::dados {

// Rows the generation created, and rows due to be created that already existed (also those
// another run inserted meanwhile, skipped by ON CONFLICT DO NOTHING).
struct ResultadoGeracao {
    std::int64_t criadas = 0;
    std::int64_t ja_existiam = 0;
    bool operator==(const ResultadoGeracao&) const = default;
};

}  // namespace quorvel::dados
