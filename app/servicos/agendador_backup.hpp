// The backup scheduler: for the life of the process, every 300 seconds or at once when
// acordar_backup is raised, it makes the automatic backup that is due. Not on a network station,
// not while automatic backups are off; a backup is due when the newest archive of the default
// folder (of any kind) is `intervalo_horas` old or there is none. A woken cycle makes a
// `fechamento` backup whether one is due or not. After a successful backup the cloud copy
// follows; the run state (EstadoBackup) tells the status what happened.
//
// Not started in demonstration mode. ciclo_backup is one cycle after its wait, for tests; it
// blocks (call it from the scheduler's own thread or the blocking pool).
#pragma once

#include <chrono>
#include <filesystem>
#include <memory>
#include <string>

#include "app/estado/estado.hpp"

namespace quorvel::app {

inline constexpr std::chrono::seconds kIntervaloBackups{300};

// What the scheduler holds, handed to it at start-up.
struct AgendaBackup {
    std::filesystem::path pasta_dados;
    std::string computador;
    std::shared_ptr<base::Trava<EstadoBackup>> estado_backup;
    std::shared_ptr<so::Sinal> acordar_backup;
    std::shared_ptr<base::Trava<EstadoRede>> estado_rede;
    std::shared_ptr<dados::Banco> banco;
    std::shared_ptr<ClientePlataforma> plataforma;
    std::shared_ptr<base::TravaFifo> vez_do_backup;
    base::Relogio* relogio;
};

// The parts of the state the scheduler uses.
AgendaBackup agenda_do_estado(const Estado& estado);

// How one cycle ended.
enum class CicloBackup { estacao, sem_configuracao, desligado, nao_devido, feito, falhou };

// One cycle: `acordado` when acordar_backup ended its wait.
CicloBackup ciclo_backup(AgendaBackup& agenda, bool acordado);

// Raises acordar_backup and waits until the scheduler has ended that woken cycle, or until
// `limite` has passed: the closing backup before the office server stops. True when it ended.
bool aguardar_backup_de_fechamento(AgendaBackup& agenda, std::chrono::milliseconds limite);

// The scheduler's loop; never returns. Run it on a thread of its own.
[[noreturn]] void agendar_backups(AgendaBackup agenda);

}  // namespace quorvel::app
