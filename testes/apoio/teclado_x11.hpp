// The emergency key's combination on the X server of the tests' virtual screen: F12 mapped to F12
// alone (so Ctrl+Alt+F12 switches no terminal and the key can register), and one press of
// Ctrl+Alt+F12 injected through XTest. For the programs that run on Xvfb; include after gtest and
// the program's headers (Xlib's macros clash with their names).
#pragma once

#include <X11/Xlib.h>
#include <X11/extensions/XTest.h>
#include <X11/keysym.h>

namespace quorvel::testes {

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
