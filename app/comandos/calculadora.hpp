// The commands of the reference calculator: its situation for the front end and the tax
// classifications of the standard rate (the list of app/servicos/classificacoes.hpp).
//
// calculadora_situacao only takes the record's lock and copies a short text (it runs on the
// window system's thread); the others may wait for the calculator and run as tasks. Safe from
// several threads.
#pragma once

#include "app/comandos/manipulador.hpp"

namespace quorvel::app {

// The calculator's state: {estado} followed by versao (pronta) or motivo (ausente, falhou).
RespostaComando calculadora_situacao(Aplicacao& app, Estado& estado, const Argumentos& argumentos);

// The classifications of the standard rate, in the calculator's order.
RespostaComando calculadora_classificacoes(Aplicacao& app, Estado& estado,
                                           const Argumentos& argumentos);

}  // namespace quorvel::app
