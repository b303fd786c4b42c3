// The NF-e capture screen's commands: captura_listar (each client with its certificate and
// capture state, the certificate's validity today and the seconds still to wait) and
// captura_resumos (the summaries whose full note the vault does not hold yet). Both only read,
// behind the permission guard with ver_notas.
//
// Blocking (database): the dispatcher runs them as tasks. No state of their own; safe from
// several threads at once.
#pragma once

#include <nlohmann/json_fwd.hpp>

#include "app/argumentos.hpp"
#include "app/estado.hpp"
#include "app/registro.hpp"

namespace quorvel::app {

// No arguments: array of clients.
RespostaComando captura_listar(Aplicacao& app, Estado& estado, const Argumentos& argumentos);

// clienteId (optional): array of summaries.
RespostaComando captura_resumos(Aplicacao& app, Estado& estado, const Argumentos& argumentos);

}  // namespace quorvel::app
