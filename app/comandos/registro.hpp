// The registry of the command interface: every command name the front end may call, whether it
// runs synchronously (answered at once on the window system's thread) or as a task on the
// asynchronous runtime, and its handler. Fixed when the program is built; names are matched
// exactly (same bytes, case significant, nothing trimmed).
//
// A handler reads its arguments first (app/servicos/argumentos.hpp) and answers one JSON value or
// one Portuguese sentence. Commands of features that are not part of the program yet share one
// placeholder handler. Immutable; safe from several threads.
#pragma once

#include <functional>
#include <nlohmann/json_fwd.hpp>
#include <span>
#include <string>
#include <string_view>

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

enum class Modo { sincrono, assincrono };

struct EntradaComando {
    std::string_view nome;
    Modo modo;
    // Exactly one of the three is set.
    Manipulador manipulador{};          // most commands
    ManipuladorSemEstado sem_estado{};  // abrir_externo
    ManipuladorTexto em_texto{};        // the commands that write their answer as text
};

inline constexpr std::string_view kTextoComandoIndisponivel =
    "Comando ainda não disponível nesta versão.";

// All 132 entries, in byte order of their names.
std::span<const EntradaComando> registro_de_comandos();

// The entry named exactly `nome`, or null (in the program's registry, or in another table sorted
// by name).
const EntradaComando* procurar_comando(std::string_view nome);
const EntradaComando* procurar_comando(std::span<const EntradaComando> registro,
                                       std::string_view nome);

}  // namespace quorvel::app
