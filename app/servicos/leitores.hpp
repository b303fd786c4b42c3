// Readers of argument values that more than one command module reads, built on the strict
// reader of app/servicos/argumentos.hpp. Each call makes a reader; the readers keep nothing
// between reads and may be used from several threads at once.
#pragma once

#include "app/servicos/argumentos.hpp"
#include "dominio/regime.hpp"

namespace quorvel::app {

// A regime as a JSON argument: its name as text, or an object whose only key is the name with
// null as its value.
Leitor<dominio::Regime> ler_regime();

}  // namespace quorvel::app
