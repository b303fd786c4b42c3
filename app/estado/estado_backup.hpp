// The run state of backups and the backup scheduler.
//
// EstadoBackup lives in the application state as a shared value under its own lock; when the
// lock is unusable, backups still run but their state is not updated, and the status reads as
// idle. The scheduler is a loop for the life of the process: it waits 300 seconds or until
// acordar_backup is signalled, skips the cycle on a network station, and otherwise makes the
// backup that is due (backups themselves are not part of the program yet, so a cycle does
// nothing more). Safe from several threads (through the lock).
#pragma once

#include <chrono>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>

#include "app/estado/estado_rede.hpp"
#include "app/estado/plataforma_cliente.hpp"
#include "base/trava.hpp"
#include "dados/banco.hpp"
#include "so/sinal.hpp"

namespace quorvel::app {

struct EstadoBackup {
    std::optional<std::string> ultimo_erro;
    std::optional<std::string> ultimo_aviso;
    bool em_andamento = false;
};

inline constexpr std::chrono::seconds kIntervaloBackups{300};

// The scheduler's loop; never returns. Run it on a thread of its own.
[[noreturn]] void agendar_backups(std::filesystem::path pasta_dados, std::string computador,
                                  std::shared_ptr<base::Trava<EstadoBackup>> estado_backup,
                                  std::shared_ptr<so::Sinal> acordar_backup,
                                  std::shared_ptr<base::Trava<EstadoRede>> estado_rede,
                                  std::shared_ptr<so::Sinal> acordar_sincronizacao,
                                  std::shared_ptr<dados::Banco> banco,
                                  std::shared_ptr<ClientePlataforma> plataforma);

// After a staged restore was put in place: takes the backup key that came with it and resets the
// network configuration to working alone. Reports nothing; its failures stay inside. Blocking.
void concluir_restauracao(dados::Banco& banco, const std::filesystem::path& pasta_dados);

}  // namespace quorvel::app
