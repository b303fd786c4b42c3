#include "app/estado/estado_rede.hpp"

namespace quorvel::app {

PapelRede papel_atual(base::Trava<EstadoRede>& rede) {
    auto guarda = rede.travar();
    if (!guarda) return PapelRede::caixa;
    return (*guarda)->papel;
}

Resultado<void> iniciar_rede(const std::string&, const std::shared_ptr<base::Trava<EstadoRede>>&,
                             const std::shared_ptr<so::Sinal>&,
                             const std::shared_ptr<dados::Banco>&,
                             const std::shared_ptr<ClientePlataforma>&) {
    return {};
}

}  // namespace quorvel::app
