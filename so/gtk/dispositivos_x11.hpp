// Remote support's desktop on X11 (so/entrada_remota.hpp): input injected through the XTest
// extension, the monitors from XRandR (in XRandR's order, named after their outputs), and the
// emergency key as a key grab on the root window, held by a thread of its own.
//
// The emergency key here is Ctrl+Shift+F12, not Windows' Ctrl+Alt+F12: Debian's keymap turns
// Ctrl+Alt+F1…F12 into switches to a virtual terminal, which the X server acts on itself (and
// leaves the desktop) before any program sees the press, while no standard Debian desktop (GNOME,
// KDE, Xfce, Cinnamon, MATE, LXDE/Openbox) binds Ctrl+Shift+F12. It is grabbed with every state of
// Num Lock and Caps Lock, and holding it down counts as one press. Two desktops can't serve: in a
// Wayland session XTest does not reach the native windows and global grabs do not exist, so there
// no monitor is listed (nothing can be controlled) and the key is never registered; and where a
// keymap makes the combination one the server acts on itself (a terminal switch, the server's
// end), it is not registered either.
//
// Each object opens its own connection to the display named by DISPLAY, on first use, and uses
// it under its own lock (the key's thread alone uses its own). X errors on these connections are
// caught and never end the process. Safe from several threads.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>

#include "so/entrada_remota.hpp"

namespace quorvel::so::gtk {

DispositivosSuporte dispositivos_x11();

// Whether the desktop session is Wayland: XDG_SESSION_TYPE "wayland", or WAYLAND_DISPLAY set.
bool sessao_wayland(const std::optional<std::string>& tipo_sessao,
                    const std::optional<std::string>& wayland_display);

// The emergency key: F12 with Ctrl and Shift (X11's keysym and modifier mask).
inline constexpr unsigned long kSimboloTeclaEmergencia = 0xffc9;  // XK_F12
inline constexpr unsigned kModificadoresTeclaEmergencia = 0x5;    // ControlMask | ShiftMask

// Whether the X server acts on a key symbol itself (a switch to a virtual terminal, the end of
// the server, the grab breakers of the keypad, the video modes, the server's logs): a grab of a
// combination that gives it would never see the press.
bool simbolo_do_servidor(unsigned long simbolo);

// The X key code of a PC/AT set 1 scan code (with its extended mark) under the evdev keymap;
// none for a code the key table never sends.
std::optional<unsigned> codigo_x11(std::uint16_t scan, bool estendida);

}  // namespace quorvel::so::gtk
