/*
 * Signs users in by running a fixed chain of checks over the user's row: lookup, per-user turn,
 * lock, password, seal, failure reset, profile and permission. The order decides what each refusal
 * reveals and whether it counts as a failure, so steps must not be swapped. A full sign-in runs
 * that chain, writes the audit entry and then replaces the shared session, which the permission
 * guard later reads. The reply is built separately from the user that comes back.
 */
#include "app/servicos/autenticacao.hpp"

#include <algorithm>
#include <nlohmann/json.hpp>

#include "app/servicos/auditar.hpp"
#include "dados/selo.hpp"
#include "dados/usuarios.hpp"
#include "dominio/regras_texto.hpp"
#include "dominio/senha.hpp"
#include "dominio/texto.hpp"

namespace quorvel::app {

namespace {

using dominio::Permissao;

// Whether the user's row still carries the seal its columns give; true when no key is loaded
// (the check does not run then).
Resultado<bool> selo_intacto(dados::Banco& banco, std::int64_t id) {
    auto chave = dados::chave_selo_em_memoria(banco);
    if (!chave) return true;
    auto linhas = dados::ler_usuarios_selo(banco, id);
    if (!linhas) return linhas.falha();
    return std::all_of(linhas->begin(), linhas->end(), [&](const dados::LinhaSelo& linha) {
        return dados::selo_confere(*chave, linha);
    });
}

}  // namespace

std::string texto_usuario_alterado(std::string_view numero_suporte) {
    return "Este usuário foi alterado por fora do programa e não pode entrar. Peça ao sócio para "
           "falar com a Telmaris: " +
           dominio::telefone_para_exibir(numero_suporte) + ".";
}

Resultado<UsuarioSessao> autenticar(Estado& estado, std::string_view login, std::string_view senha,
                                    Permissao exigida, std::string_view recusa,
                                    std::string_view numero_suporte) {
    dados::Banco& banco = *estado.banco;
    // The same trimmed login serves both reads below, so they look up the same text.
    const std::string login_aparado = dominio::aparar(login);
    auto achado = dados::ler_usuario_para_entrada(banco, login_aparado);
    if (!achado) return achado.falha();
    if (!*achado) {
        dominio::verificar_senha_sem_usuario(senha);
        return falha(std::string(kTextoUsuarioOuSenha));
    }
    // Parallel attempts for one user take turns from here on: each one reads the lock state
    // that the attempts before it left, so the fifth failure locks the sixth attempt out.
    auto vez = estado.entradas_em_curso.travar((*achado)->id);
    // The first read served to learn the id to wait on; its lock state may be stale after the
    // wait, so the row is read again with the turn held.
    auto lido = dados::ler_usuario_para_entrada(banco, login_aparado);
    if (!lido) return lido.falha();
    // While waiting, the login may have vanished or passed to another row. The turn held belongs
    // to the first id, so going on with a different one would break the one-at-a-time counting.
    if (!*lido || (**lido).id != (*achado)->id) {
        dominio::verificar_senha_sem_usuario(senha);
        return falha(std::string(kTextoUsuarioOuSenha));
    }
    const dados::UsuarioEntrada& usuario = **lido;

    // Tested before the password, so a locked user is refused even with the right one, and the
    // attempt adds no failure.
    if (usuario.bloqueado) return falha(std::string(kTextoUsuarioBloqueado));

    // The length test comes first and short-circuits: 64 characters reach the hash check, 65 do
    // not, yet both count as a failure below when refused.
    const bool senha_certa = dominio::contar_caracteres(senha) <= kMaximoCaracteresSenha &&
                             dominio::verificar_senha(senha, usuario.senha_hash);
    if (!senha_certa) {
        // When the count cannot be written, the database's failure is answered instead of the
        // wrong-password sentence.
        if (auto contada = dados::registrar_falha_entrada(banco, usuario.id); !contada)
            return contada.falha();
        return falha(std::string(kTextoUsuarioOuSenha));
    }

    // Comes after the password, so the altered-row sentence is shown just to someone who knew it,
    // and before the reset, so this refusal leaves the failure count as it was.
    auto intacto = selo_intacto(banco, usuario.id);
    if (!intacto) return intacto.falha();
    if (!*intacto) return falha(texto_usuario_alterado(numero_suporte));

    if (auto zerada = dados::zerar_falhas_entrada(banco, usuario.id); !zerada)
        return zerada.falha();

    // The profile is stored as text; a name the domain does not know ends the sign-in as invalid
    // data rather than falling back to a default profile.
    auto perfil = dominio::perfil_do_nome(usuario.perfil);
    if (!perfil)
        return falha_de(dados::ErroDados::invalido("perfil desconhecido: " + usuario.perfil));

    // A null column is passed on as nullopt, distinct from an empty list. The view points into the
    // row held by `lido`, which outlives this call.
    auto permissoes = dominio::resolver_permissoes(
        *perfil, dominio::ler_lista_permissoes(
                     usuario.permissoes ? std::optional<std::string_view>(*usuario.permissoes)
                                        : std::nullopt));
    if (std::find(permissoes.begin(), permissoes.end(), exigida) == permissoes.end())
        return falha(std::string(recusa));

    return UsuarioSessao{usuario.login, usuario.nome, std::move(permissoes), *perfil};
}

Resultado<UsuarioSessao> entrar_gestao(Estado& estado, std::string_view login,
                                       std::string_view senha, std::string_view numero_suporte) {
    auto usuario = autenticar(estado, login, senha, Permissao::acessar_gerencia,
                              kTextoNaoPodeEntrar, numero_suporte);
    if (!usuario) return usuario;

    // Written before the session changes, so a sign-in that cannot be audited does not take
    // effect, although the failure count is already reset.
    auto auditado = auditar(estado, usuario->login, "entrar_gerencia", nlohmann::json::object());
    if (!auditado) return auditado.falha();

    SessaoGerencia sessao{usuario->login, usuario->nome, usuario->permissoes, usuario->perfil,
                          estado.relogio.agora_monotonico()};
    // If this lock cannot be had, the audit entry stays although no session was made.
    auto trava = estado.sessao_gerencia.travar();
    if (!trava) return falha(std::string(kTextoSessaoIndisponivel));
    **trava = std::move(sessao);
    return usuario;
}

nlohmann::ordered_json resposta_sessao(const UsuarioSessao& usuario) {
    // The ordered type keeps insertion order, so the reply's keys come out in the order they are
    // assigned here.
    nlohmann::ordered_json acessos = nlohmann::ordered_json::array();
    for (Permissao p : usuario.permissoes)
        acessos.push_back(std::string(dominio::nome_da_permissao(p)));
    nlohmann::ordered_json resposta;
    resposta["nome"] = usuario.nome;
    resposta["perfil"] = std::string(dominio::nome_do_perfil(usuario.perfil));
    resposta["acessos"] = std::move(acessos);
    return resposta;
}

}  // namespace quorvel::app
