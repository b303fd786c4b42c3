// A connection of the test's own to the virtual screen, and the emergency key's combination on it:
// F12 mapped to F12 alone (so Ctrl+Alt+F12 switches no terminal and the key can register), and
// one press of Ctrl+Alt+F12 injected through XTest. For the programs that run on Xvfb; include
// after gtest and the program's headers (Xlib's macros clash with their names).
#pragma once

#include <chrono>
#include <thread>

#include <X11/Xlib.h>
#include <X11/extensions/XTest.h>
#include <X11/keysym.h>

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

// F12's key code, after mapping it to F12 alone.
inline KeyCode so_f12_x11(Display* d) {
    const KeyCode f12 = XKeysymToKeycode(d, XK_F12);
    KeySym so_f12 = XK_F12;
    XChangeKeyboardMapping(d, f12, 1, &so_f12, 1);
    XSync(d, False);
    return f12;
}

inline void apertar_ctrl_alt_f12_x11(Display* d) {
    const KeyCode ctrl = XKeysymToKeycode(d, XK_Control_L);
    const KeyCode alt = XKeysymToKeycode(d, XK_Alt_L);
    const KeyCode f12 = XKeysymToKeycode(d, XK_F12);
    for (KeyCode k : {ctrl, alt, f12})
        XTestFakeKeyEvent(d, k, True, CurrentTime);
    for (KeyCode k : {f12, alt, ctrl})
        XTestFakeKeyEvent(d, k, False, CurrentTime);
    XSync(d, False);
}

}  // namespace quorvel::testes
