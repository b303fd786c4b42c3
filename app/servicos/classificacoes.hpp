// The tax classifications of the standard rate that the simulator looks codes up in and the
// calculator's screen lists: the reference calculator's list, fetched once per run and kept in
// the calculator's record, or the built-in rows in demonstration mode.
//
// May wait for the calculator (run it as a task); safe from several threads (the record has its
// own lock, held only to copy).
#pragma once

#include "app/estado/estado.hpp"
#include "base/resultado.hpp"
#include "dominio/classificacoes.hpp"

namespace quorvel::app {

// The whole list in the calculator's order with its version text, or the text of the
// calculator's state or of the failed query.
Resultado<dominio::ListaClassificacoes> listar_classificacoes(Estado& estado);

}  // namespace quorvel::app
