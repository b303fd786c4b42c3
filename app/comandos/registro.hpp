// The registry of the command interface: every command name the front end may call, whether it
// runs synchronously (answered at once on the window system's thread) or as a task on the
// asynchronous runtime, and its handler. Fixed when the program is built; names are matched
// exactly (same bytes, case significant, nothing trimmed).
//
// Its source is the one place that includes every feature header; the feature headers take the
// handlers' types from app/comandos/manipulador.hpp. Immutable; safe from several threads.
#pragma once

#include <cstddef>
#include <span>
#include <string_view>

#include "app/comandos/manipulador.hpp"

namespace quorvel::app {

enum class Modo { sincrono, assincrono };

struct EntradaComando {
    std::string_view nome;
    Modo modo;
    // Exactly one of the three is set.
    Manipulador manipulador{};          // most commands
    ManipuladorSemEstado sem_estado{};  // abrir_externo
    ManipuladorTexto em_texto{};        // the commands that write their answer as text
};

// How many commands the interface has: every one is registered with its handler.
inline constexpr std::size_t kQuantidadeComandos = 139;

// All kQuantidadeComandos entries, in byte order of their names.
std::span<const EntradaComando> registro_de_comandos();

// The entry named exactly `nome`, or null (in the program's registry, or in another table sorted
// by name).
const EntradaComando* procurar_comando(std::string_view nome);
const EntradaComando* procurar_comando(std::span<const EntradaComando> registro,
                                       std::string_view nome);

}  // namespace quorvel::app
