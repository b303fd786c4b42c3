// The main window ("main") and the tray icon: what the set-up creates and how their handlers
// behave. On the office server the program must keep running for the stations, so closing the
// window only hides it there, the tray brings it back, and `--bandeja` starts it hidden; on any
// other computer closing the window ends the program. With automatic backups on, the program
// ends after a closing backup (`fechamento`) on the office server ("Sair" of the tray) and on a
// computer working alone (closing the window or "Sair"); a station ends at once.
//
// Every function runs on the window system's thread.
#pragma once

#include <chrono>

#include <string_view>

#include "base/resultado.hpp"
#include "so/janela.hpp"

namespace quorvel::app {

class Aplicacao;

inline constexpr std::string_view kRotuloJanelaPrincipal = "main";

// Shows the main window, takes it out of the minimised state and focuses it (each step is tried
// even when an earlier one fails); nothing when there is no main window.
void mostrar_janela_principal(Aplicacao& app);

// The tray menu: "sair" ends the application with code 0 (with automatic backups on, once the
// closing backup is over, at most kEsperaBackupDeFechamento later: on the office server the
// window is hidden meanwhile, on a computer working alone its page shows the backup being made),
// "abrir" shows the main window, any other id is ignored.
inline constexpr std::chrono::minutes kEsperaBackupDeFechamento{10};
// What the page of the main window is told when the closing backup starts: the event
// "quorvel-fechando" on its window.
inline constexpr std::string_view kScriptAvisoDeFechamento =
    "window.dispatchEvent(new Event('quorvel-fechando'))";
void tratar_menu_bandeja(Aplicacao& app, std::string_view id);

// The tray icon: a left click (on release) shows the main window; every other event is ignored.
void tratar_icone_bandeja(Aplicacao& app, so::EventoBandeja evento);

// True when the state is registered and this computer is the office server right now.
bool servidor_ativo(Aplicacao& app);

// A request to close the main window: on the office server it is refused and the window hidden;
// on a computer working alone with automatic backups on, it is refused and the program ends
// after the closing backup (a request while that runs is refused as well); otherwise the window
// may close. Returns whether it may.
bool tratar_pedido_de_fechar(Aplicacao& app);

// Creates the tray icon with its menu; the window shell's error when it can't.
Resultado<void> criar_bandeja(Aplicacao& app);

// Installs the close handling on the main window and applies `--bandeja` (hides the window when
// this computer is the office server). Nothing when there is no main window.
void preparar_janela_principal(Aplicacao& app);

}  // namespace quorvel::app
