#include "app/estado/estado_backup.hpp"

namespace quorvel::app {

void agendar_backups(std::filesystem::path, std::string, std::shared_ptr<base::Trava<EstadoBackup>>,
                     std::shared_ptr<so::Sinal> acordar_backup,
                     std::shared_ptr<base::Trava<EstadoRede>> estado_rede,
                     std::shared_ptr<so::Sinal>, std::shared_ptr<dados::Banco>,
                     std::shared_ptr<ClientePlataforma>) {
    for (;;) {
        acordar_backup->esperar_por(kIntervaloBackups);
        if (papel_atual(*estado_rede) == PapelRede::caixa) continue;
        // The automatic backup and its cloud copy come with the backup subsystem.
    }
}

void concluir_restauracao(dados::Banco&, const std::filesystem::path&) {}

}  // namespace quorvel::app
