// Remote support's desktop on X11 (so/entrada_remota.hpp): input injected through the XTest
// extension, the monitors from XRandR (in XRandR's order, named after their outputs), and the
// emergency key Ctrl+Alt+F12 as a key grab on the root window, held by a thread of its own.
//
// Two desktops can't serve: in a Wayland session XTest does not reach the native windows and
// global grabs do not exist, so there no monitor is listed (nothing can be controlled) and the
// key is never registered; and where the keymap turns Ctrl+Alt+F12 into a switch to a virtual
// terminal (Debian's default under Xorg), the key is not registered either, since pressing it
// would leave the desktop before the program saw it.
//
// Each object opens its own connection to the display named by DISPLAY, on first use, and uses
// it under its own lock (the key's thread alone uses its own). X errors on these connections are
// caught and never end the process. Safe from several threads.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "so/entrada_remota.hpp"

namespace quorvel::so::gtk {

DispositivosSuporte dispositivos_x11();

// Whether the desktop session is Wayland: XDG_SESSION_TYPE "wayland", or WAYLAND_DISPLAY set.
bool sessao_wayland(const std::optional<std::string>& tipo_sessao,
                    const std::optional<std::string>& wayland_display);

// Whether a keymap (the symbols of each key code, every level) turns the key that gives F12 into
// a switch to a virtual terminal.
bool f12_troca_terminal(const std::vector<std::vector<unsigned long>>& mapa);

// The X key code of a PC/AT set 1 scan code (with its extended mark) under the evdev keymap;
// none for a code the key table never sends.
std::optional<unsigned> codigo_x11(std::uint16_t scan, bool estendida);

}  // namespace quorvel::so::gtk
