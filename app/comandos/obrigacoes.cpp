/*
 * Turns requests about tax obligations into typed values, checks the caller's permission, calls
 * the data layer and shapes the answer as JSON. The static readers at the top decode models,
 * filters and completions, and the serializers turn stored rows back into keys. Each step returns
 * its failure at once, so a later step can rely on the earlier ones having succeeded. The writing
 * commands keep one order: change first, then audit, so a refused or failed change leaves no audit
 * entry. The only state is the readers, built once and then only read; database, clock and network
 * role come from Estado.
 */
#include "app/comandos/obrigacoes.hpp"

#include "app/servicos/auditar.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "app/estado/estado.hpp"
#include "app/estado/estado_rede.hpp"
#include "app/servicos/autorizar.hpp"
#include "app/servicos/leitores.hpp"
#include "app/servicos/respostas.hpp"
#include "dados/obrigacoes.hpp"
#include "dados/usuarios.hpp"
#include "dominio/json.hpp"
#include "dominio/obrigacoes.hpp"
#include "dominio/uuid.hpp"

namespace quorvel::app {

namespace {

using dominio::Permissao;
using json = nlohmann::json;
using dominio::ou_nulo;
using ordered_json = nlohmann::ordered_json;

// Puts the field name at the front of the error's path, so that wrapping from the inside out reads
// from the outside in: a path [x] wrapped with "tipo" becomes [tipo, x].
ErroLeitura erro_no_campo(std::string campo, ErroLeitura erro) {
    erro.caminho.insert(erro.caminho.begin(), std::move(campo));
    return erro;
}

// The tagged due-date rule: {"tipo":"dia","dia":d}, {"tipo":"dia_util","n":n} or
// {"tipo":"ultimo_dia_util"}; keys other than the variant's own are ignored.
Leitor<dominio::Regra> ler_regra() {
    // Picks the variant from "tipo", then reads only that variant's number:
    // {"tipo":"dia_util","n":5} gives Regra{dia_util, 5}. No range is checked here, so a day 0 or
    // 99 gets through; modelo_salvar runs validar_modelo on the whole model before storing it.
    return Leitor<dominio::Regra>([](const json& valor) -> Lido<dominio::Regra> {
        using dominio::TipoRegra;
        if (!valor.is_object()) return falha("esperava um objeto (enum Regra)");
        const auto tipo = valor.find("tipo");
        if (tipo == valor.end()) return falha("falta o campo tipo");
        // This check has to come before get_ref below, which throws when the value is not a
        // string.
        if (!tipo->is_string())
            return falha_de(erro_no_campo("tipo", ErroLeitura("esperava um texto")));
        // Shared by the two variants that carry a number. It captures valor by reference, so it
        // must not outlive this call. A missing key is an error of the rule itself, while a bad
        // number is reported under its own key.
        const auto numero = [&](const char* chave, TipoRegra variante) -> Lido<dominio::Regra> {
            const auto membro = valor.find(chave);
            if (membro == valor.end()) return falha(fmt::format("falta o campo {}", chave));
            auto lido = ler_inteiro<std::uint32_t>()(*membro);
            if (!lido) return falha_de(erro_no_campo(chave, std::move(lido).erro()));
            return dominio::Regra{variante, *lido};
        };
        const auto& nome = tipo->get_ref<const std::string&>();
        if (nome == "dia") return numero("dia", TipoRegra::dia);
        if (nome == "dia_util") return numero("n", TipoRegra::dia_util);
        // This variant has no number. The 0 only fills the field, and serializar_regra does not
        // write it out.
        if (nome == "ultimo_dia_util") return dominio::Regra{TipoRegra::ultimo_dia_util, 0};
        return falha_de(erro_no_campo(
            "tipo", ErroLeitura("esperava um destes nomes: dia, dia_util, ultimo_dia_util")));
    });
}

// The static local is built on the first call, which the language makes thread-safe, and the
// reference stays valid afterwards. Unknown keys are refused, so a caller cannot slip in fields
// such as codigo or padrao, which belong to the stored model and not to the input. Of the three
// records read here, this one alone accepts the list form. Only mes_referencia and ufs may be left
// out.
const Leitor<dominio::ModeloEntrada>& leitor_modelo() {
    using dominio::ModeloEntrada;
    static const Leitor<ModeloEntrada> leitor = ler_registro<ModeloEntrada>(
        "ModeloEntrada", ChavesDesconhecidas::Recusar, FormaLista::Aceitar,
        {
            obrigatorio("nome", &ModeloEntrada::nome, ler_texto()),
            obrigatorio("esfera", &ModeloEntrada::esfera,
                        ler_enumeracao<dominio::Esfera>(dominio::kNomesEsfera)),
            obrigatorio("periodicidade", &ModeloEntrada::periodicidade,
                        ler_enumeracao<dominio::Periodicidade>(dominio::kNomesPeriodicidade)),
            opcional("mes_referencia", &ModeloEntrada::mes_referencia,
                     ler_inteiro<std::uint32_t>()),
            obrigatorio("regra", &ModeloEntrada::regra, ler_regra()),
            obrigatorio("meses_depois", &ModeloEntrada::meses_depois, ler_inteiro<std::uint32_t>()),
            obrigatorio("ajuste", &ModeloEntrada::ajuste,
                        ler_enumeracao<dominio::Ajuste>(dominio::kNomesAjuste)),
            obrigatorio("regimes", &ModeloEntrada::regimes, ler_lista(ler_regime())),
            obrigatorio("dias_alerta", &ModeloEntrada::dias_alerta, ler_inteiro<std::uint32_t>()),
            facultativo("ufs", &ModeloEntrada::ufs, ler_lista(ler_texto())),
        });
    return leitor;
}

// Every field may be absent, but a misspelt key is refused instead of being ignored, which would
// silently widen the listing. The dates stay plain text at this point; the reader does not check
// their format.
const Leitor<dominio::FiltroAgenda>& leitor_filtro() {
    using dominio::FiltroAgenda;
    static const Leitor<FiltroAgenda> leitor = ler_registro<FiltroAgenda>(
        "FiltroAgenda", ChavesDesconhecidas::Recusar, FormaLista::Recusar,
        {
            opcional("de", &FiltroAgenda::de, ler_texto()),
            opcional("ate", &FiltroAgenda::ate, ler_texto()),
            opcional("situacoes", &FiltroAgenda::situacoes,
                     ler_lista(ler_enumeracao<dominio::Situacao>(dominio::kNomesSituacao))),
            facultativo("so_atrasadas", &FiltroAgenda::so_atrasadas, ler_booleano()),
            opcional("responsavel_id", &FiltroAgenda::responsavel_id, ler_inteiro<std::int64_t>()),
            opcional("esfera", &FiltroAgenda::esfera,
                     ler_enumeracao<dominio::Esfera>(dominio::kNomesEsfera)),
            opcional("cliente_id", &FiltroAgenda::cliente_id, ler_inteiro<std::int64_t>()),
            facultativo("busca", &FiltroAgenda::busca, ler_texto()),
        });
    return leitor;
}

// Checks only the shape and the names. The rules that tie the fields together are left to
// validar_baixa, which obrigacao_baixar calls before anything else uses the value.
const Leitor<dominio::Baixa>& leitor_baixa() {
    using dominio::Baixa;
    static const Leitor<Baixa> leitor = ler_registro<Baixa>(
        "Baixa", ChavesDesconhecidas::Recusar, FormaLista::Recusar,
        {
            obrigatorio("situacao", &Baixa::situacao,
                        ler_enumeracao<dominio::Situacao>(dominio::kNomesSituacao)),
            opcional("protocolo", &Baixa::protocolo, ler_texto()),
            opcional("observacao", &Baixa::observacao, ler_texto()),
            facultativo("nao_gerar_mais", &Baixa::nao_gerar_mais, ler_booleano()),
        });
    return leitor;
}

// The inverse of ler_regra, with the same keys: Regra{dia, 20} becomes {"tipo":"dia","dia":20},
// and an ultimo_dia_util rule gets only "tipo". A new variant must be added in both places or a
// model read from the listing could not be saved back.
ordered_json serializar_regra(const dominio::Regra& regra) {
    ordered_json objeto;
    objeto["tipo"] = std::string(dominio::texto_de_tipo_regra(regra.tipo));
    if (regra.tipo == dominio::TipoRegra::dia) objeto["dia"] = regra.valor;
    if (regra.tipo == dominio::TipoRegra::dia_util) objeto["n"] = regra.valor;
    return objeto;
}

// Flattens the stored model and its input fields into one object. ordered_json keeps the keys in
// the order they are assigned, so moving a line changes the output. Enumerations go out as their
// names, and empty optionals are passed through ou_nulo so that their keys remain present.
ordered_json serializar_modelo(const dominio::ModeloObrigacao& modelo) {
    const dominio::ModeloEntrada& campos = modelo.campos;
    ordered_json regimes = ordered_json::array();
    for (dominio::Regime regime : campos.regimes)
        regimes.push_back(std::string(dominio::nome_do_regime(regime)));
    ordered_json objeto;
    objeto["id"] = modelo.id;
    objeto["ativo"] = modelo.ativo;
    objeto["padrao"] = modelo.padrao;
    objeto["descricao_regra"] = modelo.descricao_regra;
    objeto["base_legal"] = ou_nulo(modelo.base_legal);
    objeto["codigo"] = modelo.codigo;
    objeto["nome"] = campos.nome;
    objeto["esfera"] = std::string(dominio::texto_de_esfera(campos.esfera));
    objeto["periodicidade"] = std::string(dominio::texto_de_periodicidade(campos.periodicidade));
    objeto["mes_referencia"] = ou_nulo(campos.mes_referencia);
    objeto["regra"] = serializar_regra(campos.regra);
    objeto["meses_depois"] = campos.meses_depois;
    objeto["ajuste"] = std::string(dominio::texto_de_ajuste(campos.ajuste));
    objeto["regimes"] = std::move(regimes);
    objeto["dias_alerta"] = campos.dias_alerta;
    objeto["ufs"] = campos.ufs;
    return objeto;
}

// Writes straight into the text without building a JSON tree, which matters for a long agenda.
// Esfera and situacao already arrive as text in the row, so unlike in serializar_modelo there is
// no name lookup. Optional columns use the _ou_nulo calls, so every row carries the same keys.
void escrever_linha_agenda(dominio::EscritorJson& j, const dados::LinhaAgenda& linha) {
    j.abrir_objeto();
    j.inteiro("id", linha.id);
    j.inteiro("cliente_id", linha.cliente_id);
    j.texto("cliente", linha.cliente);
    j.texto("documento", linha.documento);
    j.inteiro("modelo_id", linha.modelo_id);
    j.texto("obrigacao", linha.obrigacao);
    j.texto("esfera", linha.esfera);
    j.texto("competencia", linha.competencia);
    j.texto("vencimento", linha.vencimento);
    j.inteiro_ou_nulo("responsavel_id", linha.responsavel_id);
    j.texto_ou_nulo("responsavel", linha.responsavel);
    j.texto("situacao", linha.situacao);
    j.texto_ou_nulo("entregue_em", linha.entregue_em);
    j.texto_ou_nulo("baixado_por", linha.baixado_por);
    j.texto_ou_nulo("protocolo", linha.protocolo);
    j.texto_ou_nulo("observacao", linha.observacao);
    j.logico("atrasada", linha.atrasada);
    j.fechar_objeto();
}

// The agenda's rows (up to a thousand) as JSON text, written row by row.
std::string serializar_agenda(const std::vector<dados::LinhaAgenda>& linhas) {
    return dominio::lista_em_texto(linhas, 384, escrever_linha_agenda);
}

}  // namespace

RespostaComando modelos_listar(Aplicacao&, Estado& estado, const Argumentos& argumentos) {
    // Reading with no expected arguments still matters: it gives the reader the chance to refuse
    // the request before the guard runs.
    if (auto lidos = argumentos.ler(); !lidos) return lidos.falha();
    auto usuario = exigir_permissao(estado, Permissao::ver_obrigacoes);
    if (!usuario) return usuario.falha();

    // Must come before the listing, since models added afterwards would be absent from this
    // answer.
    auto garantidos = dados::garantir_modelos_padrao(*estado.banco);
    if (!garantidos) return garantidos.falha();
    auto modelos = dados::listar_modelos(*estado.banco);
    if (!modelos) return modelos.falha();

    ordered_json lista = ordered_json::array();
    for (const auto& modelo : *modelos)
        lista.push_back(serializar_modelo(modelo));
    return lista;
}

// Saves a new model or changes an existing one, depending on whether id is present. The two cases
// differ only in where codigo comes from; validation, storing and audit are common to both.
RespostaComando modelo_salvar(Aplicacao&, Estado& estado, const Argumentos& argumentos) {
    auto lidos = argumentos.ler(opcional("id", ler_inteiro<std::int64_t>()),
                                obrigatorio("modelo", leitor_modelo()));
    if (!lidos) return lidos.falha();
    auto [id, modelo] = std::move(*lidos);

    auto usuario = exigir_escrita(estado, Permissao::gerenciar_modelos);
    if (!usuario) return usuario.falha();

    std::string codigo;
    // An existing model keeps its stored codigo, because the input has no such field and storing
    // needs one. The search through the full list also catches an unknown id before anything is
    // written.
    if (id) {
        auto modelos = dados::listar_modelos(*estado.banco);
        if (!modelos) return modelos.falha();
        const auto encontrado =
            std::find_if(modelos->begin(), modelos->end(),
                         [&](const dominio::ModeloObrigacao& m) { return m.id == *id; });
        if (encontrado == modelos->end()) return falha(std::string(kTextoModeloNaoEncontrado));
        codigo = encontrado->codigo;
    } else {
        // A new model gets a code derived from a fresh UUID, so two models with the same name
        // still have different codes.
        codigo = dominio::codigo_modelo_proprio(dominio::novo_uuid_v7(estado.relogio));
    }

    auto validado = dominio::validar_modelo(std::move(modelo));
    if (!validado) return validado.falha();

    // Stores the validated value, not the received one, which was moved from above. The id it
    // returns is the one to use from here on: for a new model the request brought none.
    auto gravado = dados::gravar_modelo(*estado.banco, id, codigo, *validado);
    if (!gravado) return gravado.falha();

    json detalhe;
    detalhe["codigo"] = codigo;
    detalhe["modelo_id"] = *gravado;
    if (auto auditado = auditar(estado, usuario->login, "modelo_obrigacao_salvo", detalhe);
        !auditado)
        return auditado.falha();
    return ordered_json(*gravado);
}

RespostaComando modelo_definir_ativo(Aplicacao&, Estado& estado, const Argumentos& argumentos) {
    auto lidos = argumentos.ler(obrigatorio("id", ler_inteiro<std::int64_t>()),
                                obrigatorio("ativo", ler_booleano()));
    if (!lidos) return lidos.falha();
    const auto [id, ativo] = *lidos;

    auto usuario = exigir_escrita(estado, Permissao::gerenciar_modelos);
    if (!usuario) return usuario.falha();

    // Two outcomes are kept apart: a failed call, and a call that worked but reports false. The
    // latter is answered as an unknown model and returns before the audit.
    auto mudou = dados::definir_modelo_ativo(*estado.banco, id, ativo);
    if (!mudou) return mudou.falha();
    if (!*mudou) return falha(std::string(kTextoModeloNaoEncontrado));

    json detalhe;
    detalhe["ativo"] = ativo;
    detalhe["modelo_id"] = id;
    if (auto auditado = auditar(estado, usuario->login, "modelo_obrigacao_ativo", detalhe);
        !auditado)
        return auditado.falha();
    return ordered_json(nullptr);
}

// Meant to be called whenever the screen opens, so repeating it must be cheap and quiet. The
// reading permission is enough, although rows may be created.
RespostaComando obrigacoes_atualizar(Aplicacao&, Estado& estado, const Argumentos& argumentos) {
    if (auto lidos = argumentos.ler(); !lidos) return lidos.falha();
    auto usuario = exigir_permissao(estado, Permissao::ver_obrigacoes);
    if (!usuario) return usuario.falha();

    // A station answers with a default result and leaves before any generation or audit. The
    // answer has the same shape as elsewhere, so the caller needs no special case.
    if (papel_atual(*estado.estado_rede) == PapelRede::caixa)
        return serializar_geracao(dados::ResultadoGeracao{});

    auto gerado =
        dados::gerar_obrigacoes_atuais(*estado.banco, dominio::data_de_hoje(estado.relogio));
    if (!gerado) return gerado.falha();

    // Only a run that created something is audited; otherwise each opening of the screen would add
    // an entry. The event name is the same as in obrigacoes_gerar, and ao_abrir_a_tela tells the
    // two apart.
    if (gerado->criadas > 0) {
        json detalhe;
        detalhe["ao_abrir_a_tela"] = true;
        detalhe["criadas"] = gerado->criadas;
        if (auto auditado = auditar(estado, usuario->login, "obrigacoes_geradas", detalhe);
            !auditado)
            return auditado.falha();
    }
    return serializar_geracao(*gerado);
}

RespostaComando obrigacoes_gerar(Aplicacao&, Estado& estado, const Argumentos& argumentos) {
    auto lidos = argumentos.ler(obrigatorio("competencia", ler_texto()));
    if (!lidos) return lidos.falha();
    const auto& [texto] = *lidos;

    auto usuario = exigir_escrita(estado, Permissao::gerar_obrigacoes);
    if (!usuario) return usuario.falha();

    // Parsing gives a value that can be compared with the limits below; the raw text is not used
    // after this.
    const auto competencia = dominio::ler_competencia(texto);
    if (!competencia) return falha(std::string(kTextoCompetenciaInvalida));
    const dominio::Data hoje = dominio::data_de_hoje(estado.relogio);
    // Both ends are included. With today in March 2025 the range runs from 2023-03 to 2026-03, so
    // 2023-02 and 2026-04 are refused. Only year and month count; the day of the month plays no
    // part.
    const auto primeira = dominio::somar_meses(hoje.ano, hoje.mes, -24);
    const auto ultima = dominio::somar_meses(hoje.ano, hoje.mes, 12);
    if (*competencia < primeira || ultima < *competencia)
        return falha(std::string(kTextoCompetenciaForaDoIntervalo));

    // The built-in models are completed first so that this generation can already draw on them.
    auto garantidos = dados::garantir_modelos_padrao(*estado.banco);
    if (!garantidos) return garantidos.falha();
    auto gerado = dados::gerar_competencia(*estado.banco, *competencia);
    if (!gerado) return gerado.falha();

    // Unlike obrigacoes_atualizar, this audits even when criadas is 0, because someone asked for
    // the run explicitly.
    json detalhe;
    detalhe["competencia"] = dominio::exibir_competencia(*competencia);
    detalhe["criadas"] = gerado->criadas;
    if (auto auditado = auditar(estado, usuario->login, "obrigacoes_geradas", detalhe); !auditado)
        return auditado.falha();
    return serializar_geracao(*gerado);
}

RespostaComando obrigacoes_excecoes(Aplicacao&, Estado& estado, const Argumentos& argumentos) {
    auto lidos = argumentos.ler(obrigatorio("clienteId", ler_inteiro<std::int64_t>()));
    if (!lidos) return lidos.falha();
    const auto [cliente_id] = *lidos;

    auto usuario = exigir_permissao(estado, Permissao::ver_obrigacoes);
    if (!usuario) return usuario.falha();

    // The client id is not checked on its own here; the list holds whatever the data layer returns
    // for it, and an empty result becomes an empty array, not null.
    auto excecoes = dados::listar_excecoes(*estado.banco, cliente_id);
    if (!excecoes) return excecoes.falha();
    ordered_json lista = ordered_json::array();
    for (const auto& excecao : *excecoes) {
        ordered_json objeto;
        objeto["modelo_id"] = excecao.modelo_id;
        objeto["modelo"] = excecao.modelo;
        objeto["motivo"] = excecao.motivo;
        lista.push_back(std::move(objeto));
    }
    return lista;
}

RespostaComando obrigacoes_remover_excecao(Aplicacao&, Estado& estado,
                                           const Argumentos& argumentos) {
    auto lidos = argumentos.ler(obrigatorio("clienteId", ler_inteiro<std::int64_t>()),
                                obrigatorio("modeloId", ler_inteiro<std::int64_t>()));
    if (!lidos) return lidos.falha();
    const auto [cliente_id, modelo_id] = *lidos;

    auto usuario = exigir_escrita(estado, Permissao::gerar_obrigacoes);
    if (!usuario) return usuario.falha();

    // Only a failure is told apart here. Any successful call goes on to the audit and answers
    // null.
    if (auto removida = dados::remover_excecao(*estado.banco, cliente_id, modelo_id); !removida)
        return removida.falha();

    json detalhe;
    detalhe["cliente_id"] = cliente_id;
    detalhe["modelo_id"] = modelo_id;
    if (auto auditado = auditar(estado, usuario->login, "obrigacao_excecao_removida", detalhe);
        !auditado)
        return auditado.falha();
    return ordered_json(nullptr);
}

// Completes or dispenses one obligation. Unlike the other writing commands it validates before the
// guard, because the permission needed depends on the situation being set.
RespostaComando obrigacao_baixar(Aplicacao&, Estado& estado, const Argumentos& argumentos) {
    auto lidos = argumentos.ler(obrigatorio("id", ler_inteiro<std::int64_t>()),
                                obrigatorio("baixa", leitor_baixa()));
    if (!lidos) return lidos.falha();
    auto [id, recebida] = std::move(*lidos);

    auto baixa = dominio::validar_baixa(std::move(recebida));
    if (!baixa) return baixa.falha();

    // Dispensing asks for the permission that governs generation, the same one that removing an
    // exception needs; every other situation asks for the completion permission.
    const Permissao permissao = baixa->situacao == dominio::Situacao::dispensada
                                    ? Permissao::gerar_obrigacoes
                                    : Permissao::baixar_obrigacoes;
    auto usuario = exigir_escrita(estado, permissao);
    if (!usuario) return usuario.falha();

    // Read before the write for two reasons: an unknown id is refused, and the audit needs the
    // situation as it was. Read afterwards, "antes" would show the new one.
    auto obrigacao = dados::buscar_obrigacao(*estado.banco, id);
    if (!obrigacao) return obrigacao.falha();
    if (!*obrigacao) return falha(std::string(kTextoObrigacaoNaoEncontrada));

    if (auto gravada = dados::gravar_baixa(*estado.banco, id, *baixa, usuario->login); !gravada)
        return gravada.falha();

    // The first star opens the result, the second the optional inside it; both were checked above.
    // The row is a copy read before gravar_baixa, so it still holds the old situation.
    const dados::ObrigacaoLida& antes = **obrigacao;
    json detalhe;
    detalhe["antes"] = antes.situacao;
    detalhe["cliente_id"] = antes.cliente_id;
    detalhe["competencia"] = antes.competencia;
    detalhe["depois"] = std::string(dominio::texto_de_situacao(baixa->situacao));
    detalhe["modelo_id"] = antes.modelo_id;
    detalhe["nao_gerar_mais"] = baixa->nao_gerar_mais;
    detalhe["obrigacao_id"] = id;
    // Written as null when absent, so the audit entry has the same keys for every completion.
    detalhe["protocolo"] = baixa->protocolo ? json(*baixa->protocolo) : json(nullptr);
    if (auto auditado = auditar(estado, usuario->login, "obrigacao_baixada", detalhe); !auditado)
        return auditado.falha();
    return ordered_json(nullptr);
}

// Returns finished JSON text instead of a JSON value, so the rows are not built as a tree first.
RespostaTexto obrigacoes_listar(Aplicacao&, Estado& estado, const Argumentos& argumentos) {
    auto lidos = argumentos.ler(obrigatorio("filtro", leitor_filtro()),
                                obrigatorio("minhas", ler_booleano()));
    if (!lidos) return lidos.falha();
    auto [filtro, minhas] = std::move(*lidos);

    auto usuario = exigir_permissao(estado, Permissao::ver_obrigacoes);
    if (!usuario) return usuario.falha();

    // "minhas" wins over any responsavel_id sent in the filter, and the id comes from the
    // logged-in user, not from the request.
    if (minhas) {
        auto id = dados::id_do_login(*estado.banco, usuario->login);
        if (!id) return id.falha();
        // If the login has no id, -1 keeps the filter set to a value that is not expected to match
        // anyone. Leaving it empty would instead mean no filter by person, and the list would show
        // other people's obligations.
        filtro.responsavel_id = id->value_or(-1);
    }

    auto linhas =
        dados::listar_agenda(*estado.banco, filtro, dominio::data_de_hoje(estado.relogio));
    if (!linhas) return linhas.falha();
    return serializar_agenda(*linhas);
}

RespostaComando obrigacoes_resumo(Aplicacao&, Estado& estado, const Argumentos& argumentos) {
    if (auto lidos = argumentos.ler(); !lidos) return lidos.falha();
    auto usuario = exigir_permissao(estado, Permissao::ver_obrigacoes);
    if (!usuario) return usuario.falha();

    auto id = dados::id_do_login(*estado.banco, usuario->login);
    if (!id) return id.falha();
    // Taken once and used for both the counters and the "hoje" field, so the two agree even if
    // midnight passes during the call. The user's id goes on as an optional, without the -1 used
    // in obrigacoes_listar.
    const dominio::Data hoje = dominio::data_de_hoje(estado.relogio);
    auto resumo = dados::resumo_obrigacoes(*estado.banco, hoje, *id);
    if (!resumo) return resumo.falha();

    ordered_json objeto = ordered_json::object();
    serializar_campo_hoje(objeto, hoje);
    objeto["atrasadas"] = resumo->atrasadas;
    objeto["vencem_hoje"] = resumo->vencem_hoje;
    objeto["proximos_7_dias"] = resumo->proximos_7_dias;
    objeto["entregues_no_mes"] = resumo->entregues_no_mes;
    objeto["minhas_atrasadas"] = resumo->minhas_atrasadas;
    objeto["sem_responsavel"] = resumo->sem_responsavel;
    return objeto;
}

}  // namespace quorvel::app
