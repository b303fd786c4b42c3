/*
 * Imports invoice XML files, lists and totals the stored notes, and hands back one note's detail
 * or its XML. Each handler reads its arguments, checks the permission, works through the dados
 * functions and builds the JSON answer, stopping at the first failure. The import runs file by
 * file and sorts each outcome into a count or a list of refusals. The XML reader tries the copy in
 * the data folder and then the one in the database. These two also write audit entries before
 * answering, so a failed entry replaces the answer.
 */
#include "app/comandos/notas.hpp"

#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include <string>
#include <utility>
#include <vector>

#include "app/estado/estado.hpp"
#include "app/servicos/auditar.hpp"
#include "app/servicos/autorizar.hpp"
#include "app/servicos/importacao_notas.hpp"
#include "app/servicos/xml_notas.hpp"
#include "dados/notas.hpp"
#include "dominio/json.hpp"
#include "dominio/regras_texto.hpp"
#include "dominio/texto.hpp"
#include "integracoes/nota_fiscal.hpp"

namespace quorvel::app {

namespace {

using dominio::ou_nulo;
using dominio::Permissao;
using nlohmann::ordered_json;

constexpr std::string_view kTextoEscolhaArquivo = "Escolha pelo menos um arquivo XML.";
// The cap on the files of one import.
constexpr std::string_view kTextoImporteAte = "Importe até {} arquivos por vez.";

// One file as the caller sends it, with its whole text in memory. The name only labels refusals
// and audit details; the import itself receives the content alone.
struct ArquivoXml {
    std::string nome;
    std::string conteudo;
};

// Shared by notas_listar and nota_detalhe, so a key added or renamed here changes both answers.
// Absent values go out as null, which keeps every key present.
ordered_json serializar_linha_nota(const dados::LinhaNota& l) {
    ordered_json j;
    j["id"] = l.id;
    j["cliente_id"] = l.cliente_id;
    j["cliente"] = l.cliente;
    j["chave"] = l.chave;
    j["modelo"] = l.modelo;
    j["numero"] = l.numero;
    j["serie"] = l.serie;
    j["emitida_em"] = l.emitida_em;
    j["fato_gerador"] = l.fato_gerador;
    j["competencia"] = l.competencia;
    j["papel"] = l.papel;
    j["contraparte_nome"] = ou_nulo(l.contraparte_nome);
    j["contraparte_doc"] = ou_nulo(l.contraparte_doc);
    j["uf"] = l.uf;
    j["municipio"] = l.municipio;
    j["crt"] = ou_nulo(l.crt);
    j["valor_total"] = l.valor_total;
    j["situacao"] = l.situacao;
    j["conferida_em"] = ou_nulo(l.conferida_em);
    j["versao_calculadora"] = ou_nulo(l.versao_calculadora);
    j["problemas"] = l.problemas;
    return j;
}

// An absent rate or amount goes out as null and not as zero, so the reader can tell an item
// without the tax group from one taxed at zero.
ordered_json serializar_item_nota(const dados::LinhaItemNota& i) {
    ordered_json j;
    j["numero"] = i.numero;
    j["descricao"] = i.descricao;
    j["ncm"] = i.ncm;
    j["cfop"] = i.cfop;
    j["nbs"] = ou_nulo(i.nbs);
    j["ctribnac"] = ou_nulo(i.ctribnac);
    j["valor"] = i.valor;
    j["cst"] = ou_nulo(i.cst);
    j["cclasstrib"] = ou_nulo(i.cclasstrib);
    j["base"] = ou_nulo(i.base);
    j["p_ibs_uf"] = ou_nulo(i.p_ibs_uf);
    j["v_ibs_uf"] = ou_nulo(i.v_ibs_uf);
    j["p_ibs_mun"] = ou_nulo(i.p_ibs_mun);
    j["v_ibs_mun"] = ou_nulo(i.v_ibs_mun);
    j["p_cbs"] = ou_nulo(i.p_cbs);
    j["v_cbs"] = ou_nulo(i.v_cbs);
    j["conferencia"] = ou_nulo(i.conferencia);
    return j;
}

// The reader is built on the first call and kept for the life of the program, which makes the
// returned reference valid at any time. C++ runs the initialisation of a local static once even
// when several threads arrive together.
const Leitor<ArquivoXml>& ler_arquivo_xml() {
    static const Leitor<ArquivoXml> leitor =
        ler_registro<ArquivoXml>("ArquivoXml", ChavesDesconhecidas::Recusar, FormaLista::Recusar,
                                 {obrigatorio("nome", &ArquivoXml::nome, ler_texto()),
                                  obrigatorio("conteudo", &ArquivoXml::conteudo, ler_texto())});
    return leitor;
}

// Unknown keys are refused, so a new filter field has to be listed here as well as in
// dados::FiltroNotas before a caller may send it.
const Leitor<dados::FiltroNotas>& ler_filtro_notas() {
    using F = dados::FiltroNotas;
    static const Leitor<F> leitor = ler_registro<F>(
        "FiltroNotas", ChavesDesconhecidas::Recusar, FormaLista::Recusar,
        {opcional("cliente_id", &F::cliente_id, ler_inteiro<std::int64_t>()),
         opcional("competencia", &F::competencia, ler_texto()),
         opcional("situacao", &F::situacao, ler_texto()), opcional("papel", &F::papel, ler_texto()),
         facultativo("busca", &F::busca, ler_texto()),
         facultativo("pagina", &F::pagina, ler_inteiro<std::int64_t>())});
    return leitor;
}

}  // namespace

RespostaComando notas_importar(Aplicacao&, Estado& estado, const Argumentos& argumentos) {
    auto lidos = argumentos.ler(obrigatorio("arquivos", ler_lista(ler_arquivo_xml())));
    if (!lidos) return lidos.falha();
    const auto& [arquivos] = *lidos;

    auto usuario = exigir_escrita(estado, Permissao::importar_notas);
    if (!usuario) return usuario.falha();
    // Both size checks come after the permission, so a user without it hears about that first. The
    // limit is inclusive: exactly kArquivosPorImportacao files still pass.
    if (arquivos.empty()) return falha(std::string(kTextoEscolhaArquivo));
    if (arquivos.size() > kArquivosPorImportacao)
        return falha(fmt::format(kTextoImporteAte, kArquivosPorImportacao));

    std::int64_t importadas = 0;
    std::int64_t ja_estavam = 0;
    ordered_json recusadas = ordered_json::array();
    // Adds one refusal to the answer's list. The file name comes from the caller with no limit of
    // its own, hence the cut to 80.
    auto recusar = [&](const ArquivoXml& arquivo, std::string motivo) {
        ordered_json item;
        item["arquivo"] = dominio::limitar_texto(arquivo.nome, 80);
        item["motivo"] = std::move(motivo);
        recusadas.push_back(std::move(item));
    };
    for (const ArquivoXml& arquivo : arquivos) {
        auto resultado =
            importar_nota_xml(*estado.banco, estado.pasta_dados, arquivo.conteudo, usuario->login);
        // A failed result ends the whole import without counts, and nothing here undoes the files
        // already handled. A problem with one file arrives as Recusada instead and lets the loop
        // go on.
        if (!resultado) return resultado.falha();
        switch (resultado->tipo) {
            case ResultadoImportacao::Tipo::Importada:
                ++importadas;
                break;
            case ResultadoImportacao::Tipo::JaEstava:
                ++ja_estavam;
                break;
            // The one outcome with an audit entry of its own, written before the file joins the
            // refusals. The braces are required: without them the later case label would jump over
            // the initialisation of detalhe, which doesn't compile.
            case ResultadoImportacao::Tipo::Diferente: {
                nlohmann::json detalhe;
                detalhe["arquivo"] = dominio::limitar_texto(arquivo.nome, 80);
                detalhe["chave"] = resultado->chave;
                auto auditado = auditar(estado, usuario->login, "nota_diferente_do_cofre", detalhe);
                if (!auditado) return auditado.falha();
                recusar(arquivo, std::string(kTextoNotaDiferente));
                break;
            }
            case ResultadoImportacao::Tipo::Recusada:
                recusar(arquivo, std::move(resultado->motivo));
                break;
        }
    }

    // One entry for the whole call, written even when nothing was imported. With five files, two
    // new, one already there, one different and one refused, it records importadas 2, ja_estavam 1
    // and recusadas 2. The size of recusadas has to be taken here, before the list is moved into
    // the answer.
    nlohmann::json detalhe;
    detalhe["importadas"] = importadas;
    detalhe["ja_estavam"] = ja_estavam;
    detalhe["recusadas"] = recusadas.size();
    auto auditado = auditar(estado, usuario->login, "notas_importadas", detalhe);
    if (!auditado) return auditado.falha();

    ordered_json resposta;
    resposta["importadas"] = importadas;
    resposta["ja_estavam"] = ja_estavam;
    resposta["recusadas"] = std::move(recusadas);
    return resposta;
}

RespostaComando notas_listar(Aplicacao&, Estado& estado, const Argumentos& argumentos) {
    auto lidos = argumentos.ler(obrigatorio("filtro", ler_filtro_notas()));
    if (!lidos) return lidos.falha();
    const auto& [filtro] = *lidos;

    auto usuario = exigir_permissao(estado, Permissao::ver_notas);
    if (!usuario) return usuario.falha();

    auto pagina = dados::listar_notas(*estado.banco, filtro);
    if (!pagina) return pagina.falha();
    // Created explicitly as an array: a default JSON value is null, and an empty page would then
    // answer null instead of [].
    ordered_json linhas = ordered_json::array();
    for (const auto& linha : pagina->linhas)
        linhas.push_back(serializar_linha_nota(linha));
    ordered_json resposta;
    resposta["linhas"] = std::move(linhas);
    resposta["total"] = pagina->total;
    resposta["por_pagina"] = dados::kNotasPorPagina;
    return resposta;
}

RespostaComando notas_resumo(Aplicacao&, Estado& estado, const Argumentos& argumentos) {
    // Both arguments may be missing and are passed on as read. The key here is clienteId, while
    // the filter of notas_listar spells it cliente_id.
    auto lidos = argumentos.ler(opcional("clienteId", ler_inteiro<std::int64_t>()),
                                opcional("competencia", ler_texto()));
    if (!lidos) return lidos.falha();
    const auto& [cliente_id, competencia] = *lidos;

    auto usuario = exigir_permissao(estado, Permissao::ver_notas);
    if (!usuario) return usuario.falha();

    auto resumo = dados::resumir_notas(*estado.banco, cliente_id, competencia);
    if (!resumo) return resumo.falha();
    ordered_json resposta;
    resposta["total"] = resumo->total;
    resposta["pendentes"] = resumo->pendentes;
    resposta["ok"] = resumo->ok;
    resposta["divergentes"] = resumo->divergentes;
    resposta["dispensadas"] = resumo->dispensadas;
    resposta["nao_suportadas"] = resumo->nao_suportadas;
    resposta["clientes_com_divergencia"] = resumo->clientes_com_divergencia;
    return resposta;
}

RespostaComando nota_detalhe(Aplicacao&, Estado& estado, const Argumentos& argumentos) {
    auto lidos = argumentos.ler(obrigatorio("id", ler_inteiro<std::int64_t>()));
    if (!lidos) return lidos.falha();
    const auto [id] = *lidos;

    auto usuario = exigir_permissao(estado, Permissao::ver_notas);
    if (!usuario) return usuario.falha();

    auto lida = dados::obter_nota(*estado.banco, id);
    if (!lida) return lida.falha();
    // The read worked but no note has this id; a database failure has already left with its own
    // sentence above.
    if (!*lida) return falha(std::string(kTextoNotaNaoEncontrada));
    ordered_json itens = ordered_json::array();
    for (const auto& item : (*lida)->itens)
        itens.push_back(serializar_item_nota(item));
    ordered_json resposta;
    resposta["nota"] = serializar_linha_nota((*lida)->nota);
    resposta["itens"] = std::move(itens);
    return resposta;
}

RespostaComando nota_xml(Aplicacao&, Estado& estado, const Argumentos& argumentos) {
    auto lidos = argumentos.ler(obrigatorio("id", ler_inteiro<std::int64_t>()));
    if (!lidos) return lidos.falha();
    const auto [id] = *lidos;

    auto usuario = exigir_permissao(estado, Permissao::ver_notas);
    if (!usuario) return usuario.falha();

    // Gives what is needed to find the file copy, plus the sha256 that is handed to both sources
    // below.
    auto local = dados::local_xml_nota(*estado.banco, id);
    if (!local) return local.falha();
    if (!*local) return falha(std::string(kTextoNotaNaoEncontrada));
    const dados::LocalXmlNota& l = **local;

    // The file copy first; its sentence is kept in reserve for when the database copy fails too.
    std::optional<XmlDaNota> xml;
    // Starts as the sentence for having no data folder and is replaced by the file copy's own
    // error when a folder exists but the reading fails.
    std::string reserva(kTextoSemPastaDeNotas);
    if (estado.pasta_dados) {
        auto copia =
            ler_copia_xml(*estado.pasta_dados, l.documento, l.competencia, l.chave, l.sha256);
        if (copia) {
            xml = std::move(*copia);
        } else {
            reserva = copia.erro();
        }
    }
    if (!xml) {
        auto guardado = dados::xml_guardado(*estado.banco, id);
        if (!guardado) return guardado.falha();
        // Empty both when the database holds no copy and when xml_do_banco yields none for this
        // sha256. Either way the reserved sentence is answered, so with a folder set the user
        // reads why the file copy failed. A failed query is different and answers its own error.
        auto texto = *guardado ? xml_do_banco(**guardado, l.sha256) : std::nullopt;
        if (!texto) return falha(std::move(reserva));
        xml = XmlDaNota{l.chave + ".xml", std::move(*texto)};
    }

    // Audited before the content is handed over: if the entry can't be written, the XML isn't
    // answered.
    nlohmann::json detalhe;
    detalhe["nota"] = id;
    auto auditado = auditar(estado, usuario->login, "nota_xml_lido", detalhe);
    if (!auditado) return auditado.falha();
    ordered_json resposta;
    resposta["nome"] = xml->nome;
    resposta["conteudo"] = std::move(xml->conteudo);
    return resposta;
}

}  // namespace quorvel::app
