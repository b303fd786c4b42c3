// The copy of each new backup archive to the maker's cloud storage, once the partner has
// switched cloud backup on: the platform function backup-iniciar registers it and gives a
// storage address, the archive's bytes go there with one PUT (900 s allowed), and
// backup-concluir closes the registration. The upload never fails the backup it follows: its
// outcome is recorded in backup_config (the moment of the last success, or the last error).
// Nothing is retried; the next backup uploads its own archive.
//
// Blocking (file, HTTP, database); call from the caller's task after a successful local backup.
// Takes no lock of its own; two uploads at once only race on the recorded outcome.
#pragma once

#include <cstdint>
#include <filesystem>
#include <nlohmann/json_fwd.hpp>
#include <string>
#include <string_view>

#include "app/estado/estado.hpp"
#include "app/estado/plataforma_cliente.hpp"
#include "app/servicos/backup_local.hpp"
#include "base/resultado.hpp"
#include "dados/banco.hpp"

namespace quorvel::app {

inline constexpr std::string_view kTextoRespostaBackupInesperada =
    "Resposta inesperada do servidor de backup.";
inline constexpr std::string_view kTextoLerBackupLocal = "Não foi possível ler o backup local.";
inline constexpr std::string_view kTextoBackupGrandeDemais =
    "O backup passou do tamanho aceito pela nuvem. Fale com a KX.";
inline constexpr std::string_view kTextoEnvioFalhou =
    "O envio do backup para a nuvem falhou. Ele será tentado de novo no próximo backup.";

inline constexpr std::string_view kTextoNuvemSoNoServidor =
    "O backup na nuvem é feito pelo servidor do escritório (ou pelo computador único).";

// Largest archive the cloud takes (200 MiB, inclusive).
inline constexpr std::uintmax_t kMaximoBackupNuvem = 209'715'200;

// The version of the consent text the partner accepts when switching cloud backup on.
inline constexpr std::string_view kVersaoTextoNuvem = "1.0";

// A text member of a platform reply, or the unexpected-reply sentence.
Resultado<std::string> campo_texto_resposta(const nlohmann::json& resposta, std::string_view nome);

// The refusal of every cloud command on a network station.
Resultado<void> exigir_servidor_nuvem(Estado& estado);

// Who acts in a cloud command that must also work before the office has any user: "instalacao"
// while there is none; else the signed-in partner holding `configurar_loja` (the guard's
// sentences otherwise).
Resultado<std::string> ator_backup_nuvem(Estado& estado);

// Uploads the archive just written, when cloud backup is on; records the outcome. Does nothing
// for the safety backup before a restore.
void enviar_backup_nuvem(dados::Banco& banco, ClientePlataforma& plataforma,
                         const std::filesystem::path& arquivo, MotivoBackup motivo);

}  // namespace quorvel::app
