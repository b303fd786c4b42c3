/*
 * Signs a user in and answers who is signed in; both commands end in resposta_sessao, so the front
 * end reads one reply shape for the two.
 */
#include "app/comandos/gestao.hpp"

#include <nlohmann/json.hpp>

#include "app/estado/aplicacao.hpp"
#include "app/servicos/autenticacao.hpp"

namespace quorvel::app {

namespace {

using dominio::Permissao;

}  // namespace

RespostaComando gestao_entrar(Aplicacao& app, Estado& estado, const Argumentos& argumentos) {
    auto lidos =
        argumentos.ler(obrigatorio("login", ler_texto()), obrigatorio("senha", ler_texto()));
    if (!lidos) return lidos.falha();
    const auto& [login, senha] = *lidos;
    // The support number goes along because the sign-in service takes it; a refusal comes back as
    // its failure, unchanged.
    auto usuario = entrar_gestao(estado, login, senha, app.servicos.numero_suporte);
    if (!usuario) return usuario.falha();
    return resposta_sessao(*usuario);
}

// Arguments are ignored rather than read, so extra ones do not make this call fail.
RespostaComando gestao_situacao(Aplicacao&, Estado& estado, const Argumentos&) {
    auto usuario = exigir_permissao(estado, Permissao::acessar_gerencia);
    if (!usuario) return usuario.falha();
    return resposta_sessao(*usuario);
}

}  // namespace quorvel::app
