// What remote support needs of the desktop, each behind one narrow interface: injecting mouse and
// keyboard input, listing the monitors, and holding the emergency key (Ctrl+Alt+F12 on Windows,
// Ctrl+Shift+F12 on X11) on a thread of its own. The X11 implementations live in so/gtk
// (dispositivos_x11.hpp); the recording fakes of the tests replace them, and
// dispositivos_ausentes() gives the stand-ins of a program without a desktop (the command driver):
// nothing is injected, no monitor, the key never registers.
//
// Input records follow one fixed form (the program's own, independent of the window system):
// a mouse record carries a move to a place on the 0..65535 scale of the whole virtual desktop
// and/or a button or wheel flag; a keyboard record carries a PC/AT set 1 scan code with the
// extended mark. Each implementation turns them into its window system's events.
//
// Every member may be called from any thread; each implementation serialises itself.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <span>
#include <string>
#include <variant>
#include <vector>

namespace quorvel::so {

// Flags of a mouse record.
inline constexpr std::uint32_t kMouseMover = 0x0001;
inline constexpr std::uint32_t kMouseEsquerdoDesce = 0x0002;
inline constexpr std::uint32_t kMouseEsquerdoSobe = 0x0004;
inline constexpr std::uint32_t kMouseDireitoDesce = 0x0008;
inline constexpr std::uint32_t kMouseDireitoSobe = 0x0010;
inline constexpr std::uint32_t kMouseMeioDesce = 0x0020;
inline constexpr std::uint32_t kMouseMeioSobe = 0x0040;
inline constexpr std::uint32_t kMouseRoda = 0x0800;
inline constexpr std::uint32_t kMouseRodaHorizontal = 0x1000;
inline constexpr std::uint32_t kMouseAreaVirtual = 0x4000;
inline constexpr std::uint32_t kMouseAbsoluto = 0x8000;
// A move to (dx, dy) on the 0..65535 scale of the whole virtual desktop.
inline constexpr std::uint32_t kMousePosicionado = kMouseMover | kMouseAreaVirtual | kMouseAbsoluto;

// Flags of a keyboard record.
inline constexpr std::uint32_t kTeclaEstendida = 0x0001;
inline constexpr std::uint32_t kTeclaSobe = 0x0002;
inline constexpr std::uint32_t kTeclaScan = 0x0008;

struct RegistroMouse {
    std::int32_t dx = 0;
    std::int32_t dy = 0;
    std::int32_t dados = 0;  // the wheel amount (120 a notch) with kMouseRoda/kMouseRodaHorizontal
    std::uint32_t flags = 0;
    bool operator==(const RegistroMouse&) const = default;
};

struct RegistroTecla {
    std::uint16_t scan = 0;
    std::uint32_t flags = 0;
    bool operator==(const RegistroTecla&) const = default;
};

using RegistroEntrada = std::variant<RegistroMouse, RegistroTecla>;

// A rectangle in pixels of the virtual desktop.
struct Retangulo {
    std::int32_t esquerda = 0;
    std::int32_t topo = 0;
    std::int32_t largura = 0;
    std::int32_t altura = 0;
    bool operator==(const Retangulo&) const = default;
};

struct Monitor {
    std::string nome;  // the output's name ("HDMI-1")
    Retangulo area;    // physical pixels
    double escala = 1.0;
};

class InjetorEntrada {
  public:
    virtual ~InjetorEntrada() = default;
    // The virtual desktop: the rectangle that holds every monitor.
    virtual Retangulo area_virtual() = 0;
    // Injects the records together, in order. Failures are not reported.
    virtual void enviar(std::span<const RegistroEntrada> registros) = 0;
};

class Monitores {
  public:
    virtual ~Monitores() = default;
    // The monitors in the window system's order; empty where none may be controlled.
    virtual std::vector<Monitor> listar() = 0;
};

// The emergency key held by its thread; going away ends the thread and waits for it.
class GuardaTecla {
  public:
    virtual ~GuardaTecla() = default;
};

class TeclaEmergencia {
  public:
    virtual ~TeclaEmergencia() = default;
    // Starts the thread that holds the emergency key and waits until it reports. On success the
    // guard; `ao_apertar` then runs on that thread once per press (holding the keys down is one
    // press). Null when the key could not be registered (the thread has ended by then).
    virtual std::unique_ptr<GuardaTecla> registrar(std::function<void()> ao_apertar) = 0;
};

class FabricaParTela;  // so/par_tela.hpp

struct DispositivosSuporte {
    std::shared_ptr<InjetorEntrada> injetor;
    std::shared_ptr<Monitores> monitores;
    std::shared_ptr<TeclaEmergencia> tecla;
    // The screen-sharing peer where the web view has none.
    std::shared_ptr<FabricaParTela> par_tela;
};

// The stand-ins of a program without a desktop (see above).
DispositivosSuporte dispositivos_ausentes();

// The primary monitor: the one that holds the point (0, 0); null when none does.
const Monitor* monitor_primario(const std::vector<Monitor>& monitores);

}  // namespace quorvel::so
