// Writing backup archives. selar_backup turns a database image read from a stream into an
// archive written to a stream; gravar_arquivo_backup is the one writer of archive files: it
// writes under the partial name, puts the archive in place, reads it all back with the key,
// applies the retention rule and copies it to the extra folder.
//
// Neither holds the image or the archive in memory: one compressed piece and one sealed piece
// at a time. Stateless; two runs for the same archive name must not overlap (they would share
// the partial file): the caller serialises them.
#pragma once

#include <filesystem>
#include <optional>
#include <string>

#include "backup/fluxo.hpp"
#include "backup/formato.hpp"
#include "base/relogio.hpp"
#include "base/resultado.hpp"

namespace quorvel::backup {

// Writes the archive of the image read from `imagem` (to its end). The manifest must name the
// key's id, and the image's size and SHA-256: otherwise Danificado, found before the header is
// written for the key and at the image's end for its size and digest.
Resultado<void, ErroBackup> selar_backup(Fonte& imagem, const Manifesto& manifesto,
                                         const Chave& chave, Destino& arquivo);

struct GravacaoBackup {
    std::filesystem::path imagem;  // the database image's file
    Manifesto manifesto;
    std::filesystem::path arquivo;  // the archive to make, ending in ".kxbk"
    std::filesystem::path pasta_padrao;
    std::optional<std::string> pasta_extra;  // as the user set it
    Chave chave;
};

// Success carries the warning of a failed copy to the extra folder, if any.
struct BackupGravado {
    std::optional<std::string> aviso;
};

// Writes, checks and copies one archive; the error is the sentence for the user. A failed run
// leaves neither its partial file nor its archive.
Resultado<BackupGravado> gravar_arquivo_backup(const GravacaoBackup& gravacao,
                                               const base::Relogio& relogio);

}  // namespace quorvel::backup
