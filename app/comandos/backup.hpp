// The commands of the backup screen: the status (backup_situacao), the settings
// (backup_configurar: automatic backups on or off, the interval, the extra folder) and a backup
// made at once (backup_fazer_agora), and the cloud backup switch (backup_nuvem_ativar,
// backup_nuvem_desativar). All need `configurar_loja` and answer the same status object; on a
// network station the guard refuses them (`configurar_loja` is the server's).
//
// They block on the database, the backup folders and the platform: the dispatcher runs them as
// tasks. Safe from several threads at once.
#pragma once

#include <nlohmann/json_fwd.hpp>
#include <string_view>

#include "app/comandos/manipulador.hpp"
#include "app/servicos/textos_sistema.hpp"

namespace quorvel::app {

inline constexpr std::string_view kTextoIntervaloBackup = "Escolha um intervalo de 1 a 24 horas.";
// Its example is a full folder of the system the program runs on.
inline constexpr std::string_view kTextoPastaExtraIncompleta =
    kTextosSistema.pasta_extra_incompleta;

// The status: settings, run state, both folders' archives (newest first) and the cloud settings.
Resultado<nlohmann::ordered_json> situacao_backup(Estado& estado);

RespostaComando backup_situacao(Aplicacao& app, Estado& estado, const Argumentos& argumentos);
// Arguments `ativo`, `intervaloHoras` (1 to 24) and `pastaExtra` (an absolute folder, or null or
// blank for none); the status after the change.
RespostaComando backup_configurar(Aplicacao& app, Estado& estado, const Argumentos& argumentos);
// The status after the backup.
RespostaComando backup_fazer_agora(Aplicacao& app, Estado& estado, const Argumentos& argumentos);

// The switch of cloud backup: backup_nuvem_ativar hands the office's backup key to the maker's
// platform (backup-ativar) with the partner's consent, backup_nuvem_desativar tells it to stop
// (backup-desativar), optionally deleting every cloud copy. Only the partner may do either, on
// the office server or a computer working alone; each change is recorded in backup_config only
// after the platform accepted it, then audited, and both answer the status. Their station
// refusal, exigir_servidor_nuvem, is the cloud service's (app/servicos/backup_nuvem.hpp).

// No arguments; the status after the switch.
RespostaComando backup_nuvem_ativar(Aplicacao& app, Estado& estado, const Argumentos& argumentos);
// Argument `excluir` (boolean); the status after the switch.
RespostaComando backup_nuvem_desativar(Aplicacao& app, Estado& estado,
                                       const Argumentos& argumentos);

}  // namespace quorvel::app
