// The backup folders: which files count as archives, what is known of each without its key,
// the two folders listed together, and the retention rule run after each successful backup.
//
// An archive is a file whose name ends in ".kxbk" (in small letters) and whose header reads;
// its kind comes from the name (after its last "_"), everything else from its header. Retention
// keeps the five newest archives of a folder and any made in the last 30 days, and touches only
// names that begin with "Quorvel_".
//
// Blocking file work, no shared state; safe from several threads at once.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/relogio.hpp"

namespace quorvel::backup {

struct EntradaBackup {
    std::string caminho;  // the full path as text (ill-formed UTF-8 replaced by U+FFFD)
    std::string nome;
    std::string criado_em;
    std::string motivo;
    std::string loja;
    std::string computador;
    std::string app;
    std::string chave_id;
    std::string local;  // "padrao" or "extra"
    std::uint64_t tamanho = 0;
};

inline constexpr std::string_view kLocalPadrao = "padrao";
inline constexpr std::string_view kLocalExtra = "extra";

// A path as text for the user: ill-formed UTF-8 replaced by U+FFFD.
std::string texto_do_caminho(const std::filesystem::path& caminho);

// The archives of one folder, in the listing's order; an unreadable folder lists as empty.
std::vector<EntradaBackup> listar_pasta_backups(const std::filesystem::path& pasta,
                                                std::string_view local);

// The office's name made fit for a file name: accents dropped, case kept, every character that
// is not an ASCII letter or digit made "-", no "-" at either end, at most 30 characters; "loja"
// when nothing is left.
std::string slug_escritorio(std::string_view nome);

// "Quorvel_" + slug + "_" + the moment as 2024-03-05_14-30-00 + "_" + kind + ".kxbk".
std::string nome_arquivo_backup(std::string_view nome_escritorio, std::string_view criado_em,
                                std::string_view motivo);

// The path for a new archive in `pasta`: nome_arquivo_backup when neither it nor its partial file
// is there, else the same name with "-2", "-3", … after the moment (…_14-30-00-2_manual.kxbk),
// so that the kind, the prefix and the ending still read as the listing and retention expect.
std::filesystem::path arquivo_backup_livre(const std::filesystem::path& pasta,
                                           std::string_view nome_escritorio,
                                           std::string_view criado_em, std::string_view motivo);

// Both folders, newest first (equal moments: "extra" before "padrao").
std::vector<EntradaBackup> listar_backups(const std::filesystem::path& pasta_padrao,
                                          const std::optional<std::filesystem::path>& pasta_extra);

// Removes what killed runs left in the default backup folder: temporary copies of the database
// (".copia-" + id + ".db" and its "-journal", "-wal", "-shm") and partial archives ("Quorvel_" …
// ".parcial"). Archives and every other name are left alone. Call only while no run is under way
// on the folder (at start, and by a run before it begins).
void remover_sobras_backup(const std::filesystem::path& pasta);

// Deletes the folder's archives past the five newest that are more than 30 days old. Reports
// nothing: a deletion that fails waits for the next run.
void aplicar_retencao(const std::filesystem::path& pasta, const base::Relogio& relogio);

}  // namespace quorvel::backup
