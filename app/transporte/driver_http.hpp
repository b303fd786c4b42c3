// The command driver's HTTP mode (quorvel-driver --http PORT), for browser tests only: the built
// interface and its command bridge served on 127.0.0.1, so that a browser runs the page exactly
// as the main window does.
//
//   GET /entrar/<code>  the one-time entry address (printed on the driver's first line): the
//                   first request that brings the code gets 303 to "/" with the cookie
//                   "quorvel_token=<token>; Path=/; HttpOnly; SameSite=Strict"; any later one 403.
//   GET <path>      the embedded files, looked up as the window looks them up; the page carries
//                   the content security policy, and a first script that gives it the bridge the
//                   window gives (`window.webkit.messageHandlers.quorvel.postMessage`, which
//                   POSTs to /comando, the cookie going along, and the window label "main");
//                   that script's hash is added to the policy's script-src. No page carries the
//                   token.
//   POST /comando   body {"comando":"…","args":{…}}; reply 200 with {"ok":…} or {"erro":"…"},
//                   after the same checks as a call of the main window
//                   (app/transporte/ponte_web.hpp).
//
// Every request must name the server as its Host ("127.0.0.1:<port>"); every one but the entry
// address must carry the token (a random one made at start), as "Authorization: Bearer <token>"
// or as the cookie; a call must, when it has an Origin, come from the served page's own origin.
// These checks are made on the headers, before any body is read; a refused request gets 401 or
// 403 with {"erro":"…"}, reaches no command code and closes its connection. Bodies are capped at
// the command message's cap (app/transporte/mensagem_comando.hpp), and none is read while the
// requests waiting for a worker pass their budget (app/comandos/despacho.hpp). At most 64
// connections are open at once (more are closed as soon as they are accepted) and a connection
// idle for 30 s is closed.
//
// The server answers on a thread of its own and hands each call to the window system's thread.
// Start it on that thread, after the set-up; it runs until the process ends.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "base/resultado.hpp"

namespace quorvel::app {

class Aplicacao;

class ServidorInterface {
  public:
    virtual ~ServidorInterface() = default;
    // "http://127.0.0.1:<port>/".
    virtual const std::string& endereco() const = 0;
    virtual const std::string& token() const = 0;
    // "http://127.0.0.1:<port>/entrar/<code>": the one-time entry address (see above).
    virtual const std::string& entrada() const = 0;
};

// Listens on 127.0.0.1:`porta` (0: a free port the system picks); an error text when it can't.
Resultado<std::unique_ptr<ServidorInterface>> iniciar_servidor_interface(Aplicacao& app,
                                                                         std::uint16_t porta);

}  // namespace quorvel::app
