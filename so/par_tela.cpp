/*
 * Supplies a factory whose `criar` ignores its request and handlers and returns null, so no
 * handler ever runs.
 */
#include "so/par_tela.hpp"

namespace quorvel::so {

namespace {

class FabricaAusente : public FabricaParTela {
  public:
    std::unique_ptr<ParTela> criar(const PedidoPar&, EventosPar) override { return nullptr; }
};

}  // namespace

std::shared_ptr<FabricaParTela> par_tela_ausente() {
    return std::make_shared<FabricaAusente>();
}

}  // namespace quorvel::so
