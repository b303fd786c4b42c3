// The client form's public lookups: `consultar_cep` and `consultar_cnpj`. Both are guarded with
// `cadastrar_clientes` (so a network station refuses them like any change of the office's data),
// share the process-wide one-second pacing, and write nothing. In demonstration mode they answer
// fixed data without any request. Safe from several threads; each call blocks during its request.
#pragma once

#include "app/comandos/manipulador.hpp"

namespace quorvel::app {

// Argument `cep` (text as typed): the address of that CEP.
RespostaComando consultar_cep(Aplicacao& app, Estado& estado, const Argumentos& argumentos);

// Argument `cnpj` (text as typed): the company's public data.
RespostaComando consultar_cnpj(Aplicacao& app, Estado& estado, const Argumentos& argumentos);

}  // namespace quorvel::app
