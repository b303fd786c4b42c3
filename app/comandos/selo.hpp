// The two commands that tell a signed-in user whether the office's records were altered outside
// the program: `auditoria_conferir` (the first broken row of the audit chain) and
// `selo_situacao` (the result of this start's check of the user seals). Both pass the guard with
// `acessar_gerencia`; neither writes anything.
//
// auditoria_conferir blocks on the database (run it on the blocking worker pool); selo_situacao
// only copies the `estado_selo` part under its lock. Both may run on several threads at once.
#pragma once

#include "app/comandos/manipulador.hpp"

namespace quorvel::app {

inline constexpr std::string_view kTextoSeloIndisponivel = "Selo indisponível.";

// The id of the first broken audit row, or null; null at once for `operador` and `fiscal`,
// whose sign-in doesn't look at the chain.
RespostaComando auditoria_conferir(Aplicacao& app, Estado& estado, const Argumentos& argumentos);

// {"violados":n,"refeito":false} when users were altered, {"violados":0,"refeito":true} when
// the seals were redone, null otherwise (also when the check did not run).
RespostaComando selo_situacao(Aplicacao& app, Estado& estado, const Argumentos& argumentos);

}  // namespace quorvel::app
