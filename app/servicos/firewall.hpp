// The firewall rule that lets stations reach the office server: whether this computer's firewall
// lets inbound TCP in on the network port, and adding that rule when it is missing.
//
// Linux firewalls open ports and know no network category. The active firewall is firewalld
// (`firewall-cmd --state` answers) or else ufw (`ufw status` says it is active); the rule is an
// inbound TCP allow for the port, in firewalld's default zone (both at once and for good) or as a
// ufw rule whose comment is the rule's name. With no active firewall nothing blocks the port: the
// rule counts as present and nothing is started. The network category is known only under
// firewalld, from its default zone. Programs run by argument vector, never through a shell; the
// addition goes through pkexec when this process is not root. ufw lets only root read its rules:
// when `ufw status` can't be read, the rule counts as missing, and after an addition that ufw
// accepted, as present in that one answer.
//
// The sentences of the refusals are the command's. Blocking (it waits for the programs): run it
// on the blocking pool. Safe from several threads at once (each call runs its own programs).
#pragma once

#include <cstdint>
#include <filesystem>
#include <nlohmann/json_fwd.hpp>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "app/servicos/textos_sistema.hpp"
#include "base/resultado.hpp"

namespace quorvel::app {

inline constexpr std::string_view kNomeRegraFirewall = "Quorvel - servidor do escritório";
// The refusals name the system the program runs on (app/servicos/textos_sistema.hpp).
inline constexpr std::string_view kTextoFirewallRecusado = kTextosSistema.firewall_recusado;
inline constexpr std::string_view kTextoRegraNaoApareceu = kTextosSistema.regra_nao_apareceu;
inline constexpr std::string_view kTextoFirewallDemonstracao =
    "No modo demonstração o firewall não é alterado.";

// The reply of both firewall commands.
struct FirewallSituacao {
    bool regra = false;
    std::optional<std::string> perfil_rede;  // "pública", "privada", "domínio" or none
    bool operator==(const FirewallSituacao&) const = default;
};

// {"regra": …, "perfilRede": … or null}, in that order.
nlohmann::ordered_json serializar_situacao_firewall(const FirewallSituacao& situacao);

// How the firewall programs are reached: `administrador` is whether this process is root
// (otherwise additions go through pkexec).
struct AcessoFirewall {
    bool administrador = false;
};
// The access of this process.
AcessoFirewall acesso_firewall();

// Whether inbound TCP on `porta` is allowed; the rule counts as missing when the firewall can't
// be asked.
bool consultar_regra_firewall(std::uint16_t porta);
// The rule and the network category.
FirewallSituacao situacao_firewall(std::uint16_t porta);
// Adds the rule when it is missing, then the situation; the refusal sentences above.
Resultado<FirewallSituacao> liberar_firewall(std::uint16_t porta, const AcessoFirewall& acesso);

// The network category of a firewalld zone: home, work and internal are "privada", public is
// "pública"; none for any other zone.
std::optional<std::string> perfil_da_zona(std::string_view zona);

// The Windows commands of the same rule, for the program file `programa`: netsh's argument text
// and the PowerShell text that runs it elevated (its apostrophes doubled inside the quotes).
std::string argumentos_netsh_regra(std::string_view programa);
std::string comando_elevacao_regra(std::string_view programa);

}  // namespace quorvel::app
