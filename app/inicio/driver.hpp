// The command driver (quorvel-driver, built with the tests, never installed): the program's
// process start and set-up with a window layer that has no screen, answering commands read from
// standard input instead of a page.
//
// Protocol, one JSON object a line: `{"id":…,"comando":"…","args":{…}}` in, and for each request
// one line `{"id":…,"ok":<value>}` or `{"id":…,"erro":"<text>"}` out, in order of completion. A
// line that is not a JSON object with a text `comando` is answered `{"id":null,"erro":…}`. Once
// standard input is closed the driver ends after the last reply. A restart (Aplicacao::reinicio)
// ends the driver cleanly, without a reply to the command that asked for it and without starting
// it again: a test starts a new driver on the same folders. Same arguments and environment as
// the program, plus the KX_QV_* settings of the outside services (for tests only).
//
// With `--http PORT` (0: a free port) it also serves the interface and its command bridge on
// 127.0.0.1 (app/transporte/driver_http.hpp); its first line on standard output is then
// `{"http":"http://127.0.0.1:<port>/","token":"<token>","entrada":"http://127.0.0.1:<port>/entrar/<code>"}`,
// written once the set-up is done: the token for calls that send it in a header, the one-time
// entry address for a browser (it sets the token as an HttpOnly cookie).
//
// With `--tela` it reaches the desktop of $DISPLAY as the window does (XRandR monitors, XTest
// input, the emergency key's grab, the screen-sharing peer), for tests on a virtual screen.
//
// A line holds at most 64 MiB (app/transporte/mensagem_comando.hpp); a longer one is dropped while
// it is read and answered `{"id":null,"erro":…}`, as is a line with a NUL byte or too many values.
// While the requests waiting for a worker pass their budget (app/comandos/despacho.hpp), no more
// input is read; nothing is dropped. Each such pause is told on standard error (kAvisoPausa).
#pragma once

#include <functional>

#include "so/entrada_remota.hpp"

namespace quorvel::app {

inline constexpr const char* kAvisoPausa =
    "quorvel-driver: leitura em pausa (os pedidos à espera passam do limite)\n";

// `tela`: the desktop devices of $DISPLAY (monitors, input injection, the emergency key, the
// screen-sharing peer), given to the session only with `--tela` on the command line; without it
// the driver has no desktop.
[[noreturn]] void executar_driver(int argc, char** argv,
                                  std::function<so::DispositivosSuporte()> tela = {});

}  // namespace quorvel::app
