// Signing in, shared by the session's commands, the team's commands (the first partner signs in
// once created) and the commands that ask for the password again: the check of a login and
// password with the lock-out (autenticar), the sign-in step that makes the session
// (entrar_gestao) and the session's reply.
//
// autenticar counts failed passwords in the user's row: the 5th failure in a row locks the user
// out for 5 minutes of the database's clock, and every failure once the lock has passed locks him
// again until a success resets the count. An unknown login or an inactive user costs one password
// check like a known one and is never counted. A row whose seal does not match is refused even
// with the right password (when the seal key is loaded). Passwords are never logged or echoed.
//
// autenticar and entrar_gestao block on the database (run them on the blocking worker pool); all
// may run on several threads at once. The session's lock is taken once by a sign-in, after its
// audit entry, only to swap the session.
#pragma once

#include <cstddef>
#include <nlohmann/json_fwd.hpp>
#include <string>
#include <string_view>

#include "app/estado/estado.hpp"
#include "app/servicos/autorizar.hpp"
#include "base/resultado.hpp"
#include "dominio/permissoes.hpp"

namespace quorvel::app {

inline constexpr std::string_view kTextoUsuarioOuSenha = "Usuário ou senha incorretos.";
inline constexpr std::string_view kTextoUsuarioBloqueado =
    "Usuário bloqueado por excesso de tentativas. Aguarde 5 minutos.";
inline constexpr std::string_view kTextoNaoPodeEntrar = "Seu usuário não pode entrar no sistema.";

// Passwords longer than this are refused without being hashed.
inline constexpr std::size_t kMaximoCaracteresSenha = 64;

// The refusal of a user whose row was changed outside the program; ends with the maker's
// support number (as telefone_para_exibir shows it) and a full stop.
std::string texto_usuario_alterado(std::string_view numero_suporte);

// Whether `login` (trimmed; compared without ASCII case) and `senha` belong to an active user
// who holds `exigida`; `recusa` is the answer when he does not. On success the failures are
// reset (also when `exigida` is then missing) and the user comes back as a session holds him:
// the stored login, the name, the resolved permissions and the profile. Errors are the sentences
// the user reads.
Resultado<UsuarioSessao> autenticar(Estado& estado, std::string_view login, std::string_view senha,
                                    dominio::Permissao exigida, std::string_view recusa,
                                    std::string_view numero_suporte);

// Signs a user in: autenticar with `acessar_gerencia`, the audit entry "entrar_gerencia", then the
// new session replaces whatever session there was. On a failure the previous session stays.
Resultado<UsuarioSessao> entrar_gestao(Estado& estado, std::string_view login,
                                       std::string_view senha, std::string_view numero_suporte);

// The session reply: {"nome":…,"perfil":…,"acessos":[permission names in the session's order]}.
nlohmann::ordered_json resposta_sessao(const UsuarioSessao& usuario);

}  // namespace quorvel::app
