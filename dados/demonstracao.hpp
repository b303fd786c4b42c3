// The demonstration office: an in-memory database filled with a fictitious office, its team of
// three (an assistant, an analyst and a coordinator; no partner) and fifteen clients, and the
// states given to the generated obligations relative to today, so that a demonstration shows
// delivered, overdue and running work. Nothing is written to disk; every start begins from the
// same data.
//
// The team signs in with the profiles' default permissions; no seal is written on their rows (no
// seal key is ever loaded in demonstration mode). The clients pass through the client rules like
// any other. Obligations are not inserted here: the start-up generation makes them, then
// atualizar_datas_demonstracao moves them.
//
// Both functions block on the database and run once, on the start-up thread, before any command
// is served; the Banco they work on may be shared by several threads afterwards.
#pragma once

#include <memory>

#include "dados/banco.hpp"
#include "dados/erro.hpp"
#include "dominio/calendario.hpp"
#include "base/resultado.hpp"
#include "base/relogio.hpp"

namespace quorvel::dados {

// The in-memory database (one connection, never closed nor replaced; `relogio` must outlive it),
// migrated and filled. Errors: Abrir, Migrar, Invalido (a piece of the data set refused by its
// rule, with that rule's sentence), Consulta.
Resultado<std::shared_ptr<Banco>, ErroDados> abrir_banco_demonstracao(base::Relogio& relogio);

// Obligations due before `hoje` become delivered at noon UTC of their due date by the analyst,
// with the receipt "Recibo <id>", except those whose id is a multiple of 4 (they stay overdue);
// then those due from `hoje` on whose id is a multiple of 5 become em_andamento. Each rule is one
// statement over every matching row whatever its state; when the first fails the second is not
// run (Consulta).
Resultado<void, ErroDados> atualizar_datas_demonstracao(Banco& banco, const dominio::Data& hoje);

}  // namespace quorvel::dados
