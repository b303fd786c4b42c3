/*
 * Puts both lookups through one template that reads a single named text argument, checks the
 * permission, calls the given service and turns its result into JSON. The two public commands
 * differ only in the argument's name, the service and the JSON writer they hand to it.
 */
#include "app/comandos/consultas.hpp"

#include <nlohmann/json.hpp>

#include "app/estado/aplicacao.hpp"
#include "app/servicos/autorizar.hpp"
#include "integracoes/cep.hpp"
#include "integracoes/cnpj.hpp"

namespace quorvel::app {

namespace {

template <class Consultar, class ParaJson>
RespostaComando consultar(Aplicacao& app, Estado& estado, const Argumentos& argumentos,
                          const char* nome_argumento, Consultar consultar_servico,
                          ParaJson para_json) {
    auto lidos = argumentos.ler(obrigatorio(nome_argumento, ler_texto()));
    if (!lidos) return lidos.falha();
    auto [texto] = std::move(*lidos);

    // Checked before the service is called, so a refused user causes no outside request and does
    // not touch the shared pacing.
    auto usuario = exigir_permissao(estado, dominio::Permissao::cadastrar_clientes);
    if (!usuario) return usuario.falha();

    // The last-request record is the process-wide one; an instance per call would let two lookups
    // in a row escape the pacing.
    integracoes::AmbienteConsulta ambiente{app.servicos, estado.relogio,
                                           integracoes::ultima_consulta_do_processo(),
                                           estado.demonstracao};
    auto resultado = consultar_servico(texto, ambiente);
    if (!resultado) return resultado.falha();
    return para_json(*resultado);
}

}  // namespace

RespostaComando consultar_cep(Aplicacao& app, Estado& estado, const Argumentos& argumentos) {
    return consultar(app, estado, argumentos, "cep", integracoes::consultar_cep,
                     integracoes::consulta_cep_json);
}

RespostaComando consultar_cnpj(Aplicacao& app, Estado& estado, const Argumentos& argumentos) {
    return consultar(app, estado, argumentos, "cnpj", integracoes::consultar_cnpj,
                     integracoes::consulta_cnpj_json);
}

}  // namespace quorvel::app
