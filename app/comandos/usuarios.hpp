// The commands of the office's team and of its session time: create, change, list and reset the
// password of users (guarded by `gerenciar_usuarios`, which a network station refuses), show and
// change the idle time-out (the change is the partner's alone), and, on a fresh installation, ask
// whether the owner must still be created and create him (no session needed; only while the
// users table is empty).
//
// Rules apply in a fixed order and the first that fails answers: for a creation profile, grants,
// password length, login, name; for a change the user's existence, profile, own record, name,
// grants. Nothing is written before every rule passed. After a write that touches a sealed column
// the row is resealed, then the audit entry is appended in its own transaction; a failure of
// either answers its sentence while the committed write stays. A changed time-out applies to the
// running session from its next guarded call.
//
// All of them block on the database: the dispatcher runs them as tasks. They keep nothing between
// calls; safe from several threads at once.
#pragma once

#include <nlohmann/json_fwd.hpp>
#include <optional>
#include <string>
#include <string_view>

#include "app/comandos/manipulador.hpp"
#include "app/servicos/argumentos.hpp"
#include "base/resultado.hpp"
#include "dominio/permissoes.hpp"

namespace quorvel::app {

// The licence agreement's version the set-up screen shows; the owner is created only when it
// sends exactly this text back.
inline constexpr std::string_view kVersaoEula = "1.2";

inline constexpr std::string_view kTextoSoSocioTempo = "Só o sócio muda o tempo de sessão.";
inline constexpr std::string_view kTextoFaixaTempoSessao =
    "tempo de sessão: de 0 (nunca) a 480 minutos";
inline constexpr std::string_view kTextoUsuarioNaoEncontrado = "Usuário não encontrado.";
inline constexpr std::string_view kTextoAceiteEula =
    "Para continuar, leia e aceite o contrato de licença.";
inline constexpr std::string_view kTextoLoginDono =
    "Usuário: use de 1 a 40 letras ou números, sem espaços.";
inline constexpr std::string_view kTextoNomeDono = "Digite o nome do sócio.";
inline constexpr std::string_view kTextoEscritorioTemUsuarios =
    "O escritório já tem usuários. Entre com o usuário do sócio ou do coordenador.";

// The argument `usuario` of usuarios_criar (keys other than these are ignored).
struct NovoUsuario {
    std::string login;
    std::string nome;
    dominio::Perfil perfil = dominio::Perfil::operador;
    std::string senha;
    std::optional<dominio::ListaPermissoes> permissoes;  // none: the profile's defaults
};

// The argument `alteracao` of usuarios_alterar: the user's whole new state (keys other than these
// are ignored).
struct AlteracaoUsuario {
    std::string nome;
    dominio::Perfil perfil = dominio::Perfil::operador;
    bool ativo = true;
    std::optional<dominio::ListaPermissoes> permissoes;  // none: the profile's defaults
};

Leitor<NovoUsuario> ler_novo_usuario();
Leitor<AlteracaoUsuario> ler_alteracao_usuario();

// The stored session time in minutes (0: never).
RespostaComando sessao_tempo(Aplicacao& app, Estado& estado, const Argumentos& argumentos);

// Argument `minutos` (0 to 480; 0: never): stores it and applies it at once; null.
RespostaComando sessao_definir_tempo(Aplicacao& app, Estado& estado, const Argumentos& argumentos);

// Argument `usuario`: creates a team member; his id.
RespostaComando usuarios_criar(Aplicacao& app, Estado& estado, const Argumentos& argumentos);

// Arguments `id` and `alteracao`: sets a member's name, profile, active flag and custom list;
// null.
RespostaComando usuarios_alterar(Aplicacao& app, Estado& estado, const Argumentos& argumentos);

// Arguments `id` and `senha`: sets a member's new password and ends his lock-out; null.
RespostaComando usuarios_redefinir_senha(Aplicacao& app, Estado& estado,
                                         const Argumentos& argumentos);

// Every member with profile, state and resolved permissions, in the listing's order.
RespostaComando usuarios_listar(Aplicacao& app, Estado& estado, const Argumentos& argumentos);

// Whether the office still has no user at all (then the owner must be created).
RespostaComando instalacao_precisa_dono(Aplicacao& app, Estado& estado,
                                        const Argumentos& argumentos);

// Arguments `nome`, `login`, `senha`, `eula`: creates the owner while there is no user, records
// the accepted agreement and signs him in; the session reply.
RespostaComando instalacao_criar_dono(Aplicacao& app, Estado& estado, const Argumentos& argumentos);

}  // namespace quorvel::app
