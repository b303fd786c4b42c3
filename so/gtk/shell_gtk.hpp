// The window shell on GTK 3 and WebKitGTK 4.1. Each window is a GtkWindow holding one web view.
// The program's own scheme, quorvel://, is registered as secure and CORS-enabled and served by
// the window's ConteudoWeb::servir; ConteudoWeb::script_inicial runs in the top frame at document
// start; the page sends messages with `window.webkit.messageHandlers.quorvel.postMessage(valor)`,
// whose promise resolves with the reply's text (or is rejected with its error text). Only a
// window whose ConteudoWeb has `receber` gives its page that channel, and such a window loads no
// document into a frame (the channel is there in every frame, and a message doesn't say which
// frame sent it). Navigation away from the first address's origin and new windows are refused
// unless ConteudoWeb::navegar allows them. The tray icon: see bandeja_gtk.hpp.
//
// One shell at a time (the program makes one; tests make several in turn), created on the thread
// that will run its event loop. Threads: as Shell.
#pragma once

#include <memory>

#include "base/resultado.hpp"
#include "so/janela.hpp"

namespace quorvel::so::gtk {

// Connects to the display (GTK reads its own options from argc/argv); an error text when there
// is no display to connect to. First sets the window's language to Brazilian Portuguese
// (preparar_idioma_portugues, so/ambiente.hpp), so it must be called before other threads exist.
Resultado<std::unique_ptr<Shell>> criar_shell_gtk(int& argc, char**& argv);

}  // namespace quorvel::so::gtk
