/*
 * Serves the client-service commands: the monthly document requests and their items, the standard
 * document list, deliveries and contacts. A command reads its arguments, passes the read or the
 * write guard, validates the input, calls the database layer and serialises the outcome, stopping
 * at the first failure. Changes go on to an audit entry once the database call has succeeded,
 * except for contacts, which answer directly. Long lists are written straight to text, while short
 * replies are built as JSON trees.
 */
#include "app/comandos/atendimento.hpp"

#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <utility>

#include "app/estado/estado.hpp"
#include "app/estado/estado_rede.hpp"
#include "app/servicos/auditar.hpp"
#include "app/servicos/autorizar.hpp"
#include "app/servicos/respostas.hpp"
#include "dados/atendimento.hpp"
#include "dominio/atendimento.hpp"
#include "dominio/busca.hpp"
#include "dominio/calendario.hpp"
#include "dominio/json.hpp"
#include "dominio/regras_texto.hpp"

namespace quorvel::app {

namespace {

using dominio::Permissao;
using json = nlohmann::json;
using dominio::ou_nulo;
using ordered_json = nlohmann::ordered_json;

// With its defaults the filter has no client and does not ask for unconfirmed deliveries only.
struct FiltroEntregas {
    std::optional<std::int64_t> cliente_id;
    bool sem_confirmacao = false;
};

// One reader for the channel, shared by deliveries and contacts, so both accept the same names,
// those in kNomesCanal.
Leitor<dominio::Canal> ler_canal() {
    return ler_enumeracao<dominio::Canal>(dominio::kNomesCanal);
}

// The reader is built on the first call and kept for the life of the program, so the returned
// reference stays valid; C++ makes that first initialisation safe between threads. It refuses keys
// it does not list and a record given in list form, so a misspelt optional key fails instead of
// being silently lost.
const Leitor<dominio::EntregaEntrada>& leitor_entrega() {
    using dominio::EntregaEntrada;
    static const Leitor<EntregaEntrada> leitor = ler_registro<EntregaEntrada>(
        "EntregaEntrada", ChavesDesconhecidas::Recusar, FormaLista::Recusar,
        {
            obrigatorio("cliente_id", &EntregaEntrada::cliente_id, ler_inteiro<std::int64_t>()),
            obrigatorio("titulo", &EntregaEntrada::titulo, ler_texto()),
            opcional("competencia", &EntregaEntrada::competencia, ler_texto()),
            opcional("vencimento", &EntregaEntrada::vencimento, ler_texto()),
            opcional("valor", &EntregaEntrada::valor, ler_inteiro<std::int64_t>()),
            obrigatorio("canal", &EntregaEntrada::canal, ler_canal()),
            facultativo("observacao", &EntregaEntrada::observacao, ler_texto()),
        });
    return leitor;
}

// Built once, with the same strictness as the delivery reader. Both keys may be missing, but the
// filter object itself is required by entregas_listar.
const Leitor<FiltroEntregas>& leitor_filtro_entregas() {
    static const Leitor<FiltroEntregas> leitor = ler_registro<FiltroEntregas>(
        "FiltroEntregas", ChavesDesconhecidas::Recusar, FormaLista::Recusar,
        {
            opcional("cliente_id", &FiltroEntregas::cliente_id, ler_inteiro<std::int64_t>()),
            facultativo("sem_confirmacao", &FiltroEntregas::sem_confirmacao, ler_booleano()),
        });
    return leitor;
}

// Request and delivery ids are optional links of a contact. The reader checks only the form of the
// record; whether the values are acceptable is left to validar_contato and to the insert's row
// count.
const Leitor<dominio::ContatoEntrada>& leitor_contato() {
    using dominio::ContatoEntrada;
    static const Leitor<ContatoEntrada> leitor = ler_registro<ContatoEntrada>(
        "ContatoEntrada", ChavesDesconhecidas::Recusar, FormaLista::Recusar,
        {
            obrigatorio("cliente_id", &ContatoEntrada::cliente_id, ler_inteiro<std::int64_t>()),
            obrigatorio("canal", &ContatoEntrada::canal, ler_canal()),
            obrigatorio("assunto", &ContatoEntrada::assunto, ler_texto()),
            facultativo("texto", &ContatoEntrada::texto, ler_texto()),
            opcional("solicitacao_id", &ContatoEntrada::solicitacao_id,
                     ler_inteiro<std::int64_t>()),
            opcional("entrega_id", &ContatoEntrada::entrega_id, ler_inteiro<std::int64_t>()),
        });
    return leitor;
}

// Used by both the list and the detail command, so a key added here appears in both replies. It
// writes one complete object, and the caller provides whatever surrounds it.
void escrever_solicitacao(dominio::EscritorJson& j, const dados::SolicitacaoResumo& s) {
    j.abrir_objeto();
    j.inteiro("id", s.id);
    j.inteiro("cliente_id", s.cliente_id);
    j.texto("cliente", s.cliente);
    j.texto_ou_nulo("telefone", s.telefone);
    j.texto_ou_nulo("email", s.email);
    j.texto_ou_nulo("contato", s.contato);
    j.texto("competencia", s.competencia);
    j.inteiro("itens_total", s.itens_total);
    j.inteiro("itens_recebidos", s.itens_recebidos);
    j.inteiro("itens_pendentes", s.itens_pendentes);
    j.inteiro("contatos", s.contatos);
    j.texto_ou_nulo("ultimo_contato_em", s.ultimo_contato_em);
    j.fechar_objeto();
}

// Missing dates and remarks are written as null, so every item carries the same five keys.
ordered_json serializar_item(const dados::ItemSolicitacao& item) {
    ordered_json objeto;
    objeto["id"] = item.id;
    objeto["nome"] = item.nome;
    objeto["situacao"] = item.situacao;
    objeto["recebido_em"] = ou_nulo(item.recebido_em);
    objeto["observacao"] = ou_nulo(item.observacao);
    return objeto;
}

// Called once for each row while entregas_listar walks the result. `valor` is written as an
// integer or null, with no conversion to a decimal amount here.
void escrever_entrega(dominio::EscritorJson& j, const dados::Entrega& e) {
    j.abrir_objeto();
    j.inteiro("id", e.id);
    j.inteiro("cliente_id", e.cliente_id);
    j.texto("cliente", e.cliente);
    j.texto_ou_nulo("telefone", e.telefone);
    j.texto_ou_nulo("email", e.email);
    j.texto_ou_nulo("contato", e.contato);
    j.texto("titulo", e.titulo);
    j.texto_ou_nulo("competencia", e.competencia);
    j.texto_ou_nulo("vencimento", e.vencimento);
    j.inteiro_ou_nulo("valor", e.valor);
    j.texto("canal", e.canal);
    j.texto("enviado_em", e.enviado_em);
    j.texto("enviado_por", e.enviado_por);
    j.texto_ou_nulo("confirmado_em", e.confirmado_em);
    j.texto_ou_nulo("confirmado_por", e.confirmado_por);
    j.texto_ou_nulo("observacao", e.observacao);
    j.fechar_objeto();
}

ordered_json serializar_contato(const dados::ContatoRegistrado& c) {
    ordered_json objeto;
    objeto["id"] = c.id;
    objeto["cliente_id"] = c.cliente_id;
    objeto["cliente"] = c.cliente;
    objeto["canal"] = c.canal;
    objeto["assunto"] = c.assunto;
    objeto["texto"] = ou_nulo(c.texto);
    objeto["registrado_por"] = c.registrado_por;
    objeto["registrado_em"] = c.registrado_em;
    return objeto;
}

ordered_json serializar_resumo(const dados::ResumoAtendimento& r) {
    ordered_json objeto;
    objeto["clientes_com_pendencia"] = r.clientes_com_pendencia;
    objeto["documentos_pendentes"] = r.documentos_pendentes;
    objeto["clientes_em_dia"] = r.clientes_em_dia;
    objeto["entregas_sem_confirmacao"] = r.entregas_sem_confirmacao;
    return objeto;
}

// The audit entry of a change, or the append's failure; null as the reply otherwise.
RespostaComando auditar_atendimento(Estado& estado, const UsuarioSessao& usuario,
                                    std::string_view acao, const json& detalhe,
                                    ordered_json resposta = nullptr) {
    // Callers come here only after the database call succeeded and, where they check a row count,
    // matched its row, so a refused change leaves no entry. The login is taken from the guard's
    // copy of the session and not from the arguments.
    if (auto auditado = auditar(estado, usuario.login, acao, detalhe); !auditado)
        return auditado.falha();
    return resposta;
}

}  // namespace

RespostaComando atendimento_painel(Aplicacao&, Estado& estado, const Argumentos& argumentos) {
    auto lidos = argumentos.ler(opcional("competencia", ler_texto()));
    if (!lidos) return lidos.falha();
    // The binding refers into `lidos`, which therefore has to outlive each use of `texto`.
    const auto& [texto] = *lidos;

    auto usuario = exigir_permissao(estado, Permissao::ver_atendimento);
    if (!usuario) return usuario.falha();

    const dominio::Data hoje = dominio::data_de_hoje(estado.relogio);
    // The default is the month before the current one: opened in March 2025, the panel shows
    // February 2025. In January the step of -1 has to cross into the previous year, which is why
    // it goes through somar_meses and not through plain subtraction.
    const dominio::Competencia padrao = dominio::somar_meses(hoje.ano, hoje.mes, -1);
    dominio::Competencia competencia = padrao;
    // An absent month keeps the default; one that is present but unreadable ends the command
    // instead of falling back to it.
    if (texto) {
        auto lida = dominio::ler_competencia_atendimento(*texto);
        if (!lida) return lida.falha();
        competencia = *lida;
    }

    // Under the role caixa the seeding is skipped and the panel goes straight to the summary. For
    // other roles it comes first, and its failure ends the command.
    if (papel_atual(*estado.estado_rede) != PapelRede::caixa) {
        if (auto semeado = dados::semear_documentos_padrao(*estado.banco); !semeado)
            return semeado.falha();
    }
    auto resumo =
        dados::resumo_atendimento(*estado.banco, dominio::exibir_competencia(competencia));
    if (!resumo) return resumo.falha();

    ordered_json objeto = ordered_json::object();
    serializar_campo_hoje(objeto, hoje);
    // The default is sent even when another month was asked for, so the caller can tell the two
    // apart.
    objeto["competencia_padrao"] = dominio::exibir_competencia(padrao);
    objeto["resumo"] = serializar_resumo(*resumo);
    return objeto;
}

RespostaComando solicitacoes_gerar(Aplicacao&, Estado& estado, const Argumentos& argumentos) {
    auto lidos = argumentos.ler(obrigatorio("competencia", ler_texto()));
    if (!lidos) return lidos.falha();
    const auto& [texto] = *lidos;

    // Writing goes through exigir_escrita, not exigir_permissao. It runs before the month is
    // validated, so a user without the permission gets the guard's sentence and not a remark about
    // the input.
    auto usuario = exigir_escrita(estado, Permissao::registrar_atendimento);
    if (!usuario) return usuario.falha();

    auto competencia = dominio::ler_competencia_atendimento(texto);
    if (!competencia) return competencia.falha();
    const dominio::Data hoje = dominio::data_de_hoje(estado.relogio);
    const dominio::Competencia atual{hoje.ano, hoje.mes};
    // The window holds thirteen months, the current one and the twelve before it. In March 2025 it
    // runs from March 2024 to March 2025, both included; February 2024 and April 2025 are refused.
    const dominio::Competencia primeira = dominio::somar_meses(hoje.ano, hoje.mes, -12);
    if (*competencia < primeira || atual < *competencia)
        return falha(std::string(kTextoPedidosForaDoIntervalo));

    // Seeding has to precede the generation, so that the standard documents are in place when the
    // requests are created.
    if (auto semeado = dados::semear_documentos_padrao(*estado.banco); !semeado)
        return semeado.falha();
    // The same text goes to the database and to the audit entry, so the two cannot name the month
    // differently.
    const std::string mes = dominio::exibir_competencia(*competencia);
    auto criadas = dados::gerar_solicitacoes(*estado.banco, mes, usuario->login);
    if (!criadas) return criadas.falha();

    // Audit details use plain json, which sorts its keys, while replies use ordered_json, which
    // keeps the order of assignment. Reordering these lines does not alter the entry.
    json detalhe;
    detalhe["competencia"] = mes;
    detalhe["criadas"] = *criadas;
    // The reply is the number of requests created, replacing the helper's default null.
    return auditar_atendimento(estado, *usuario, "solicitacoes_geradas", detalhe,
                               ordered_json(*criadas));
}

RespostaTexto solicitacoes_listar(Aplicacao&, Estado& estado, const Argumentos& argumentos) {
    auto lidos = argumentos.ler(obrigatorio("competencia", ler_texto()),
                                obrigatorio("soPendentes", ler_booleano()),
                                obrigatorio("busca", ler_texto()));
    if (!lidos) return lidos.falha();
    const auto& [texto, so_pendentes, busca] = *lidos;

    auto usuario = exigir_permissao(estado, Permissao::ver_atendimento);
    if (!usuario) return usuario.falha();

    auto competencia = dominio::ler_competencia_atendimento(texto);
    if (!competencia) return competencia.falha();
    // The search text is prepared once, and the contains pattern is derived from that prepared
    // form, so the two values given to the query always agree.
    const std::string procurado = dominio::texto_de_busca(busca);
    auto linhas = dados::listar_solicitacoes(
        *estado.banco, dominio::exibir_competencia(*competencia), procurado,
        dominio::padrao_contem(procurado), so_pendentes, dominio::kLimiteListaAtendimento);
    if (!linhas) return linhas.falha();

    // The rows go directly into the reply's text through the shared writer, without a JSON tree in
    // between.
    return dominio::lista_em_texto(*linhas, 288, escrever_solicitacao);
}

RespostaComando solicitacao_detalhe(Aplicacao&, Estado& estado, const Argumentos& argumentos) {
    auto lidos = argumentos.ler(obrigatorio("id", ler_inteiro<std::int64_t>()));
    if (!lidos) return lidos.falha();
    const auto [id] = *lidos;

    auto usuario = exigir_permissao(estado, Permissao::ver_atendimento);
    if (!usuario) return usuario.falha();

    auto solicitacao = dados::obter_solicitacao(*estado.banco, id);
    if (!solicitacao) return solicitacao.falha();
    // Two layers are tested: the outer result tells whether the query worked, the inner optional
    // whether the request exists. Dereferencing twice further down is valid only after both tests.
    if (!*solicitacao) return falha(std::string(kTextoPedidoNaoEncontrado));
    auto itens = dados::listar_itens(*estado.banco, id);
    if (!itens) return itens.falha();

    ordered_json lista = ordered_json::array();
    for (const auto& item : *itens)
        lista.push_back(serializar_item(item));
    // One record, written as the list writes it.
    std::string texto;
    dominio::EscritorJson j(texto);
    escrever_solicitacao(j, **solicitacao);
    ordered_json objeto;
    // Parsing the written text back makes it a nested object; assigning the string itself would
    // send it quoted. The ordered type keeps the writer's key order.
    objeto["solicitacao"] = ordered_json::parse(texto);
    objeto["itens"] = std::move(lista);
    return objeto;
}

RespostaComando solicitacao_adicionar_item(Aplicacao&, Estado& estado,
                                           const Argumentos& argumentos) {
    auto lidos = argumentos.ler(obrigatorio("solicitacaoId", ler_inteiro<std::int64_t>()),
                                obrigatorio("nome", ler_texto()));
    if (!lidos) return lidos.falha();
    const auto& [solicitacao_id, texto] = *lidos;

    auto usuario = exigir_escrita(estado, Permissao::registrar_atendimento);
    if (!usuario) return usuario.falha();

    // From here on the validated name is used, in the insert and in the audit entry, and no longer
    // the raw argument.
    auto nome = dominio::validar_nome_documento(texto);
    if (!nome) return nome.falha();
    // The item limit travels with the insert, so this command does not count the items beforehand.
    auto inseridos = dados::adicionar_item(*estado.banco, solicitacao_id, *nome, usuario->login,
                                           dominio::kLimiteItensPedido);
    if (!inseridos) return inseridos.falha();
    // Success of the call alone is not enough: a count of 0 means that no item was added, and the
    // command stops before the audit entry.
    if (*inseridos != 1) return falha(std::string(kTextoDocumentoJaNoPedido));

    json detalhe;
    detalhe["nome"] = *nome;
    detalhe["solicitacao_id"] = solicitacao_id;
    return auditar_atendimento(estado, *usuario, "solicitacao_item_adicionado", detalhe);
}

RespostaComando solicitacao_marcar_item(Aplicacao&, Estado& estado, const Argumentos& argumentos) {
    // All three keys are required, the remark too; texto_opcional then works out the optional
    // value that is stored. A state outside kNomesSituacaoItem fails here, before the guard is
    // asked.
    auto lidos = argumentos.ler(
        obrigatorio("itemId", ler_inteiro<std::int64_t>()),
        obrigatorio("situacao", ler_enumeracao<dominio::SituacaoItem>(dominio::kNomesSituacaoItem)),
        obrigatorio("observacao", ler_texto()));
    if (!lidos) return lidos.falha();
    const auto& [item_id, situacao, texto] = *lidos;

    auto usuario = exigir_escrita(estado, Permissao::registrar_atendimento);
    if (!usuario) return usuario.falha();

    auto observacao = dominio::texto_opcional(texto);
    if (!observacao) return observacao.falha();
    // The date comes from the program's clock and is passed whatever the new state is; the caller
    // cannot send one of its own.
    const std::string hoje = dominio::exibir_data(dominio::data_de_hoje(estado.relogio));
    auto marcados =
        dados::marcar_item(*estado.banco, item_id, situacao, hoje, *observacao, usuario->login);
    if (!marcados) return marcados.falha();
    // Any count other than 1 is answered as an item not found, and nothing is audited.
    if (*marcados != 1) return falha(std::string(kTextoDocumentoNaoEncontradoNoPedido));

    json detalhe;
    detalhe["item_id"] = item_id;
    // Stored as the state's text, so the entry can be read without knowing the enumeration's
    // numbers.
    detalhe["situacao"] = std::string(dominio::texto_de_situacao_item(situacao));
    return auditar_atendimento(estado, *usuario, "solicitacao_item_marcado", detalhe);
}

RespostaComando documentos_padrao_listar(Aplicacao&, Estado& estado, const Argumentos& argumentos) {
    // The reading still runs without any field to look for, so a failure in the arguments is
    // answered before the guard.
    if (auto lidos = argumentos.ler(); !lidos) return lidos.falha();
    auto usuario = exigir_permissao(estado, Permissao::ver_atendimento);
    if (!usuario) return usuario.falha();

    auto documentos = dados::listar_documentos_padrao(*estado.banco);
    if (!documentos) return documentos.falha();
    ordered_json lista = ordered_json::array();
    for (const auto& documento : *documentos) {
        ordered_json objeto;
        objeto["id"] = documento.id;
        objeto["nome"] = documento.nome;
        // Inactive documents are told apart by this flag; the loop itself filters nothing out.
        objeto["ativo"] = documento.ativo;
        lista.push_back(std::move(objeto));
    }
    return lista;
}

RespostaComando documento_padrao_adicionar(Aplicacao&, Estado& estado,
                                           const Argumentos& argumentos) {
    auto lidos = argumentos.ler(obrigatorio("nome", ler_texto()));
    if (!lidos) return lidos.falha();
    const auto& [texto] = *lidos;

    // Changing the standard list takes configurar_atendimento, a different permission from the
    // registrar_atendimento that daily work on requests and deliveries needs.
    auto usuario = exigir_escrita(estado, Permissao::configurar_atendimento);
    if (!usuario) return usuario.falha();

    auto nome = dominio::validar_nome_documento(texto);
    if (!nome) return nome.falha();
    // Only failure is tested here; unlike the item commands, no row count is compared before the
    // entry is written.
    if (auto adicionado = dados::adicionar_documento_padrao(*estado.banco, *nome); !adicionado)
        return adicionado.falha();

    json detalhe;
    detalhe["nome"] = *nome;
    return auditar_atendimento(estado, *usuario, "documento_padrao_adicionado", detalhe);
}

RespostaComando documento_padrao_ativo(Aplicacao&, Estado& estado, const Argumentos& argumentos) {
    auto lidos = argumentos.ler(obrigatorio("id", ler_inteiro<std::int64_t>()),
                                obrigatorio("ativo", ler_booleano()));
    if (!lidos) return lidos.falha();
    const auto [id, ativo] = *lidos;

    auto usuario = exigir_escrita(estado, Permissao::configurar_atendimento);
    if (!usuario) return usuario.falha();

    auto mudados = dados::definir_documento_padrao_ativo(*estado.banco, id, ativo);
    if (!mudados) return mudados.falha();
    // An id that matches no document changes no row and would otherwise look like a success.
    if (*mudados != 1) return falha(std::string(kTextoDocumentoNaoEncontradoNaLista));

    json detalhe;
    detalhe["ativo"] = ativo;
    detalhe["id"] = id;
    return auditar_atendimento(estado, *usuario, "documento_padrao_ativo", detalhe);
}

RespostaComando entrega_registrar(Aplicacao&, Estado& estado, const Argumentos& argumentos) {
    auto lidos = argumentos.ler(obrigatorio("entrega", leitor_entrega()));
    if (!lidos) return lidos.falha();
    const auto& [entrada] = *lidos;

    auto usuario = exigir_escrita(estado, Permissao::registrar_atendimento);
    if (!usuario) return usuario.falha();

    // Record reading settled types and keys; this step applies the domain's rules. Everything
    // below uses the validated `entrega`, never `entrada`, so the stored and the audited values
    // are the same.
    auto entrega = dominio::validar_entrega(entrada);
    if (!entrega) return entrega.falha();
    const std::string hoje = dominio::exibir_data(dominio::data_de_hoje(estado.relogio));
    // The sending date and the sender are the program's own, taken from its clock and the session,
    // and the record read from the arguments has no key for either.
    auto id = dados::registrar_entrega(*estado.banco, *entrega, hoje, usuario->login);
    if (!id) return id.falha();

    json detalhe;
    detalhe["canal"] = std::string(dominio::texto_de_canal(entrega->canal));
    detalhe["cliente_id"] = entrega->cliente_id;
    detalhe["entrega_id"] = *id;
    detalhe["titulo"] = entrega->titulo;
    // The new delivery's id is both in the audit entry and the reply.
    return auditar_atendimento(estado, *usuario, "entrega_registrada", detalhe, ordered_json(*id));
}

RespostaTexto entregas_listar(Aplicacao&, Estado& estado, const Argumentos& argumentos) {
    auto lidos = argumentos.ler(obrigatorio("filtro", leitor_filtro_entregas()));
    if (!lidos) return lidos.falha();
    const auto& [filtro] = *lidos;

    auto usuario = exigir_permissao(estado, Permissao::ver_atendimento);
    if (!usuario) return usuario.falha();

    // Rows are written as the query walks them: percorrer_entregas hands each one to `cada`, and
    // escrever_entrega turns it into text, so no vector of deliveries is built here. The lambda
    // captures by reference, so the walk has to finish before this function returns. The size
    // given first grows with the row limit and must follow if the limit or the record changes.
    return dominio::lista_lida_em_texto(
        dominio::kLimiteListaAtendimento * 384 + 2,
        [&](const auto& cada) {
            return dados::percorrer_entregas(*estado.banco, filtro.cliente_id,
                                             filtro.sem_confirmacao,
                                             dominio::kLimiteListaAtendimento, cada);
        },
        escrever_entrega);
}

RespostaComando entrega_confirmar(Aplicacao&, Estado& estado, const Argumentos& argumentos) {
    auto lidos = argumentos.ler(obrigatorio("id", ler_inteiro<std::int64_t>()),
                                obrigatorio("confirmada", ler_booleano()));
    if (!lidos) return lidos.falha();
    const auto [id, confirmada] = *lidos;

    auto usuario = exigir_escrita(estado, Permissao::registrar_atendimento);
    if (!usuario) return usuario.falha();

    const std::string hoje = dominio::exibir_data(dominio::data_de_hoje(estado.relogio));
    // One call both confirms and withdraws a confirmation, as `confirmada` says; date and login
    // are passed in either case.
    auto mudados = dados::confirmar_entrega(*estado.banco, id, confirmada, hoje, usuario->login);
    if (!mudados) return mudados.falha();
    if (*mudados != 1) return falha(std::string(kTextoEntregaNaoEncontrada));

    json detalhe;
    // The flag is part of the entry because confirming and withdrawing share one action name.
    detalhe["confirmada"] = confirmada;
    detalhe["entrega_id"] = id;
    return auditar_atendimento(estado, *usuario, "entrega_confirmacao", detalhe);
}

RespostaComando contato_registrar(Aplicacao&, Estado& estado, const Argumentos& argumentos) {
    auto lidos = argumentos.ler(obrigatorio("contato", leitor_contato()));
    if (!lidos) return lidos.falha();
    const auto& [entrada] = *lidos;

    auto usuario = exigir_escrita(estado, Permissao::registrar_atendimento);
    if (!usuario) return usuario.falha();

    auto contato = dominio::validar_contato(entrada);
    if (!contato) return contato.falha();
    // The insert reports two things, how many rows it wrote and the id, because a call that works
    // may still write nothing.
    auto inserido = dados::registrar_contato(*estado.banco, *contato, usuario->login);
    if (!inserido) return inserido.falha();
    // This test must stay ahead of the return: the id belongs to a new contact only when exactly
    // one row was inserted.
    if (inserido->inseridos != 1) return falha(std::string(kTextoContatoNaoConfere));
    return ordered_json(inserido->id);
}

RespostaComando contatos_listar(Aplicacao&, Estado& estado, const Argumentos& argumentos) {
    auto lidos = argumentos.ler(opcional("clienteId", ler_inteiro<std::int64_t>()));
    if (!lidos) return lidos.falha();
    const auto [cliente_id] = *lidos;

    auto usuario = exigir_permissao(estado, Permissao::ver_atendimento);
    if (!usuario) return usuario.falha();

    // Contacts have a row limit of their own, apart from the one for requests and deliveries. The
    // client id is optional and is handed to the query as it was read.
    auto linhas = dados::listar_contatos(*estado.banco, cliente_id, dominio::kLimiteListaContatos);
    if (!linhas) return linhas.falha();
    ordered_json lista = ordered_json::array();
    for (const auto& linha : *linhas)
        lista.push_back(serializar_contato(linha));
    return lista;
}

}  // namespace quorvel::app
