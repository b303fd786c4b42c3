// The command driver's HTTP mode (quorvel-driver --http PORT), for browser tests only: the built
// interface and its command bridge served on 127.0.0.1, so that a browser runs the page exactly
// as the main window does.
//
//   GET <path>      the embedded files, looked up as the window looks them up; the page carries
//                   the content security policy, and a first script that gives it the bridge the
//                   window gives (`window.webkit.messageHandlers.quorvel.postMessage`, which
//                   POSTs to /comando with the token, and the window label "main"); that script's
//                   hash is added to the policy's script-src.
//   POST /comando   body {"comando":"…","args":{…}}; reply 200 with {"ok":…} or {"erro":"…"},
//                   after the same checks as a call of the main window (app/ponte_web.hpp).
//
// Every request must name the server as its Host ("127.0.0.1:<port>"); a call must carry
// "Authorization: Bearer <token>" (a random token made at start) and, when it has an Origin,
// come from the served page's own origin. Refused calls get 401 or 403 with {"erro":"…"} and
// reach no command code.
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
};

// Listens on 127.0.0.1:`porta` (0: a free port the system picks); an error text when it can't.
Resultado<std::unique_ptr<ServidorInterface>> iniciar_servidor_interface(Aplicacao& app,
                                                                         std::uint16_t porta);

}  // namespace quorvel::app
