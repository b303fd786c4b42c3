// A connection of the test's own to the virtual screen, and the emergency key on it: one press
// of the combination the X11 desktop layer grabs (so/gtk/dispositivos_x11.hpp), injected through
// XTest with the virtual display's own keymap (Debian's, where Ctrl+Alt+F12 switches terminals),
// and the lock keys that must not hide a press. For the programs that run on Xvfb; include after
// gtest and the program's headers (Xlib's macros clash with their names).
#pragma once

#include <chrono>
#include <thread>
#include <vector>

#include <X11/XKBlib.h>
#include <X11/Xlib.h>
#include <X11/extensions/XTest.h>
#include <X11/keysym.h>

#include "so/gtk/dispositivos_x11.hpp"

namespace quorvel::testes {

// A new connection to $DISPLAY; on a loaded machine the server may turn one away for a moment, so
// it is asked again for up to 5 s. Null when it never answers.
inline Display* abrir_tela_x11() {
    for (int vez = 0; vez < 50; ++vez) {
        if (Display* d = XOpenDisplay(nullptr)) return d;
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    return nullptr;
}

// The keys held for the emergency key's modifiers, then its key.
inline std::vector<KeyCode> teclas_de_emergencia_x11(Display* d) {
    std::vector<KeyCode> teclas;
    const std::pair<unsigned, KeySym> modificadores[] = {
        {ControlMask, XK_Control_L}, {ShiftMask, XK_Shift_L}, {Mod1Mask, XK_Alt_L}};
    for (auto [mascara, simbolo] : modificadores)
        if (so::gtk::kModificadoresTeclaEmergencia & mascara)
            teclas.push_back(XKeysymToKeycode(d, simbolo));
    teclas.push_back(XKeysymToKeycode(d, so::gtk::kSimboloTeclaEmergencia));
    return teclas;
}

// Presses the emergency key; `segurar`: how long its key stays down before the release.
inline void apertar_tecla_emergencia_x11(
    Display* d, std::chrono::milliseconds segurar = std::chrono::milliseconds(0)) {
    const std::vector<KeyCode> teclas = teclas_de_emergencia_x11(d);
    for (KeyCode k : teclas)
        XTestFakeKeyEvent(d, k, True, CurrentTime);
    XSync(d, False);
    if (segurar.count() > 0) std::this_thread::sleep_for(segurar);
    for (auto k = teclas.rbegin(); k != teclas.rend(); ++k)
        XTestFakeKeyEvent(d, *k, False, CurrentTime);
    XSync(d, False);
}

// Switches a lock key (XK_Num_Lock, XK_Caps_Lock) by one press; whether it is locked afterwards.
inline bool alternar_trava_x11(Display* d, KeySym trava) {
    const KeyCode k = XKeysymToKeycode(d, trava);
    XTestFakeKeyEvent(d, k, True, CurrentTime);
    XTestFakeKeyEvent(d, k, False, CurrentTime);
    XSync(d, False);
    XkbStateRec estado{};
    XkbGetState(d, XkbUseCoreKbd, &estado);
    return (estado.locked_mods & XkbKeysymToModifiers(d, trava)) != 0;
}

}  // namespace quorvel::testes
