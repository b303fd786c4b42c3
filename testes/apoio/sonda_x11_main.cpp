// quorvel-sonda-x11: what the browser tests of remote support need of the X screen named by
// DISPLAY, one action per run:
//   pintar RRGGBB   covers the screen with a window of that colour (it stays after the run)
//   ponteiro        prints the pointer's position: "x y"
//   teclas          prints the key codes held down, one a line
// Exit code 1 when the display can't be opened or the action is unknown.
#include <X11/Xlib.h>

#include <cstdio>
#include <cstdlib>
#include <string>

int main(int argc, char** argv) {
    if (argc < 2) return 1;
    Display* d = XOpenDisplay(nullptr);
    if (!d) return 1;
    const std::string acao = argv[1];
    const Window raiz = DefaultRootWindow(d);
    int codigo = 0;
    if (acao == "pintar" && argc == 3) {
        const unsigned long cor = std::strtoul(argv[2], nullptr, 16);
        XSetWindowAttributes atributos{};
        atributos.background_pixel = cor;
        atributos.override_redirect = True;
        const Window janela = XCreateWindow(
            d, raiz, 0, 0, static_cast<unsigned>(DisplayWidth(d, DefaultScreen(d))),
            static_cast<unsigned>(DisplayHeight(d, DefaultScreen(d))), 0, CopyFromParent,
            InputOutput, CopyFromParent, CWBackPixel | CWOverrideRedirect, &atributos);
        XMapRaised(d, janela);
        XSetCloseDownMode(d, RetainPermanent);
        XSync(d, False);
    } else if (acao == "ponteiro") {
        Window r = 0, filha = 0;
        int x = 0, y = 0, wx = 0, wy = 0;
        unsigned mascara = 0;
        XQueryPointer(d, raiz, &r, &filha, &x, &y, &wx, &wy, &mascara);
        std::printf("%d %d\n", x, y);
    } else if (acao == "teclas") {
        char mapa[32];
        XQueryKeymap(d, mapa);
        for (int i = 0; i < 256; ++i)
            if (mapa[i / 8] & (1 << (i % 8))) std::printf("%d\n", i);
    } else {
        codigo = 1;
    }
    XCloseDisplay(d);
    return codigo;
}
