/*
 * Answers the fee commands by turning JSON arguments into typed input, running the database work
 * and building the JSON reply by hand. The readers at the top define the accepted input and the
 * serializers the shape of the output, while the handlers join the two. Each handler stops at its
 * first failing step and returns that failure, so a write is reached only after arguments,
 * permission and input checks have passed, and an audit entry only after its write succeeded.
 * Contracts feed the generation of monthly charges, which the charge list and the panel then read
 * back.
 */
#include "app/honorarios.hpp"

#include <algorithm>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <utility>

#include "app/auditar.hpp"
#include "app/autorizar.hpp"
#include "app/estado.hpp"
#include "app/estado_rede.hpp"
#include "app/obrigacoes.hpp"
#include "dados/honorarios.hpp"
#include "dominio/busca.hpp"
#include "dominio/honorarios.hpp"

namespace quorvel::app {

namespace {

using dominio::Permissao;
using json = nlohmann::json;
using ordered_json = nlohmann::ordered_json;

// Maps the sent contract onto ContratoEntrada field by field and checks no business rule;
// dominio::validar_contrato does that later in honorarios_contrato_salvar.
const Leitor<dominio::ContratoEntrada>& leitor_contrato() {
    using dominio::ContratoEntrada;
    // Built on the first call and shared afterwards; C++ guarantees that concurrent first calls
    // initialise a local static just once.
    static const Leitor<ContratoEntrada> leitor = ler_registro<ContratoEntrada>(
        "ContratoEntrada", ChavesDesconhecidas::Recusar, FormaLista::Recusar,
        {
            facultativo("cliente_id", &ContratoEntrada::cliente_id, ler_inteiro<std::int64_t>()),
            facultativo("valor_mensal", &ContratoEntrada::valor_mensal,
                        ler_inteiro<std::int64_t>()),
            facultativo("dia_vencimento", &ContratoEntrada::dia_vencimento,
                        ler_inteiro<std::uint32_t>()),
            facultativo("vence_mes_seguinte", &ContratoEntrada::vence_mes_seguinte, ler_booleano()),
            facultativo("inicio", &ContratoEntrada::inicio, ler_texto()),
            facultativo("multa_ppm", &ContratoEntrada::multa_ppm, ler_inteiro<std::int64_t>()),
            facultativo("juros_mes_ppm", &ContratoEntrada::juros_mes_ppm,
                        ler_inteiro<std::int64_t>()),
            opcional("observacao", &ContratoEntrada::observacao, ler_texto()),
        });
    return leitor;
}

// The charge list's filter as sent; the state is checked by the command.
struct FiltroEnviado {
    // Stays raw text as well: honorarios_cobrancas parses it only to check it, then passes the
    // original text to the query.
    std::optional<std::string> competencia;
    std::optional<std::string> situacao;
    std::optional<std::int64_t> cliente_id;
};

const Leitor<FiltroEnviado>& leitor_filtro() {
    static const Leitor<FiltroEnviado> leitor = ler_registro<FiltroEnviado>(
        "FiltroCobrancas", ChavesDesconhecidas::Recusar, FormaLista::Recusar,
        {
            opcional("competencia", &FiltroEnviado::competencia, ler_texto()),
            opcional("situacao", &FiltroEnviado::situacao, ler_texto()),
            opcional("cliente_id", &FiltroEnviado::cliente_id, ler_inteiro<std::int64_t>()),
        });
    return leitor;
}

// Turns an empty optional into an explicit null, so the key is still present in the answer and the
// reader sees the same set of fields for every record.
template <class T>
ordered_json ou_nulo(const std::optional<T>& valor) {
    return valor ? ordered_json(*valor) : ordered_json(nullptr);
}

// ordered_json keeps insertion order, so the order of these assignments is the order of the keys
// in the answer.
ordered_json serializar_contrato(const dados::Contrato& contrato) {
    ordered_json objeto;
    objeto["id"] = contrato.id;
    objeto["cliente_id"] = contrato.cliente_id;
    objeto["cliente"] = contrato.cliente;
    objeto["valor_mensal"] = contrato.valor_mensal;
    objeto["dia_vencimento"] = contrato.dia_vencimento;
    objeto["vence_mes_seguinte"] = contrato.vence_mes_seguinte;
    objeto["inicio"] = contrato.inicio;
    objeto["multa_ppm"] = contrato.multa_ppm;
    objeto["juros_mes_ppm"] = contrato.juros_mes_ppm;
    objeto["observacao"] = ou_nulo(contrato.observacao);
    objeto["ativo"] = contrato.ativo;
    objeto["ultimo_reajuste_em"] = ou_nulo(contrato.ultimo_reajuste_em);
    return objeto;
}

// Combines the charge's own fields with the values calcular_encargos worked out for one given day.
// Those derived values hold for that day only.
ordered_json serializar_cobranca(const dominio::CobrancaComEncargos& calculada) {
    const dominio::Cobranca& c = calculada.cobranca;
    ordered_json objeto;
    objeto["id"] = c.id;
    objeto["contrato_id"] = c.contrato_id;
    objeto["cliente_id"] = c.cliente_id;
    objeto["cliente"] = c.cliente;
    objeto["competencia"] = c.competencia;
    objeto["valor"] = c.valor;
    objeto["vencimento"] = c.vencimento;
    objeto["multa_ppm"] = c.multa_ppm;
    objeto["juros_mes_ppm"] = c.juros_mes_ppm;
    objeto["situacao"] = c.situacao;
    objeto["pago_em"] = ou_nulo(c.pago_em);
    objeto["valor_pago"] = ou_nulo(c.valor_pago);
    objeto["forma"] = ou_nulo(c.forma);
    objeto["observacao"] = ou_nulo(c.observacao);
    objeto["contatos"] = c.contatos;
    objeto["ultimo_contato_em"] = ou_nulo(c.ultimo_contato_em);
    // Days late, fine and interest go in a nested object, apart from the rates multa_ppm and
    // juros_mes_ppm above, which are the terms and not the amounts.
    ordered_json encargos;
    encargos["dias_atraso"] = calculada.encargos.dias_atraso;
    encargos["multa"] = calculada.encargos.multa;
    encargos["juros"] = calculada.encargos.juros;
    objeto["encargos"] = std::move(encargos);
    objeto["total_hoje"] = calculada.total_hoje;
    // The stage's enum value is used directly as the index into nomes_etapa_cobranca, so the enum
    // and the name table must keep the same order. A charge without a stage gets null.
    objeto["etapa"] =
        calculada.etapa
            ? ordered_json(std::string(
                  dominio::nomes_etapa_cobranca[static_cast<std::size_t>(*calculada.etapa)]))
            : ordered_json(nullptr);
    return objeto;
}

ordered_json serializar_resumo(const dados::ResumoHonorarios& resumo) {
    ordered_json objeto;
    objeto["contratos_ativos"] = resumo.contratos_ativos;
    objeto["mensalidade_total"] = resumo.mensalidade_total;
    objeto["a_receber"] = resumo.a_receber;
    objeto["vencido"] = resumo.vencido;
    objeto["cobrancas_vencidas"] = resumo.cobrancas_vencidas;
    objeto["recebido_no_mes"] = resumo.recebido_no_mes;
    objeto["inadimplentes"] = resumo.inadimplentes;
    return objeto;
}

// The five terms an edit may change, as the audit of an edit records them.
json termos_do_contrato(std::int64_t dia_vencimento, const std::string& inicio,
                        std::int64_t juros_mes_ppm, std::int64_t multa_ppm,
                        bool vence_mes_seguinte) {
    // Plain nlohmann::json sorts its keys, so the assignment order has no effect on the recorded
    // entry, unlike the ordered_json used for answers.
    json termos;
    termos["dia_vencimento"] = dia_vencimento;
    termos["inicio"] = inicio;
    termos["juros_mes_ppm"] = juros_mes_ppm;
    termos["multa_ppm"] = multa_ppm;
    termos["vence_mes_seguinte"] = vence_mes_seguinte;
    return termos;
}

}  // namespace

Resultado<void> auditar_honorarios(Estado& estado, std::string_view login, std::string_view acao,
                                   const json& detalhe) {
    return auditar(estado, login, acao, detalhe);
}

// One command for two cases: without an id it inserts a contract, with one it edits that contract.
// Both share the same validation, and both answer the contract's id.
RespostaComando honorarios_contrato_salvar(Aplicacao&, Estado& estado,
                                           const Argumentos& argumentos) {
    auto lidos = argumentos.ler(opcional("id", ler_inteiro<std::int64_t>()),
                                obrigatorio("contrato", leitor_contrato()));
    if (!lidos) return lidos.falha();
    const auto& [id, entrada] = *lidos;

    auto usuario = exigir_escrita(estado, Permissao::gerenciar_honorarios);
    if (!usuario) return usuario.falha();

    // Validation comes before either branch, so the insert and the update receive a
    // ContratoValidado and never the raw input.
    auto validado = dominio::validar_contrato(entrada);
    if (!validado) return validado.falha();
    const dominio::ContratoValidado& contrato = *validado;
    // The start month as text, the form in which a stored contract carries it; the limit check and
    // the audit entries both need that form.
    const std::string inicio = dominio::exibir_competencia(contrato.inicio);

    if (!id) {
        auto inserido = dados::inserir_contrato(*estado.banco, contrato, usuario->login);
        if (!inserido) return inserido.falha();
        // Built after the insert because contrato_id is known only from its result. It records the
        // validated values, not the ones sent.
        json detalhe;
        detalhe["cliente_id"] = contrato.cliente_id;
        detalhe["contrato_id"] = *inserido;
        detalhe["dia_vencimento"] = contrato.dia_vencimento;
        detalhe["inicio"] = inicio;
        detalhe["juros_mes_ppm"] = contrato.juros_mes_ppm;
        detalhe["multa_ppm"] = contrato.multa_ppm;
        detalhe["valor_mensal"] = contrato.valor_mensal;
        detalhe["vence_mes_seguinte"] = contrato.vence_mes_seguinte;
        if (auto auditado =
                auditar_honorarios(estado, usuario->login, "honorario_contrato_criado", detalhe);
            !auditado)
            return auditado.falha();
        return ordered_json(*inserido);
    }

    // The contract is read before the update because the audit entry needs its old terms. The
    // outer result reports a database failure, the inner optional a missing row.
    auto lido = dados::ler_contrato(*estado.banco, *id);
    if (!lido) return lido.falha();
    if (!*lido) return falha(std::string(texto_contrato_nao_encontrado));
    // Refers into lido and is not touched by the update, so it still holds the old values when the
    // audit entry is built below.
    const dados::Contrato& antes = **lido;

    const dominio::Data hoje = dominio::data_de_hoje(estado.relogio);
    const std::string limite =
        dominio::exibir_competencia(dominio::somar_meses(hoje.ano, hoje.mes, 1));
    // The comparison is between texts, so it depends on exibir_competencia giving texts that sort
    // in date order. With today in March 2025 the limit is April 2025: moving the start to May
    // 2025 is refused, but a contract that already starts in May 2025 can be saved with its start
    // unchanged. Without the second condition, no other term of such a contract could be edited.
    if (inicio > limite && inicio != antes.inicio)
        return falha(std::string(texto_inicio_depois_do_mes_que_vem));

    auto alterados = dados::alterar_contrato(*estado.banco, *id, contrato);
    if (!alterados) return alterados.falha();
    // The read above is a separate step, so the row count is checked again here: if the contract
    // no longer matches by the time of the update, nothing is audited.
    if (*alterados != 1) return falha(std::string(texto_contrato_nao_encontrado));

    json detalhe;
    detalhe["antes"] = termos_do_contrato(antes.dia_vencimento, antes.inicio, antes.juros_mes_ppm,
                                          antes.multa_ppm, antes.vence_mes_seguinte);
    // Client and monthly value come from the stored contract, not from the input, and stand
    // outside antes and depois, which compare the five terms only.
    detalhe["cliente_id"] = antes.cliente_id;
    detalhe["contrato_id"] = *id;
    detalhe["depois"] = termos_do_contrato(contrato.dia_vencimento, inicio, contrato.juros_mes_ppm,
                                           contrato.multa_ppm, contrato.vence_mes_seguinte);
    detalhe["valor_mensal"] = antes.valor_mensal;
    if (auto auditado =
            auditar_honorarios(estado, usuario->login, "honorario_contrato_alterado", detalhe);
        !auditado)
        return auditado.falha();
    return ordered_json(*id);
}

// Ends or reactivates a contract by setting its flag; the row and its terms are not removed here.
RespostaComando honorarios_contrato_ativo(Aplicacao&, Estado& estado,
                                          const Argumentos& argumentos) {
    auto lidos = argumentos.ler(obrigatorio("id", ler_inteiro<std::int64_t>()),
                                obrigatorio("ativo", ler_booleano()));
    if (!lidos) return lidos.falha();
    const auto [id, ativo] = *lidos;

    auto usuario = exigir_escrita(estado, Permissao::gerenciar_honorarios);
    if (!usuario) return usuario.falha();

    auto alterados = dados::definir_contrato_ativo(*estado.banco, id, ativo);
    if (!alterados) return alterados.falha();
    // No read comes first, so the number of changed rows is what tells whether the id exists.
    if (*alterados != 1) return falha(std::string(texto_contrato_nao_encontrado));

    json detalhe;
    detalhe["ativo"] = ativo;
    detalhe["contrato_id"] = id;
    if (auto auditado =
            auditar_honorarios(estado, usuario->login, "honorario_contrato_ativo", detalhe);
        !auditado)
        return auditado.falha();
    return ordered_json(nullptr);
}

RespostaComando honorarios_contratos(Aplicacao&, Estado& estado, const Argumentos& argumentos) {
    auto lidos = argumentos.ler(opcional("busca", ler_texto()));
    if (!lidos) return lidos.falha();
    const auto& [busca] = *lidos;

    auto usuario = exigir_permissao(estado, Permissao::ver_honorarios);
    if (!usuario) return usuario.falha();

    // A missing search and an empty one reach the query as the same text.
    auto contratos =
        dados::listar_contratos(*estado.banco, dominio::texto_de_busca(busca.value_or("")));
    if (!contratos) return contratos.falha();
    // This second list does not depend on busca: typing a search narrows the contracts, not the
    // clients without one.
    auto sem_contrato = dados::listar_clientes_sem_contrato(*estado.banco);
    if (!sem_contrato) return sem_contrato.falha();

    ordered_json lista = ordered_json::array();
    for (const auto& contrato : *contratos)
        lista.push_back(serializar_contrato(contrato));
    ordered_json clientes = ordered_json::array();
    // Each client is sent as a two-element array and not as an object, for example [7, "Padaria"],
    // so the receiver reads the id and the name by position.
    for (const auto& [cliente_id, razao_social] : sem_contrato->clientes)
        clientes.push_back(ordered_json::array({cliente_id, razao_social}));

    ordered_json resposta;
    resposta["contratos"] = std::move(lista);
    resposta["sem_contrato"] = std::move(clientes);
    // The total is the query's own figure, not the length of the list sent beside it.
    resposta["sem_contrato_total"] = sem_contrato->total;
    return resposta;
}

RespostaComando honorarios_gerar(Aplicacao&, Estado& estado, const Argumentos& argumentos) {
    auto lidos = argumentos.ler(obrigatorio("competencia", ler_texto()));
    if (!lidos) return lidos.falha();
    const auto& [texto] = *lidos;

    auto usuario = exigir_escrita(estado, Permissao::gerenciar_honorarios);
    if (!usuario) return usuario.falha();

    const auto competencia = dominio::ler_competencia(texto);
    if (!competencia) return falha(std::string(kTextoCompetenciaInvalida));
    const dominio::Data hoje = dominio::data_de_hoje(estado.relogio);
    // Both ends of the window are accepted. With today in March 2025, March 2024 through April
    // 2025 pass, while February 2024 and May 2025 are refused. The check stands before the
    // generation, so a refused month creates nothing.
    if (*competencia < dominio::somar_meses(hoje.ano, hoje.mes, -12) ||
        dominio::somar_meses(hoje.ano, hoje.mes, 1) < *competencia)
        return falha(std::string(texto_geracao_fora_da_janela));

    auto gerado = dados::gerar_cobrancas(*estado.banco, *competencia);
    if (!gerado) return gerado.falha();

    // An explicit request is recorded even when criadas is 0; honorarios_painel records a
    // generation only if it created something.
    json detalhe;
    detalhe["competencia"] = dominio::exibir_competencia(*competencia);
    detalhe["criadas"] = gerado->criadas;
    if (auto auditado = auditar_honorarios(estado, usuario->login, "honorarios_gerados", detalhe);
        !auditado)
        return auditado.falha();
    return serializar_geracao(*gerado);
}

// Checks the sent filter part by part and leaves absent parts unset in the query's filter. Fine,
// interest and stage are worked out for each charge on every call.
RespostaComando honorarios_cobrancas(Aplicacao&, Estado& estado, const Argumentos& argumentos) {
    auto lidos = argumentos.ler(obrigatorio("filtro", leitor_filtro()));
    if (!lidos) return lidos.falha();
    const auto& [enviado] = *lidos;

    auto usuario = exigir_permissao(estado, Permissao::ver_honorarios);
    if (!usuario) return usuario.falha();

    dados::FiltroCobrancas filtro;
    if (enviado.competencia) {
        if (!dominio::ler_competencia(*enviado.competencia))
            return falha(std::string(kTextoCompetenciaInvalida));
        filtro.competencia = enviado.competencia;
    }
    if (enviado.situacao) {
        const auto& nomes = dados::nomes_situacao_filtro;
        const auto nome = std::find(nomes.begin(), nomes.end(), *enviado.situacao);
        if (nome == nomes.end()) return falha(std::string(texto_situacao_invalida));
        // The position of the name becomes the enum value, so nomes_situacao_filtro must list the
        // names in the order of SituacaoFiltro: a match at index 2 gives the enumerator with value
        // 2.
        filtro.situacao = static_cast<dados::SituacaoFiltro>(nome - nomes.begin());
    }
    filtro.cliente_id = enviado.cliente_id;
    // The same day serves the query and the calculation, so a call that runs across midnight
    // doesn't select charges by one date and compute their interest by another.
    const dominio::Data hoje = dominio::data_de_hoje(estado.relogio);

    auto cobrancas = dados::listar_cobrancas(*estado.banco, filtro, hoje);
    if (!cobrancas) return cobrancas.falha();
    ordered_json lista = ordered_json::array();
    // The loop variable is a non-const reference so that each charge can be moved into the
    // calculation; the elements of cobrancas must not be used after this.
    for (auto& cobranca : *cobrancas)
        lista.push_back(serializar_cobranca(dominio::calcular_encargos(std::move(cobranca), hoje)));
    return lista;
}

RespostaComando honorarios_painel(Aplicacao&, Estado& estado, const Argumentos& argumentos) {
    if (auto lidos = argumentos.ler(); !lidos) return lidos.falha();
    auto usuario = exigir_permissao(estado, Permissao::ver_honorarios);
    if (!usuario) return usuario.falha();

    const dominio::Data hoje = dominio::data_de_hoje(estado.relogio);
    // The generation has to precede the summary read below, or charges created by this very call
    // would be absent from its figures.
    if (papel_atual(*estado.estado_rede) != PapelRede::caixa) {
        const dominio::Competencia mes{hoje.ano, hoje.mes};
        auto gerado = dados::gerar_cobrancas(*estado.banco, mes);
        if (!gerado) return gerado.falha();
        // Opening the panel again once the month's charges exist creates none, and this test keeps
        // such visits out of the audit trail.
        if (gerado->criadas > 0) {
            json detalhe;
            // The action name is the same one honorarios_gerar records; this key tells the
            // automatic generation from a requested one.
            detalhe["ao_abrir_a_tela"] = true;
            detalhe["competencia"] = dominio::exibir_competencia(mes);
            detalhe["criadas"] = gerado->criadas;
            if (auto auditado =
                    auditar_honorarios(estado, usuario->login, "honorarios_gerados", detalhe);
                !auditado)
                return auditado.falha();
        }
    }

    auto resumo = dados::resumo_honorarios(*estado.banco, hoje);
    if (!resumo) return resumo.falha();
    auto pix = dados::ler_config_pix(*estado.banco);
    if (!pix) return pix.falha();

    ordered_json painel;
    serializar_campo_hoje(painel, hoje);
    painel["resumo"] = serializar_resumo(*resumo);
    // Only the presence of the PIX settings is answered, not their content.
    painel["pix_configurado"] = pix->has_value();
    return painel;
}

}  // namespace quorvel::app
