// The run state of backups, and the completion of a restore at start-up.
//
// EstadoBackup lives in the application state as a shared value under its own lock; when the
// lock is unusable, backups still run but their state is not updated, and the status reads as
// idle. The scheduler and the manual command keep it (app/servicos/backup_local.hpp). Safe from
// several threads (through the lock).
#pragma once

#include <chrono>
#include <cstdint>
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
    // Runs under way or waiting for their turn; em_andamento is true while there is any.
    unsigned execucoes = 0;
    // Cycles of the scheduler woken by acordar_backup that have ended (with a backup or not).
    std::uint64_t ciclos_acordados = 0;
};

// After a staged restore was put in place (and the database opened): the backup key that came
// with it (`loja.db.restaurar.chave`, read and removed, unreadable or malformed ones too) stored
// for this computer, and the network configuration reset to working alone, without identity,
// when the restored identity's key doesn't open here. Reports nothing; every failure inside is
// ignored and the start goes on. Blocking; runs on the start's thread before any command.
void concluir_restauracao(dados::Banco& banco, const std::filesystem::path& pasta_dados);

}  // namespace quorvel::app
