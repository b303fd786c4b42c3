// The audit step every command shares after its change is committed: appends one entry with the
// actor's login, this computer's name, the action key and the detail written as compact JSON
// with its keys in ascending byte order. Safe from several threads (the append takes SQLite's
// write lock in a transaction of its own).
#pragma once

#include <nlohmann/json_fwd.hpp>
#include <string_view>

#include "app/estado/estado.hpp"
#include "base/resultado.hpp"

namespace quorvel::app {

// Nothing, or the sentence of the failed append (the command's change stays).
Resultado<void> auditar(Estado& estado, std::string_view login, std::string_view acao,
                        const nlohmann::json& detalhe);

}  // namespace quorvel::app
