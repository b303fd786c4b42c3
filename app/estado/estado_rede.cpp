#include "app/estado/estado_rede.hpp"

namespace quorvel::app {

PapelRede papel_atual(base::Trava<EstadoRede>& rede) {
    auto guarda = rede.travar();
    if (!guarda) return PapelRede::caixa;
    return (*guarda)->papel;
}

void definir_papel(base::Trava<EstadoRede>& rede, PapelRede papel) {
    if (auto guarda = rede.travar()) (*guarda)->papel = papel;
}

void parar_rede(base::Trava<EstadoRede>& rede) {
    auto guarda = rede.travar();
    if (!guarda) return;
    EstadoRede& estado = **guarda;
    if (estado.parar) {
        estado.parar->parar();
        estado.parar.reset();
    }
    estado.servidor_rodando.reset();
    estado.aviso.reset();
    estado.ultimo_contato.reset();
    estado.conectado = false;
    estado.anuncio.reset();
}

SituacaoEstacao ler_situacao_estacao(base::Trava<EstadoRede>& rede) {
    auto guarda = rede.travar();
    if (!guarda) return {};
    return {(*guarda)->aviso, (*guarda)->ultimo_contato, (*guarda)->conectado};
}

std::shared_ptr<rede::EstadoServidor> servidor_em_execucao(base::Trava<EstadoRede>& rede) {
    auto guarda = rede.travar();
    if (!guarda) return nullptr;
    return (*guarda)->servidor_rodando;
}

Resultado<void> iniciar_rede(const std::string&, const std::shared_ptr<base::Trava<EstadoRede>>&,
                             const std::shared_ptr<so::Sinal>&,
                             const std::shared_ptr<dados::Banco>&,
                             const std::shared_ptr<ClientePlataforma>&) {
    return {};
}

}  // namespace quorvel::app
