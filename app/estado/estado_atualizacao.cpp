#include "app/estado/estado_atualizacao.hpp"

#include <nlohmann/json.hpp>

namespace quorvel::app {

SituacaoAtualizacao situacao_atualizacao(std::string_view versao_atual,
                                         base::Trava<EstadoAtualizacao>& estado) {
    SituacaoAtualizacao situacao{std::string(versao_atual), std::nullopt, false};
    if (auto guarda = estado.travar()) {
        situacao.disponivel = (*guarda)->encontrada;
        situacao.instalando = (*guarda)->instalando;
    }
    return situacao;
}

nlohmann::ordered_json serializar_situacao_atualizacao(const SituacaoAtualizacao& situacao) {
    nlohmann::ordered_json json;
    json["versaoAtual"] = situacao.versao_atual;
    if (situacao.disponivel) {
        nlohmann::ordered_json disponivel;
        disponivel["versao"] = situacao.disponivel->versao;
        disponivel["notas"] = situacao.disponivel->notas;
        disponivel["obrigatoria"] = situacao.disponivel->obrigatoria;
        json["disponivel"] = std::move(disponivel);
    } else {
        json["disponivel"] = nullptr;
    }
    json["instalando"] = situacao.instalando;
    return json;
}

void verificar_atualizacoes(so::Execucao& execucao,
                            std::shared_ptr<base::Trava<EstadoAtualizacao>> estado) {
    execucao.repetir(kPrimeiraVerificacao, kIntervaloVerificacao, [estado] {
        // Asking the maker's platform for a newer version comes with the update subsystem.
    });
}

}  // namespace quorvel::app
