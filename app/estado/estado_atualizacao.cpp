/*
 * Copies, sets and clears the fields of the update record, each time under its lock, and turns a
 * copied status into JSON. A finding stored with guardar_encontrada appears in the next
 * situacao_atualizacao. An installation is bracketed by comecar_instalacao and
 * terminar_instalacao: until the second is called, further starts are refused.
 */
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
        // The key is written as null rather than left out, so a reader finds "disponivel" in both
        // cases.
        json["disponivel"] = nullptr;
    }
    json["instalando"] = situacao.instalando;
    return json;
}

void guardar_encontrada(base::Trava<EstadoAtualizacao>& estado,
                        std::optional<VersaoEncontrada> encontrada) {
    if (auto guarda = estado.travar()) (*guarda)->encontrada = std::move(encontrada);
}

Resultado<void> comecar_instalacao(base::Trava<EstadoAtualizacao>& estado) {
    auto guarda = estado.travar();
    if (!guarda) return falha(std::string(kTextoAtualizacaoIndisponivel));
    // The test and the set below happen under one guard, so of two threads starting together one
    // gets through and the other reads true and is refused.
    if ((*guarda)->instalando) return falha(std::string(kTextoAtualizacaoEmAndamento));
    (*guarda)->instalando = true;
    return {};
}

void terminar_instalacao(base::Trava<EstadoAtualizacao>& estado) {
    if (auto guarda = estado.travar()) (*guarda)->instalando = false;
}

}  // namespace quorvel::app
