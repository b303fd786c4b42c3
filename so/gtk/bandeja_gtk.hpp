// The tray icon on GTK. Where the desktop has an X11 system tray (or no tray at all yet) it is a
// GtkStatusIcon, which reports left clicks and opens its menu on the right button only; where only
// the StatusNotifier protocol is served (an Ayatana AppIndicator host) it is an AppIndicator, which
// shows the menu but cannot report a left click, nor a tooltip beyond its title.
// Created and used on the GTK thread only.
#pragma once

#include <memory>

#include "base/resultado.hpp"
#include "so/janela.hpp"

namespace quorvel::so::gtk {

class BandejaGtk {
  public:
    virtual ~BandejaGtk() = default;
};

Resultado<std::unique_ptr<BandejaGtk>> criar_bandeja_gtk(DefinicaoBandeja definicao);

}  // namespace quorvel::so::gtk
