// The local backup run and what the backup commands and the scheduler share: the data folder a
// backup needs, the office's backup key (created on first use, kept protected by the secret
// vault), and the run state bookkeeping.
//
// fazer_backup_local makes one archive of the live database in the data folder's `backups`: a
// consistent copy (VACUUM INTO) to a private temporary file, its integrity check, the header,
// the file name, then the writer (backup/gravacao.hpp), which streams the copy into the archive,
// reads it back, applies retention and copies it to the extra folder. Runs never overlap: each
// waits for the runs that asked before it (base::TravaFifo in the state), so two runs of the
// same name in one second replace each other instead of sharing a partial file.
//
// Blocking (database, files, zstd and the cipher); call from the blocking pool. Safe from
// several threads at once.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "app/estado/contexto.hpp"
#include "app/estado/estado.hpp"
#include "backup/formato.hpp"
#include "base/resultado.hpp"
#include "base/trava_fifo.hpp"

namespace quorvel::app {

inline constexpr std::string_view kTextoBackupDemonstracao =
    "No modo demonstração não há backup (os dados não ficam gravados).";
// The product named in the header of the archives this program writes.
inline constexpr std::string_view kProdutoBackup = "quorvel";
inline constexpr std::string_view kTextoChaveNaoAbre =
    "A chave do backup não abre neste computador. Use a chave de recuperação.";

enum class MotivoBackup { automatico, fechamento, manual, antes_de_restaurar, antes_de_atualizar };

// The kind as written into archive names: "automatico", …, "antes-de-atualizar".
std::string_view texto_motivo(MotivoBackup motivo);

struct ResultadoBackup {
    std::filesystem::path arquivo;
    std::optional<std::string> aviso;  // the extra copy failed; the archive stands
};

// The data folder, or the demonstration's refusal.
Resultado<std::filesystem::path> pasta_dados_backup(const Estado& estado);

// The data folder's `backups`.
std::filesystem::path pasta_backups(const std::filesystem::path& pasta_dados);

// The office's 32-byte backup key: opened from its protected form, or made, protected and stored
// when there is none (of two callers that find none, both end with the one stored first).
Resultado<backup::Chave> obter_chave_backup(dados::Banco& banco);

// One backup of the live database into the default folder, after every run that asked before it.
Resultado<ResultadoBackup> fazer_backup_local(dados::Banco& banco,
                                              const std::filesystem::path& pasta_dados,
                                              std::string_view computador, MotivoBackup motivo,
                                              const base::Relogio& relogio,
                                              base::TravaFifo& vez_do_backup);

// The run state around a run: em_andamento while any run is under way (or waiting for its turn);
// after it, its error or its warning. A poisoned state is left as it is.
void backup_comecou(base::Trava<EstadoBackup>& estado);
void backup_terminou(base::Trava<EstadoBackup>& estado,
                     const Resultado<ResultadoBackup>& resultado);

}  // namespace quorvel::app
