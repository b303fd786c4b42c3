// Remote support's desktop on X11, on the virtual screen the test runs on (Xvfb, 1366x768):
// injected pointer moves and clicks land where the records say (read back from the server), the
// monitors come from XRandR, and the emergency key registers on the virtual display's own keymap
// (Debian's, where Ctrl+Alt+F12 switches terminals), fires once a press whatever Num Lock and Caps
// Lock say, is refused where it can't serve (a keymap that makes it a server action, a Wayland
// session) and ends on its guard.
#include "so/gtk/dispositivos_x11.hpp"

#include <gtest/gtest.h>
#include <stdlib.h>

// After gtest: Xlib's macros (None, Bool) clash with its names.
#include <X11/XF86keysym.h>
#include <X11/Xlib.h>
#include <X11/extensions/XTest.h>
#include <X11/keysym.h>

#include "testes/apoio/teclado_x11.hpp"

#include <atomic>
#include <chrono>
#include <thread>

namespace quorvel::so::gtk {
namespace {

using namespace std::chrono_literals;

// The pointer's place on the screen, read through a connection of the test's own.
std::pair<int, int> ponteiro() {
    Display* d = testes::abrir_tela_x11();
    EXPECT_NE(d, nullptr);
    if (!d) return {-1, -1};
    Window raiz, filha;
    int x = -1, y = -1, wx, wy;
    unsigned mascara;
    XQueryPointer(d, DefaultRootWindow(d), &raiz, &filha, &x, &y, &wx, &wy, &mascara);
    XCloseDisplay(d);
    return {x, y};
}

std::int32_t na_escala(int pixel, int tamanho) {
    return static_cast<std::int32_t>(
        (static_cast<std::int64_t>(pixel) * 65535 + (tamanho - 1) / 2) / (tamanho - 1));
}

TEST(DispositivosX11, InjetaEORatoChegaOndeORegistroDiz) {
    auto dispositivos = dispositivos_x11();
    const Retangulo area = dispositivos.injetor->area_virtual();
    ASSERT_EQ(area, (Retangulo{0, 0, 1366, 768}));
    for (auto [x, y] : {std::pair{100, 200}, std::pair{1365, 767}, std::pair{0, 0}}) {
        RegistroEntrada mover = RegistroMouse{na_escala(x, area.largura), na_escala(y, area.altura),
                                              0, kMousePosicionado};
        dispositivos.injetor->enviar(std::span(&mover, 1));
        std::pair<int, int> lido;
        for (int i = 0; i < 6000 && (lido = ponteiro()) != std::pair{x, y}; ++i)
            std::this_thread::sleep_for(10ms);
        EXPECT_EQ(lido, (std::pair{x, y}));
    }
    // The monitors: XRandR's one screen of the virtual display.
    auto monitores = dispositivos.monitores->listar();
    ASSERT_FALSE(monitores.empty());
    EXPECT_EQ(monitores[0].area, (Retangulo{0, 0, 1366, 768}));
    EXPECT_FALSE(monitores[0].nome.empty());
    EXPECT_NE(monitor_primario(monitores), nullptr);
}

TEST(DispositivosX11, SimbolosDoServidorESessoesWayland) {
    const unsigned long do_servidor[] = {
        XF86XK_Switch_VT_1, XF86XK_Switch_VT_12, XK_Terminate_Server, XF86XK_Ungrab,
        XF86XK_ClearGrab,   XF86XK_Next_VMode,   XF86XK_LogGrabInfo};
    for (unsigned long s : do_servidor)
        EXPECT_TRUE(simbolo_do_servidor(s)) << s;
    const unsigned long dos_programas[] = {XK_F12, XK_F11, NoSymbol, XF86XK_AudioMute};
    for (unsigned long s : dos_programas)
        EXPECT_FALSE(simbolo_do_servidor(s)) << s;

    struct Caso {
        std::optional<std::string> tipo, wayland;
        bool e_wayland;
    };
    const Caso casos[] = {
        {"wayland", std::nullopt, true},     {"x11", std::nullopt, false},
        {std::nullopt, "wayland-0", true},   {"x11", "", false},
        {std::nullopt, std::nullopt, false}, {"tty", "wayland-1", true},
    };
    for (const Caso& c : casos)
        EXPECT_EQ(sessao_wayland(c.tipo, c.wayland), c.e_wayland);
}

TEST(DispositivosX11, TeclaNaoRegistradaEmWaylandETerminaComAGuarda) {
    auto dispositivos = dispositivos_x11();
    setenv("WAYLAND_DISPLAY", "wayland-0", 1);
    EXPECT_EQ(dispositivos.tecla->registrar([] {}), nullptr);
    EXPECT_TRUE(dispositivos.monitores->listar().empty());
    unsetenv("WAYLAND_DISPLAY");

    // The virtual display's own keymap (Debian's, Ctrl+Alt+F12 on terminal 12): the key
    // registers; a press reaches it once, also held past the repeat delay and with Num Lock and
    // Caps Lock on; its guard ends it and frees the combination for the next registration.
    Display* d = testes::abrir_tela_x11();
    ASSERT_NE(d, nullptr);
    struct Vez {
        KeySym trava;  // switched before the press (NoSymbol: none)
        std::chrono::milliseconds segurar;
    };
    const Vez vezes[] = {{NoSymbol, 0ms}, {XK_Num_Lock, 800ms}, {XK_Caps_Lock, 0ms}};
    for (const Vez& vez : vezes) {
        if (vez.trava != NoSymbol) {
            ASSERT_TRUE(testes::alternar_trava_x11(d, vez.trava));
        }
        std::atomic<int> apertos{0};
        auto guarda = dispositivos.tecla->registrar([&] { ++apertos; });
        ASSERT_NE(guarda, nullptr) << vez.trava;
        testes::apertar_tecla_emergencia_x11(d, vez.segurar);
        for (int i = 0; i < 6000 && apertos == 0; ++i)
            std::this_thread::sleep_for(10ms);
        std::this_thread::sleep_for(50ms);
        EXPECT_EQ(apertos, 1) << vez.trava;
        guarda.reset();
    }
    for (KeySym trava : {XK_Num_Lock, XK_Caps_Lock})
        EXPECT_FALSE(testes::alternar_trava_x11(d, trava));

    // A keymap that puts a terminal switch on the combination: the key is refused. The key's
    // symbols are put back afterwards.
    const KeyCode f12 = XKeysymToKeycode(d, XK_F12);
    int por_tecla = 0;
    KeySym* antes = XGetKeyboardMapping(d, f12, 1, &por_tecla);
    ASSERT_NE(antes, nullptr);
    KeySym troca[] = {XF86XK_Switch_VT_12, XF86XK_Switch_VT_12};
    XChangeKeyboardMapping(d, f12, 2, troca, 1);
    XSync(d, False);
    EXPECT_EQ(dispositivos.tecla->registrar([] {}), nullptr);
    XChangeKeyboardMapping(d, f12, por_tecla, antes, 1);
    XSync(d, False);
    XFree(antes);
    EXPECT_NE(dispositivos.tecla->registrar([] {}), nullptr);
    XCloseDisplay(d);
}

TEST(DispositivosX11, CodigosDasTeclas) {
    struct Caso {
        std::uint16_t scan;
        bool estendida;
        std::optional<unsigned> codigo;
    };
    const Caso casos[] = {
        {0x01, false, 9},
        {0x1E, false, 38},
        {0x48, false, 80},
        {0x48, true, 111},
        {0x45, true, 77},
        {0x58, false, 96},
        {0x1C, true, 104},
        {0x5D, true, 135},
        {0x73, false, 97},
        {0x7E, false, 129},
        {0x54, false, std::nullopt},
        {0x01, true, std::nullopt},
    };
    for (const Caso& c : casos)
        EXPECT_EQ(codigo_x11(c.scan, c.estendida), c.codigo) << c.scan;
}

}  // namespace
}  // namespace quorvel::so::gtk
