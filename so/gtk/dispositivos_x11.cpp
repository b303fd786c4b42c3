/*
 * Drives an X11 desktop for remote support: it injects input, lists monitors and watches a global
 * key. Connections come from one helper that first installs a process-wide error handler and then
 * registers them, so that their errors are counted instead of being fatal. Injector and monitor
 * list each lock, open their connection lazily and do nothing or return empty without a display.
 * The key runs on its own thread, which grabs the combination, reports the outcome through a
 * promise and sleeps in poll until a byte in a pipe ends it.
 */
#include "so/gtk/dispositivos_x11.hpp"

#include <X11/XF86keysym.h>
#include <X11/XKBlib.h>
#include <X11/Xlib.h>
#include <X11/extensions/XTest.h>
#include <X11/extensions/Xrandr.h>
#include <X11/keysym.h>
#include <poll.h>
#include <pthread.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <future>
#include <map>
#include <mutex>
#include <thread>
#include <utility>
#include <vector>

#include "so/ambiente.hpp"
#include "so/gtk/par_tela_gst.hpp"

namespace quorvel::so::gtk {

// The header spells these values as plain numbers to stay free of X11 includes; a mismatch with
// Xlib stops the build here.
static_assert(kSimboloTeclaEmergencia == XK_F12);
static_assert(kModificadoresTeclaEmergencia == (ControlMask | ShiftMask));

namespace {

// ---- X errors on our own connections ----

std::mutex mutex_erros;
std::map<Display*, int> erros_por_conexao;  // our connections and their error counts
XErrorHandler tratador_anterior = nullptr;

// Xlib's default handler ends the process, so errors of registered connections are counted and
// swallowed. Others go to the handler that was there before, called after the lock is released.
int tratar_erro_x(Display* display, XErrorEvent* erro) {
    {
        std::lock_guard<std::mutex> l(mutex_erros);
        auto i = erros_por_conexao.find(display);
        if (i != erros_por_conexao.end()) {
            ++i->second;
            return 0;
        }
    }
    return tratador_anterior ? tratador_anterior(display, erro) : 0;
}

// A second installation would store our own function as the previous handler, and an error on an
// unregistered connection would then recurse without end.
void instalar_tratador() {
    static std::once_flag uma_vez;
    std::call_once(uma_vez, [] { tratador_anterior = XSetErrorHandler(&tratar_erro_x); });
}

Display* abrir_conexao() {
    instalar_tratador();
    Display* d = XOpenDisplay(nullptr);
    if (!d) return nullptr;
    std::lock_guard<std::mutex> l(mutex_erros);
    erros_por_conexao[d] = 0;
    return d;
}

// The entry is erased after XCloseDisplay, which still talks to the server: an error arriving
// during the close is counted, not passed on.
void fechar_conexao(Display* d) {
    if (!d) return;
    XCloseDisplay(d);
    std::lock_guard<std::mutex> l(mutex_erros);
    erros_por_conexao.erase(d);
}

// X errors arrive asynchronously, so the count covers earlier requests only after an XSync. An
// unregistered connection gives 0.
int erros_de(Display* d) {
    std::lock_guard<std::mutex> l(mutex_erros);
    auto i = erros_por_conexao.find(d);
    return i == erros_por_conexao.end() ? 0 : i->second;
}

std::optional<std::string> variavel(const char* nome) {
    const char* valor = valor_do_ambiente(nome);
    return valor ? std::optional<std::string>(valor) : std::nullopt;
}

bool wayland_agora() {
    return sessao_wayland(variavel("XDG_SESSION_TYPE"), variavel("WAYLAND_DISPLAY"));
}

// One connection opened on first use and kept; null when there is no display.
class Conexao {
  public:
    ~Conexao() { fechar_conexao(display_); }
    Display* obter() {
        // A failed attempt is remembered too, so a missing display is tried once. There is no lock
        // here: the owners call this under their own mutex.
        if (!tentada_) {
            tentada_ = true;
            display_ = abrir_conexao();
        }
        return display_;
    }

  private:
    bool tentada_ = false;
    Display* display_ = nullptr;
};

// ---- Injection ----

// A place on the 0..65535 scale back to a pixel of the virtual desktop.
int pixel_da_escala(std::int32_t valor, int tamanho) {
    // With 1920 pixels d is 1919: 0 gives 0, 65535 gives 1919 and 32768 gives 960, the added 32767
    // rounding to the nearest pixel. The product needs 64 bits once d passes 32768, and d is at
    // least 1.
    const std::int64_t d = std::max(tamanho, 2) - 1;
    return static_cast<int>((static_cast<std::int64_t>(std::clamp(valor, 0, 65535)) * d + 32767) /
                            65535);
}

class InjetorX11 : public InjetorEntrada {
  public:
    Retangulo area_virtual() override {
        std::lock_guard<std::mutex> l(mutex_);
        Display* d = conexao_.obter();
        if (!d) return {};
        const int tela = DefaultScreen(d);
        return {0, 0, DisplayWidth(d, tela), DisplayHeight(d, tela)};
    }

    void enviar(std::span<const RegistroEntrada> registros) override {
        // Held for the whole batch, so the records of two callers don't interleave.
        std::lock_guard<std::mutex> l(mutex_);
        Display* d = conexao_.obter();
        if (!d) return;
        const int tela = DefaultScreen(d);
        for (const RegistroEntrada& r : registros) {
            if (const auto* m = std::get_if<RegistroMouse>(&r))
                mouse(d, *m, DisplayWidth(d, tela), DisplayHeight(d, tela));
            else if (const auto* t = std::get_if<RegistroTecla>(&r))
                tecla(d, *t);
        }
        // XTest requests wait in Xlib's output buffer, and nothing here reads a reply that would
        // push them out.
        XFlush(d);
    }

  private:
    // The move goes before buttons and wheel, so a record that carries both clicks at the new
    // place. Screen -1 is the one the pointer is on, and CurrentTime, being 0, means no delay.
    static void mouse(Display* d, const RegistroMouse& m, int largura, int altura) {
        if ((m.flags & kMousePosicionado) == kMousePosicionado)
            XTestFakeMotionEvent(d, -1, pixel_da_escala(m.dx, largura),
                                 pixel_da_escala(m.dy, altura), CurrentTime);
        const std::pair<std::uint32_t, unsigned> botoes[] = {
            {kMouseEsquerdoDesce, 1}, {kMouseMeioDesce, 2}, {kMouseDireitoDesce, 3}};
        for (auto [desce, botao] : botoes) {
            if (m.flags & desce) XTestFakeButtonEvent(d, botao, True, CurrentTime);
            // The release flag of each button is its press flag shifted left by one.
            if (m.flags & (desce << 1)) XTestFakeButtonEvent(d, botao, False, CurrentTime);
        }
        // The wheel as clicks of buttons 4/5 (forward/back) and 6/7 (left/right): one click a
        // notch of 120, at least one.
        auto roda = [&](unsigned positivo, unsigned negativo) {
            const unsigned botao = m.dados > 0 ? positivo : negativo;
            const std::int64_t quantidade = std::abs(static_cast<std::int64_t>(m.dados));
            // A turn of 300 gives (300 + 60) / 120 = 3 clicks; a turn of 30 gives 0, which is
            // raised to 1.
            const std::int64_t cliques = std::max<std::int64_t>(1, (quantidade + 60) / 120);
            for (std::int64_t i = 0; i < cliques; ++i) {
                XTestFakeButtonEvent(d, botao, True, CurrentTime);
                XTestFakeButtonEvent(d, botao, False, CurrentTime);
            }
        };
        // A turn of zero is filtered out here, because the minimum in roda would make it a click.
        if ((m.flags & kMouseRoda) && m.dados != 0) roda(4, 5);
        if ((m.flags & kMouseRodaHorizontal) && m.dados != 0) roda(7, 6);
    }

    static void tecla(Display* d, const RegistroTecla& t) {
        auto codigo = codigo_x11(t.scan, (t.flags & kTeclaEstendida) != 0);
        if (!codigo) return;
        XTestFakeKeyEvent(d, *codigo, (t.flags & kTeclaSobe) ? False : True, CurrentTime);
    }

    std::mutex mutex_;
    Conexao conexao_;
};

// ---- Monitors ----

double escala_gdk() {
    // GTK scales its windows by the whole factor in GDK_SCALE; X11 has no other.
    const char* valor = valor_do_ambiente("GDK_SCALE");
    if (!valor) return 1.0;
    // The text 2 gives 2.0 and 1.5 is cut to 1; text that isn't a number reads as 0 and falls back
    // to 1.0.
    const int n = std::atoi(valor);
    return n >= 1 ? n : 1.0;
}

class MonitoresX11 : public Monitores {
  public:
    std::vector<Monitor> listar() override {
        if (wayland_agora()) return {};
        std::lock_guard<std::mutex> l(mutex_);
        Display* d = conexao_.obter();
        if (!d) return {};
        int n = 0;
        // True asks for active monitors only. The result may be null, hence the checks in the loop
        // and before the release.
        XRRMonitorInfo* info = XRRGetMonitors(d, DefaultRootWindow(d), True, &n);
        std::vector<Monitor> monitores;
        const double escala = escala_gdk();
        for (int i = 0; info && i < n; ++i) {
            Monitor m;
            if (char* nome = XGetAtomName(d, info[i].name)) {
                m.nome = nome;
                XFree(nome);
            }
            m.area = {info[i].x, info[i].y, info[i].width, info[i].height};
            m.escala = escala;
            monitores.push_back(std::move(m));
        }
        if (info) XRRFreeMonitors(info);
        return monitores;
    }

  private:
    std::mutex mutex_;
    Conexao conexao_;
};

// ---- The emergency key ----

// The modifiers Num Lock and Caps Lock add to a press: each is grabbed too, so that neither hides
// one. Num Lock's modifier is the one the keymap gives it (Mod2 where it gives none).
std::vector<unsigned> modificadores_extras(Display* d) {
    unsigned num_lock = XkbKeysymToModifiers(d, XK_Num_Lock);
    if (num_lock == 0) num_lock = Mod2Mask;
    // A grab matches the modifier state exactly. With Num Lock on Mod2 the extras are 0, 2, 16 and
    // 18, which with Ctrl and Shift (5) make the masks 5, 7, 21 and 23.
    return {0, LockMask, num_lock, LockMask | num_lock};
}

// The symbol the keymap gives the combination; NoSymbol when it can't say.
unsigned long simbolo_da_combinacao(Display* d, KeyCode tecla) {
    unsigned int sobras = 0;
    KeySym simbolo = NoSymbol;
    if (!XkbLookupKeySym(d, tecla, kModificadoresTeclaEmergencia, &sobras, &simbolo))
        return NoSymbol;
    return simbolo;
}

class GuardaTeclaX11 : public GuardaTecla {
  public:
    GuardaTeclaX11(std::thread fio, int leitura, int aviso)
        : fio_(std::move(fio)), leitura_(leitura), aviso_(aviso) {}
    // The byte wakes the thread, the join waits for it to release the key, and only then are the
    // descriptors it polls closed. Must not run inside ao_apertar, since the thread would join
    // itself.
    ~GuardaTeclaX11() override {
        const char c = 1;
        (void)!write(aviso_, &c, 1);
        if (fio_.joinable()) fio_.join();
        close(leitura_);
        close(aviso_);
    }

  private:
    std::thread fio_;
    int leitura_;  // the thread's end of the pipe
    int aviso_;    // written once to end the thread
};

// The body of the key's thread: grabs, reports, then waits for presses until told to end.
void vigiar_tecla(std::function<void()> ao_apertar, int fim, std::promise<bool> registrada) {
    pthread_setname_np(pthread_self(), "suporte-emerg");
    Display* d = abrir_conexao();
    if (!d) {
        // registrar blocks on this promise, so each way out of the setup has to answer it.
        registrada.set_value(false);
        return;
    }
    const Window raiz = DefaultRootWindow(d);
    const KeyCode tecla = XKeysymToKeycode(d, kSimboloTeclaEmergencia);
    const std::vector<unsigned> extras = modificadores_extras(d);
    // Code 0 means the keymap has no such key. A NoSymbol lookup passes this test, and the grab is
    // still tried.
    bool ok = tecla != 0 && !simbolo_do_servidor(simbolo_da_combinacao(d, tecla));
    if (ok) {
        for (unsigned extra : extras)
            XGrabKey(d, tecla, kModificadoresTeclaEmergencia | extra, raiz, False, GrabModeAsync,
                     GrabModeAsync);
        // XGrabKey has no reply and a refusal comes back as an error later; the round trip makes
        // sure it has been counted. The connection is new, so the errors counted come from this
        // setup.
        XSync(d, False);
        ok = erros_de(d) == 0;  // another client holds the combination
        // Without this a held key sends release and press pairs, and each repeat would look like a
        // new press to apertada.
        if (ok) XkbSetDetectableAutoRepeat(d, True, nullptr);
    }
    if (!ok) {
        // Some of the four grabs may have succeeded. Code 0 is skipped because X reads it as
        // AnyKey.
        if (tecla != 0)
            for (unsigned extra : extras)
                XUngrabKey(d, tecla, kModificadoresTeclaEmergencia | extra, raiz);
        fechar_conexao(d);
        registrada.set_value(false);
        return;
    }
    registrada.set_value(true);

    bool apertada = false;  // held down: repeats are not presses
    for (bool continuar = true; continuar;) {
        // Events already read into Xlib's queue don't show on the socket, so the queue is emptied
        // before poll sleeps.
        while (XPending(d) > 0) {
            XEvent evento;
            XNextEvent(d, &evento);
            if (evento.type == KeyPress && evento.xkey.keycode == tecla) {
                if (!apertada) ao_apertar();
                apertada = true;
            } else if (evento.type == KeyRelease && evento.xkey.keycode == tecla) {
                apertada = false;
            }
        }
        pollfd fds[2] = {{ConnectionNumber(d), POLLIN, 0}, {fim, POLLIN, 0}};
        // An interrupted poll is simply tried again.
        if (poll(fds, 2, -1) < 0) continue;
        if (fds[1].revents != 0) continuar = false;
        if (fds[0].revents & (POLLERR | POLLHUP)) continuar = false;
    }
    for (unsigned extra : extras)
        XUngrabKey(d, tecla, kModificadoresTeclaEmergencia | extra, raiz);
    XSync(d, False);
    fechar_conexao(d);
}

class TeclaX11 : public TeclaEmergencia {
  public:
    // Waits until the thread has grabbed the key or given up. On success the guard takes over the
    // thread and both pipe ends; on failure they are joined and closed here. The callback runs on
    // that thread, not the caller's.
    std::unique_ptr<GuardaTecla> registrar(std::function<void()> ao_apertar) override {
        if (wayland_agora()) return nullptr;
        int canos[2];
        if (pipe(canos) != 0) return nullptr;
        std::promise<bool> promessa;
        auto registrada = promessa.get_future();
        std::thread fio(&vigiar_tecla, std::move(ao_apertar), canos[0], std::move(promessa));
        if (!registrada.get()) {
            fio.join();
            close(canos[0]);
            close(canos[1]);
            return nullptr;
        }
        return std::make_unique<GuardaTeclaX11>(std::move(fio), canos[0], canos[1]);
    }
};

}  // namespace

bool sessao_wayland(const std::optional<std::string>& tipo_sessao,
                    const std::optional<std::string>& wayland_display) {
    // Either sign is enough: a session type of x11 with WAYLAND_DISPLAY set still counts as
    // Wayland.
    if (tipo_sessao && *tipo_sessao == "wayland") return true;
    return wayland_display && !wayland_display->empty();
}

bool simbolo_do_servidor(unsigned long simbolo) {
    // The terminal switches, Ctrl+Alt+Backspace's end of the server, the keypad's grab breakers
    // and video-mode switches, and the server's logs.
    return (simbolo >= XF86XK_Switch_VT_1 && simbolo <= XF86XK_Switch_VT_12) ||
           simbolo == XK_Terminate_Server ||
           (simbolo >= XF86XK_Ungrab && simbolo <= XF86XK_LogGrabInfo);
}

std::optional<unsigned> codigo_x11(std::uint16_t scan, bool estendida) {
    constexpr unsigned kDeslocamento = 8;  // X key code = evdev code + 8
    if (!estendida) {
        // In this range evdev uses the scan code's own number: 0x1E (the A key) gives 30 + 8 = 38.
        if (scan >= 0x01 && scan <= 0x53) return scan + kDeslocamento;
        switch (scan) {
            case 0x56:
                return 86 + kDeslocamento;  // IntlBackslash
            case 0x57:
                return 87 + kDeslocamento;  // F11
            case 0x58:
                return 88 + kDeslocamento;  // F12
            case 0x73:
                return 89 + kDeslocamento;  // IntlRo
            case 0x7E:
                return 121 + kDeslocamento;  // NumpadComma
            default:
                return std::nullopt;
        }
    }
    // The extended mark changes the key: 0x48 with it is the up arrow, 103 + 8 = 111, while
    // without it the keypad's 8 gives 72 + 8 = 80.
    static constexpr std::pair<std::uint16_t, unsigned> kEstendidas[] = {
        {0x1C, 96},  {0x1D, 97},  {0x35, 98},  {0x37, 99},  {0x38, 100}, {0x45, 69},  {0x47, 102},
        {0x48, 103}, {0x49, 104}, {0x4B, 105}, {0x4D, 106}, {0x4F, 107}, {0x50, 108}, {0x51, 109},
        {0x52, 110}, {0x53, 111}, {0x5B, 125}, {0x5C, 126}, {0x5D, 127},
    };
    for (auto [s, evdev] : kEstendidas)
        if (s == scan) return evdev + kDeslocamento;
    return std::nullopt;
}

DispositivosSuporte dispositivos_x11() {
    // Installed now, on the starting thread, rather than on first use from another thread.
    instalar_tratador();
    return {std::make_shared<InjetorX11>(), std::make_shared<MonitoresX11>(),
            std::make_shared<TeclaX11>(), fabrica_par_tela_gst()};
}

}  // namespace quorvel::so::gtk
