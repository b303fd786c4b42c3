// The commands of the screen sharing the program runs itself, for a window whose web view has no
// peer connection (app/servicos/compartilhamento_nativo.hpp): the monitors the user may pick,
// the start of the sharing on one of them, the events the interface collects (the channel's
// opening, the attendant's requests for control and their giving back, the end and its reason),
// telling the attendant whether control is on, polling the status now, and the graceful end.
// Granted to the main window only. None needs a signed-in user; the start needs an accepted
// session (its description and its offer are refused otherwise).
#pragma once

#include "app/comandos/manipulador.hpp"

namespace quorvel::app {

// [{"nome","largura","altura"}…] in the window system's order (empty without a desktop).
RespostaComando suporte_tela_monitores(Aplicacao& app, Estado& estado,
                                       const Argumentos& argumentos);

// Arguments `iceServers` (as suporte_aceitar answers them) and `monitor` (its place in the list
// above): starts sharing it; {"controlavel"}, or null when no screen could be captured.
RespostaComando suporte_tela_iniciar(Aplicacao& app, Estado& estado, const Argumentos& argumentos);

// {"eventos":[{"t"[,"motivo"]}…]}: the session's events not collected yet, oldest first.
RespostaComando suporte_tela_eventos(Aplicacao& app, Estado& estado, const Argumentos& argumentos);

// Argument `concedido`: tells the attendant whether control is on; null.
RespostaComando suporte_tela_controle(Aplicacao& app, Estado& estado, const Argumentos& argumentos);

// Polls the session's status now (nothing when a poll runs); null.
RespostaComando suporte_tela_conferir(Aplicacao& app, Estado& estado, const Argumentos& argumentos);

// Ends the sharing gracefully (the attendant hears the end 1.5 s after the picture stopped);
// null.
RespostaComando suporte_tela_encerrar(Aplicacao& app, Estado& estado, const Argumentos& argumentos);

}  // namespace quorvel::app
