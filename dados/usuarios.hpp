// The table of the office's users (usuarios): the row record, the reads that sign-in and the
// guard's helpers need, the lock-out counters that sign-in writes, and the sentences the table's
// uniqueness rule and triggers turn into; the writes of the user commands (creation, changes,
// password reset, the owner at installation) and the listing of the users page.
//
// Rows are never deleted (a trigger refuses it) and a login never changes; at least one active
// `dono` always remains. Logins compare without regard to ASCII case (the column's collation).
// The lock-out moments are taken from the database's own clock, as UTC text of the schema's
// moment form, and compared as text.
//
// Every function blocks on the pool (run it on the blocking worker pool) and may be called from
// several threads at once. Every write of a sealed column (creation, change, password reset,
// the owner at installation) stores the row and its new seal (dados/selo.hpp) in one BEGIN
// IMMEDIATE, so no crash leaves a row without its seal; the lock-out counters touch no sealed
// column and run as single statements.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/resultado.hpp"
#include "dados/banco.hpp"
#include "dados/erro.hpp"
#include "dados/sqlite.hpp"
#include "dominio/permissoes.hpp"

namespace quorvel::dados {

// Failed sign-ins in a row that lock a user out, and for how long.
inline constexpr int kLimiteFalhasEntrada = 5;
inline constexpr int kMinutosBloqueioEntrada = 5;

// One row of usuarios, fields in column order.
struct UsuarioEscritorio {
    std::int64_t id = 0;
    std::string login;
    std::string nome;
    std::string perfil;  // the stored profile name (dominio::perfil_do_nome reads it)
    std::string senha_hash;
    bool ativo = true;
    std::int64_t tentativas_falhas = 0;
    std::optional<std::string> bloqueado_ate;
    std::optional<std::string> selo;
    std::optional<std::string> permissoes;  // custom list as stored; none: profile's defaults
};

// What sign-in reads of the active user whose login was typed.
struct UsuarioEntrada {
    std::int64_t id = 0;
    std::string login;  // as stored, not as typed
    std::string nome;
    std::string perfil;
    std::string senha_hash;
    std::optional<std::string> permissoes;
    bool bloqueado = false;  // locked out until a moment still in the future
};

// True when the table holds at least one user.
Resultado<bool, ErroDados> contar_usuarios(Banco& banco);

// The whole row of a user, or none when no row has that id.
Resultado<std::optional<UsuarioEscritorio>, ErroDados> ler_usuario(Banco& banco, std::int64_t id);

// The active user with that login (compared without ASCII case, nothing trimmed here), or none
// for an unknown login or an inactive user.
Resultado<std::optional<UsuarioEntrada>, ErroDados> ler_usuario_para_entrada(
    Banco& banco, std::string_view login);

// One more failed sign-in; at the limit (and every failure past it) the user is locked out for
// kMinutosBloqueioEntrada from now. One statement, so concurrent failures all count.
Resultado<void, ErroDados> registrar_falha_entrada(Banco& banco, std::int64_t id);

// A successful sign-in: no failures counted, no lock.
Resultado<void, ErroDados> zerar_falhas_entrada(Banco& banco, std::int64_t id);

// What the database's refusals of a write on usuarios read as (see erro_dados): Invalido with
// "já existe um usuário com este login" for the login's uniqueness rule, Invalido with the
// trigger's own sentence for the last-owner, no-delete and fixed-login triggers.
extern const MapaErros kErrosUsuarios;

// The user id of a login (compared without regard to ASCII case); none when no user has it.
Resultado<std::optional<std::int64_t>, ErroDados> id_do_login(Banco& banco, std::string_view login);

// ---- Creation, changes, password reset and listing ----

// A new row as the user commands write it: login normalised, name trimmed, the password's PHC
// text, the custom list's stored text (none: NULL, the profile's defaults).
struct NovaLinhaUsuario {
    std::string login;
    std::string nome;
    std::string perfil;
    std::string senha_hash;
    std::optional<std::string> permissoes;
};

// Inserts the row with its seal; its id. A refusal goes through kErrosUsuarios.
Resultado<std::int64_t, ErroDados> inserir_usuario(Banco& banco, const NovaLinhaUsuario& linha);

// What a change writes: every column of it, whatever it held before.
struct AlteracaoLinhaUsuario {
    std::string nome;
    std::string perfil;
    bool ativo = true;
    std::optional<std::string> permissoes;
};

// Updates name, profile, active flag and custom list of the user and reseals the row. A
// refusal goes through kErrosUsuarios; no row with that id is Invalido "usuário não
// encontrado".
Resultado<void, ErroDados> alterar_usuario(Banco& banco, std::int64_t id,
                                           const AlteracaoLinhaUsuario& alteracao);

// A user's login and profile.
struct LoginPerfil {
    std::string login;
    dominio::Perfil perfil = dominio::Perfil::operador;
};

// The login and profile of the user with that id, or none when there is no such row. A stored
// profile that is none of the four is Invalido "perfil desconhecido: " and the stored text.
Resultado<std::optional<LoginPerfil>, ErroDados> ler_login_perfil(Banco& banco, std::int64_t id);

// Sets a new password (hashed here; no length rule of its own, the caller validates first),
// clears the failed attempts and the lock-out, and reseals the row. No row with that id is
// Invalido "usuário não encontrado"; a failed hash is the hash's own error.
Resultado<void, ErroDados> gravar_nova_senha(Banco& banco, std::int64_t id, std::string_view senha);

// One member as the users page lists him.
struct UsuarioListado {
    std::int64_t id = 0;
    std::string login;
    std::string nome;
    std::string perfil;  // as stored
    bool ativo = true;
    bool bloqueado = false;                 // a lock-out is running at the moment of the call
    std::optional<std::string> permissoes;  // the stored custom list's text
    dominio::ListaPermissoes acessos;       // resolved; empty for an unknown stored profile
    bool personalizado = false;             // the stored list is a JSON array (empty included)
};

// Every row, inactive ones included: active first; then dono, gerente, fiscal, operador; then by
// name compared byte by byte. All or nothing (Consulta).
Resultado<std::vector<UsuarioListado>, ErroDados> listar_usuarios(Banco& banco);

// The password length the owner created at installation must have (characters).
inline constexpr std::size_t kMinimoSenhaDono = 6;
inline constexpr std::size_t kMaximoSenhaDono = 64;

// Creates the office's first user, a `dono`, while the table is still empty: the password must
// have 6 to 64 characters as given (else Invalido "a senha do dono precisa ter pelo menos 6
// caracteres") and is hashed before the write lock is taken; then, under BEGIN IMMEDIATE, the
// table is counted and the row inserted only when it is empty, so concurrent creations make
// exactly one owner; the row's seal is written before the commit. True when this call created the
// owner, false when the table already held a user. `login` must be normalised; `nome` is stored
// without white space around it.
Resultado<bool, ErroDados> inserir_dono(Banco& banco, std::string_view login, std::string_view nome,
                                        std::string_view senha);

// The stored form of a new password; a failure of the hash is Invalido with its sentence.
Resultado<std::string, ErroDados> proteger_senha(std::string_view senha);

}  // namespace quorvel::dados
