/*
 * Supplies do-nothing devices for programs without a desktop, and finds the primary monitor in a
 * list by geometry alone, without asking the window system.
 */
#include "so/entrada_remota.hpp"

#include "so/par_tela.hpp"

namespace quorvel::so {

namespace {

class InjetorAusente : public InjetorEntrada {
  public:
    Retangulo area_virtual() override { return {}; }
    void enviar(std::span<const RegistroEntrada>) override {}
};

class MonitoresAusentes : public Monitores {
  public:
    std::vector<Monitor> listar() override { return {}; }
};

class TeclaAusente : public TeclaEmergencia {
  public:
    // Null is the interface's answer for a key that could not be registered; `ao_apertar` is
    // dropped and never runs.
    std::unique_ptr<GuardaTecla> registrar(std::function<void()>) override { return nullptr; }
};

}  // namespace

DispositivosSuporte dispositivos_ausentes() {
    return {std::make_shared<InjetorAusente>(), std::make_shared<MonitoresAusentes>(),
            std::make_shared<TeclaAusente>(), par_tela_ausente()};
}

// The result points into `monitores`, so it is valid only while that vector lives unchanged. The
// right and bottom edges are exclusive: a monitor at -1920 with width 1920 ends at 0 and does not
// hold the point.
const Monitor* monitor_primario(const std::vector<Monitor>& monitores) {
    for (const Monitor& m : monitores) {
        const auto& a = m.area;
        if (a.largura <= 0 || a.altura <= 0) continue;
        // (0, 0) inside [esquerda, esquerda + largura) x [topo, topo + altura), without overflow.
        if (a.esquerda <= 0 && a.topo <= 0 &&
            static_cast<std::int64_t>(a.esquerda) + a.largura > 0 &&
            static_cast<std::int64_t>(a.topo) + a.altura > 0)
            return &m;
    }
    return nullptr;
}

}  // namespace quorvel::so
