// Staging a restore, shared by the restore commands: the chosen archive opened with the key that
// is to open it, its database written beside the live one as `loja.db.restaurar`, a backup of the
// current data made first, and the key left protected for this computer in
// `loja.db.restaurar.chave` for the next start, which puts the staged database in place
// (app/inicio/restauracao.hpp) and takes the key (concluir_restauracao). The live database is
// only read, by that backup.
//
// The archive's header is checked before anything is written (not an archive, a newer format,
// another key, another product, a newer schema). The database is then deciphered a piece at a
// time into a private temporary file, flushed to disk and named `loja.db.restaurar.tmp`, and
// checked. The pair is put in place so that a staged database never goes with another staging's
// key: a pending staging's database and key are set aside first, then the new key is written,
// then the new database renamed into place; when either step fails they are put back. Every
// name is flushed to disk before success is reported. On any failure only what this staging made
// is removed: a deciphered database never stays behind.
//
// The callers check access first; this appends no audit entry. Stagings take their turn one at a
// time (Estado::vez_da_restauracao). Blocking (files, the cipher, the database); call from the
// blocking pool. Safe from several threads at once.
#pragma once

#include <filesystem>
#include <nlohmann/json_fwd.hpp>
#include <string_view>

#include "app/estado/estado.hpp"
#include "backup/formato.hpp"
#include "base/resultado.hpp"
#include "so/arquivos.hpp"

namespace quorvel::app {

// The files of a restore in the data folder.
struct ArquivosDaRestauracao {
    explicit ArquivosDaRestauracao(const std::filesystem::path& pasta_dados);
    std::filesystem::path preparado;   // loja.db.restaurar
    std::filesystem::path temporario;  // loja.db.restaurar.tmp
    std::filesystem::path chave;       // loja.db.restaurar.chave
    std::filesystem::path auditoria;   // loja.db.restaurar.auditoria
    // Where a pending staging's pair waits while a new one is put in place.
    std::filesystem::path preparado_anterior;
    std::filesystem::path chave_anterior;
};

// Stages the archive `arquivo` opened with `chave`: its manifest, or the sentence of the first
// check or step that failed.
Resultado<backup::Manifesto> preparar_restauracao(Estado& estado, so::Arquivos& arquivos,
                                                  const std::filesystem::path& pasta_dados,
                                                  const std::filesystem::path& arquivo,
                                                  const backup::Chave& chave);

// The audit entry of a staged restore, appended to the current log (auditar) and left beside the
// staged pair in `loja.db.restaurar.auditoria` ({"acao","computador","detalhe","usuario"}, the
// detail as the log's compact text), so that the start that puts the restored database in place
// appends it to that database's own log too. Only the first append can fail; a note that can't
// be written leaves the restored log without the entry.
Resultado<void> auditar_restauracao(Estado& estado, const std::filesystem::path& pasta_dados,
                                    std::string_view login, std::string_view acao,
                                    const nlohmann::json& detalhe);

}  // namespace quorvel::app
