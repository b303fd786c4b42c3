// The backup settings and the office's backup key: the single row of `backup_config` (id 1),
// which the migrations create and nothing deletes. Here live the row's statements, the schema
// version written into archive headers, the consistent copy of the live database (VACUUM INTO)
// and the integrity check of a copy.
//
// The key is stored only as the secret vault protected it, beside its key id; creating it is a
// conditional write that succeeds only while no key is stored, so two callers that find none
// end with one key. Nothing here appends audit entries.
//
// Every function but conferir_integridade runs on one pooled connection and blocks;
// conferir_integridade opens a private connection to a file nobody else uses. All may be called
// from several threads at once.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "base/relogio.hpp"
#include "base/resultado.hpp"
#include "dados/banco.hpp"
#include "dados/erro.hpp"

namespace quorvel::dados {

struct ConfigBackup {
    std::optional<std::string> pasta_extra;
    std::optional<std::string> chave_id;
    std::optional<std::string> recuperacao_vista_em;
    std::uint32_t intervalo_horas = 4;  // a stored value that doesn't fit reads as 4
    bool ativo = true;
};

struct ConfigNuvem {
    bool nuvem_ativa = false;
    std::optional<std::string> nuvem_texto;
    std::optional<std::string> nuvem_por;
    std::optional<std::string> nuvem_em;
    std::optional<std::string> nuvem_ultimo_envio_em;
    std::optional<std::string> nuvem_ultimo_erro;
};

// The key as stored: both absent until the first backup creates it.
struct ChaveBackupGuardada {
    std::optional<std::vector<std::uint8_t>> protegida;
    std::optional<std::string> chave_id;
};

// Consulta when the row is missing.
Resultado<ConfigBackup, ErroDados> ler_config_backup(Banco& banco);
Resultado<ConfigNuvem, ErroDados> ler_config_nuvem(Banco& banco);
Resultado<ChaveBackupGuardada, ErroDados> ler_chave_backup(Banco& banco);

// Stores the protected key and its id, replacing any (after a restore).
Resultado<void, ErroDados> guardar_chave_backup(Banco& banco,
                                                std::span<const std::uint8_t> protegida,
                                                std::string_view chave_id);
// Stores them only while no key is stored: true when this call stored them.
Resultado<bool, ErroDados> criar_chave_backup(Banco& banco, std::span<const std::uint8_t> protegida,
                                              std::string_view chave_id);

// Records that `login` was shown the recovery key, now (the database's clock).
Resultado<void, ErroDados> registrar_chave_vista(Banco& banco, std::string_view login);

// Saves the settings of the backup screen; a refused check reads "intervalo de 1 a 24 horas e
// pasta extra com até 500 letras".
Resultado<void, ErroDados> gravar_config_backup(Banco& banco, bool ativo,
                                                std::uint32_t intervalo_horas,
                                                const std::optional<std::string>& pasta_extra);

// The outcome of a cloud upload: the moment of a success (clearing the last error), or the last
// error (the caller cuts it to the column's 400 characters).
Resultado<void, ErroDados> registrar_envio_nuvem(Banco& banco);
Resultado<void, ErroDados> registrar_erro_nuvem(Banco& banco, std::string_view erro);

// Switches cloud backup on or off, recording the consent text's version, who and when, and
// clearing the last upload error.
Resultado<void, ErroDados> definir_nuvem(Banco& banco, bool ativa, std::string_view texto,
                                         std::string_view login);

// The newest migration recorded in the database (0 when none).
Resultado<std::int64_t, ErroDados> ler_versao_schema(Banco& banco);

// Writes a compacted, consistent copy of the live database to `destino` (VACUUM INTO). The path
// must be valid UTF-8: otherwise Invalido "caminho do backup inválido".
Resultado<void, ErroDados> copiar_banco(Banco& banco, const std::filesystem::path& destino);

// PRAGMA integrity_check on a database file opened read-only: Abrir when it doesn't open,
// Invalido "banco danificado: " and the first finding when the check doesn't answer "ok".
Resultado<void, ErroDados> conferir_integridade(const std::filesystem::path& arquivo);

// Whether a database file (other than the live one) is a database of this program: its record
// of migrations holds versions 1 to some version this program knows, in order, each applied
// whole with this program's text, and every table, index, view and trigger that those
// migrations make (in a database of their own, built in memory) is there with the same
// statement, white space, comments and letter case outside quotes aside. Besides them only
// ordinary tables and the indexes on such tables are accepted: no other trigger or view, no
// index on a table of the migrations, no virtual table. Abrir when it doesn't open; Invalido
// "banco de outra estrutura" otherwise.
Resultado<void, ErroDados> conferir_estrutura(const std::filesystem::path& arquivo,
                                              base::Relogio& relogio);

}  // namespace quorvel::dados
