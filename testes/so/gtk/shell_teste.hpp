// The set-up the window tests share: a shell started as the program starts its own (the web
// view's environment first), and a guard that ends its loop if what a test waits for never comes.
#pragma once

#include <glib.h>

#include <memory>

#include "so/ambiente.hpp"
#include "so/gtk/shell_gtk.hpp"

namespace quorvel::so::gtk {

// On a loaded machine the virtual screen may turn a connection away for a moment, so the
// display is asked again for up to 5 s (GTK opens it anew on each try until one succeeds).
inline Resultado<std::unique_ptr<Shell>> abrir_shell_de_teste() {
    preparar_ambiente_webkit();
    static char nome[] = "testes_so_gtk";
    static char* argumentos[] = {nome, nullptr};
    for (int vez = 1;; ++vez) {
        int argc = 1;
        char** argv = argumentos;
        auto shell = criar_shell_gtk(argc, argv);
        if (shell || vez == 50) return shell;
        g_usleep(100 * 1000);
    }
}

// Ends the shell's loop with 2 after `segundos`, unless the loop ended before.
inline void sair_se_demorar(Shell& shell, unsigned segundos) {
    g_timeout_add_seconds(
        segundos,
        [](gpointer dados) -> gboolean {
            static_cast<Shell*>(dados)->sair(2);
            return G_SOURCE_REMOVE;
        },
        &shell);
}

}  // namespace quorvel::so::gtk
