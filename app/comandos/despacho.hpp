// The command dispatcher: the single entry through which a front end (the window's page, the test
// driver) calls a command. It looks the name up in the registry (app/comandos/registro.hpp) and
// either answers at once (synchronous commands) or starts the command as a task on the blocking
// pool, which answers when it ends; async replies may come back in another order than the requests.
// Every reply is delivered exactly once, on the window system's thread.
//
// The dispatcher keeps no state and holds no lock; call it on the window system's thread.
#pragma once

#include <functional>
#include <span>
#include <string>
#include <string_view>

#include "app/comandos/registro.hpp"
#include "app/servicos/argumentos.hpp"

namespace quorvel::app {

class Aplicacao;

// One reply: the command's JSON value (compact text) when ok, else the sentence to show.
struct Resposta {
    bool ok = false;
    std::string conteudo;
};

using Responder = std::function<void(Resposta)>;

// The shell's own sentences.
std::string texto_comando_inexistente(std::string_view nome);
inline constexpr std::string_view kTextoEstadoIndisponivel =
    "O programa ainda está iniciando. Tente de novo em instantes.";
inline constexpr std::string_view kTextoErroInterno =
    "Erro interno ao executar o comando. Tente de novo.";

// False when `argumentos.comando()` is not registered: nothing runs and `responder` is dropped
// unanswered (the caller answers texto_comando_inexistente). True otherwise: the request is
// answered through `responder`, now or when its task ends. A command that needs the application
// state and arrives before the set-up registered it gets kTextoEstadoIndisponivel.
bool despachar_comando(Aplicacao& app, Argumentos argumentos, Responder responder);

// The same over another table of commands (sorted by name), for tests of the dispatching itself.
bool despachar_comando(std::span<const EntradaComando> registro, Aplicacao& app,
                       Argumentos argumentos, Responder responder);

}  // namespace quorvel::app
