/*
 * Reads, creates and renames the office's single record and turns it into JSON. Each handler reads
 * its arguments before it touches the database and answers the first failure it meets. The two
 * that write validate the name first, store the cleaned form rather than the typed one, and then
 * answer through loja_gravada, so the caller sees what the database holds.
 */
#include "app/comandos/loja.hpp"

#include "app/servicos/auditar.hpp"

#include <nlohmann/json.hpp>

#include "app/estado/estado.hpp"
#include "app/servicos/autorizar.hpp"
#include "app/servicos/respostas.hpp"
#include "dominio/json.hpp"

namespace quorvel::app {

namespace {

using dominio::ou_nulo;
using nlohmann::ordered_json;

// The office read back after a write: its JSON form, or the sentence of a row that can't be read.
RespostaComando loja_gravada(Estado& estado) {
    auto loja = dados::ler_loja(*estado.banco);
    if (!loja) return loja.falha();
    // Two layers: the outer check is a failed read, this one a read that found no office. Right
    // after a write that is an error, whereas obter_loja answers null for it.
    if (!*loja) return falha(std::string(kTextoLojaIlegivel));
    return serializar_loja(**loja);
}

}  // namespace

ordered_json serializar_loja(const dados::Loja& loja) {
    ordered_json j;
    j["nome"] = loja.nome;
    j["razao_social"] = ou_nulo(loja.razao_social);
    j["cnpj"] = ou_nulo(loja.cnpj);
    j["telefone"] = ou_nulo(loja.telefone);
    j["cep"] = ou_nulo(loja.cep);
    return j;
}

RespostaComando obter_loja(Aplicacao&, Estado& estado, const Argumentos& argumentos) {
    if (auto lidos = argumentos.ler(); !lidos) return lidos.falha();
    auto loja = dados::ler_loja(*estado.banco);
    if (!loja) return loja.falha();
    if (!*loja) return ordered_json(nullptr);
    return serializar_loja(**loja);
}

RespostaComando configurar_nome_loja(Aplicacao&, Estado& estado, const Argumentos& argumentos) {
    auto lidos = argumentos.ler(obrigatorio("nome", ler_texto()));
    if (!lidos) return lidos.falha();
    const auto& [nome] = *lidos;

    auto limpo = dados::validar_nome_escritorio(nome);
    if (!limpo) return falha(dados::exibir_erro_nome_escritorio(limpo.erro()));

    // No read beforehand: the creation itself tells whether it made the row, so two racing calls
    // can't both pass an earlier check.
    auto criada = dados::criar_loja(*estado.banco, *limpo);
    if (!criada) return criada.falha();
    if (!*criada) return falha(std::string(kTextoEscritorioJaConfigurado));
    return loja_gravada(estado);
}

RespostaComando alterar_nome_escritorio(Aplicacao&, Estado& estado, const Argumentos& argumentos) {
    auto lidos = argumentos.ler(obrigatorio("nome", ler_texto()));
    if (!lidos) return lidos.falha();
    const auto& [nome] = *lidos;

    auto usuario = exigir_escrita(estado, dominio::Permissao::configurar_loja);
    if (!usuario) return usuario.falha();

    auto limpo = dados::validar_nome_escritorio(nome);
    if (!limpo) return falha(dados::exibir_erro_nome_escritorio(limpo.erro()));

    // Must stay before the write: it supplies the old name for the audit entry and stops a rename
    // when there is no office yet.
    auto antes = dados::ler_loja(*estado.banco);
    if (!antes) return antes.falha();
    if (!*antes) return falha(std::string(kTextoEscritorioNaoConfigurado));

    if (auto gravado = dados::gravar_nome_loja(*estado.banco, *limpo); !gravado)
        return gravado.falha();

    nlohmann::json detalhe;
    detalhe["antes"] = (*antes)->nome;
    detalhe["depois"] = *limpo;
    auto auditado = auditar(estado, usuario->login, "nome_escritorio_alterado", detalhe);
    if (!auditado) return auditado.falha();
    return loja_gravada(estado);
}

}  // namespace quorvel::app
