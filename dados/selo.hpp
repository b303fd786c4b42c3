// The seal on the user rows: an HMAC-SHA256 over the columns that decide who may sign in and
// with which rights (id, login, profile, password hash, active flag and custom permission list),
// keyed with a 32-byte key kept outside the database. Whoever edits those columns in the file
// cannot make a matching seal, so sign-in refuses that user and the start-up check reports him.
//
// The key lives in the file usuarios.selo of the data folder, as the secret vault protected it
// for this user (no header: the vault's bytes only), and in memory in Banco's cache once the
// start-up check has run. The database keeps only the key's identification (selo_usuarios):
// when it no longer matches the key in hand (file lost, or not openable by this user on this
// computer), every seal is redone with the key in hand. Name, failure counter and lock moment are
// not sealed: changing them needs no new seal. A write of a sealed column and the row's new seal
// share one transaction, so a crash between them cannot leave a row that reads as altered.
//
// calcular_selo and identificar_chave_selo are pure. The others block on the pool (and, for the
// check, on the key file); all may be called from several threads at once. The check runs once,
// at start-up, before any command.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/resultado.hpp"
#include "dados/banco.hpp"
#include "dados/erro.hpp"

namespace quorvel::dados {

// The key file's name inside the data folder.
inline constexpr std::string_view kArquivoChaveSelo = "usuarios.selo";

// What the seal reads of a row.
struct LinhaSelo {
    std::int64_t id = 0;
    std::string login;
    std::string perfil;
    std::string senha_hash;
    bool ativo = true;
    std::optional<std::string> selo;
    std::optional<std::string> permissoes;
};

// The result of the start-up check.
struct EstadoSelo {
    enum class Tipo {
        Intacto,   // the key is the one that sealed the rows, and every seal is right
        Novo,      // first key for these rows (none of them had a seal): all sealed now
        Refeito,   // another key sealed the rows before, or the check failed: all resealed
        Violados,  // right key, but some rows' seals are missing or wrong
    };
    Tipo tipo = Tipo::Intacto;
    std::vector<std::int64_t> violados;  // ids of the altered rows, ascending (Violados only)
    bool operator==(const EstadoSelo&) const = default;
};

// A copy of the key cached in Banco, or none before the check has put one there.
std::optional<ChaveSelo> chave_selo_em_memoria(const Banco& banco);

// The seal of a row: 64 lower-case hexadecimal characters. The login is sealed in lower case.
std::string calcular_selo(const ChaveSelo& chave, std::int64_t id, std::string_view login,
                          std::string_view perfil, std::string_view senha_hash, bool ativo,
                          std::optional<std::string_view> permissoes);

// Whether the row's stored seal is present and equal to the one its columns give (compared in
// constant time).
bool selo_confere(const ChaveSelo& chave, const LinhaSelo& linha);

// What the database stores of a key: the first 16 bytes of its SHA-256, in lower-case hex.
std::string identificar_chave_selo(const ChaveSelo& chave);

// The rows of one user (zero or one) or, with no id, of every user, ordered by id.
Resultado<std::vector<LinhaSelo>, ErroDados> ler_usuarios_selo(Banco& banco,
                                                               std::optional<std::int64_t> id);

// Writes a fresh seal into the row of one user or of every user, all in one transaction.
Resultado<void, ErroDados> refazer_selos(Banco& banco, const ChaveSelo& chave,
                                         std::optional<std::int64_t> id);

// Reseals one user with the cached key (its own transaction); succeeds without touching
// anything when no key is cached (demonstration mode, a network station).
Resultado<void, ErroDados> refazer_selo_usuario(Banco& banco, std::int64_t id);

// Inside the caller's transaction on `con`: seals the rows of one user or of every user from
// their columns as they stand in that transaction. Throws ErroSql (call it inside consultar).
void selar_linhas(Conexao& con, const ChaveSelo& chave, std::optional<std::int64_t> id);

// The same for one user with the cached key; nothing when no key is cached. Every write of a
// sealed column calls it before its commit, so a row is never stored without its seal.
void selar_na_transacao(const Banco& banco, Conexao& con, std::int64_t id);

// The seal key of the data folder: the one its key file holds or, when that is missing or does not
// open here, a new one written there. None when neither works.
std::optional<ChaveSelo> carregar_chave_selo(const std::filesystem::path& pasta_dados);

// Makes `chave` the seal key in force: cached in Banco, then every user resealed with it and its
// identification recorded, in one transaction (a computer leaving the office network, whose
// users came from the server unsealed, so that the start-up check finds them intact).
Resultado<void, ErroDados> adotar_chave_selo(Banco& banco, const ChaveSelo& chave);

// The start-up check: loads (or makes) the key, caches it, and compares or redoes the seals.
// Violados and Refeito are recorded in the audit log as the program ("sistema") at `computador`
// (a failure to record is ignored). Never fails: a failure to make a key or of the database ends
// in Refeito.
EstadoSelo conferir_selo_usuarios(Banco& banco, const std::filesystem::path& pasta_dados,
                                  std::string_view computador);

}  // namespace quorvel::dados
