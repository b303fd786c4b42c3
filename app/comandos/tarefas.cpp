/*
 * Serves the commands of the task board: saving, cancelling and moving a task, marking its
 * checklist steps, and reading the board, one task or the load per person. Each command reads its
 * arguments, then checks the user's permission, and only then runs the task queries. Changes to an
 * existing task also pass exigir_dono_da_tarefa, directly or through exigir_tarefa_aberta, which
 * hands back the task's situation for the rules that follow. Saving, cancelling and moving end
 * with an audit record, written only once the change itself has succeeded.
 */
#include "app/comandos/tarefas.hpp"

#include <algorithm>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <utility>

#include "app/estado/estado.hpp"
#include "app/servicos/auditar.hpp"
#include "dados/obrigacoes.hpp"
#include "dados/tarefas.hpp"
#include "dados/usuarios.hpp"
#include "dominio/calendario.hpp"
#include "dominio/json.hpp"

namespace quorvel::app {

namespace {

using dominio::ou_nulo;
using dominio::ou_nulo_detalhe;

using dominio::ErroTarefa;
using dominio::Permissao;
using dominio::SituacaoTarefa;
using json = nlohmann::json;
using ordered_json = nlohmann::ordered_json;

// Checks only the shape of the input; the rules on its content are left to validar_tarefa, which
// tarefa_salvar calls after the permission check. Unknown keys are refused, so a misspelt field
// fails instead of being silently lost. The reader is built once, on first use, and shared by
// later calls.
const Leitor<dominio::TarefaEntrada>& leitor_tarefa() {
    using dominio::TarefaEntrada;
    static const Leitor<TarefaEntrada> leitor = ler_registro<TarefaEntrada>(
        "TarefaEntrada", ChavesDesconhecidas::Recusar, FormaLista::Aceitar,
        {
            facultativo("titulo", &TarefaEntrada::titulo, ler_texto()),
            facultativo("descricao", &TarefaEntrada::descricao, ler_texto()),
            opcional("cliente_id", &TarefaEntrada::cliente_id, ler_inteiro<std::int64_t>()),
            opcional("responsavel_id", &TarefaEntrada::responsavel_id, ler_inteiro<std::int64_t>()),
            opcional("prazo", &TarefaEntrada::prazo, ler_texto()),
            facultativo("prioridade", &TarefaEntrada::prioridade,
                        ler_enumeracao<dominio::Prioridade>(dominio::kNomesPrioridade)),
            facultativo("recorrencia", &TarefaEntrada::recorrencia,
                        ler_enumeracao<dominio::Recorrencia>(dominio::kNomesRecorrencia)),
            facultativo("checklist", &TarefaEntrada::checklist, ler_lista(ler_texto())),
        });
    return leitor;
}

// No field is marked obrigatorio. Unlike leitor_tarefa, it refuses the list form of the record.
const Leitor<dados::FiltroQuadro>& leitor_filtro() {
    using dados::FiltroQuadro;
    static const Leitor<FiltroQuadro> leitor = ler_registro<FiltroQuadro>(
        "FiltroTarefas", ChavesDesconhecidas::Recusar, FormaLista::Recusar,
        {
            opcional("responsavel_id", &FiltroQuadro::responsavel_id, ler_inteiro<std::int64_t>()),
            opcional("cliente_id", &FiltroQuadro::cliente_id, ler_inteiro<std::int64_t>()),
            facultativo("busca", &FiltroQuadro::busca, ler_texto()),
            facultativo("encerradas", &FiltroQuadro::encerradas, ler_booleano()),
        });
    return leitor;
}

Leitor<SituacaoTarefa> ler_situacao() {
    return ler_enumeracao<SituacaoTarefa>(dominio::kNomesSituacaoTarefa);
}

// Used by both tarefas_listar and tarefa_detalhe, so a key added or renamed here changes both
// answers. Fields that may be empty go through the `_ou_nulo` calls, which keep the key present
// with null.
void escrever_tarefa(dominio::EscritorJson& j, const dados::LinhaTarefa& linha) {
    j.abrir_objeto();
    j.inteiro("id", linha.id);
    j.texto("titulo", linha.titulo);
    j.texto_ou_nulo("descricao", linha.descricao);
    j.inteiro_ou_nulo("cliente_id", linha.cliente_id);
    j.texto_ou_nulo("cliente", linha.cliente);
    j.inteiro_ou_nulo("responsavel_id", linha.responsavel_id);
    j.texto_ou_nulo("responsavel", linha.responsavel);
    j.texto_ou_nulo("prazo", linha.prazo);
    j.texto("prioridade", linha.prioridade);
    j.texto("recorrencia", linha.recorrencia);
    j.texto("situacao", linha.situacao);
    j.texto("criado_por", linha.criado_por);
    j.texto("criado_em", linha.criado_em);
    j.texto_ou_nulo("concluida_em", linha.concluida_em);
    j.texto_ou_nulo("motivo_cancelamento", linha.motivo_cancelamento);
    j.inteiro("itens_total", linha.itens_total);
    j.inteiro("itens_feitos", linha.itens_feitos);
    j.logico("atrasada", linha.atrasada);
    j.fechar_objeto();
}

ordered_json serializar_passo(const dados::PassoTarefa& passo) {
    ordered_json objeto;
    objeto["ordem"] = passo.ordem;
    objeto["texto"] = passo.texto;
    objeto["feito"] = passo.feito;
    return objeto;
}

// The id can be absent, and the interface then gets null beside the name; it must not use the id
// as a key that is present in every row.
ordered_json serializar_carga(const dados::CargaResponsavel& carga) {
    ordered_json objeto;
    objeto["responsavel_id"] = ou_nulo(carga.responsavel_id);
    objeto["nome"] = carga.nome;
    objeto["a_fazer"] = carga.a_fazer;
    objeto["fazendo"] = carga.fazendo;
    objeto["atrasadas"] = carga.atrasadas;
    objeto["nesta_semana"] = carga.nesta_semana;
    return objeto;
}

// Answers false instead of refusing: a user without this permission may still change a task when
// pode_alterar_tarefa allows it by the logins.
bool gerencia_tarefas(const UsuarioSessao& usuario) {
    return std::find(usuario.permissoes.begin(), usuario.permissoes.end(),
                     Permissao::gerenciar_tarefas) != usuario.permissoes.end();
}

// exigir_dono_da_tarefa, then a closed task refused for a change of its content.
Resultado<SituacaoTarefa> exigir_tarefa_aberta(Estado& estado, const UsuarioSessao& usuario,
                                               std::int64_t id) {
    // Ownership comes before the closed check, so a user with no right to the task gets that
    // refusal whatever its situation is.
    auto situacao = exigir_dono_da_tarefa(*estado.banco, usuario, id);
    if (!situacao) return situacao.falha();
    if (dominio::tarefa_encerrada(*situacao))
        return dominio::falha_tarefa(ErroTarefa::TarefaEncerrada);
    return *situacao;
}

}  // namespace

// Tells three failures apart: the query failed, the task does not exist, or this user may not
// change it. On success it returns the situation read in the same query, which saves callers a
// second read. It does not refuse closed tasks; callers that need that use exigir_tarefa_aberta.
Resultado<SituacaoTarefa> exigir_dono_da_tarefa(dados::Banco& banco, const UsuarioSessao& usuario,
                                                std::int64_t id) {
    auto dono = dados::ler_dono_tarefa(banco, id);
    if (!dono) return dono.falha();
    if (!*dono) return falha(std::string(dominio::kTextoTarefaNaoEncontrada));
    // The first dereference opens the query's result, the second the optional row, both tested
    // above.
    const dados::DonoTarefa& tarefa = **dono;
    if (!dominio::pode_alterar_tarefa(gerencia_tarefas(usuario), usuario.login, tarefa.criado_por,
                                      tarefa.login_responsavel))
        return falha(std::string(dominio::kTextoSoTarefasProprias));
    return tarefa.situacao;
}

// Creates a task when `id` is absent and changes that task when it is present; both answer the
// task's id. Validation comes before any task query, so invalid content is refused without looking
// the task up.
RespostaComando tarefa_salvar(Aplicacao&, Estado& estado, const Argumentos& argumentos) {
    auto lidos = argumentos.ler(opcional("id", ler_inteiro<std::int64_t>()),
                                obrigatorio("tarefa", leitor_tarefa()));
    if (!lidos) return lidos.falha();
    auto [id, entrada] = std::move(*lidos);

    auto usuario = exigir_escrita(estado, Permissao::criar_tarefas);
    if (!usuario) return usuario.falha();

    auto tarefa = dominio::validar_tarefa(entrada);
    if (!tarefa) return tarefa.falha();

    // A new task has no owner or situation to check yet, so creating one needs only the permission
    // above.
    if (id) {
        if (auto aberta = exigir_tarefa_aberta(estado, *usuario, *id); !aberta)
            return aberta.falha();
    }

    // Two levels again: a failed query returns its own error, while a query that ran and answered
    // false means that the client or the responsible person given cannot be used.
    auto validas =
        dados::referencias_validas(*estado.banco, tarefa->cliente_id, tarefa->responsavel_id);
    if (!validas) return validas.falha();
    if (!*validas) return dominio::falha_tarefa(ErroTarefa::ClienteOuResponsavelInvalido);

    auto salvo = dados::salvar_tarefa(*estado.banco, id, *tarefa, usuario->login);
    if (!salvo) return salvo.falha();
    // The query can still decline after the check above passed, for instance when someone else
    // closed the task in between. The empty result is answered as a closed task, and no audit
    // record is written.
    if (!*salvo) return dominio::falha_tarefa(ErroTarefa::TarefaEncerrada);
    const std::int64_t tarefa_id = **salvo;

    // The detail takes the validated `tarefa`, not the raw `entrada`, so the audit shows what was
    // handed to the save.
    json detalhe;
    detalhe["tarefa_id"] = tarefa_id;
    detalhe["titulo"] = tarefa->titulo;
    detalhe["cliente_id"] = ou_nulo_detalhe(tarefa->cliente_id);
    detalhe["responsavel_id"] = ou_nulo_detalhe(tarefa->responsavel_id);
    detalhe["prazo"] = ou_nulo_detalhe(tarefa->prazo);
    detalhe["recorrencia"] = std::string(dominio::texto_de_recorrencia(tarefa->recorrencia));
    // The presence of `id` picks the action: without it "tarefa_criada", with it
    // "tarefa_alterada". An audit failure becomes the command's answer even though salvar_tarefa
    // has already succeeded.
    if (auto auditado =
            auditar(estado, usuario->login, id ? "tarefa_alterada" : "tarefa_criada", detalhe);
        !auditado)
        return auditado.falha();
    return ordered_json(tarefa_id);
}

// Cancelling has its own command because it demands a reason, which tarefa_mover has no argument
// for.
RespostaComando tarefa_cancelar(Aplicacao&, Estado& estado, const Argumentos& argumentos) {
    auto lidos = argumentos.ler(obrigatorio("id", ler_inteiro<std::int64_t>()),
                                obrigatorio("motivo", ler_texto()));
    if (!lidos) return lidos.falha();
    const auto& [id, texto] = *lidos;

    auto usuario = exigir_escrita(estado, Permissao::criar_tarefas);
    if (!usuario) return usuario.falha();

    // The reason is checked before the task is looked up, so an invalid one is reported even for
    // an id that does not exist.
    auto motivo = dominio::validar_motivo(texto);
    if (!motivo) return motivo.falha();

    // The situation is kept because the audit's "de" needs the one from before the cancellation.
    auto antes = exigir_tarefa_aberta(estado, *usuario, id);
    if (!antes) return antes.falha();

    auto cancelada = dados::cancelar_tarefa(*estado.banco, id, *motivo);
    if (!cancelada) return cancelada.falha();
    // False means the task was no longer open when the query ran; the audit is then skipped.
    if (!*cancelada) return dominio::falha_tarefa(ErroTarefa::TarefaEncerrada);

    json detalhe;
    detalhe["tarefa_id"] = id;
    detalhe["de"] = std::string(dominio::texto_de_situacao_tarefa(*antes));
    detalhe["motivo"] = *motivo;
    if (auto auditado = auditar(estado, usuario->login, "tarefa_cancelada", detalhe); !auditado)
        return auditado.falha();
    return ordered_json(nullptr);
}

// Moves a task to another column and answers the id in `proxima_id`, or null when the move yielded
// none.
RespostaComando tarefa_mover(Aplicacao&, Estado& estado, const Argumentos& argumentos) {
    auto lidos = argumentos.ler(obrigatorio("id", ler_inteiro<std::int64_t>()),
                                obrigatorio("para", ler_situacao()));
    if (!lidos) return lidos.falha();
    const auto [id, para] = *lidos;

    auto usuario = exigir_escrita(estado, Permissao::criar_tarefas);
    if (!usuario) return usuario.falha();

    // Uses the ownership check alone, not exigir_tarefa_aberta: the only starting situation
    // refused below is cancelada, so the other closed tasks are not turned away here.
    auto de = exigir_dono_da_tarefa(*estado.banco, *usuario, id);
    if (!de) return de.falha();
    // The order decides the message. The destination is tested first, so moving a cancelled task
    // to cancelada answers UseCancelar, not CanceladaNaoVolta or MesmaColuna.
    if (para == SituacaoTarefa::cancelada) return dominio::falha_tarefa(ErroTarefa::UseCancelar);
    if (*de == SituacaoTarefa::cancelada)
        return dominio::falha_tarefa(ErroTarefa::CanceladaNaoVolta);
    // A move to the same column is refused, so it neither runs mover_tarefa nor leaves an audit
    // record with equal "de" and "para".
    if (para == *de) return dominio::falha_tarefa(ErroTarefa::MesmaColuna);

    auto movimento = dados::mover_tarefa(*estado.banco, id, para, usuario->login);
    if (!movimento) return movimento.falha();
    // Cancelled by someone else after the rules above were applied: nothing was kept.
    if (!movimento->mudou) return dominio::falha_tarefa(ErroTarefa::CanceladaNaoVolta);

    // "de" is the situation read by the ownership check, before mover_tarefa ran.
    json detalhe;
    detalhe["tarefa_id"] = id;
    detalhe["de"] = std::string(dominio::texto_de_situacao_tarefa(*de));
    detalhe["para"] = std::string(dominio::texto_de_situacao_tarefa(para));
    detalhe["proxima_id"] = ou_nulo_detalhe(movimento->proxima_id);
    if (auto auditado = auditar(estado, usuario->login, "tarefa_movida", detalhe); !auditado)
        return auditado.falha();

    ordered_json resposta;
    resposta["proxima_id"] = ou_nulo(movimento->proxima_id);
    return resposta;
}

// Sets the step to the value in `feito` instead of toggling it, so the interface must send the
// state it wants. This command calls no auditar; the user's login goes to marcar_passo instead.
RespostaComando tarefa_marcar_item(Aplicacao&, Estado& estado, const Argumentos& argumentos) {
    auto lidos = argumentos.ler(obrigatorio("id", ler_inteiro<std::int64_t>()),
                                obrigatorio("ordem", ler_inteiro<std::int64_t>()),
                                obrigatorio("feito", ler_booleano()));
    if (!lidos) return lidos.falha();
    const auto [id, ordem, feito] = *lidos;

    auto usuario = exigir_escrita(estado, Permissao::criar_tarefas);
    if (!usuario) return usuario.falha();

    if (auto dono = exigir_dono_da_tarefa(*estado.banco, *usuario, id); !dono) return dono.falha();
    // Steps count from 1, and kLimitePassos itself is still accepted. An `ordem` of 0 gets the
    // same text as a step that marcar_passo could not mark, without reaching that query.
    if (ordem < 1 || ordem > static_cast<std::int64_t>(dominio::kLimitePassos))
        return falha(std::string(dominio::kTextoPassoNaoMarcado));

    auto marcado = dados::marcar_passo(*estado.banco, id, ordem, feito, usuario->login);
    if (!marcado) return marcado.falha();
    if (!*marcado) return falha(std::string(dominio::kTextoPassoNaoMarcado));
    return ordered_json(nullptr);
}

// Reading asks for ver_tarefas through exigir_permissao, while the changing commands go through
// exigir_escrita. The ownership rule is not applied, so tasks of other people are listed too.
RespostaTexto tarefas_listar(Aplicacao&, Estado& estado, const Argumentos& argumentos) {
    auto lidos = argumentos.ler(obrigatorio("filtro", leitor_filtro()),
                                obrigatorio("minhas", ler_booleano()));
    if (!lidos) return lidos.falha();
    auto [filtro, minhas] = std::move(*lidos);

    auto usuario = exigir_permissao(estado, Permissao::ver_tarefas);
    if (!usuario) return usuario.falha();

    // `minhas` overrides the responsible person in the filter: with responsavel_id 7 sent by a
    // user whose id is 3, the board is listed for 3. The other filter fields stay as sent.
    if (minhas) {
        auto id = dados::id_do_login(*estado.banco, usuario->login);
        if (!id) return id.falha();
        // A login without an id becomes -1, so the filter sent by the caller is not left in force.
        filtro.responsavel_id = id->value_or(-1);
    }

    // Today comes from the state's clock and is handed to the query, as in tarefa_detalhe and
    // tarefas_carga, so the three views judge dates by the same clock.
    auto linhas =
        dados::listar_quadro(*estado.banco, filtro, dominio::data_de_hoje(estado.relogio));
    if (!linhas) return linhas.falha();
    // The rows are written straight into the answer's text by escrever_tarefa, with no JSON object
    // built for each.
    return dominio::lista_em_texto(*linhas, 384, escrever_tarefa);
}

// Gathers the task, its steps and whether this user may change it into one answer. Anyone with
// ver_tarefas may open it, whoever owns the task.
RespostaComando tarefa_detalhe(Aplicacao&, Estado& estado, const Argumentos& argumentos) {
    auto lidos = argumentos.ler(obrigatorio("id", ler_inteiro<std::int64_t>()));
    if (!lidos) return lidos.falha();
    const auto [id] = *lidos;

    auto usuario = exigir_permissao(estado, Permissao::ver_tarefas);
    if (!usuario) return usuario.falha();

    auto tarefa = dados::buscar_tarefa(*estado.banco, id, dominio::data_de_hoje(estado.relogio));
    if (!tarefa) return tarefa.falha();
    if (!*tarefa) return falha(std::string(dominio::kTextoTarefaNaoEncontrada));
    auto passos = dados::listar_passos(*estado.banco, id);
    if (!passos) return passos.falha();
    // Here the ownership check serves as a question: a refusal becomes false instead of failing
    // the command, and so does a failed query. It ignores whether the task is closed, so a closed
    // one can still answer true.
    const bool pode_alterar = exigir_dono_da_tarefa(*estado.banco, *usuario, id).ok();

    ordered_json itens = ordered_json::array();
    for (const auto& passo : *passos)
        itens.push_back(serializar_passo(passo));
    // One record, written as the board's list writes it.
    std::string texto;
    // The writer fills `texto` by reference, so the record must be fully written before it is
    // parsed below.
    dominio::EscritorJson j(texto);
    escrever_tarefa(j, **tarefa);
    ordered_json objeto;
    objeto["tarefa"] = ordered_json::parse(texto);
    objeto["itens"] = std::move(itens);
    objeto["pode_alterar"] = pode_alterar;
    return objeto;
}

RespostaComando tarefas_carga(Aplicacao&, Estado& estado, const Argumentos& argumentos) {
    // The command takes no arguments, yet still reads them, so a reading failure is answered
    // before the permission check, as in the other commands.
    if (auto lidos = argumentos.ler(); !lidos) return lidos.falha();
    auto usuario = exigir_permissao(estado, Permissao::ver_tarefas);
    if (!usuario) return usuario.falha();

    auto linhas = dados::carga_tarefas(*estado.banco, dominio::data_de_hoje(estado.relogio));
    if (!linhas) return linhas.falha();
    // Starts as an array so that an empty result answers [] and not null.
    ordered_json lista = ordered_json::array();
    for (const auto& linha : *linhas)
        lista.push_back(serializar_carga(linha));
    return lista;
}

}  // namespace quorvel::app
