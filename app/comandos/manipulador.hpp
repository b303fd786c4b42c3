// What a command module offers the registry: the signatures of a command's handler and its
// answer. Every feature header includes this one, never the registry (app/comandos/registro.hpp),
// which is the one place that includes every feature header.
//
// A handler reads its arguments first (app/servicos/argumentos.hpp) and answers one JSON value
// or one Portuguese sentence. Type declarations only; nothing here holds state.
#pragma once

#include <functional>
#include <nlohmann/json_fwd.hpp>
#include <string>

#include "app/servicos/argumentos.hpp"
#include "base/resultado.hpp"

namespace quorvel::app {

class Aplicacao;
struct Estado;

// A command's answer: its value, or the sentence the front end shows unchanged.
using RespostaComando = Resultado<nlohmann::ordered_json>;

using Manipulador = std::function<RespostaComando(Aplicacao&, Estado&, const Argumentos&)>;
// For the one command that needs no application state (abrir_externo).
using ManipuladorSemEstado = std::function<RespostaComando(Aplicacao&, const Argumentos&)>;
// For commands whose long answers are written straight to JSON text, row by row, without a value
// tree: the text of the value, or the sentence.
using RespostaTexto = Resultado<std::string>;
using ManipuladorTexto = std::function<RespostaTexto(Aplicacao&, Estado&, const Argumentos&)>;

}  // namespace quorvel::app
