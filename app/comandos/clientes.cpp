/*
 * Serves the client registry: turns arguments into queries, and stored records into JSON for the
 * interface. Every command reads its arguments first, then checks the user, then touches the
 * database, and returns at the first failure. Commands that write append their audit entry after
 * the data is stored, so an audit failure is reported although the change stands. The
 * spreadsheet's preview and import share the same reader but no state: each parses the text it is
 * given.
 */
#include "app/comandos/clientes.hpp"

#include "app/servicos/auditar.hpp"

#include <nlohmann/json.hpp>

#include <string>
#include <unordered_set>
#include <utility>
#include <vector>

#include "app/estado/estado.hpp"
#include "app/servicos/autorizar.hpp"
#include "app/servicos/leitores.hpp"
#include "app/servicos/respostas.hpp"
#include "dados/clientes.hpp"
#include "dominio/json.hpp"
#include "dominio/planilha_clientes.hpp"

namespace quorvel::app {

namespace {

using dominio::ClienteEntrada;
using dominio::ou_nulo;
using dominio::Permissao;
using nlohmann::ordered_json;

// Every key is present in each answer: an absent value goes out as null through ou_nulo instead of
// being left out. The keys keep the order of these assignments, because ordered_json preserves
// insertion order.
ordered_json serializar_cliente(const dados::Cliente& c) {
    ordered_json j;
    j["id"] = c.id;
    j["documento"] = c.documento;
    j["razao_social"] = c.razao_social;
    j["nome_fantasia"] = ou_nulo(c.nome_fantasia);
    j["regime"] = c.regime;
    j["anexo_simples"] = ou_nulo(c.anexo_simples);
    j["cnae"] = ou_nulo(c.cnae);
    j["inscricao_estadual"] = ou_nulo(c.inscricao_estadual);
    j["inscricao_municipal"] = ou_nulo(c.inscricao_municipal);
    j["cep"] = ou_nulo(c.cep);
    j["logradouro"] = ou_nulo(c.logradouro);
    j["numero"] = ou_nulo(c.numero);
    j["complemento"] = ou_nulo(c.complemento);
    j["bairro"] = ou_nulo(c.bairro);
    j["municipio"] = ou_nulo(c.municipio);
    j["uf"] = ou_nulo(c.uf);
    j["codigo_ibge"] = ou_nulo(c.codigo_ibge);
    j["email"] = ou_nulo(c.email);
    j["telefone"] = ou_nulo(c.telefone);
    j["contato"] = ou_nulo(c.contato);
    j["responsavel_id"] = ou_nulo(c.responsavel_id);
    j["responsavel"] = ou_nulo(c.responsavel);
    j["inicio_atendimento"] = ou_nulo(c.inicio_atendimento);
    j["observacoes"] = ou_nulo(c.observacoes);
    j["ativo"] = c.ativo;
    j["criado_em"] = c.criado_em;
    j["atualizado_em"] = c.atualizado_em;
    return j;
}

// The shorter form used for the rows of clientes_listar; a field needed in the list has to exist
// in dados::LinhaCliente, while the full record comes from cliente_obter.
ordered_json serializar_linha_cliente(const dados::LinhaCliente& l) {
    ordered_json j;
    j["id"] = l.id;
    j["documento"] = l.documento;
    j["razao_social"] = l.razao_social;
    j["nome_fantasia"] = ou_nulo(l.nome_fantasia);
    j["regime"] = l.regime;
    j["anexo_simples"] = ou_nulo(l.anexo_simples);
    j["municipio"] = ou_nulo(l.municipio);
    j["uf"] = ou_nulo(l.uf);
    j["responsavel"] = ou_nulo(l.responsavel);
    j["ativo"] = l.ativo;
    return j;
}

}  // namespace

Leitor<ClienteEntrada> ler_cliente_entrada() {
    // Built once, on the first call, by the lambda invoked at the end; C++ guarantees that
    // simultaneous first calls initialise a local static a single time. Callers receive a copy.
    static const Leitor<ClienteEntrada> leitor = [] {
        using E = ClienteEntrada;
        const auto texto = ler_texto();
        // The order of this list is part of the contract, since FormaLista::Aceitar also admits a
        // plain array: its third value is read as nome_fantasia and its fifth as anexo_simples. A
        // key inserted in the middle would shift the values after it for callers that send arrays.
        // This step settles shape and types; cliente_salvar passes the result to validar_cliente
        // for the registry's rules.
        return ler_registro<E>(
            "ClienteEntrada", ChavesDesconhecidas::Recusar, FormaLista::Aceitar,
            {
                facultativo("documento", &E::documento, texto),
                facultativo("razao_social", &E::razao_social, texto),
                opcional("nome_fantasia", &E::nome_fantasia, texto),
                opcional("regime", &E::regime, ler_regime()),
                opcional("anexo_simples", &E::anexo_simples, ler_inteiro<std::uint8_t>()),
                opcional("cnae", &E::cnae, texto),
                opcional("inscricao_estadual", &E::inscricao_estadual, texto),
                opcional("inscricao_municipal", &E::inscricao_municipal, texto),
                opcional("cep", &E::cep, texto),
                opcional("logradouro", &E::logradouro, texto),
                opcional("numero", &E::numero, texto),
                opcional("complemento", &E::complemento, texto),
                opcional("bairro", &E::bairro, texto),
                opcional("municipio", &E::municipio, texto),
                opcional("uf", &E::uf, texto),
                opcional("codigo_ibge", &E::codigo_ibge, texto),
                opcional("email", &E::email, texto),
                opcional("telefone", &E::telefone, texto),
                opcional("contato", &E::contato, texto),
                opcional("responsavel_id", &E::responsavel_id, ler_inteiro<std::int64_t>()),
                opcional("inicio_atendimento", &E::inicio_atendimento, texto),
                opcional("observacoes", &E::observacoes, texto),
            });
    }();
    return leitor;
}

// Goes from the raw form to a ClienteValidado, and only that validated value is used for the
// database and the audit. Validation needs no database, so the check on the responsible is made
// separately, after it and before the write.
RespostaComando cliente_salvar(Aplicacao&, Estado& estado, const Argumentos& argumentos) {
    auto lidos = argumentos.ler(opcional("id", ler_inteiro<std::int64_t>()),
                                obrigatorio("cliente", ler_cliente_entrada()));
    if (!lidos) return lidos.falha();
    // Bound without const so that entrada can be moved into the validation below; it must not be
    // read after that.
    auto& [id, entrada] = *lidos;

    auto usuario = exigir_escrita(estado, Permissao::cadastrar_clientes);
    if (!usuario) return usuario.falha();

    auto cliente = dominio::validar_cliente(std::move(entrada));
    if (!cliente) return falha(dominio::exibir_erro_cliente(cliente.erro()));

    // A client may have no responsible, and then nothing is looked up. The check also runs on
    // edits: a client whose responsible has since become inactive cannot be saved until another
    // one, or none, is chosen.
    if (cliente->responsavel_id) {
        auto ativo = dados::responsavel_ativo(*estado.banco, *cliente->responsavel_id);
        if (!ativo) return ativo.falha();
        if (!*ativo) return falha(std::string(kTextoResponsavelInativo));
    }

    // An empty id creates and a filled one changes. The id for the audit and the answer is taken
    // from the result, because on creation the argument holds none.
    auto gravado = dados::gravar_cliente(*estado.banco, id, *cliente);
    if (!gravado) return gravado.falha();

    nlohmann::json detalhe;
    detalhe["cliente_id"] = *gravado;
    detalhe["documento"] = cliente->documento.texto();
    detalhe["regime"] = dominio::nome_do_regime(cliente->regime);
    // The event name follows the argument id, not the result, which holds an id in both cases.
    auto auditado =
        auditar(estado, usuario->login, id ? "cliente_alterado" : "cliente_criado", detalhe);
    if (!auditado) return auditado.falha();
    return ordered_json(*gravado);
}

RespostaComando cliente_obter(Aplicacao&, Estado& estado, const Argumentos& argumentos) {
    auto lidos = argumentos.ler(obrigatorio("id", ler_inteiro<std::int64_t>()));
    if (!lidos) return lidos.falha();
    const auto [id] = *lidos;

    auto usuario = exigir_permissao(estado, Permissao::ver_clientes);
    if (!usuario) return usuario.falha();

    auto cliente = dados::obter_cliente(*estado.banco, id);
    if (!cliente) return cliente.falha();
    // Two layers are unwrapped: the outer one says whether the query worked, the inner one whether
    // the client exists. The double dereference below relies on both tests.
    if (!*cliente) return falha(std::string(kTextoClienteNaoEncontrado));
    return serializar_cliente(**cliente);
}

RespostaComando cliente_definir_ativo(Aplicacao&, Estado& estado, const Argumentos& argumentos) {
    auto lidos = argumentos.ler(obrigatorio("id", ler_inteiro<std::int64_t>()),
                                obrigatorio("ativo", ler_booleano()));
    if (!lidos) return lidos.falha();
    const auto [id, ativo] = *lidos;

    auto usuario = exigir_escrita(estado, Permissao::cadastrar_clientes);
    if (!usuario) return usuario.falha();

    // The record is read before the change for three reasons: to answer for an unknown id, to
    // compare the current state, and to have the document for the audit entry.
    auto cliente = dados::obter_cliente(*estado.banco, id);
    if (!cliente) return cliente.falha();
    if (!*cliente) return falha(std::string(kTextoClienteNaoEncontrado));
    // Asking for the state the client already has succeeds without a write or an audit entry, so
    // repeating a deactivation does not record it twice.
    if ((*cliente)->ativo == ativo) return ordered_json(nullptr);

    auto mudado = dados::definir_ativo_cliente(*estado.banco, id, ativo);
    if (!mudado) return mudado.falha();

    nlohmann::json detalhe;
    detalhe["cliente_id"] = id;
    detalhe["documento"] = (*cliente)->documento;
    auto auditado =
        auditar(estado, usuario->login, ativo ? "cliente_reativado" : "cliente_inativado", detalhe);
    if (!auditado) return auditado.falha();
    return ordered_json(nullptr);
}

RespostaComando clientes_listar(Aplicacao&, Estado& estado, const Argumentos& argumentos) {
    auto lidos = argumentos.ler(obrigatorio("busca", ler_texto()), opcional("regime", ler_regime()),
                                opcional("ativo", ler_booleano()),
                                opcional("responsavelId", ler_inteiro<std::int64_t>()),
                                obrigatorio("pagina", ler_inteiro<std::int64_t>()));
    if (!lidos) return lidos.falha();
    auto& [busca, regime, ativo, responsavel_id, pagina] = *lidos;

    auto usuario = exigir_permissao(estado, Permissao::ver_clientes);
    if (!usuario) return usuario.falha();

    // Initialised by position, so this order must match the fields of FiltroClientes. Filters that
    // were not sent are passed on empty, and busca is moved out of the arguments.
    dados::FiltroClientes filtro{std::move(busca), regime, ativo, responsavel_id, pagina};
    auto pagina_lida = dados::listar_clientes(*estado.banco, filtro);
    if (!pagina_lida) return pagina_lida.falha();

    // Created as an array explicitly, so a page without clients goes out as [] and not as null.
    ordered_json linhas = ordered_json::array();
    for (const auto& linha : pagina_lida->linhas)
        linhas.push_back(serializar_linha_cliente(linha));
    ordered_json resposta;
    resposta["linhas"] = std::move(linhas);
    resposta["total"] = pagina_lida->total;
    // Returned from what the query reports, not from the argument, so the interface shows the page
    // these rows belong to.
    resposta["pagina"] = pagina_lida->pagina;
    resposta["por_pagina"] = dados::kClientesPorPagina;
    return resposta;
}

RespostaComando clientes_resumo(Aplicacao&, Estado& estado, const Argumentos& argumentos) {
    // Called with no readers because the command takes no arguments; only success or failure
    // matters here.
    if (auto lidos = argumentos.ler(); !lidos) return lidos.falha();
    auto usuario = exigir_permissao(estado, Permissao::ver_clientes);
    if (!usuario) return usuario.falha();

    auto resumo = dados::resumir_clientes(*estado.banco);
    if (!resumo) return resumo.falha();

    // The groups keep the order in which the query returns them, and a regime missing from its
    // result gets no entry here.
    ordered_json por_regime = ordered_json::array();
    for (const auto& grupo : resumo->por_regime) {
        ordered_json item;
        item["regime"] = grupo.regime;
        item["quantidade"] = grupo.quantidade;
        por_regime.push_back(std::move(item));
    }
    ordered_json resposta;
    resposta["ativos"] = resumo->ativos;
    resposta["inativos"] = resumo->inativos;
    resposta["por_regime"] = std::move(por_regime);
    resposta["sem_responsavel"] = resumo->sem_responsavel;
    return resposta;
}

RespostaComando clientes_responsaveis(Aplicacao&, Estado& estado, const Argumentos& argumentos) {
    if (auto lidos = argumentos.ler(); !lidos) return lidos.falha();
    auto usuario = exigir_permissao(estado, Permissao::ver_clientes);
    if (!usuario) return usuario.falha();

    auto lista = dados::listar_responsaveis(*estado.banco);
    if (!lista) return lista.falha();
    // Stays [] when the query returns nobody.
    ordered_json resposta = ordered_json::array();
    for (const auto& responsavel : *lista) {
        ordered_json item;
        item["id"] = responsavel.id;
        item["nome"] = responsavel.nome;
        resposta.push_back(std::move(item));
    }
    return resposta;
}

// Asks for the same permission as the import but through exigir_permissao instead of
// exigir_escrita, since it only reads. Its answer is a forecast: clientes_importar consults the
// database again and may find documents registered in between.
RespostaComando clientes_importar_previa(Aplicacao&, Estado& estado, const Argumentos& argumentos) {
    auto lidos = argumentos.ler(obrigatorio("conteudo", ler_texto()));
    if (!lidos) return lidos.falha();
    const auto& [conteudo] = *lidos;

    auto usuario = exigir_permissao(estado, Permissao::cadastrar_clientes);
    if (!usuario) return usuario.falha();

    // A failure here concerns the spreadsheet as a whole and ends the command. Rows refused one by
    // one do not: they come back in recusados, beside the valid ones.
    auto lida = dominio::ler_planilha(conteudo);
    if (!lida) return falha(dominio::exibir_erro_planilha(lida.erro()));

    // The documents are collected first so that the database is asked once for all rows instead of
    // once per row.
    std::vector<std::string> documentos;
    documentos.reserve(lida->validos.size());
    for (const auto& linha : lida->validos)
        documentos.push_back(linha.cliente.documento.texto());
    auto existentes = dados::documentos_ja_cadastrados(*estado.banco, documentos);
    if (!existentes) return existentes.falha();
    // Rows are matched by texto(), the same form sent to the query. The formatted document is
    // meant for display and must not be used for this lookup.
    const std::unordered_set<std::string> ja_cadastrados(existentes->begin(), existentes->end());

    ordered_json validos = ordered_json::array();
    std::int64_t novos = 0;
    for (const auto& linha : lida->validos) {
        const auto& c = linha.cliente;
        const bool ja_existe = ja_cadastrados.contains(c.documento.texto());
        // Counts the valid rows not yet registered. With five valid rows, two of them registered,
        // and one refused, validos has five entries, recusados one, and novos is 3.
        if (!ja_existe) ++novos;
        ordered_json item;
        item["linha"] = linha.linha;
        item["documento"] = dominio::formatar_documento(c.documento);
        item["razao_social"] = c.razao_social;
        item["regime"] = dominio::nome_do_regime(c.regime);
        item["municipio"] = ou_nulo(c.municipio);
        item["uf"] = ou_nulo(c.uf);
        item["ja_existe"] = ja_existe;
        validos.push_back(std::move(item));
    }
    ordered_json recusados = ordered_json::array();
    // The document goes out as the row carries it, without formatar_documento, next to the line
    // number and the reason, so the user can find the row.
    for (const auto& linha : lida->recusados) {
        ordered_json item;
        item["linha"] = linha.linha;
        item["documento"] = linha.documento;
        item["motivo"] = linha.motivo;
        recusados.push_back(std::move(item));
    }
    ordered_json resposta;
    resposta["validos"] = std::move(validos);
    resposta["recusados"] = std::move(recusados);
    resposta["novos"] = novos;
    return resposta;
}

// Reads the spreadsheet afresh and takes nothing from the preview. Refused rows do not stop the
// valid ones from being stored; their number goes into the audit entry but not into the answer.
RespostaComando clientes_importar(Aplicacao&, Estado& estado, const Argumentos& argumentos) {
    auto lidos = argumentos.ler(obrigatorio("conteudo", ler_texto()));
    if (!lidos) return lidos.falha();
    const auto& [conteudo] = *lidos;

    auto usuario = exigir_escrita(estado, Permissao::cadastrar_clientes);
    if (!usuario) return usuario.falha();

    auto lida = dominio::ler_planilha(conteudo);
    if (!lida) return falha(dominio::exibir_erro_planilha(lida.erro()));

    std::vector<dominio::ClienteValidado> clientes;
    clientes.reserve(lida->validos.size());
    // The clients are moved out of lida, so its valid rows must not be read from here on; the
    // refused ones stay intact for the count below.
    for (auto& linha : lida->validos)
        clientes.push_back(std::move(linha.cliente));
    auto importados = dados::importar_clientes(*estado.banco, clientes);
    if (!importados) return importados.falha();

    ordered_json ja_existiam = ordered_json::array();
    for (std::size_t posicao : importados->ja_existiam)
        ja_existiam.push_back(dominio::formatar_documento(clientes[posicao].documento));

    // The audit entry holds three counts and no documents; the documents already registered are
    // listed only in the answer.
    nlohmann::json detalhe;
    detalhe["incluidos"] = importados->incluidos;
    detalhe["ja_existiam"] = importados->ja_existiam.size();
    detalhe["recusados"] = lida->recusados.size();
    auto auditado = auditar(estado, usuario->login, "clientes_importados", detalhe);
    if (!auditado) return auditado.falha();

    ordered_json resposta;
    resposta["incluidos"] = importados->incluidos;
    resposta["ja_existiam"] = std::move(ja_existiam);
    return resposta;
}

}  // namespace quorvel::app
