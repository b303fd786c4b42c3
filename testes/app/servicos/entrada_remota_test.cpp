// Remote input: the strict reader of the attendant's messages, the wheel and key tables, the
// absolute position on the virtual desktop, and whole messages through a recording injector
// (the held keys and buttons, the admission gate, the release when control ends).
#include "app/servicos/entrada_remota.hpp"

#include <gtest/gtest.h>

#include <string>

#include "testes/apoio/suporte_teste.hpp"

namespace quorvel::app {
namespace {

using namespace std::chrono_literals;
using testes::InjetorGravador;

// Each row differs from a valid message in one point, so a failure names the broken rule. A button
// is optional for a move but, when present, must be a whole number from 0 to 2, and null does not
// count as absent. Repeated or unknown members refuse the whole message, while white space after
// it is allowed.
TEST(EntradaRemota, LeitorEstrito) {
    struct Caso {
        std::string mensagem;
        bool lida;
    };
    const Caso casos[] = {
        {R"({"t":"mouse","a":"mover","x":0.5,"y":0.5})", true},
        {R"({"x":1,"y":1,"a":"mover","t":"mouse"})", true},  // "t" anywhere, whole numbers
        {R"({"t":"mouse","a":"mover","x":-0,"y":0})", true},
        {R"({"t":"mouse","a":"mover","x":1.0000001,"y":0})", false},
        {R"({"t":"mouse","a":"mover","x":-0.1,"y":0})", false},
        {R"({"t":"mouse","a":"mover","x":"0","y":0})", false},
        {R"({"t":"mouse","a":"apertar","x":0,"y":0})", false},  // a press needs its button
        {R"({"t":"mouse","a":"apertar","x":0,"y":0,"botao":null})", false},
        {R"({"t":"mouse","a":"apertar","x":0,"y":0,"botao":2})", true},
        {R"({"t":"mouse","a":"mover","x":0,"y":0,"botao":3})", false},
        {R"({"t":"mouse","a":"mover","x":0,"y":0,"botao":-1})", false},
        {R"({"t":"mouse","a":"mover","x":0,"y":0,"botao":1.5})", false},
        {R"({"t":"mouse","a":"mover","x":0,"y":0,"z":1})", false},
        {R"({"t":"mouse","a":"mover","x":0,"x":0,"y":0})", false},
        {R"({"t":"mouse","a":"mover","x":0,"y":0} x)", false},
        {"{\"t\":\"mouse\",\"a\":\"mover\",\"x\":0,\"y\":0} \t\r\n", true},
        {R"({"t":"mouse","t":"mouse","a":"mover","x":0,"y":0})", false},
        {R"({"a":"mover","x":0,"y":0})", false},
        {R"({"t":"Mouse","a":"mover","x":0,"y":0})", false},
        {R"(["mouse","mover",0,0])", false},
        {R"({"t":"tecla","a":"apertar","code":"KeyA"})", true},
        {R"({"t":"tecla","a":"apertar","code":"keya"})", false},
        {R"({"t":"tecla","a":"apertar","code":"Pause"})", false},
        {R"({"t":"tecla","a":"mover","code":"KeyA"})", false},
        {R"({"t":"tecla","a":"apertar"})", false},
        {R"({"t":"roda","x":0,"y":0,"dy":120})", true},
        {R"({"t":"roda","x":0,"y":0})", false},  // both amounts 0
        {R"({"t":"roda","x":0,"y":0,"dy":0.4})", false},
        {R"({"t":"roda","x":0,"y":0,"dy":200000})", false},
        {R"({"t":"roda","x":0,"y":0,"dx":"1"})", false},
    };
    for (const Caso& c : casos)
        EXPECT_EQ(ler_evento_entrada(c.mensagem).has_value(), c.lida) << c.mensagem;

    // 512 bytes are read, 513 are dropped whatever they hold.
    const std::string base = R"({"t":"mouse","a":"mover","x":0,"y":0})";
    // The padding is trailing white space, which the reader accepts, so the length alone decides
    // between the two checks below.
    const std::string com_512 = base + std::string(512 - base.size(), ' ');
    EXPECT_TRUE(ler_evento_entrada(com_512));
    EXPECT_FALSE(ler_evento_entrada(com_512 + " "));
}

// Halves round away from zero, so 0.5 gives 1 and -0.5 gives -1, while 2.49 gives 2. The result is
// then limited to 1200 either way: 5000 becomes 1200 and -120000 becomes -1200. An axis that is
// not sent counts as 0.
TEST(EntradaRemota, QuantidadesDaRoda) {
    struct Caso {
        const char* membros;
        std::int32_t dy, dx;
    };
    const Caso casos[] = {
        {R"("dy":-0.5)", -1, 0},       {R"("dy":0.5)", 1, 0},         {R"("dy":5000)", 1200, 0},
        {R"("dy":-120000)", -1200, 0}, {R"("dx":-1199.5)", 0, -1200}, {R"("dy":1,"dx":2.49)", 1, 2},
    };
    for (const Caso& c : casos) {
        auto e = ler_evento_entrada(std::string(R"({"t":"roda","x":0,"y":0,)") + c.membros + "}");
        ASSERT_TRUE(e) << c.membros;
        const auto& roda = std::get<EventoRoda>(*e);
        EXPECT_EQ(roda.dy, c.dy) << c.membros;
        EXPECT_EQ(roda.dx, c.dx) << c.membros;
    }
}

// The scan code alone does not identify a key: Numpad8 and ArrowUp share 0x48, and NumpadMultiply
// and PrintScreen share 0x37. Only the extended flag tells them apart.
TEST(EntradaRemota, TabelaDeTeclas) {
    struct Caso {
        const char* code;
        std::uint16_t scan;
        bool estendida;
    };
    const Caso casos[] = {
        {"Escape", 0x01, false}, {"NumLock", 0x45, true},      {"Numpad8", 0x48, false},
        {"ArrowUp", 0x48, true}, {"PrintScreen", 0x37, true},  {"NumpadMultiply", 0x37, false},
        {"IntlRo", 0x73, false}, {"NumpadComma", 0x7E, false}, {"MetaRight", 0x5C, true},
        {"F12", 0x58, false},
    };
    for (const Caso& c : casos)
        EXPECT_EQ(tecla_da_tabela(c.code), (TeclaPresa{c.scan, c.estendida})) << c.code;
    // Names must match exactly; a different case, a trailing space or an empty name finds nothing.
    for (const char* ausente : {"Pause", "F13", "keyA", "", "KeyA "})
        EXPECT_FALSE(tecla_da_tabela(ausente)) << ausente;
}

TEST(EntradaRemota, PosicaoAbsoluta) {
    struct Caso {
        MonitorCapturado monitor;
        so::Retangulo area;
        double x, y;
        std::optional<PosicaoAbsoluta> esperada;
    };
    // In the first row the point is pixel 2880 of a desktop whose last pixel is 3839, and 2880 *
    // 65535 / 3839 gives 49164. Vertically, 540 * 65535 / 1079 rounds to 32798. A desktop one
    // pixel wide would make that divisor 0, so it has no position. In the last row the monitor's
    // right edge would pass the 32-bit limit of 2147483647.
    const Caso casos[] = {
        {{1920, 0, 1920, 1080}, {0, 0, 3840, 1080}, 0.5, 0.5, PosicaoAbsoluta{49164, 32798}},
        {{0, 0, 1920, 1080}, {0, 0, 1920, 1080}, 1, 1, PosicaoAbsoluta{65535, 65535}},
        {{0, 0, 1920, 1080}, {0, 0, 1920, 1080}, 0, 0, PosicaoAbsoluta{0, 0}},
        // A monitor left of the origin.
        {{-1280, 0, 1280, 1024}, {-1280, 0, 3200, 1080}, 0, 0, PosicaoAbsoluta{0, 0}},
        {{0, 0, 0, 1080}, {0, 0, 1920, 1080}, 0.5, 0.5, std::nullopt},
        {{0, 0, 1920, 1080}, {0, 0, 1, 1080}, 0.5, 0.5, std::nullopt},
        // The recorded monitor no longer lies on the desktop.
        {{1920, 0, 1920, 1080}, {0, 0, 1920, 1080}, 0.5, 0.5, std::nullopt},
        {{2147483000, 0, 1920, 1080}, {0, 0, 1920, 1080}, 1, 0, std::nullopt},
    };
    for (const Caso& c : casos)
        EXPECT_EQ(posicao_absoluta(c.monitor, c.area, c.x, c.y), c.esperada)
            << c.monitor.esquerda << " " << c.x;
}

// Every test starts with the support session under way and control granted. The state and the
// injector belong to the fixture, so held keys and recorded input build up within one test and
// start afresh in the next.
class EntradaRemotaExecucao : public ::testing::Test {
  protected:
    EntradaRemotaExecucao() { conceder(true); }
    // Changes the grant and leaves the held keys and buttons alone, so withdrawing control does
    // not release them by itself. The guard goes at the end of the function, before the next
    // message is handled.
    void conceder(bool controle) {
        auto d = estado.dados_sessao.travar().value();
        d->sessao_suporte.fase = FaseSuporte::em_andamento;
        d->sessao_suporte.iniciado_em = d->sessao_suporte.confirmado_em = agora;
        d->sessao_suporte.monitor = MonitorCapturado{0, 0, 1920, 1080};
        d->sessao_suporte.controle = controle;
    }
    // The time is an offset from a fixed instant, so the pace limit can be tested without
    // sleeping.
    void enviar(const std::string& m, std::chrono::milliseconds depois = 0ms) {
        executar_entrada(estado, injetor, m, agora + depois);
    }
    // Returns a copy, so the lock is already free when the test compares the lists.
    EntradasPresas presas() { return *estado.entradas_presas.travar().value(); }
    static std::string tecla(const char* a, const char* code) {
        return std::string(R"({"t":"tecla","a":")") + a + R"(","code":")" + code + R"("})";
    }
    static std::string botao(const char* a, int b, double x = 0.5) {
        // std::to_string writes six decimals, so 0.5 goes out as 0.500000, which the reader takes
        // as an ordinary number.
        return std::string(R"({"t":"mouse","a":")") + a + R"(","x":)" + std::to_string(x) +
               R"(,"y":0.5,"botao":)" + std::to_string(b) + "}";
    }

    const InstanteSuporte agora{std::chrono::hours(5)};
    EstadoSuporte estado;
    InjetorGravador injetor;
};

TEST_F(EntradaRemotaExecucao, RegistrosDeCadaMensagem) {
    using so::RegistroMouse;
    using so::RegistroTecla;
    struct Caso {
        std::string mensagem;
        std::vector<so::RegistroEntrada> registros;
    };
    // A button travels in the same record as its position, its flag added to the movement flags.
    // The wheel first moves the pointer and then gives one record per axis, with the amounts
    // already rounded and limited: -0.5 becomes -1 and 5000 becomes 1200.
    const Caso casos[] = {
        {R"({"t":"mouse","a":"mover","x":1,"y":1})", {RegistroMouse{65535, 65535, 0, 0xC001}}},
        {botao("apertar", 0, 0), {RegistroMouse{0, 32798, 0, 0xC001 | 0x0002}}},
        {botao("soltar", 2, 0), {RegistroMouse{0, 32798, 0, 0xC001 | 0x0010}}},
        {R"({"t":"roda","x":0,"y":0,"dy":-0.5,"dx":5000})",
         {RegistroMouse{0, 0, 0, 0xC001}, RegistroMouse{0, 0, -1, 0x0800},
          RegistroMouse{0, 0, 1200, 0x1000}}},
        {tecla("apertar", "NumLock"), {RegistroTecla{0x45, 0x0008 | 0x0001}}},
        {tecla("soltar", "Numpad8"), {RegistroTecla{0x48, 0x0008 | 0x0002}}},
    };
    for (const Caso& c : casos) {
        injetor.limpar();
        enviar(c.mensagem);
        // One injection per message, even when it holds three records as the wheel does.
        ASSERT_EQ(injetor.lidos().size(), 1u) << c.mensagem;
        EXPECT_EQ(injetor.lidos()[0], c.registros) << c.mensagem;
    }
}

TEST_F(EntradaRemotaExecucao, TeclasEBotoesPresos) {
    enviar(tecla("apertar", "KeyA"));
    enviar(tecla("apertar", "ArrowUp"));
    enviar(tecla("apertar", "KeyA"));  // again: one entry, now last
    enviar(botao("apertar", 2));
    enviar(botao("apertar", 0));
    // The repeated KeyA moved behind ArrowUp instead of being listed twice. This order matters
    // below, where the keys are released in it.
    EXPECT_EQ(presas().teclas, (std::vector<TeclaPresa>{{0x48, true}, {0x1E, false}}));
    EXPECT_EQ(presas().botoes, (std::vector<std::uint8_t>{2, 0}));
    // Releasing a key that is not held still sends its key-up.
    injetor.limpar();
    enviar(tecla("soltar", "KeyZ"));
    EXPECT_EQ(injetor.lidos().size(), 1u);
    EXPECT_EQ(presas().teclas.size(), 2u);
    // A button whose point leaves the desktop sends nothing and keeps the lists.
    injetor.area = {0, 0, 800, 600};
    injetor.limpar();
    // 0.9 of the 1920-pixel monitor is near pixel 1728, outside the desktop that is now 800 wide.
    // The button-up is dropped along with its position, so the button stays listed as held.
    enviar(botao("soltar", 2, 0.9));
    EXPECT_TRUE(injetor.lidos().empty());
    EXPECT_EQ(presas().botoes, (std::vector<std::uint8_t>{2, 0}));

    // Control withdrawn: an invalid message releases nothing; the next valid one is refused and
    // releases everything, keys first in order of pressing, then buttons.
    conceder(false);
    // "Pause" is not in the key table, so the reader refuses the message before the missing
    // control is even considered.
    enviar(R"({"t":"tecla","a":"apertar","code":"Pause"})");
    EXPECT_TRUE(injetor.lidos().empty());
    enviar(R"({"t":"mouse","a":"mover","x":0,"y":0})");
    using so::RegistroMouse;
    using so::RegistroTecla;
    // 0x000B joins the flags 0x0008, 0x0001 and 0x0002, because ArrowUp is an extended key; KeyA
    // lacks 0x0001 and gets 0x000A. The refused move itself adds no record. The buttons go up
    // without a position, so the smaller desktop does not stop them.
    const std::vector<std::vector<so::RegistroEntrada>> soltos{{RegistroTecla{0x48, 0x000B}},
                                                               {RegistroTecla{0x1E, 0x000A}},
                                                               {RegistroMouse{0, 0, 0, 0x0010}},
                                                               {RegistroMouse{0, 0, 0, 0x0004}}};
    EXPECT_EQ(injetor.lidos(), soltos);
    EXPECT_TRUE(presas().vazia());
}

// The key press and 239 moves make 240 messages at the same instant, which uses up the allowance
// of one second.
TEST_F(EntradaRemotaExecucao, LimiteDeRitmoNaoSoltaTeclas) {
    enviar(tecla("apertar", "ShiftLeft"));
    for (int i = 1; i < 240; ++i)
        enviar(R"({"t":"mouse","a":"mover","x":0,"y":0})");
    injetor.limpar();
    // Message 241 arrives 999 ms after the others and is dropped. Unlike a refusal for lack of
    // control, this one must leave ShiftLeft held, or fast mouse movement would let go of the
    // attendant's keys.
    enviar(R"({"t":"mouse","a":"mover","x":0,"y":0})", 999ms);
    EXPECT_TRUE(injetor.lidos().empty());
    EXPECT_EQ(presas().teclas.size(), 1u);
    // At exactly 1000 ms the earlier messages no longer count, so the same move is injected again.
    enviar(R"({"t":"mouse","a":"mover","x":0,"y":0})", 1000ms);
    EXPECT_EQ(injetor.lidos().size(), 1u);
}

}  // namespace
}  // namespace quorvel::app
