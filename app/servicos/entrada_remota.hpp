// Remote input: the attendant's mouse and keyboard, one short JSON message per action, turned
// into input records of the desktop (so/entrada_remota.hpp) while the support session admits it.
//
// A message (at most 512 bytes) is one JSON object whose member "t" names its kind:
//   {"t":"mouse","a":"mover"|"apertar"|"soltar","x":…,"y":…,"botao":0..255|null (optional)}
//   {"t":"roda","x":…,"y":…,"dy":… (optional),"dx":… (optional)}
//   {"t":"tecla","a":"apertar"|"soltar","code":"KeyA"…}
// "x" and "y" are fractions of the shared monitor's width and height (0 to 1); "botao" the
// browser's numbering (0 main, 1 middle, 2 secondary); "dy"/"dx" wheel amounts (120 a notch);
// "code" the physical key's name as browsers give it, one of the 106 of the key table. Any other
// member, a member given twice, a missing required one, a value of the wrong kind or text after
// the object makes the message unreadable. Every refusal is silent.
//
// Keys and buttons pressed and not yet released are kept in the support state's held-input record
// (EntradasPresas), so that all of them can be released when control ends.
//
// Pure functions, except executar_entrada and soltar_entradas_presas, which take the held-input
// lock (and the session lock inside it) and inject; safe from several threads.
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>
#include <variant>
#include <vector>

#include "app/estado/estado_suporte.hpp"
#include "so/entrada_remota.hpp"

namespace quorvel::app {

inline constexpr std::size_t kTamanhoMaximoEntrada = 512;
inline constexpr double kRodaMaximaLida = 120000;
inline constexpr double kRodaMaximaEnviada = 1200;

struct EventoMover {
    double x = 0, y = 0;
};
struct EventoBotao {
    double x = 0, y = 0;
    std::uint8_t botao = 0;
    bool apertar = false;
};
struct EventoRoda {
    double x = 0, y = 0;
    std::int32_t dy = 0, dx = 0;  // limited and rounded wheel amounts
};
struct EventoTecla {
    TeclaPresa tecla;
    bool apertar = false;
};
using EventoEntrada = std::variant<EventoMover, EventoBotao, EventoRoda, EventoTecla>;

// The message read and validated; none when it must be dropped.
std::optional<EventoEntrada> ler_evento_entrada(std::string_view mensagem);

// The scan code and extended mark of a key name (exact, letter case counts); none when the name
// is not in the table.
std::optional<TeclaPresa> tecla_da_tabela(std::string_view code);

// A place on the 0..65535 scale of the whole virtual desktop.
struct PosicaoAbsoluta {
    std::int32_t x = 0;
    std::int32_t y = 0;
    bool operator==(const PosicaoAbsoluta&) const = default;
};

// The point (x, y) of the monitor as a place on the virtual desktop; none when the monitor has no
// width or height, the desktop is narrower or lower than 2 pixels, or the point lies outside it.
std::optional<PosicaoAbsoluta> posicao_absoluta(const MonitorCapturado& monitor,
                                                const so::Retangulo& area_virtual, double x,
                                                double y);

// A button's press or release, positioned when a place is given.
so::RegistroMouse registro_botao(std::optional<PosicaoAbsoluta> posicao, std::uint8_t botao,
                                 bool apertar);
so::RegistroTecla registro_tecla(const TeclaPresa& tecla, bool apertar);

// Releases every held key (in order), then every held button (in order), one injection each,
// and empties both lists. The caller holds the held-input lock.
void soltar_entradas_presas(EntradasPresas& presas, so::InjetorEntrada& injetor);

// The same, taking the held-input lock (a poisoned one too); the session is left as it is.
void soltar_entradas_do_atendente(EstadoSuporte& estado, so::InjetorEntrada& injetor);

// One message from the attendant, start to end: read and validate, then, holding the held-input
// lock, ask the session whether it admits input at `agora` (a refused message releases what is
// held when control is no longer on) and inject it.
void executar_entrada(EstadoSuporte& estado, so::InjetorEntrada& injetor, std::string_view mensagem,
                      InstanteSuporte agora);

}  // namespace quorvel::app
