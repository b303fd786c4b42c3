// The IBS/CBS conference of the vault's notes against the Receita's reference calculator:
// notas_conferir confers a batch of pending notes, oldest issue first, one request and one
// transaction per note; notas_reabrir puts a month's conferred notes back in the queue. Both pass
// exigir_escrita with conferir_notas (so a network station is refused) and append their audit
// entry afterwards.
//
// A calculator failure or a database failure ends the run at that note: the notes written
// before stay, that note stays pending. The calculator's record is locked only to copy its
// state, never across a request. Both block on the database and the calculator: the dispatcher
// runs them as tasks. Nothing is kept between calls; safe from several threads at once (two
// runs may confer the same note; the later write wins).
#pragma once

#include <cstdint>

#include "app/comandos/manipulador.hpp"
#include "app/servicos/argumentos.hpp"

namespace quorvel::app {

// Notes handled per call; `restantes` tells when more matched.
inline constexpr std::int64_t kNotasPorConferencia = 300;

// clienteId, competencia (both optional): {conferidas, ok, divergentes, restantes}.
RespostaComando notas_conferir(Aplicacao& app, Estado& estado, const Argumentos& argumentos);

// clienteId (optional), competencia "AAAA-MM": the number of notes reopened.
RespostaComando notas_reabrir(Aplicacao& app, Estado& estado, const Argumentos& argumentos);

}  // namespace quorvel::app
