#include "app/servicos/agendador_backup.hpp"

#include <thread>

#include "app/servicos/backup_local.hpp"
#include "app/servicos/backup_nuvem.hpp"
#include "backup/pastas.hpp"
#include "dados/backup.hpp"
#include "dominio/calendario.hpp"

namespace quorvel::app {

namespace {

// An archive dated further ahead than this was made under a wrong clock (or elsewhere).
constexpr std::chrono::minutes kFolgaDoRelogio{5};

// A moment as texto_data_hora writes it: "AAAA-MM-DDTHH:MM:SSZ" with a date and time that exist.
bool momento_legivel(std::string_view texto) {
    if (texto.size() != 20 || texto[4] != '-' || texto[7] != '-' || texto[10] != 'T' ||
        texto[13] != ':' || texto[16] != ':' || texto[19] != 'Z')
        return false;
    for (std::size_t i : {0, 1, 2, 3, 5, 6, 8, 9, 11, 12, 14, 15, 17, 18})
        if (texto[i] < '0' || texto[i] > '9') return false;
    const auto numero = [&](std::size_t i) { return (texto[i] - '0') * 10 + (texto[i + 1] - '0'); };
    return dominio::ler_data(texto.substr(0, 10)).has_value() && numero(11) < 24 &&
           numero(14) < 60 && numero(17) < 60;
}

// Whether the newest archive of the default folder is at least `horas` old (or there is none).
// Archives dated in the future or without a readable moment don't count: one of them would
// otherwise stop every automatic backup.
bool backup_devido(const AgendaBackup& agenda, std::uint32_t horas) {
    const auto lista = backup::listar_backups(pasta_backups(agenda.pasta_dados), std::nullopt);
    const auto agora = agenda.relogio->agora_utc();
    const std::string limite = dominio::texto_data_hora(agora + kFolgaDoRelogio);
    // texto_data_hora reads anything before 1970 as 1970-01-01T00:00:00Z.
    const std::string corte = dominio::texto_data_hora(agora - std::chrono::hours(horas));
    for (const auto& entrada : lista) {
        if (!momento_legivel(entrada.criado_em) || entrada.criado_em > limite) continue;
        return entrada.criado_em <= corte;
    }
    return true;
}

CicloBackup executar_ciclo(AgendaBackup& agenda, bool acordado) {
    if (papel_atual(*agenda.estado_rede) == PapelRede::caixa) return CicloBackup::estacao;
    auto config = dados::ler_config_backup(*agenda.banco);
    if (!config) return CicloBackup::sem_configuracao;
    if (!config->ativo) return CicloBackup::desligado;
    if (!acordado && !backup_devido(agenda, config->intervalo_horas))
        return CicloBackup::nao_devido;

    const MotivoBackup motivo = acordado ? MotivoBackup::fechamento : MotivoBackup::automatico;
    backup_comecou(*agenda.estado_backup);
    auto feito = fazer_backup_local(*agenda.banco, agenda.pasta_dados, agenda.computador, motivo,
                                    *agenda.relogio, *agenda.vez_do_backup);
    // Unlike the manual command, the run counts as under way until its cloud copy is done.
    if (feito) enviar_backup_nuvem(*agenda.banco, *agenda.plataforma, feito->arquivo, motivo);
    backup_terminou(*agenda.estado_backup, feito);
    return feito ? CicloBackup::feito : CicloBackup::falhou;
}

}  // namespace

AgendaBackup agenda_do_estado(const Estado& estado) {
    return {estado.pasta_dados.value_or(std::filesystem::path()),
            estado.computador,
            estado.estado_backup,
            estado.acordar_backup,
            estado.estado_rede,
            estado.banco,
            estado.plataforma,
            estado.vez_do_backup,
            &estado.relogio};
}

CicloBackup ciclo_backup(AgendaBackup& agenda, bool acordado) {
    const CicloBackup ciclo = executar_ciclo(agenda, acordado);
    if (acordado)
        if (auto g = agenda.estado_backup->travar()) ++(*g)->ciclos_acordados;
    return ciclo;
}

bool aguardar_backup_de_fechamento(AgendaBackup& agenda, std::chrono::milliseconds limite) {
    auto ciclos = [&]() -> std::optional<std::uint64_t> {
        auto g = agenda.estado_backup->travar();
        if (!g) return std::nullopt;
        return (*g)->ciclos_acordados;
    };
    const auto antes = ciclos();
    if (!antes) return false;
    agenda.acordar_backup->sinalizar();
    const auto fim = agenda.relogio->agora_monotonico() + limite;
    while (agenda.relogio->agora_monotonico() < fim) {
        const auto agora = ciclos();
        if (!agora) return false;
        if (*agora > *antes) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    return false;
}

void agendar_backups(AgendaBackup agenda) {
    for (;;) {
        const bool acordado = agenda.acordar_backup->esperar_por(kIntervaloBackups);
        ciclo_backup(agenda, acordado);
    }
}

}  // namespace quorvel::app
