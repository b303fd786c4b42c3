// Estado: the one record of everything the running program keeps in memory beside the database.
// The set-up builds it once and registers it with the application (Aplicacao::registrar_estado);
// from then on every command receives it, and it is never replaced.
//
// The parts, in declaration order (also the order in which they are released):
//   banco, computador, pasta_dados, plataforma and demonstracao never change after the set-up
//   and are read without a lock; every other part has a lock of its own (base::Trava) or is a
//   wake-up signal (so::Sinal, no lock). Parts that background tasks also hold are shared
//   (std::shared_ptr), so the tasks and the commands see the same values.
// A lock is held only for a short read or write, never while waiting for the database, the
// network or a timer. Lock order: sessao_gerencia first; while holding it, tempo_sessao's lock
// and the network state's (through papel_atual) may be taken, one at a time; never the reverse.
// When a part's lock is unusable (an earlier holder failed midway), its readers answer the
// part's fixed sentence or read its most restrictive value; only the support session's lock is
// taken over and reset.
//
// Shared by reference (std::shared_ptr<Estado>) between the window system's thread, the
// runtime's threads and the background tasks.
#pragma once

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app/estado/estado_atualizacao.hpp"
#include "app/estado/estado_backup.hpp"
#include "app/estado/estado_calculadora.hpp"
#include "app/estado/estado_rede.hpp"
#include "app/estado/estado_selo.hpp"
#include "app/estado/estado_sessao.hpp"
#include "app/estado/estado_suporte.hpp"
#include "app/estado/plataforma_cliente.hpp"
#include "base/relogio.hpp"
#include "base/trava.hpp"
#include "base/trava_fifo.hpp"
#include "base/trava_por_chave.hpp"
#include "dados/banco.hpp"
#include "so/sinal.hpp"

namespace quorvel::app {

struct Estado {
    explicit Estado(base::Relogio& relogio_do_estado)
        : plataforma(std::make_shared<ClientePlataforma>(relogio_do_estado)),
          relogio(relogio_do_estado) {}
    Estado(const Estado&) = delete;
    Estado& operator=(const Estado&) = delete;

    std::shared_ptr<dados::Banco> banco;
    std::string computador;
    base::Trava<std::optional<SessaoGerencia>> sessao_gerencia;
    std::shared_ptr<base::Trava<EstadoRede>> estado_rede =
        std::make_shared<base::Trava<EstadoRede>>();
    std::shared_ptr<so::Sinal> acordar_sincronizacao = std::make_shared<so::Sinal>();
    std::optional<std::filesystem::path> pasta_dados;  // none in demonstration mode
    std::shared_ptr<base::Trava<EstadoBackup>> estado_backup =
        std::make_shared<base::Trava<EstadoBackup>>();
    std::shared_ptr<so::Sinal> acordar_backup = std::make_shared<so::Sinal>();
    // Backup runs take their turn here, one at a time, in the order they asked.
    std::shared_ptr<base::TravaFifo> vez_do_backup = std::make_shared<base::TravaFifo>();
    // Restore stagings take their turn here, one at a time: they share the staged files' names.
    base::TravaFifo vez_da_restauracao;
    // Password-recovery confirmations take their turn here: each reads, counts and corrects the
    // wrong-code counter as one step.
    base::TravaFifo vez_da_recuperacao;
    // Without settings (demonstration) until the set-up makes the real one, before any command
    // or task runs; never replaced after that.
    std::shared_ptr<ClientePlataforma> plataforma;
    std::shared_ptr<base::Trava<RegistroCalculadora>> estado_calculadora =
        std::make_shared<base::Trava<RegistroCalculadora>>();
    std::shared_ptr<base::Trava<EstadoAtualizacao>> estado_atualizacao =
        std::make_shared<base::Trava<EstadoAtualizacao>>();
    base::Trava<std::optional<EstadoSelo>> estado_selo;
    std::shared_ptr<EstadoSuporte> estado_suporte = std::make_shared<EstadoSuporte>();
    base::Trava<std::optional<std::chrono::seconds>> tempo_sessao;  // none: never expires
    // One sign-in attempt at a time per user (by id): the lock state read, the password check
    // and the failure count are one step. Held only around that step, never with another part.
    base::TravaPorChave<std::int64_t> entradas_em_curso;
    // The clients whose NF-e capture is running: one run per client at a time. Held only to
    // check and add, or to remove, an id.
    base::Trava<std::vector<std::int64_t>> capturas_em_andamento;
    bool demonstracao = false;

    // The clock every part and command reads (a fake one in tests); outlives the state.
    base::Relogio& relogio;
};

}  // namespace quorvel::app
