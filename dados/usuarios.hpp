// The table of the office's users (usuarios): the row record, the reads that sign-in and the
// guard's helpers need, the lock-out counters that sign-in writes, and the sentences the table's
// uniqueness rule and triggers turn into.
//
// Rows are never deleted (a trigger refuses it) and a login never changes; at least one active
// `dono` always remains. Logins compare without regard to ASCII case (the column's collation).
// The lock-out moments are taken from the database's own clock, as UTC text of the schema's
// moment form, and compared as text.
//
// Every function blocks on the pool (run it on the blocking worker pool) and may be called from
// several threads at once; each runs its statements on their own, with no transaction around
// them.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "dados/banco.hpp"
#include "dados/erro.hpp"
#include "dados/sqlite.hpp"
#include "dominio/resultado.hpp"

namespace quorvel::dados {

// Failed sign-ins in a row that lock a user out, and for how long.
inline constexpr int limite_falhas_entrada = 5;
inline constexpr int minutos_bloqueio_entrada = 5;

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
// minutos_bloqueio_entrada from now. One statement, so concurrent failures all count.
Resultado<void, ErroDados> registrar_falha_entrada(Banco& banco, std::int64_t id);

// A successful sign-in: no failures counted, no lock.
Resultado<void, ErroDados> zerar_falhas_entrada(Banco& banco, std::int64_t id);

// The error of a failed write on usuarios: Invalido with "já existe um usuário com este login"
// for the login's uniqueness rule, Invalido with the trigger's own sentence for the last-owner,
// no-delete and fixed-login triggers, Consulta for anything else.
ErroDados erro_gravar_usuario(const ErroSql& erro);

}  // namespace quorvel::dados
