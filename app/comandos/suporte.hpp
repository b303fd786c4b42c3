// The remote-support commands of the session's end, the attendant's input, the attention call and
// the history. Only the history needs a signed-in user (permission acessar_gerencia); the others
// run without one and never fail on content: suporte_encerrar answers the support state,
// suporte_entrada and suporte_atencao answer null.
#pragma once

#include "app/comandos/manipulador.hpp"

namespace quorvel::app {

// The installation's past support sessions (at most 50), as the support service lists them.
RespostaComando suporte_historico(Aplicacao& app, Estado& estado, const Argumentos& argumentos);

// Ends the session (reason "cliente"); the support state afterwards.
RespostaComando suporte_encerrar(Aplicacao& app, Estado& estado, const Argumentos& argumentos);

// Argument `mensagem`: one input message of the attendant, injected while control is granted.
RespostaComando suporte_entrada(Aplicacao& app, Estado& estado, const Argumentos& argumentos);

// Brings the main window to the front while a support request or session exists.
RespostaComando suporte_atencao(Aplicacao& app, Estado& estado, const Argumentos& argumentos);

}  // namespace quorvel::app
