/*
 * Serves the fee screens: contracts, the monthly charges made from them, receipts, adjustments and
 * the office's Pix key. A command reads its arguments first, then checks the session with
 * exigir_permissao or, where changing data is its purpose, exigir_escrita, and only then reads or
 * writes fee data. Changes add their audit entry after the database call, several of them through
 * concluir_mudanca, which judges the number of rows changed. Nothing is kept between calls except
 * the static argument readers, each built on first use.
 */
#include "app/comandos/honorarios.hpp"

#include <algorithm>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <utility>

#include "app/estado/aplicacao.hpp"
#include "app/estado/estado.hpp"
#include "app/estado/estado_rede.hpp"
#include "app/servicos/auditar.hpp"
#include "app/servicos/autenticacao.hpp"
#include "app/servicos/autorizar.hpp"
#include "app/servicos/respostas.hpp"
#include "dados/honorarios.hpp"
#include "dominio/busca.hpp"
#include "dominio/honorarios.hpp"
#include "dominio/json.hpp"
#include "dominio/pix.hpp"
#include "dominio/regras_texto.hpp"

namespace quorvel::app {

namespace {

using dominio::ou_nulo;
using dominio::ou_nulo_detalhe;

using dominio::Permissao;
using json = nlohmann::json;
using ordered_json = nlohmann::ordered_json;

// No field is marked obrigatorio, so an incomplete contract passes the reader and is left for
// validar_contrato to judge. An unknown key or a contract sent as a list is refused here. The
// static is built once, on first use, and C++ makes that initialization thread-safe.
const Leitor<dominio::ContratoEntrada>& leitor_contrato() {
    using dominio::ContratoEntrada;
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
    // An absent filter stays empty and does not narrow the list. The text is kept as sent:
    // honorarios_cobrancas checks that it reads as a month.
    std::optional<std::string> competencia;
    // Must be one of dados::kNomesSituacaoFiltro; the reader accepts other texts, and the command
    // refuses them with its own sentence.
    std::optional<std::string> situacao;
    std::optional<std::int64_t> cliente_id;
};

// Each key is optional, but the filter object itself is required by the command. An unknown key is
// refused, so a misspelt filter gives an error instead of an unfiltered list.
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

// The Pix settings as typed. honorarios_pix_salvar normalises the key and trims the two texts
// before building the dados::ConfigPix that is stored.
struct ConfigPixEntrada {
    std::string chave_pix;
    std::string recebedor;
    std::string cidade;
};

// The three keys must come together: a save replaces the whole configuration, so there is no
// partial update to merge with the stored one.
const Leitor<ConfigPixEntrada>& leitor_config_pix() {
    static const Leitor<ConfigPixEntrada> leitor = ler_registro<ConfigPixEntrada>(
        "ConfigPixEntrada", ChavesDesconhecidas::Recusar, FormaLista::Recusar,
        {
            obrigatorio("chave_pix", &ConfigPixEntrada::chave_pix, ler_texto()),
            obrigatorio("recebedor", &ConfigPixEntrada::recebedor, ler_texto()),
            obrigatorio("cidade", &ConfigPixEntrada::cidade, ler_texto()),
        });
    return leitor;
}

// The form is read by its name in kNomesFormaPagamento, the table honorarios_cobranca_baixar later
// indexes by the enumeration's value for the audit. The order of that table and of the enumeration
// must therefore stay the same. The date is still plain text here; validar_baixa turns it into a
// date.
const Leitor<dominio::BaixaEntrada>& leitor_baixa() {
    using dominio::BaixaEntrada;
    static const Leitor<BaixaEntrada> leitor = ler_registro<BaixaEntrada>(
        "BaixaEntrada", ChavesDesconhecidas::Recusar, FormaLista::Recusar,
        {
            obrigatorio("pago_em", &BaixaEntrada::pago_em, ler_texto()),
            obrigatorio("valor_pago", &BaixaEntrada::valor_pago, ler_inteiro<std::int64_t>()),
            obrigatorio("forma", &BaixaEntrada::forma,
                        ler_enumeracao<dominio::FormaPagamento>(dominio::kNomesFormaPagamento)),
            opcional("observacao", &BaixaEntrada::observacao, ler_texto()),
        });
    return leitor;
}

// Both the percentage and the reason are required. Their limits are not checked here but by
// validar_reajuste, which also hands back the reason in the form to store.
const Leitor<dominio::ReajusteEntrada>& leitor_reajuste() {
    using dominio::ReajusteEntrada;
    static const Leitor<ReajusteEntrada> leitor = ler_registro<ReajusteEntrada>(
        "ReajusteEntrada", ChavesDesconhecidas::Recusar, FormaLista::Recusar,
        {
            obrigatorio("percentual_ppm", &ReajusteEntrada::percentual_ppm,
                        ler_inteiro<std::int64_t>()),
            obrigatorio("motivo", &ReajusteEntrada::motivo, ler_texto()),
        });
    return leitor;
}

// Holds the full, unmasked key, so it is for replies only; the audit entry masks the key instead.
// ordered_json keeps the keys in the order they are set here.
ordered_json serializar_config_pix(const dados::ConfigPix& config) {
    ordered_json objeto;
    objeto["chave_pix"] = config.chave_pix;
    objeto["recebedor"] = config.recebedor;
    objeto["cidade"] = config.cidade;
    return objeto;
}

// Writes straight into the reply's text instead of building a JSON tree, as a list may hold many
// contracts. The writer works in sequence, so each opened object must be closed before the next
// item begins. The two fields written with texto_ou_nulo appear as null when absent, so their keys
// are present in each contract.
void escrever_contrato(dominio::EscritorJson& j, const dados::Contrato& contrato) {
    j.abrir_objeto();
    j.inteiro("id", contrato.id);
    j.inteiro("cliente_id", contrato.cliente_id);
    j.texto("cliente", contrato.cliente);
    j.inteiro("valor_mensal", contrato.valor_mensal);
    j.inteiro("dia_vencimento", contrato.dia_vencimento);
    j.logico("vence_mes_seguinte", contrato.vence_mes_seguinte);
    j.texto("inicio", contrato.inicio);
    j.inteiro("multa_ppm", contrato.multa_ppm);
    j.inteiro("juros_mes_ppm", contrato.juros_mes_ppm);
    j.texto_ou_nulo("observacao", contrato.observacao);
    j.logico("ativo", contrato.ativo);
    j.texto_ou_nulo("ultimo_reajuste_em", contrato.ultimo_reajuste_em);
    j.fechar_objeto();
}

// Writes one charge with the figures calcular_encargos worked out for a given day. The stored
// amount goes out as valor, while encargos and total_hoje are computed on reading and depend on
// that day, so the same charge can show other figures tomorrow.
void escrever_cobranca(dominio::EscritorJson& j, const dominio::CobrancaComEncargos& calculada) {
    const dominio::Cobranca& c = calculada.cobranca;
    j.abrir_objeto();
    j.inteiro("id", c.id);
    j.inteiro("contrato_id", c.contrato_id);
    j.inteiro("cliente_id", c.cliente_id);
    j.texto("cliente", c.cliente);
    j.texto("competencia", c.competencia);
    j.inteiro("valor", c.valor);
    j.texto("vencimento", c.vencimento);
    j.inteiro("multa_ppm", c.multa_ppm);
    j.inteiro("juros_mes_ppm", c.juros_mes_ppm);
    j.texto("situacao", c.situacao);
    j.texto_ou_nulo("pago_em", c.pago_em);
    j.inteiro_ou_nulo("valor_pago", c.valor_pago);
    j.texto_ou_nulo("forma", c.forma);
    j.texto_ou_nulo("observacao", c.observacao);
    j.inteiro("contatos", c.contatos);
    j.texto_ou_nulo("ultimo_contato_em", c.ultimo_contato_em);
    // A nested object: dias_atraso, multa and juros belong to encargos, and the matching close
    // must come before total_hoje for that key to land on the charge itself.
    j.abrir_objeto("encargos");
    j.inteiro("dias_atraso", calculada.encargos.dias_atraso);
    j.inteiro("multa", calculada.encargos.multa);
    j.inteiro("juros", calculada.encargos.juros);
    j.fechar_objeto();
    j.inteiro("total_hoje", calculada.total_hoje);
    // The stage's name is found by using the enumeration's value as an index, so
    // kNomesEtapaCobranca must follow the enumeration's order. A charge without a stage gets an
    // explicit null, keeping the key present.
    if (calculada.etapa)
        j.texto("etapa", dominio::kNomesEtapaCobranca[static_cast<std::size_t>(*calculada.etapa)]);
    else
        j.nulo("etapa");
    j.fechar_objeto();
}

// Copies the totals as the query returned them; nothing is added up here, so a change in how a
// figure is counted belongs in dados::resumo_honorarios.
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
    // Used for both the before and the after of an edit, which gives the two objects the same keys
    // and lets them be compared one by one. Plain json sorts its keys, so the order of these
    // assignments does not show in the entry.
    json termos;
    termos["dia_vencimento"] = dia_vencimento;
    termos["inicio"] = inicio;
    termos["juros_mes_ppm"] = juros_mes_ppm;
    termos["multa_ppm"] = multa_ppm;
    termos["vence_mes_seguinte"] = vence_mes_seguinte;
    return termos;
}

// The end of a change made by one conditional statement: its data error, `recusa` unless it
// changed exactly one row, else the audit entry and `resposta`.
RespostaComando concluir_mudanca(Estado& estado, std::string_view login,
                                 const Resultado<std::int64_t, dados::ErroDados>& mudadas,
                                 std::string_view recusa, std::string_view acao,
                                 const json& detalhe, ordered_json resposta = nullptr) {
    // The order matters: the count can be read only once the data error is ruled out, and the
    // audit is written only for a change that took place. For example, a count of 0 returns recusa
    // and leaves no entry, while 1 goes on to auditar. A failed audit is answered as a failure
    // although the statement has already run.
    if (!mudadas) return mudadas.falha();
    if (*mudadas != 1) return falha(std::string(recusa));
    if (auto auditado = auditar(estado, login, acao, detalhe); !auditado) return auditado.falha();
    // Callers that pass no resposta answer a JSON null on success.
    return resposta;
}

}  // namespace

// Creates a contract when id is absent and edits that contract otherwise; both ways answer the
// contract's id. The two branches share the argument reading, the permission and the validation,
// so a rule added to validar_contrato applies to both.
RespostaComando honorarios_contrato_salvar(Aplicacao&, Estado& estado,
                                           const Argumentos& argumentos) {
    auto lidos = argumentos.ler(opcional("id", ler_inteiro<std::int64_t>()),
                                obrigatorio("contrato", leitor_contrato()));
    if (!lidos) return lidos.falha();
    // These names refer into lidos, which must stay alive and unmoved until the command ends.
    const auto& [id, entrada] = *lidos;

    auto usuario = exigir_escrita(estado, Permissao::gerenciar_honorarios);
    if (!usuario) return usuario.falha();

    auto validado = dominio::validar_contrato(entrada);
    if (!validado) return validado.falha();
    const dominio::ContratoValidado& contrato = *validado;
    // Turned into text once, because the audit entry and the comparison with the stored start
    // month both need that form.
    const std::string inicio = dominio::exibir_competencia(contrato.inicio);

    if (!id) {
        auto inserido = dados::inserir_contrato(*estado.banco, contrato, usuario->login);
        if (!inserido) return inserido.falha();
        // Built after the insert because it records the new id. Unlike the entry of an edit, it
        // lists the values flat and includes the monthly amount, as there is no earlier state to
        // set beside them.
        json detalhe;
        detalhe["cliente_id"] = contrato.cliente_id;
        detalhe["contrato_id"] = *inserido;
        detalhe["dia_vencimento"] = contrato.dia_vencimento;
        detalhe["inicio"] = inicio;
        detalhe["juros_mes_ppm"] = contrato.juros_mes_ppm;
        detalhe["multa_ppm"] = contrato.multa_ppm;
        detalhe["valor_mensal"] = contrato.valor_mensal;
        detalhe["vence_mes_seguinte"] = contrato.vence_mes_seguinte;
        if (auto auditado = auditar(estado, usuario->login, "honorario_contrato_criado", detalhe);
            !auditado)
            return auditado.falha();
        return ordered_json(*inserido);
    }

    // The stored contract is needed before the update, for the start-month rule and for the
    // audit's "antes". The result has two layers: the outer one tells a database failure, the
    // inner one an id that matches no contract.
    auto lido = dados::ler_contrato(*estado.banco, *id);
    if (!lido) return lido.falha();
    if (!*lido) return falha(std::string(kTextoContratoNaoEncontrado));
    const dados::Contrato& antes = **lido;

    // The start may be at most next month. With today in March 2025 the limit is "2025-04", so
    // "2025-05" is refused. Comparing texts gives the right order because the year comes first and
    // the month has two digits. A start equal to the stored one passes even beyond the limit, so
    // the other terms of such a contract can still be edited.
    const dominio::Data hoje = dominio::data_de_hoje(estado.relogio);
    const std::string limite =
        dominio::exibir_competencia(dominio::somar_meses(hoje.ano, hoje.mes, 1));
    if (inicio > limite && inicio != antes.inicio)
        return falha(std::string(kTextoInicioDepoisDoMesQueVem));

    // Not tested here: concluir_mudanca checks both the error and the row count. A contract that
    // vanished since the read above gives a count other than 1 and gets the not-found sentence.
    auto alterados = dados::alterar_contrato(*estado.banco, *id, contrato);

    json detalhe;
    detalhe["antes"] = termos_do_contrato(antes.dia_vencimento, antes.inicio, antes.juros_mes_ppm,
                                          antes.multa_ppm, antes.vence_mes_seguinte);
    // Client and monthly amount come from the stored contract, not from what was sent, since they
    // are not among the terms an edit changes. The amount changes through
    // honorarios_contrato_reajustar, which keeps its own record.
    detalhe["cliente_id"] = antes.cliente_id;
    detalhe["contrato_id"] = *id;
    detalhe["depois"] = termos_do_contrato(contrato.dia_vencimento, inicio, contrato.juros_mes_ppm,
                                           contrato.multa_ppm, contrato.vence_mes_seguinte);
    detalhe["valor_mensal"] = antes.valor_mensal;
    return concluir_mudanca(estado, usuario->login, alterados, kTextoContratoNaoEncontrado,
                            "honorario_contrato_alterado", detalhe, ordered_json(*id));
}

// Switches a contract on or off without reading it first. An id that matches no contract is
// noticed by the number of rows changed, which concluir_mudanca turns into the not-found sentence.
// Success answers null.
RespostaComando honorarios_contrato_ativo(Aplicacao&, Estado& estado,
                                          const Argumentos& argumentos) {
    auto lidos = argumentos.ler(obrigatorio("id", ler_inteiro<std::int64_t>()),
                                obrigatorio("ativo", ler_booleano()));
    if (!lidos) return lidos.falha();
    const auto [id, ativo] = *lidos;

    auto usuario = exigir_escrita(estado, Permissao::gerenciar_honorarios);
    if (!usuario) return usuario.falha();

    auto alterados = dados::definir_contrato_ativo(*estado.banco, id, ativo);

    json detalhe;
    detalhe["ativo"] = ativo;
    detalhe["contrato_id"] = id;
    return concluir_mudanca(estado, usuario->login, alterados, kTextoContratoNaoEncontrado,
                            "honorario_contrato_ativo", detalhe);
}

// Answers the contracts that match the search together with the clients that have none. The second
// list does not receive the search text, so it stays the same whatever is typed. Both queries
// finish before any text is written, so a failure of either gives a plain error and no
// half-written reply.
RespostaTexto honorarios_contratos(Aplicacao&, Estado& estado, const Argumentos& argumentos) {
    auto lidos = argumentos.ler(opcional("busca", ler_texto()));
    if (!lidos) return lidos.falha();
    const auto& [busca] = *lidos;

    auto usuario = exigir_permissao(estado, Permissao::ver_honorarios);
    if (!usuario) return usuario.falha();

    // A missing search becomes an empty text, and goes through the same texto_de_busca as a typed
    // one.
    auto contratos =
        dados::listar_contratos(*estado.banco, dominio::texto_de_busca(busca.value_or("")));
    if (!contratos) return contratos.falha();
    auto sem_contrato = dados::listar_clientes_sem_contrato(*estado.banco);
    if (!sem_contrato) return sem_contrato.falha();

    std::string texto;
    // A size estimate to avoid repeated growth, not a limit: 100 contracts and 10 clients reserve
    // 32000 + 640 + 64 = 32704 bytes. Longer names or notes only make the string grow.
    texto.reserve(contratos->size() * 320 + sem_contrato->clientes.size() * 64 + 64);
    dominio::EscritorJson j(texto);
    j.abrir_objeto();
    j.abrir_lista("contratos");
    for (const auto& contrato : *contratos)
        escrever_contrato(j, contrato);
    j.fechar_lista();
    j.abrir_lista("sem_contrato");
    // Each client is a two-item list, id then name, and not an object. The reader goes by
    // position, so swapping the two writes would break it without any key to show it.
    for (const auto& [cliente_id, razao_social] : sem_contrato->clientes) {
        j.abrir_lista();
        j.item_inteiro(cliente_id);
        j.item_texto(razao_social);
        j.fechar_lista();
    }
    j.fechar_lista();
    // Taken from the query's own total and not from the length of the list above, so the two need
    // not be equal.
    j.inteiro("sem_contrato_total", sem_contrato->total);
    j.fechar_objeto();
    return texto;
}

// Creates the charges of one chosen month, at the user's request. The month must read as a valid
// competencia and fall inside a window around today; the count created goes to the audit and the
// result to the reply.
RespostaComando honorarios_gerar(Aplicacao&, Estado& estado, const Argumentos& argumentos) {
    auto lidos = argumentos.ler(obrigatorio("competencia", ler_texto()));
    if (!lidos) return lidos.falha();
    const auto& [texto] = *lidos;

    auto usuario = exigir_escrita(estado, Permissao::gerenciar_honorarios);
    if (!usuario) return usuario.falha();

    const auto competencia = dominio::ler_competencia(texto);
    if (!competencia) return falha(std::string(kTextoCompetenciaInvalida));
    const dominio::Data hoje = dominio::data_de_hoje(estado.relogio);
    // Both ends are included. With today in March 2025, 2024-03 up to 2025-04 is accepted, while
    // 2024-02 and 2025-05 are refused. The window follows the clock in estado, so a wrong date on
    // the machine moves it.
    if (*competencia < dominio::somar_meses(hoje.ano, hoje.mes, -12) ||
        dominio::somar_meses(hoje.ano, hoje.mes, 1) < *competencia)
        return falha(std::string(kTextoGeracaoForaDaJanela));

    auto gerado = dados::gerar_cobrancas(*estado.banco, *competencia);
    if (!gerado) return gerado.falha();

    // Written even when no charge was created, because someone asked for the generation;
    // honorarios_painel, which generates unasked, records only a count above zero.
    json detalhe;
    detalhe["competencia"] = dominio::exibir_competencia(*competencia);
    detalhe["criadas"] = gerado->criadas;
    if (auto auditado = auditar(estado, usuario->login, "honorarios_gerados", detalhe); !auditado)
        return auditado.falha();
    return serializar_geracao(*gerado);
}

// Lists charges with the late fees worked out for today. The filter is checked and converted
// first, then the rows are written as text one by one as the query delivers them.
RespostaTexto honorarios_cobrancas(Aplicacao&, Estado& estado, const Argumentos& argumentos) {
    auto lidos = argumentos.ler(obrigatorio("filtro", leitor_filtro()));
    if (!lidos) return lidos.falha();
    const auto& [enviado] = *lidos;

    auto usuario = exigir_permissao(estado, Permissao::ver_honorarios);
    if (!usuario) return usuario.falha();

    dados::FiltroCobrancas filtro;
    // The parse serves only as a check; the query receives the text as sent.
    if (enviado.competencia) {
        if (!dominio::ler_competencia(*enviado.competencia))
            return falha(std::string(kTextoCompetenciaInvalida));
        filtro.competencia = enviado.competencia;
    }
    // The name's position in the table becomes the enumeration's value: the third name, at
    // position 2, is cast to the value 2. kNomesSituacaoFiltro must therefore keep the order of
    // SituacaoFiltro. Without a sent value the filter keeps its own default.
    if (enviado.situacao) {
        const auto& nomes = dados::kNomesSituacaoFiltro;
        const auto nome = std::find(nomes.begin(), nomes.end(), *enviado.situacao);
        if (nome == nomes.end()) return falha(std::string(kTextoSituacaoInvalida));
        filtro.situacao = static_cast<dados::SituacaoFiltro>(nome - nomes.begin());
    }
    filtro.cliente_id = enviado.cliente_id;
    // Read once and used for both the query and the fees, so a list made around midnight does not
    // mix two days.
    const dominio::Data hoje = dominio::data_de_hoje(estado.relogio);

    return dominio::lista_lida_em_texto(
        dados::kLimiteCobrancas * 448 + 2,
        [&](const auto& cada) {
            // The query calls cada for each row, so the charges need not first be gathered in a
            // vector. The captures by reference hold because the walk takes place inside this
            // call.
            return dados::percorrer_cobrancas(*estado.banco, filtro, hoje, cada);
        },
        [hoje](dominio::EscritorJson& j, dominio::Cobranca&& cobranca) {
            // The charge is moved into the calculation, which returns it together with its fees,
            // so its texts need not be copied for each row.
            escrever_cobranca(j, dominio::calcular_encargos(std::move(cobranca), hoje));
        });
}

// Answers the figures at the top of the fee screen, but first creates this month's charges if they
// are still to be made. Opening the screen can therefore write to the database, even though the
// user needs only the permission to view.
RespostaComando honorarios_painel(Aplicacao&, Estado& estado, const Argumentos& argumentos) {
    if (auto lidos = argumentos.ler(); !lidos) return lidos.falha();
    auto usuario = exigir_permissao(estado, Permissao::ver_honorarios);
    if (!usuario) return usuario.falha();

    const dominio::Data hoje = dominio::data_de_hoje(estado.relogio);
    // exigir_permissao does not ask for the right to write, so this test is what keeps a machine
    // in the caixa role from generating. Such a machine goes straight to the summary and shows the
    // charges that already exist.
    if (papel_atual(*estado.estado_rede) != PapelRede::caixa) {
        const dominio::Competencia mes{hoje.ano, hoje.mes};
        auto gerado = dados::gerar_cobrancas(*estado.banco, mes);
        if (!gerado) return gerado.falha();
        // Without this condition each opening of the screen would add an audit entry, even when
        // there was nothing to create. The flag ao_abrir_a_tela tells these entries from those of
        // honorarios_gerar, which share the same action name.
        if (gerado->criadas > 0) {
            json detalhe;
            detalhe["ao_abrir_a_tela"] = true;
            detalhe["competencia"] = dominio::exibir_competencia(mes);
            detalhe["criadas"] = gerado->criadas;
            if (auto auditado = auditar(estado, usuario->login, "honorarios_gerados", detalhe);
                !auditado)
                return auditado.falha();
        }
    }

    // Comes after the generation so that the totals already count the charges just created.
    auto resumo = dados::resumo_honorarios(*estado.banco, hoje);
    if (!resumo) return resumo.falha();
    auto pix = dados::ler_config_pix(*estado.banco);
    if (!pix) return pix.falha();

    ordered_json painel;
    serializar_campo_hoje(painel, hoje);
    painel["resumo"] = serializar_resumo(*resumo);
    // Tells only whether a configuration exists; the key itself is left to honorarios_pix_obter.
    painel["pix_configurado"] = pix->has_value();
    return painel;
}

// Replaces the Pix configuration that payment codes are made from. It asks for more than the other
// changes: the write permission, then the dono profile, then the user's password again. The new
// values are normalised and tried out before they are stored.
RespostaComando honorarios_pix_salvar(Aplicacao& app, Estado& estado,
                                      const Argumentos& argumentos) {
    auto lidos = argumentos.ler(obrigatorio("config", leitor_config_pix()),
                                obrigatorio("senha", ler_texto()));
    if (!lidos) return lidos.falha();
    const auto& [config, senha] = *lidos;

    auto usuario = exigir_escrita(estado, Permissao::gerenciar_honorarios);
    if (!usuario) return usuario.falha();
    if (usuario->perfil != dominio::Perfil::dono) return falha(std::string(kTextoSoSocioPix));
    // The password is checked for the login of the current session, so an open session alone is
    // not enough to redirect payments. Whatever the reason for the failure, the answer is the same
    // wrong-password sentence.
    if (!autenticar(estado, usuario->login, senha, Permissao::gerenciar_honorarios,
                    kTextoSenhaIncorreta, app.servicos.numero_suporte))
        return falha(std::string(kTextoSenhaIncorreta));

    // Must be read before the write below, which replaces it; the audit entry compares old and
    // new.
    auto anterior = dados::ler_config_pix(*estado.banco);
    if (!anterior) return anterior.falha();
    auto chave = dominio::normalizar_chave_pix(config.chave_pix);
    if (!chave) return chave.falha();
    // The limits, 60 for the receiver and 40 for the city, are applied before the trial and the
    // write, so what is tested is exactly what is stored.
    const dados::ConfigPix nova{*chave, dominio::limpar_texto_ate(config.recebedor, 60),
                                dominio::limpar_texto_ate(config.cidade, 40)};
    // A trial run without amount or txid, whose code is thrown away. Settings that cannot produce
    // a code are refused here, before they replace working ones, and not later when someone tries
    // to charge a client.
    if (auto teste = dominio::pix_copia_e_cola(nova.chave_pix, nova.recebedor, nova.cidade,
                                               std::nullopt, std::nullopt);
        !teste)
        return teste.falha();
    if (auto gravado = dados::gravar_config_pix(*estado.banco, nova, usuario->login); !gravado)
        return gravado.falha();

    json detalhe;
    // Both keys are masked, because audit entries are kept and read apart from the settings. The
    // previous key and receiver are null the first time a configuration is saved.
    detalhe["chave"] = dominio::mascarar_chave(nova.chave_pix);
    detalhe["chave_anterior"] =
        *anterior ? json(dominio::mascarar_chave((*anterior)->chave_pix)) : json(nullptr);
    detalhe["cidade"] = nova.cidade;
    detalhe["recebedor"] = nova.recebedor;
    detalhe["recebedor_anterior"] = *anterior ? json((*anterior)->recebedor) : json(nullptr);
    // True whenever a configuration existed before, even if the same key is saved again; it does
    // not compare the two.
    detalhe["trocou"] = anterior->has_value();
    if (auto auditado = auditar(estado, usuario->login, "honorario_pix_configurado", detalhe);
        !auditado)
        return auditado.falha();
    return serializar_config_pix(nova);
}

// Answers null when nothing is configured yet, which is not an error. The permission to view is
// enough, and the key goes out unmasked.
RespostaComando honorarios_pix_obter(Aplicacao&, Estado& estado, const Argumentos& argumentos) {
    if (auto lidos = argumentos.ler(); !lidos) return lidos.falha();
    auto usuario = exigir_permissao(estado, Permissao::ver_honorarios);
    if (!usuario) return usuario.falha();
    auto config = dados::ler_config_pix(*estado.banco);
    if (!config) return config.falha();
    if (!*config) return ordered_json(nullptr);
    return serializar_config_pix(**config);
}

// Makes the Pix code for one open charge, with today's fees included. Nothing is stored: a code
// made on a later day may carry another amount. The configuration is looked up first, so without
// one the user is told to register it whatever the id.
RespostaComando honorarios_cobranca_pix(Aplicacao&, Estado& estado, const Argumentos& argumentos) {
    auto lidos = argumentos.ler(obrigatorio("id", ler_inteiro<std::int64_t>()));
    if (!lidos) return lidos.falha();
    const auto [id] = *lidos;

    auto usuario = exigir_permissao(estado, Permissao::ver_honorarios);
    if (!usuario) return usuario.falha();

    auto config = dados::ler_config_pix(*estado.banco);
    if (!config) return config.falha();
    if (!*config) return falha(std::string(kTextoCadastrePix));
    auto cobranca = dados::buscar_cobranca(*estado.banco, id);
    if (!cobranca) return cobranca.falha();
    if (!*cobranca) return falha(std::string(kTextoCobrancaNaoEncontrada));
    // A paid or cancelled charge gets no code, so that it is not paid a second time.
    if ((*cobranca)->situacao != dominio::kSituacaoAberta)
        return falha(std::string(kTextoCobrancaNaoAberta));

    const dominio::Data hoje = dominio::data_de_hoje(estado.relogio);
    std::optional<std::string> txid;
    // A month that cannot be read, or an identifier of more than 25 characters, leaves the code
    // without a txid. It is dropped whole and not cut, as a cut one could stand for another
    // charge.
    if (const auto competencia = dominio::ler_competencia((*cobranca)->competencia)) {
        txid = dominio::txid_cobranca(id, competencia->ano, competencia->mes);
        if (txid->size() > 25) txid.reset();
    }
    // The charge is moved away here, so anything needed from it, such as the month used for the
    // txid, has to be read above this line.
    const std::int64_t total = dominio::calcular_encargos(std::move(**cobranca), hoje).total_hoje;

    // The stored key is normalised again before use, so a stored value that no longer passes gives
    // an error and not a code with a bad key.
    auto chave = dominio::normalizar_chave_pix((*config)->chave_pix);
    if (!chave) return chave.falha();
    // The amount parameter is unsigned: without std::max a total of -5 would wrap to 2^64 - 5. The
    // optional view points into txid, which stays alive past this call.
    auto codigo =
        dominio::pix_copia_e_cola(*chave, (*config)->recebedor, (*config)->cidade,
                                  static_cast<std::uint64_t>(std::max<std::int64_t>(total, 0)),
                                  txid ? std::optional<std::string_view>(*txid) : std::nullopt);
    if (!codigo) return codigo.falha();

    ordered_json resposta;
    resposta["copia_e_cola"] = *codigo;
    resposta["valor"] = total;
    return resposta;
}

// Records that a charge was paid. The checks run from the cheapest on: the receipt by itself
// against today's date, then the stored charge, then the two together. Whether the charge is still
// open is left to the update itself.
RespostaComando honorarios_cobranca_baixar(Aplicacao&, Estado& estado,
                                           const Argumentos& argumentos) {
    auto lidos = argumentos.ler(obrigatorio("id", ler_inteiro<std::int64_t>()),
                                obrigatorio("baixa", leitor_baixa()));
    if (!lidos) return lidos.falha();
    const auto& [id, baixa] = *lidos;

    auto usuario = exigir_escrita(estado, Permissao::gerenciar_honorarios);
    if (!usuario) return usuario.falha();
    const dominio::Data hoje = dominio::data_de_hoje(estado.relogio);
    auto validada = dominio::validar_baixa(baixa, hoje);
    if (!validada) return validada.falha();

    auto lida = dados::buscar_cobranca(*estado.banco, id);
    if (!lida) return lida.falha();
    if (!*lida) return falha(std::string(kTextoCobrancaNaoEncontrada));
    // A reference into lida, used up to the audit entry; it shows the charge as it stood before
    // the payment.
    const dominio::Cobranca& cobranca = **lida;
    const std::string pago_em = dominio::exibir_data(validada->pago_em);
    // The receipt may not be earlier than the first day of the charge's month: for "2025-03" the
    // bound is "2025-03-01", so "2025-02-28" is refused and "2025-03-01" passes. The text
    // comparison holds only while both sides are written year first with padded month and day.
    if (pago_em < cobranca.competencia + "-01")
        return falha(std::string(kTextoRecebimentoAntesDoMes));
    // Compared with the charge's own amount, without late fees. For a valor of 50000, a receipt of
    // 49999 needs a note, while 50000 does not, even when fees made today's total higher.
    const bool a_menor = validada->valor_pago < cobranca.valor;
    if (a_menor && !validada->observacao) return falha(std::string(kTextoRecebidoAMenor));

    // The state is not tested beforehand, as another user could change it between the read and the
    // write. If the charge is no longer open, the count of changed rows is not 1 and
    // concluir_mudanca answers with kTextoCobrancaNaoAberta.
    auto pagas =
        dados::registrar_pagamento(*estado.banco, id, validada->pago_em, validada->valor_pago,
                                   baixa.forma, validada->observacao, usuario->login);

    json detalhe;
    detalhe["a_menor"] = a_menor;
    detalhe["cobranca_id"] = id;
    detalhe["forma"] = dominio::kNomesFormaPagamento[static_cast<std::size_t>(baixa.forma)];
    detalhe["observacao"] = ou_nulo_detalhe(validada->observacao);
    detalhe["pago_em"] = pago_em;
    detalhe["valor_da_cobranca"] = cobranca.valor;
    detalhe["valor_pago"] = validada->valor_pago;
    detalhe["vencimento"] = cobranca.vencimento;
    return concluir_mudanca(estado, usuario->login, pagas, kTextoCobrancaNaoAberta,
                            "honorario_recebido", detalhe);
}

// Cancels an open charge and requires a reason. The charge is not read first, so an unknown id and
// a charge that is not open get the same sentence, kTextoSoAbertaCancela.
RespostaComando honorarios_cobranca_cancelar(Aplicacao&, Estado& estado,
                                             const Argumentos& argumentos) {
    auto lidos = argumentos.ler(obrigatorio("id", ler_inteiro<std::int64_t>()),
                                obrigatorio("motivo", ler_texto()));
    if (!lidos) return lidos.falha();
    const auto& [id, texto_motivo] = *lidos;

    auto usuario = exigir_escrita(estado, Permissao::gerenciar_honorarios);
    if (!usuario) return usuario.falha();
    // The result has two layers: the outer failure means the text was not accepted, the inner
    // empty value that there was no reason in it. The second is tested apart because
    // texto_honorarios itself allows a missing text. Past both tests **motivo is the cleaned text,
    // used for the row and the audit alike.
    auto motivo = dominio::texto_honorarios(texto_motivo);
    if (!motivo) return motivo.falha();
    if (!*motivo)
        return dominio::falha_honorarios(dominio::ErroHonorarios::Tipo::MotivoCancelamentoVazio);

    auto canceladas = dados::cancelar_cobranca(*estado.banco, id, **motivo);

    json detalhe;
    detalhe["cobranca_id"] = id;
    detalhe["motivo"] = **motivo;
    return concluir_mudanca(estado, usuario->login, canceladas, kTextoSoAbertaCancela,
                            "honorario_cobranca_cancelada", detalhe);
}

// Undoes a receipt, putting a paid charge back to open. An unknown id is told apart by the read,
// while a charge that is not paid is refused through the row count with kTextoSoPagaReabre.
RespostaComando honorarios_cobranca_reabrir(Aplicacao&, Estado& estado,
                                            const Argumentos& argumentos) {
    auto lidos = argumentos.ler(obrigatorio("id", ler_inteiro<std::int64_t>()));
    if (!lidos) return lidos.falha();
    const auto [id] = *lidos;

    auto usuario = exigir_escrita(estado, Permissao::gerenciar_honorarios);
    if (!usuario) return usuario.falha();
    // Read before the reopening so that the audit entry can keep the form, date and amount of the
    // receipt being undone.
    auto lida = dados::buscar_cobranca(*estado.banco, id);
    if (!lida) return lida.falha();
    if (!*lida) return falha(std::string(kTextoCobrancaNaoEncontrada));

    auto reabertas = dados::reabrir_cobranca(*estado.banco, id);

    json detalhe;
    detalhe["cobranca_id"] = id;
    detalhe["forma"] = ou_nulo_detalhe((*lida)->forma);
    detalhe["pago_em"] = ou_nulo_detalhe((*lida)->pago_em);
    detalhe["valor_pago"] = ou_nulo_detalhe((*lida)->valor_pago);
    return concluir_mudanca(estado, usuario->login, reabertas, kTextoSoPagaReabre,
                            "honorario_baixa_desfeita", detalhe);
}

// Counts one more contact with the client about an open charge, dated today. Each successful call
// counts, so two calls on the same day are two separate updates and two audit entries. A count
// other than 1 is answered with kTextoCobrancaNaoAberta.
RespostaComando honorarios_cobranca_contato(Aplicacao&, Estado& estado,
                                            const Argumentos& argumentos) {
    auto lidos = argumentos.ler(obrigatorio("id", ler_inteiro<std::int64_t>()));
    if (!lidos) return lidos.falha();
    const auto [id] = *lidos;

    auto usuario = exigir_escrita(estado, Permissao::gerenciar_honorarios);
    if (!usuario) return usuario.falha();
    const dominio::Data hoje = dominio::data_de_hoje(estado.relogio);
    auto contadas = dados::contar_contato(*estado.banco, id, hoje);

    json detalhe;
    detalhe["cobranca_id"] = id;
    return concluir_mudanca(estado, usuario->login, contadas, kTextoCobrancaNaoAberta,
                            "honorario_cliente_cobrado", detalhe);
}

// Applies a percentage to the contract's monthly amount and answers the new amount. The
// calculation happens here, between a read and a write, so the write is given the old amount to
// notice a change made in between.
RespostaComando honorarios_contrato_reajustar(Aplicacao&, Estado& estado,
                                              const Argumentos& argumentos) {
    auto lidos = argumentos.ler(obrigatorio("id", ler_inteiro<std::int64_t>()),
                                obrigatorio("reajuste", leitor_reajuste()));
    if (!lidos) return lidos.falha();
    const auto& [id, reajuste] = *lidos;

    auto usuario = exigir_escrita(estado, Permissao::gerenciar_honorarios);
    if (!usuario) return usuario.falha();
    // Despite the check in its name, this also returns the reason to store; the text in
    // reajuste.motivo is not used again.
    auto motivo = dominio::validar_reajuste(reajuste);
    if (!motivo) return motivo.falha();

    auto contrato = dados::ler_contrato(*estado.banco, id);
    if (!contrato) return contrato.falha();
    if (!*contrato) return falha(std::string(kTextoContratoNaoEncontrado));
    const std::int64_t antes = (*contrato)->valor_mensal;
    auto depois = dominio::valor_reajustado(antes, reajuste.percentual_ppm);
    if (!depois) return depois.falha();

    // Receives both the amount read and the amount computed. If the contract was read at 100000
    // and another user has since adjusted it, the result is false and the user is told that the
    // contract changed, so a new value computed from an outdated one does not replace the other
    // change.
    auto aplicado = dados::gravar_reajuste(*estado.banco, id, antes, *depois,
                                           reajuste.percentual_ppm, *motivo, usuario->login);
    if (!aplicado) return aplicado.falha();
    if (!*aplicado) return falha(std::string(kTextoContratoMudou));

    json detalhe;
    detalhe["antes"] = antes;
    detalhe["contrato_id"] = id;
    detalhe["depois"] = *depois;
    detalhe["motivo"] = *motivo;
    detalhe["percentual_ppm"] = reajuste.percentual_ppm;
    // Does not go through concluir_mudanca because gravar_reajuste answers yes or no and not a row
    // count; the order is the same, with the entry written only after a successful change.
    if (auto auditado = auditar(estado, usuario->login, "honorario_reajustado", detalhe); !auditado)
        return auditado.falha();
    return ordered_json(*depois);
}

// Lists the adjustments recorded for one contract, in the order the query gives. The contract
// itself is not looked up, so there is no not-found answer here. Note the argument's name,
// contratoId, where the other commands of a single contract use id.
RespostaComando honorarios_reajustes(Aplicacao&, Estado& estado, const Argumentos& argumentos) {
    auto lidos = argumentos.ler(obrigatorio("contratoId", ler_inteiro<std::int64_t>()));
    if (!lidos) return lidos.falha();
    const auto [contrato_id] = *lidos;

    auto usuario = exigir_permissao(estado, Permissao::ver_honorarios);
    if (!usuario) return usuario.falha();
    auto reajustes = dados::listar_reajustes(*estado.banco, contrato_id);
    if (!reajustes) return reajustes.falha();
    // Started as an array so that a contract without adjustments answers an empty list; a
    // default-built value would be null.
    ordered_json lista = ordered_json::array();
    for (const auto& r : *reajustes) {
        ordered_json objeto;
        objeto["valor_antes"] = r.valor_antes;
        objeto["valor_depois"] = r.valor_depois;
        objeto["percentual_ppm"] = r.percentual_ppm;
        objeto["motivo"] = r.motivo;
        objeto["feito_por"] = r.feito_por;
        objeto["feito_em"] = r.feito_em;
        lista.push_back(std::move(objeto));
    }
    return lista;
}

}  // namespace quorvel::app
