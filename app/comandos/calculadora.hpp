// The commands of the reference calculator: its situation for the front end and the tax
// classifications of the standard rate; and the classification list the simulator looks codes
// up in (the calculator's, fetched once per run and kept in the calculator's record, or the
// built-in rows in demonstration mode).
//
// calculadora_situacao only takes the record's lock and copies a short text (it runs on the
// window system's thread); the others may wait for the calculator and run as tasks. Safe from
// several threads.
#pragma once

#include "app/comandos/manipulador.hpp"
#include "app/servicos/argumentos.hpp"
#include "base/resultado.hpp"
#include "dominio/classificacoes.hpp"

namespace quorvel::app {

// The whole list in the calculator's order with its version text, or the text of the
// calculator's state or of the failed query.
Resultado<dominio::ListaClassificacoes> listar_classificacoes(Estado& estado);

// The calculator's state: {estado} followed by versao (pronta) or motivo (ausente, falhou).
RespostaComando calculadora_situacao(Aplicacao& app, Estado& estado, const Argumentos& argumentos);

// The classifications of the standard rate, in the calculator's order.
RespostaComando calculadora_classificacoes(Aplicacao& app, Estado& estado,
                                           const Argumentos& argumentos);

}  // namespace quorvel::app
