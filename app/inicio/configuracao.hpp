// The set-up: the one-time initialisation that runs on the window system's thread once the event
// loop has started and the main window exists. In order: the demonstration switch, the station
// name, the data folder and a pending restore (normal mode), the database, the platform client,
// the network, the current obligations (not on a station), the reference calculator (normal
// mode), the user seals (normal mode, not on a station), the session time; then it builds and
// registers the application state, creates the tray icon, installs the main window's close
// handling with `--bandeja`, and starts the background tasks.
//
// It blocks the window system's thread while it runs, waiting for each of its blocking steps on
// the runtime in turn. Only a data folder that can't be found or created, a database that can't
// be opened or migrated (or whose files a failed restore left out of place) and a tray icon that
// can't be created stop it; everything else is absorbed.
#pragma once

#include "base/resultado.hpp"

namespace quorvel::app {

class Aplicacao;

// Success, or the failing step's own error text. Runs once per process.
Resultado<void> configurar_aplicacao(Aplicacao& app);

}  // namespace quorvel::app
