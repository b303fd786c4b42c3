// The allow list of the windows: which commands and which operations of the window shell each
// window's page may call. The shell checks every call from a page here, before the dispatcher
// sees it; a refused call never reaches any command code. The commands are the registry's names
// (app/comandos/registro.hpp), so a registered command needs no entry of its own here.
//
// A call is named by its key: the command's own name for the command interface, and
// "plugin:" + facility + "|" + operation for the shell's own operations. Window labels and keys
// are compared exactly. The main window may call every command of the interface, the four event
// operations and set its title; the remote-support banner only reads and ends the support
// session, withdraws control, uses the event operations and is dragged. Nothing else is granted
// and nothing is ever denied by name. That the page comes from the application's own origin is
// for the shell to check (it knows the web view); this list only knows labels.
//
// Fixed at build time; safe from several threads at once.
#pragma once

#include <span>
#include <string_view>

namespace quorvel::app {

inline constexpr std::string_view kJanelaPrincipal = "main";
inline constexpr std::string_view kJanelaSuporte = "suporte-faixa";

// What the shell answers to a refused call.
inline constexpr std::string_view kTextoChamadaRecusada =
    "Esta janela do programa não pode fazer esta chamada.";

// Whether the page of window `janela` may make the call `chave`.
bool comando_permitido(std::string_view janela, std::string_view chave);

// The commands of the command interface, as the registry names them (kQuantidadeComandos of them,
// all granted to the main window), in byte order.
std::span<const std::string_view> comandos_da_interface();

}  // namespace quorvel::app
