#include "app/comandos/suporte.hpp"

#include <nlohmann/json.hpp>

#include "app/estado/aplicacao.hpp"
#include "app/estado/estado.hpp"
#include "app/servicos/autorizar.hpp"
#include "app/servicos/entrada_remota.hpp"
#include "app/servicos/suporte.hpp"

namespace quorvel::app {

RespostaComando suporte_historico(Aplicacao&, Estado& estado, const Argumentos&) {
    if (auto usuario = exigir_permissao(estado, dominio::Permissao::acessar_gerencia); !usuario)
        return usuario.falha();
    if (auto disponivel = exigir_suporte_disponivel(estado); !disponivel) return disponivel.falha();
    EstadoSuporte& suporte = *estado.estado_suporte;
    nlohmann::json resposta;
    {
        auto vez = suporte.chamadas.esperar_vez();
        auto chamada = chamar_suporte(estado, AcaoSuporte::historico());
        if (!chamada) return chamada.falha();
        resposta = std::move(*chamada);
    }
    return ler_historico_suporte(resposta);
}

RespostaComando suporte_encerrar(Aplicacao& app, Estado& estado, const Argumentos&) {
    encerrar_suporte(app, kPorCliente);
    return serializar_situacao_suporte(
        situacao_suporte(*estado.estado_suporte, estado.relogio.agora_monotonico()));
}

RespostaComando suporte_entrada(Aplicacao& app, Estado& estado, const Argumentos& argumentos) {
    auto lidos = argumentos.ler(obrigatorio("mensagem", ler_texto()));
    if (!lidos) return lidos.falha();
    const auto& [mensagem] = *lidos;
    executar_entrada(*estado.estado_suporte, *app.dispositivos.injetor, mensagem,
                     estado.relogio.agora_monotonico());
    return nlohmann::ordered_json(nullptr);
}

RespostaComando suporte_atencao(Aplicacao& app, Estado&, const Argumentos&) {
    chamar_atencao_suporte(app);
    return nlohmann::ordered_json(nullptr);
}

}  // namespace quorvel::app
