// The sentences that name the operating system the program runs on: the example of a full
// folder of the backup settings, the firewall refusals of the office network and the search for
// office servers where the discovery service can't be reached. Each has a
// Windows form and a Linux form, kept side by side here; the build picks the one of the system
// it targets (kTextosSistema). The interface keeps its own copy (ui/src/sistema.ts).
// Constants only; safe from any thread.
#pragma once

#include <string_view>

namespace quorvel::app {

struct TextosSistema {
    // backup_configurar, an extra folder that is not a full path.
    std::string_view pasta_extra_incompleta;
    // rede_liberar_firewall: the administrator's confirmation was refused or failed.
    std::string_view firewall_recusado;
    // rede_liberar_firewall: the rule is still missing after the addition.
    std::string_view regra_nao_apareceu;
    // rede_procurar: the computer's local-network discovery service can't be reached.
    std::string_view descoberta_indisponivel;
};

inline constexpr TextosSistema kTextosWindows{
    .pasta_extra_incompleta = "Informe a pasta completa, por exemplo E:\\Backup Quorvel.",
    .firewall_recusado =
        "O Windows não liberou: a confirmação de Administrador foi recusada ou falhou.",
    .regra_nao_apareceu =
        "A regra não apareceu no Firewall do Windows. Tente de novo como Administrador.",
    .descoberta_indisponivel =
        "Este computador não consegue procurar servidores: o serviço de descoberta da rede local "
        "não está funcionando. Digite o endereço que aparece no servidor.",
};

inline constexpr TextosSistema kTextosLinux{
    .pasta_extra_incompleta = "Informe a pasta completa, por exemplo /media/backup/Quorvel.",
    .firewall_recusado = "O sistema não liberou: a senha de administrador foi recusada ou falhou.",
    .regra_nao_apareceu = "A regra não apareceu no firewall. Tente de novo como administrador.",
    .descoberta_indisponivel =
        "Este computador não consegue procurar servidores: o serviço de descoberta da rede local "
        "(avahi-daemon) não está funcionando. Digite o endereço que aparece no servidor.",
};

#ifdef _WIN32
inline constexpr const TextosSistema& kTextosSistema = kTextosWindows;
#else
inline constexpr const TextosSistema& kTextosSistema = kTextosLinux;
#endif

}  // namespace quorvel::app
