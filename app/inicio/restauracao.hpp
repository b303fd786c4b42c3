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
// A start killed anywhere in the swap is completed by the next one: companions of the database
// left behind are moved to the database an earlier start set aside (never replayed into the
// restored one), and a key file found without a swap at this start is applied when the database
// in place carries its key id (the swap happened, its completion didn't) and removed otherwise.
//
// Runs once, on the thread of the start; the file operations come through so::Arquivos.
#pragma once

#include <chrono>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "base/relogio.hpp"
#include "base/resultado.hpp"
#include "dados/banco.hpp"
#include "so/arquivos.hpp"

namespace quorvel::app {

// True when the staged database was put in place; false when there was none or the swap was
// undone. An error (the data layer's text for a database that can't be opened) when the old
// files could neither be set aside nor be brought back.
// `guardado`, when given, receives the name the current database was set aside under (none when
// there was no database).
Resultado<bool> aplicar_restauracao_pendente(
    const std::filesystem::path& pasta, so::Arquivos& arquivos, base::Relogio& relogio,
    std::optional<std::filesystem::path>* guardado = nullptr);

// When the database put in place at this start can't be opened or migrated: it goes aside as
// `loja.db.restauracao-recusada-<UTC time>` (with its "-wal" and "-shm"), the database set aside
// at this start (`guardado`) comes back as `loja.db` (swapped in one step where the file system
// can, so that no start ever finds the folder without either), and the restore's key file is
// dropped. The data layer's text for a database that can't be opened when the set-aside database
// can't come back.
Resultado<void> recusar_restauracao(const std::filesystem::path& pasta, so::Arquivos& arquivos,
                                    base::Relogio& relogio,
                                    const std::optional<std::filesystem::path>& guardado);

// The backup status's error after a start that undid its restore: `causa` is the data layer's
// text of the failure.
std::string texto_restauracao_desfeita(std::string_view causa);

// Removes what a killed staging left in the data folder: the deciphered database
// (`loja.db.restaurar.tmp` and the ".loja.db.restaurar.tmp." temporaries it is written through)
// and the key file's temporaries. Call at start, before any staging can run.
void remover_sobras_restauracao(const std::filesystem::path& pasta);

// After the database is open and migrated, before the network starts: completes the restore
// swapped in at this start (`restaurado`), or the one a killed start swapped in (Completing a
// restore, above); otherwise drops a key file left by a staging that never got in place.
// The steps of a start's restore at which a test may have the driver killed
// (so/passo_de_teste.hpp): "banco-guardado", "wal-guardado", "restaurado-no-lugar",
// "banco-aberto", "restauracao-concluida".
void completar_restauracao(dados::Banco& banco, const std::filesystem::path& pasta,
                           bool restaurado);

}  // namespace quorvel::app
