// Remote support's desktop on X11, on the virtual screen the test runs on (Xvfb, 1366x768):
// injected pointer moves and clicks land where the records say (read back from the server), the
// monitors come from XRandR, and the emergency key is refused where it can't serve (a keymap
// that switches terminals with Ctrl+Alt+F12, a Wayland session) and ends on its guard.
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

TEST(DispositivosX11, TeclaDeEmergenciaConformeOMapaDoTeclado) {
    // A recorded keymap: F12 with Ctrl+Alt on its terminal switch (Debian's), and without it.
    const std::vector<std::vector<unsigned long>> debian{
        {XK_F11, XK_F11, XK_F11, XK_F11, XK_F11, XK_F11, XF86XK_Switch_VT_11},
        {XK_F12, XK_F12, XK_F12, XK_F12, XK_F12, XK_F12, XF86XK_Switch_VT_12}};
    const std::vector<std::vector<unsigned long>> sem_troca{{XK_F11}, {XK_F12, XK_F12}};
    const std::vector<std::vector<unsigned long>> troca_noutra_tecla{{XK_F1, XF86XK_Switch_VT_1},
                                                                     {XK_F12}};
    EXPECT_TRUE(f12_troca_terminal(debian));
    EXPECT_FALSE(f12_troca_terminal(sem_troca));
    EXPECT_FALSE(f12_troca_terminal(troca_noutra_tecla));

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

    // The virtual display's keymap with F12 on F12 alone: the key registers, a press of
    // Ctrl+Alt+F12 (injected) reaches it once, and its guard ends it and frees the combination.
    Display* d = testes::abrir_tela_x11();
    ASSERT_NE(d, nullptr);
    ASSERT_NE(testes::so_f12_x11(d), 0);
    for (int vez = 0; vez < 2; ++vez) {
        std::atomic<int> apertos{0};
        auto guarda = dispositivos.tecla->registrar([&] { ++apertos; });
        ASSERT_NE(guarda, nullptr) << vez;
        testes::apertar_ctrl_alt_f12_x11(d);
        for (int i = 0; i < 6000 && apertos == 0; ++i)
            std::this_thread::sleep_for(10ms);
        std::this_thread::sleep_for(50ms);
        EXPECT_EQ(apertos, 1) << vez;
        guarda.reset();
    }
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
