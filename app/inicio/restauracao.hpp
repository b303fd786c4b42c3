// Completing a restore that an earlier run staged: before the database is opened, a staged
// `loja.db.restaurar` in the data folder takes the place of `loja.db`, and the current database
// with its "-wal" and "-shm" companions is set aside as
// `loja.db.antes-da-restauracao-<UTC time>` (with the same suffixes). No rename ever replaces a
// file.
//
// When the swap can't be done the start goes on with the old database and the staged file stays
// for the next start. The old files are never left half moved: a "-wal" that can't be set aside
// (it would be replayed into the restored database) or a staged file that can't be put in place
// brings the set-aside files back. Only when they can't be brought back does the start stop, so
// that no empty database is ever opened in their place. A "-shm" is only an index of the "-wal":
// failing to move it is ignored.
//
// Runs once, on the thread of the start; the file operations come through so::Arquivos.
#pragma once

#include <chrono>
#include <filesystem>
#include <string>

#include "base/relogio.hpp"
#include "base/resultado.hpp"
#include "so/arquivos.hpp"

namespace quorvel::app {

// True when the staged database was put in place; false when there was none or the swap was
// undone. An error (the data layer's text for a database that can't be opened) when the old
// files could neither be set aside nor be brought back.
Resultado<bool> aplicar_restauracao_pendente(const std::filesystem::path& pasta,
                                             so::Arquivos& arquivos, base::Relogio& relogio);

}  // namespace quorvel::app
