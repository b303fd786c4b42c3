// The session's commands: `gestao_entrar` signs a user in (app/servicos/autenticacao.hpp) and
// `gestao_situacao` answers who is signed in (`gestao_sair` is one of the shell's own commands,
// app/comandos/aplicativo.hpp).
//
// gestao_entrar blocks on the database (the dispatcher runs it as a task); gestao_situacao only
// takes the session's lock. Both may run on several threads at once.
#pragma once

#include "app/comandos/manipulador.hpp"

namespace quorvel::app {

// Arguments `login` and `senha` (texts): signs in; the session reply.
RespostaComando gestao_entrar(Aplicacao& app, Estado& estado, const Argumentos& argumentos);

// The signed-in user's session reply (a guarded call: it refreshes the idle time).
RespostaComando gestao_situacao(Aplicacao& app, Estado& estado, const Argumentos& argumentos);

}  // namespace quorvel::app
