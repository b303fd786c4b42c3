// The command dispatcher: the single entry through which a front end (the window's page, the test
// driver) calls a command. It looks the name up in the registry (app/comandos/registro.hpp) and
// either answers at once (synchronous commands) or starts the command as a task on the blocking
// pool, which answers when it ends; async replies may come back in another order than the requests.
// Every reply is delivered exactly once, on the window system's thread.
//
// Arguments of commands waiting for a thread of the pool are counted in one process-wide budget
// (espera_de_comandos) from the moment they are posted until the command starts; whoever reads
// requests from outside waits for room in it before reading more, so waiting requests never
// hold more than about the budget, however busy the pool is.
//
// The dispatcher holds no lock of its own; call it on the window system's thread. The budget is
// safe from any thread.
#pragma once

#include <cstddef>
#include <functional>
#include <span>
#include <string>
#include <string_view>

#include "app/comandos/registro.hpp"
#include "app/servicos/argumentos.hpp"
#include "base/orcamento.hpp"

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

// Bytes of arguments (Argumentos::memoria) of commands posted and not yet started, past which
// readers of requests stop reading.
inline constexpr std::size_t kLimiteEsperaComandos = 128 * 1024 * 1024;
base::Orcamento& espera_de_comandos();

// False when `argumentos.comando()` is not registered: nothing runs and `responder` is dropped
// unanswered (the caller answers texto_comando_inexistente). True otherwise: the request is
// answered through `responder`, now or when its task ends. A command that needs the application
// state and arrives before the set-up registered it gets kTextoEstadoIndisponivel.
bool despachar_comando(Aplicacao& app, Argumentos argumentos, Responder responder);

// The same over another table of commands (sorted by name), for tests of the dispatching itself.
bool despachar_comando(std::span<const EntradaComando> registro, Aplicacao& app,
                       Argumentos argumentos, Responder responder);

}  // namespace quorvel::app
