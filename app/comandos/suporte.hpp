// The remote-support commands: polling for a support request, accepting or refusing it, relaying
// the screen-sharing offer and the session's status, describing the shared screen, granting and
// withdrawing control, the session's end, the attendant's input, the attention call and the
// history. Only the history needs a signed-in user (permission acessar_gerencia). Every call to
// the support service holds the support state's `chamadas` turn; the session lock is never held
// across one. suporte_encerrar, suporte_retirar_controle, suporte_entrada and suporte_atencao
// never fail on content.
#pragma once

#include "app/comandos/manipulador.hpp"

namespace quorvel::app {

// Asks the support service for a waiting request and keeps it as the one that may be accepted or
// refused; {"disponivel","motivo","pedido","aviso"}. Not available here: disponivel false.
RespostaComando suporte_pendente(Aplicacao& app, Estado& estado, const Argumentos& argumentos);

// Argument `id`: the pending request. Accepting opens the session `aceito` once the service
// confirms it and answers {"iceServers":[…]}; refusing drops the request first and answers null.
RespostaComando suporte_aceitar(Aplicacao& app, Estado& estado, const Argumentos& argumentos);
RespostaComando suporte_recusar(Aplicacao& app, Estado& estado, const Argumentos& argumentos);

// Argument `sdp`: this computer's screen-sharing offer, relayed while the session is `aceito`.
RespostaComando suporte_oferta(Aplicacao& app, Estado& estado, const Argumentos& argumentos);

// The service's status of the session, which starts, confirms or ends it here;
// {"status","resposta"} with the attendant's answer once it runs.
RespostaComando suporte_estado(Aplicacao& app, Estado& estado, const Argumentos& argumentos);

// Argument `captura` {"superficie","rotulo","largura","altura"}: what the interface shares; keeps
// the monitor it is, when it is one, and answers {"controlavel"}.
RespostaComando suporte_captura(Aplicacao& app, Estado& estado, const Argumentos& argumentos);

// Argument `concedido`: grants control once the service confirms it, or withdraws it; the
// support state afterwards. A withdrawal made while a grant waits for the service prevails.
RespostaComando suporte_controle(Aplicacao& app, Estado& estado, const Argumentos& argumentos);
RespostaComando suporte_retirar_controle(Aplicacao& app, Estado& estado,
                                         const Argumentos& argumentos);

// The installation's past support sessions (at most 50), as the support service lists them.
RespostaComando suporte_historico(Aplicacao& app, Estado& estado, const Argumentos& argumentos);

// Ends the session (reason "cliente"); the support state afterwards.
RespostaComando suporte_encerrar(Aplicacao& app, Estado& estado, const Argumentos& argumentos);

// Argument `mensagem`: one input message of the attendant, injected while control is granted.
RespostaComando suporte_entrada(Aplicacao& app, Estado& estado, const Argumentos& argumentos);

// Brings the main window to the front while a support request or session exists.
RespostaComando suporte_atencao(Aplicacao& app, Estado& estado, const Argumentos& argumentos);

}  // namespace quorvel::app
