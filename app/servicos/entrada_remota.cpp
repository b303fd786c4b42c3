/*
 * Turns one text message from the attendant into mouse and keyboard records for the injector,
 * while keeping a list of what is still held down. executar_entrada leads the path:
 * ler_evento_entrada parses and validates the message into one of four event kinds,
 * admitir_entrada decides whether it may act, posicao_absoluta maps monitor fractions to the
 * desktop scale, and the registro_ functions build the records. Presses and releases update the
 * held lists under the held-input lock, which soltar_entradas_do_atendente also takes, so a
 * general release can't overlap an injection. That lock is taken before the session is asked.
 */
#include "app/servicos/entrada_remota.hpp"

#include <algorithm>
#include <array>
#include <cmath>
#include <limits>
#include <nlohmann/json.hpp>
#include <string>

#include "dominio/json.hpp"

namespace quorvel::app {

namespace {

// Some names share a scan code and differ only in the extended mark: Enter and NumpadEnter are
// both 0x1C, ArrowLeft and Numpad4 both 0x4B. The two fields must travel together, or the wrong
// key is pressed.
struct EntradaTabela {
    std::string_view code;
    std::uint16_t scan;
    bool estendida;
};

// PC/AT scan code set 1; an extended key is sent with its E0 mark.
constexpr std::array<EntradaTabela, 106> kTabelaTeclas{{
    {"Escape", 0x01, false},
    {"Enter", 0x1C, false},
    {"Slash", 0x35, false},
    {"NumpadSubtract", 0x4A, false},
    {"Digit1", 0x02, false},
    {"NumpadEnter", 0x1C, true},
    {"NumpadDivide", 0x35, true},
    {"Numpad4", 0x4B, false},
    {"Digit2", 0x03, false},
    {"ControlLeft", 0x1D, false},
    {"ShiftRight", 0x36, false},
    {"ArrowLeft", 0x4B, true},
    {"Digit3", 0x04, false},
    {"ControlRight", 0x1D, true},
    {"NumpadMultiply", 0x37, false},
    {"Numpad5", 0x4C, false},
    {"Digit4", 0x05, false},
    {"KeyA", 0x1E, false},
    {"PrintScreen", 0x37, true},
    {"Numpad6", 0x4D, false},
    {"Digit5", 0x06, false},
    {"KeyS", 0x1F, false},
    {"AltLeft", 0x38, false},
    {"ArrowRight", 0x4D, true},
    {"Digit6", 0x07, false},
    {"KeyD", 0x20, false},
    {"AltRight", 0x38, true},
    {"NumpadAdd", 0x4E, false},
    {"Digit7", 0x08, false},
    {"KeyF", 0x21, false},
    {"Space", 0x39, false},
    {"Numpad1", 0x4F, false},
    {"Digit8", 0x09, false},
    {"KeyG", 0x22, false},
    {"CapsLock", 0x3A, false},
    {"End", 0x4F, true},
    {"Digit9", 0x0A, false},
    {"KeyH", 0x23, false},
    {"F1", 0x3B, false},
    {"Numpad2", 0x50, false},
    {"Digit0", 0x0B, false},
    {"KeyJ", 0x24, false},
    {"F2", 0x3C, false},
    {"ArrowDown", 0x50, true},
    {"Minus", 0x0C, false},
    {"KeyK", 0x25, false},
    {"F3", 0x3D, false},
    {"Numpad3", 0x51, false},
    {"Equal", 0x0D, false},
    {"KeyL", 0x26, false},
    {"F4", 0x3E, false},
    {"PageDown", 0x51, true},
    {"Backspace", 0x0E, false},
    {"Semicolon", 0x27, false},
    {"F5", 0x3F, false},
    {"Numpad0", 0x52, false},
    {"Tab", 0x0F, false},
    {"Quote", 0x28, false},
    {"F6", 0x40, false},
    {"Insert", 0x52, true},
    {"KeyQ", 0x10, false},
    {"Backquote", 0x29, false},
    {"F7", 0x41, false},
    {"NumpadDecimal", 0x53, false},
    {"KeyW", 0x11, false},
    {"ShiftLeft", 0x2A, false},
    {"F8", 0x42, false},
    {"Delete", 0x53, true},
    {"KeyE", 0x12, false},
    {"Backslash", 0x2B, false},
    {"F9", 0x43, false},
    {"IntlBackslash", 0x56, false},
    {"KeyR", 0x13, false},
    {"KeyZ", 0x2C, false},
    {"F10", 0x44, false},
    {"F11", 0x57, false},
    {"KeyT", 0x14, false},
    {"KeyX", 0x2D, false},
    {"NumLock", 0x45, true},
    {"F12", 0x58, false},
    {"KeyY", 0x15, false},
    {"KeyC", 0x2E, false},
    {"ScrollLock", 0x46, false},
    {"MetaLeft", 0x5B, true},
    {"KeyU", 0x16, false},
    {"KeyV", 0x2F, false},
    {"Numpad7", 0x47, false},
    {"MetaRight", 0x5C, true},
    {"KeyI", 0x17, false},
    {"KeyB", 0x30, false},
    {"Home", 0x47, true},
    {"ContextMenu", 0x5D, true},
    {"KeyO", 0x18, false},
    {"KeyN", 0x31, false},
    {"Numpad8", 0x48, false},
    {"IntlRo", 0x73, false},
    {"KeyP", 0x19, false},
    {"KeyM", 0x32, false},
    {"ArrowUp", 0x48, true},
    {"NumpadComma", 0x7E, false},
    {"BracketLeft", 0x1A, false},
    {"Comma", 0x33, false},
    {"Numpad9", 0x49, false},
    {"BracketRight", 0x1B, false},
    {"Period", 0x34, false},
    {"PageUp", 0x49, true},
}};

// Both ends count, so 1.0 passes and pixel() brings it back to the last pixel. NaN and infinities
// are refused.
bool coordenada_valida(double v) {
    return std::isfinite(v) && v >= 0.0 && v <= 1.0;
}

// A member's value as a number; none when it is not one.
std::optional<double> numero(const nlohmann::json& v) {
    // Integers count too, so "x":1 reads as 1.0; a number written as text does not.
    if (!v.is_number()) return std::nullopt;
    return v.get<double>();
}

// The members of one kind of message: every member must be one of `permitidos`, and each of
// `obrigatorios` must be present ("t" is checked by the caller).
bool membros_validos(const nlohmann::json& objeto,
                     std::initializer_list<std::string_view> permitidos,
                     std::initializer_list<std::string_view> obrigatorios) {
    // Only names are checked, not values: a member holding null counts as present. Once this
    // returns true, the readers can call at() on the obligatory names without it throwing.
    for (const auto& [nome, valor] : objeto.items())
        if (nome != "t" &&
            std::find(permitidos.begin(), permitidos.end(), nome) == permitidos.end())
            return false;
    return std::all_of(obrigatorios.begin(), obrigatorios.end(),
                       [&](std::string_view nome) { return objeto.contains(std::string(nome)); });
}

// x and y as numbers (validity is checked apart).
std::optional<std::pair<double, double>> ponto(const nlohmann::json& objeto) {
    // at() throws on an absent member, so membros_validos must have passed first with x and y
    // obligatory.
    auto x = numero(objeto.at("x"));
    auto y = numero(objeto.at("y"));
    if (!x || !y) return std::nullopt;
    return std::pair{*x, *y};
}

// A wheel amount: absent is 0; finite and at most 120000 in absolute value, limited to ±1200 and
// rounded half away from zero.
std::optional<std::int32_t> quantidade_roda(const nlohmann::json& objeto, const char* nome) {
    // Absent differs from null: an absent member gives 0, while null is not a number and gives
    // none.
    if (!objeto.contains(nome)) return 0;
    auto v = numero(objeto.at(nome));
    if (!v) return std::nullopt;  // unreadable
    // The two limits differ in effect: 5000 is accepted and cut to 1200, while 120001 drops the
    // message. Clamping before the cast keeps the value well inside 32 bits; 0.5 becomes 1 and 0.4
    // becomes 0.
    if (!std::isfinite(*v) || std::fabs(*v) > kRodaMaximaLida) return std::nullopt;
    return static_cast<std::int32_t>(
        std::round(std::clamp(*v, -kRodaMaximaEnviada, kRodaMaximaEnviada)));
}

// Checks go from shape to meaning: member names, types, action, then ranges. Every failure gives
// the same empty result, so the caller can't tell which check refused.
std::optional<EventoEntrada> ler_mouse(const nlohmann::json& o) {
    if (!membros_validos(o, {"a", "x", "y", "botao"}, {"a", "x", "y"})) return std::nullopt;
    if (!o.at("a").is_string()) return std::nullopt;
    const std::string acao = o.at("a").get<std::string>();
    auto p = ponto(o);
    if (!p) return std::nullopt;
    std::optional<std::uint64_t> botao;
    // An explicit null is treated as no button at all, which is enough for a move.
    if (o.contains("botao") && !o.at("botao").is_null()) {
        // A whole number 0 to 255: a fraction or a negative number is unreadable.
        const auto& b = o.at("botao");
        // The library keeps 1.0 as a floating-point number, so it is refused here while 1 passes.
        if (!b.is_number_integer()) return std::nullopt;
        // Signed and unsigned integers are stored apart. The sign is tested before the cast,
        // because -1 would otherwise turn into a huge unsigned value.
        if (b.is_number_unsigned())
            botao = b.get<std::uint64_t>();
        else if (b.get<std::int64_t>() >= 0)
            botao = static_cast<std::uint64_t>(b.get<std::int64_t>());
        else
            return std::nullopt;
        if (*botao > 255) return std::nullopt;
    }
    if (acao != "mover" && acao != "apertar" && acao != "soltar") return std::nullopt;
    // Valid: both coordinates, and a button (when given) among the three.
    if (!coordenada_valida(p->first) || !coordenada_valida(p->second)) return std::nullopt;
    // This applies to moves as well: "botao":3 drops a move, although a move makes no use of the
    // button.
    if (botao && *botao > 2) return std::nullopt;
    if (acao == "mover") return EventoMover{p->first, p->second};
    // A press or release must name its button. From here it is 0 to 2, so narrowing it to eight
    // bits loses nothing.
    if (!botao) return std::nullopt;
    return EventoBotao{p->first, p->second, static_cast<std::uint8_t>(*botao), acao == "apertar"};
}

std::optional<EventoEntrada> ler_roda(const nlohmann::json& o) {
    if (!membros_validos(o, {"x", "y", "dy", "dx"}, {"x", "y"})) return std::nullopt;
    auto p = ponto(o);
    if (!p) return std::nullopt;
    // An amount may be left out, but one that is present must be a number, so null is refused
    // here.
    for (const char* nome : {"dy", "dx"})
        if (o.contains(nome) && !o.at(nome).is_number()) return std::nullopt;
    if (!coordenada_valida(p->first) || !coordenada_valida(p->second)) return std::nullopt;
    auto dy = quantidade_roda(o, "dy");
    auto dx = quantidade_roda(o, "dx");
    // Amounts that round to nothing make no event: dy 0.4 without dx gives 0 and 0, and not even
    // the pointer moves.
    if (!dy || !dx || (*dy == 0 && *dx == 0)) return std::nullopt;
    return EventoRoda{p->first, p->second, *dy, *dx};
}

std::optional<EventoEntrada> ler_tecla(const nlohmann::json& o) {
    if (!membros_validos(o, {"a", "code"}, {"a", "code"})) return std::nullopt;
    if (!o.at("a").is_string() || !o.at("code").is_string()) return std::nullopt;
    const std::string acao = o.at("a").get<std::string>();
    if (acao != "apertar" && acao != "soltar") return std::nullopt;
    // A name outside the table ends here, so a key event carries a scan code from kTabelaTeclas
    // and never one chosen by the sender.
    auto tecla = tecla_da_tabela(o.at("code").get<std::string>());
    if (!tecla) return std::nullopt;
    return EventoTecla{*tecla, acao == "apertar"};
}

// floor(f × tamanho) as a signed 32-bit number, saturating; not a number gives 0.
std::int64_t piso_saturado(double f, std::int32_t tamanho) {
    const double v = std::floor(f * static_cast<double>(tamanho));
    // NaN has to be handled first: it fails both comparisons below and would reach the cast, whose
    // result would be undefined.
    if (std::isnan(v)) return 0;
    // Both 32-bit limits are exact as doubles, so returning at them keeps the final cast in range.
    if (v <= static_cast<double>(std::numeric_limits<std::int32_t>::min()))
        return std::numeric_limits<std::int32_t>::min();
    if (v >= static_cast<double>(std::numeric_limits<std::int32_t>::max()))
        return std::numeric_limits<std::int32_t>::max();
    return static_cast<std::int64_t>(v);
}

// The pixel of the monitor along one axis; none when the sum leaves the 32-bit range.
std::optional<std::int64_t> pixel(std::int32_t inicio, std::int32_t tamanho, double f) {
    // A fraction of exactly 1 would land one past the edge: for 1920 pixels the floor is 1920 and
    // the minimum makes it 1919, while 0.5 gives 960. The size must be at least 1, which
    // posicao_absoluta checks beforehand.
    const std::int64_t dentro =
        std::min<std::int64_t>(std::max<std::int64_t>(piso_saturado(f, tamanho), 0), tamanho - 1);
    // Added in 64 bits, so the sum can't wrap before it is checked. A start may be negative: -1920
    // + 960 gives pixel -960.
    const std::int64_t p = inicio + dentro;
    if (p < std::numeric_limits<std::int32_t>::min() ||
        p > std::numeric_limits<std::int32_t>::max())
        return std::nullopt;
    return p;
}

// The offset's place on the 0..65535 scale, rounded to the nearest; none outside the desktop.
std::optional<std::int32_t> escala(std::int64_t p, std::int32_t inicio, std::int32_t tamanho) {
    const std::int64_t deslocamento = p - inicio;
    if (deslocamento < 0 || deslocamento > static_cast<std::int64_t>(tamanho) - 1)
        return std::nullopt;
    // Dividing by the size less one puts the last pixel exactly on 65535, and adding d / 2 rounds
    // to nearest. On a desktop starting at -1920 and 3840 wide, pixel -960 has offset 960, and
    // (960 × 65535 + 1919) / 3839 gives 16388. The size must be at least 2, or d is zero.
    const std::uint64_t d = static_cast<std::uint64_t>(tamanho) - 1;
    return static_cast<std::int32_t>((static_cast<std::uint64_t>(deslocamento) * 65535u + d / 2) /
                                     d);
}

so::RegistroMouse registro_movimento(PosicaoAbsoluta p) {
    return {p.x, p.y, 0, so::kMousePosicionado};
}

// The span points at this function's own copy of the record, which lasts only until the call
// returns.
void injetar(so::InjetorEntrada& injetor, so::RegistroEntrada registro) {
    injetor.enviar(std::span<const so::RegistroEntrada>(&registro, 1));
}

}  // namespace

std::optional<TeclaPresa> tecla_da_tabela(std::string_view code) {
    for (const EntradaTabela& e : kTabelaTeclas)
        if (e.code == code) return TeclaPresa{e.scan, e.estendida};
    return std::nullopt;
}

std::optional<EventoEntrada> ler_evento_entrada(std::string_view mensagem) {
    // Counts bytes, not characters, and comes before parsing so that an oversized text costs no
    // parse.
    if (mensagem.size() > kTamanhoMaximoEntrada) return std::nullopt;
    auto lido = dominio::ler_json_estrito(mensagem);
    if (!lido || !lido->is_object()) return std::nullopt;
    const nlohmann::json& o = *lido;
    auto t = o.find("t");
    if (t == o.end() || !t->is_string()) return std::nullopt;
    const std::string tipo = t->get<std::string>();
    if (tipo == "mouse") return ler_mouse(o);
    if (tipo == "roda") return ler_roda(o);
    if (tipo == "tecla") return ler_tecla(o);
    // A kind that is not input, such as "pedir_controle", yields no event here.
    return std::nullopt;
}

std::optional<PosicaoAbsoluta> posicao_absoluta(const MonitorCapturado& monitor,
                                                const so::Retangulo& area_virtual, double x,
                                                double y) {
    // Three scales follow one another: a fraction of the monitor, a pixel of the desktop, then a
    // place from 0 to 65535. The size checks must precede the helper that relies on them.
    if (!coordenada_valida(x) || !coordenada_valida(y)) return std::nullopt;
    if (monitor.largura < 1 || monitor.altura < 1) return std::nullopt;
    auto px = pixel(monitor.esquerda, monitor.largura, x);
    auto py = pixel(monitor.topo, monitor.altura, y);
    if (!px || !py) return std::nullopt;
    // A width or height of 1 would make the divisor in escala zero.
    if (area_virtual.largura < 2 || area_virtual.altura < 2) return std::nullopt;
    auto ex = escala(*px, area_virtual.esquerda, area_virtual.largura);
    auto ey = escala(*py, area_virtual.topo, area_virtual.altura);
    if (!ex || !ey) return std::nullopt;
    return PosicaoAbsoluta{*ex, *ey};
}

so::RegistroMouse registro_botao(std::optional<PosicaoAbsoluta> posicao, std::uint8_t botao,
                                 bool apertar) {
    static constexpr std::uint32_t kDesce[] = {so::kMouseEsquerdoDesce, so::kMouseMeioDesce,
                                               so::kMouseDireitoDesce};
    static constexpr std::uint32_t kSobe[] = {so::kMouseEsquerdoSobe, so::kMouseMeioSobe,
                                              so::kMouseDireitoSobe};
    // The arrays follow the browser's order: left, middle, right. Anything above 2 becomes the
    // right button, which keeps the index in bounds; ler_mouse lets through only 0 to 2.
    const std::size_t i = botao < 2 ? botao : 2;
    so::RegistroMouse r;
    r.flags = apertar ? kDesce[i] : kSobe[i];
    // Without a place the record gets no position flag; soltar_entradas_presas uses this to let go
    // of buttons without naming a point.
    if (posicao) {
        r.flags |= so::kMousePosicionado;
        r.dx = posicao->x;
        r.dy = posicao->y;
    }
    return r;
}

// A release must repeat the extended mark of its press, or it would name another key, such as
// Numpad4 instead of ArrowLeft.
so::RegistroTecla registro_tecla(const TeclaPresa& tecla, bool apertar) {
    std::uint32_t flags = so::kTeclaScan;
    if (!apertar) flags |= so::kTeclaSobe;
    if (tecla.estendida) flags |= so::kTeclaEstendida;
    return {tecla.scan, flags};
}

void soltar_entradas_presas(EntradasPresas& presas, so::InjetorEntrada& injetor) {
    // The list is taken out and left empty before the first injection, so a second call finds
    // nothing to release again.
    for (const TeclaPresa& tecla : std::exchange(presas.teclas, {}))
        injetar(injetor, registro_tecla(tecla, false));
    for (std::uint8_t botao : std::exchange(presas.botoes, {}))
        injetar(injetor, registro_botao(std::nullopt, botao, false));
}

void soltar_entradas_do_atendente(EstadoSuporte& estado, so::InjetorEntrada& injetor) {
    bool envenenada = false;
    // Held until the function returns, so executar_entrada can't record or inject a press in the
    // middle of the release.
    auto presas = estado.entradas_presas.travar_sempre(envenenada);
    if (!presas->vazia()) soltar_entradas_presas(*presas, injetor);
}

void executar_entrada(EstadoSuporte& estado, so::InjetorEntrada& injetor, std::string_view mensagem,
                      InstanteSuporte agora) {
    // Parsing touches no shared state, so it runs before the lock and an unreadable message never
    // waits for it.
    auto evento = ler_evento_entrada(mensagem);
    if (!evento) return;

    bool envenenada = false;
    // Taken before admission is asked and kept through the injection. Otherwise another thread
    // could release everything between the two steps, and this press would then go down after that
    // release.
    auto presas = estado.entradas_presas.travar_sempre(envenenada);
    auto monitor = admitir_entrada(estado, agora);
    if (!monitor) {
        // A refusal alone releases nothing: while controle_ativo still says yes, held keys and
        // buttons stay down.
        if (!presas->vazia() && !controle_ativo(estado, agora))
            soltar_entradas_presas(*presas, injetor);
        return;
    }
    // Asked again for each admitted message, so the mapping uses the desktop's bounds as they are
    // now.
    const so::Retangulo area = injetor.area_virtual();

    if (auto* mover = std::get_if<EventoMover>(&*evento)) {
        if (auto p = posicao_absoluta(*monitor, area, mover->x, mover->y))
            injetar(injetor, registro_movimento(*p));
    } else if (auto* botao = std::get_if<EventoBotao>(&*evento)) {
        // The place is worked out before the held list is touched, so a dropped event leaves the
        // list as it was.
        auto p = posicao_absoluta(*monitor, area, botao->x, botao->y);
        if (!p) return;
        // Erasing first keeps one entry per button however often a press is repeated, and the
        // newest press goes last. A release only erases.
        std::erase(presas->botoes, botao->botao);
        if (botao->apertar) presas->botoes.push_back(botao->botao);
        injetar(injetor, registro_botao(p, botao->botao, botao->apertar));
    } else if (auto* roda = std::get_if<EventoRoda>(&*evento)) {
        auto p = posicao_absoluta(*monitor, area, roda->x, roda->y);
        if (!p) return;
        // The wheel records carry no position, so the move goes first to put the pointer in place.
        // All of them, three at most, go out in a single call.
        std::vector<so::RegistroEntrada> registros{registro_movimento(*p)};
        if (roda->dy != 0) registros.push_back(so::RegistroMouse{0, 0, roda->dy, so::kMouseRoda});
        if (roda->dx != 0)
            registros.push_back(so::RegistroMouse{0, 0, roda->dx, so::kMouseRodaHorizontal});
        injetor.enviar(registros);
    } else if (auto* tecla = std::get_if<EventoTecla>(&*evento)) {
        // A key that repeats while held sends many presses but keeps one entry, so one release is
        // enough when control ends.
        std::erase(presas->teclas, tecla->tecla);
        if (tecla->apertar) presas->teclas.push_back(tecla->tecla);
        injetar(injetor, registro_tecla(tecla->tecla, tecla->apertar));
    }
}

}  // namespace quorvel::app
