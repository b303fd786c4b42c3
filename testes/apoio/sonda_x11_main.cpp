// quorvel-sonda-x11: what the browser tests of remote support need of the X screen named by
// DISPLAY, one action per run:
//   pintar RRGGBB   covers the screen with a window of that colour (it stays after the run)
//   ponteiro        prints the pointer's position: "x y"
//   teclas          prints the key codes held down, one a line
//   monitores NOME:LARGURA...
//                   replaces XRandR's monitors by these, side by side from the left edge, each as
//                   high as the screen (the first holds the screen's output), and prints them
//   janela TITULO   prints the mapped top-level window titled TITULO as JSON: its place on the
//                   screen, its size and the minimum and maximum of its size hints
//                   ({"x","y","largura","altura","minimo":[w,h],"maximo":[w,h]}, 0 for none);
//                   exit code 3 when no such window is mapped
//   clicar X Y      moves the pointer to (X, Y) and clicks its first button (XTest)
//   emergencia      presses the emergency key of the X11 desktop layer (XTest)
//   gerenciador     prints "sim" when a window manager runs (_NET_SUPPORTING_WM_CHECK), else "nao"
// Exit code 1 when the display can't be opened or the action is unknown.
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XTest.h>
#include <X11/extensions/Xrandr.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <string>
#include <vector>

#include "testes/apoio/teclado_x11.hpp"

namespace {

// A window's title: _NET_WM_NAME (UTF-8), else WM_NAME; empty when it has none.
std::string titulo_de(Display* d, Window janela) {
    const Atom nome_net = XInternAtom(d, "_NET_WM_NAME", False);
    const Atom utf8 = XInternAtom(d, "UTF8_STRING", False);
    Atom tipo = 0;
    int formato = 0;
    unsigned long n = 0, resto = 0;
    unsigned char* dados = nullptr;
    std::string titulo;
    if (XGetWindowProperty(d, janela, nome_net, 0, 1024, False, utf8, &tipo, &formato, &n, &resto,
                           &dados) == Success &&
        dados && tipo == utf8) {
        titulo.assign(reinterpret_cast<char*>(dados), n);
    } else {
        char* nome = nullptr;
        if (XFetchName(d, janela, &nome) && nome) titulo = nome;
        if (nome) XFree(nome);
    }
    if (dados) XFree(dados);
    return titulo;
}

// The viewable window titled `titulo` under `janela` (itself included), depth first.
std::optional<Window> achar_janela(Display* d, Window janela, const char* titulo) {
    XWindowAttributes atributos;
    if (XGetWindowAttributes(d, janela, &atributos) && atributos.map_state == IsViewable) {
        if (titulo_de(d, janela) == titulo) return janela;
    }
    Window raiz = 0, mae = 0, *filhas = nullptr;
    unsigned n = 0;
    if (!XQueryTree(d, janela, &raiz, &mae, &filhas, &n)) return std::nullopt;
    std::optional<Window> achada;
    for (unsigned i = 0; i < n && !achada; ++i)
        achada = achar_janela(d, filhas[i], titulo);
    if (filhas) XFree(filhas);
    return achada;
}

int janela(Display* d, const char* titulo) {
    const auto achada = achar_janela(d, DefaultRootWindow(d), titulo);
    if (!achada) return 3;
    XWindowAttributes atributos;
    XGetWindowAttributes(d, *achada, &atributos);
    int x = 0, y = 0;
    Window filha = 0;
    XTranslateCoordinates(d, *achada, DefaultRootWindow(d), 0, 0, &x, &y, &filha);
    XSizeHints dicas{};
    long fornecidas = 0;
    XGetWMNormalHints(d, *achada, &dicas, &fornecidas);
    const bool minimo = dicas.flags & PMinSize, maximo = dicas.flags & PMaxSize;
    std::printf(
        "{\"x\":%d,\"y\":%d,\"largura\":%d,\"altura\":%d,\"minimo\":[%d,%d],"
        "\"maximo\":[%d,%d]}\n",
        x, y, atributos.width, atributos.height, minimo ? dicas.min_width : 0,
        minimo ? dicas.min_height : 0, maximo ? dicas.max_width : 0, maximo ? dicas.max_height : 0);
    return 0;
}

int monitores(Display* d, int n, char** pedidos) {
    const Window raiz = DefaultRootWindow(d);
    int quantos = 0;
    if (XRRMonitorInfo* antigos = XRRGetMonitors(d, raiz, False, &quantos)) {
        for (int i = 0; i < quantos; ++i)
            if (!antigos[i].automatic) XRRDeleteMonitor(d, raiz, antigos[i].name);
        XRRFreeMonitors(antigos);
    }
    XRRScreenResources* recursos = XRRGetScreenResources(d, raiz);
    const int altura = DisplayHeight(d, DefaultScreen(d));
    const double mm = static_cast<double>(DisplayWidthMM(d, DefaultScreen(d))) /
                      DisplayWidth(d, DefaultScreen(d));
    int esquerda = 0;
    for (int i = 0; i < n; ++i) {
        const char* doispontos = std::strrchr(pedidos[i], ':');
        if (!doispontos) return 1;
        const std::string nome(pedidos[i], static_cast<std::size_t>(doispontos - pedidos[i]));
        const int largura = std::atoi(doispontos + 1);
        XRRMonitorInfo* m = XRRAllocateMonitor(d, i == 0 && recursos ? recursos->noutput : 0);
        m->name = XInternAtom(d, nome.c_str(), False);
        m->primary = i == 0;
        m->x = esquerda;
        m->y = 0;
        m->width = largura;
        m->height = altura;
        m->mwidth = static_cast<int>(largura * mm);
        m->mheight = static_cast<int>(altura * mm);
        for (int o = 0; i == 0 && recursos && o < recursos->noutput; ++o)
            m->outputs[o] = recursos->outputs[o];
        XRRSetMonitor(d, raiz, m);
        XRRFreeMonitors(m);
        esquerda += largura;
    }
    if (recursos) XRRFreeScreenResources(recursos);
    XSync(d, False);
    if (XRRMonitorInfo* novos = XRRGetMonitors(d, raiz, True, &quantos)) {
        for (int i = 0; i < quantos; ++i) {
            char* nome = XGetAtomName(d, novos[i].name);
            std::printf("%s %d %d %d %d\n", nome ? nome : "?", novos[i].x, novos[i].y,
                        novos[i].width, novos[i].height);
            if (nome) XFree(nome);
        }
        XRRFreeMonitors(novos);
    }
    return 0;
}

}  // namespace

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
    } else if (acao == "monitores" && argc >= 3) {
        codigo = monitores(d, argc - 2, argv + 2);
    } else if (acao == "janela" && argc == 3) {
        codigo = janela(d, argv[2]);
    } else if (acao == "clicar" && argc == 4) {
        XTestFakeMotionEvent(d, -1, std::atoi(argv[2]), std::atoi(argv[3]), CurrentTime);
        XTestFakeButtonEvent(d, 1, True, CurrentTime);
        XTestFakeButtonEvent(d, 1, False, CurrentTime);
        XSync(d, False);
    } else if (acao == "gerenciador") {
        const Atom verificacao = XInternAtom(d, "_NET_SUPPORTING_WM_CHECK", True);
        Atom tipo = 0;
        int formato = 0;
        unsigned long n = 0, resto = 0;
        unsigned char* dados = nullptr;
        const bool ha = verificacao != 0 &&
                        XGetWindowProperty(d, raiz, verificacao, 0, 1, False, AnyPropertyType,
                                           &tipo, &formato, &n, &resto, &dados) == Success &&
                        n > 0;
        if (dados) XFree(dados);
        std::printf("%s\n", ha ? "sim" : "nao");
    } else if (acao == "emergencia") {
        quorvel::testes::apertar_tecla_emergencia_x11(d);
    } else {
        codigo = 1;
    }
    XCloseDisplay(d);
    return codigo;
}
