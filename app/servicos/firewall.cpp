/*
 * Finds out which Linux firewall is active by running its command-line tools, tells whether it
 * lets a TCP port in, and adds the rule when it is absent. firewall_ativo picks the firewall and
 * hands over the ufw output it has read, which regra_presente searches instead of running ufw
 * again. liberar_firewall checks, adds with administrator rights, then checks again. Nothing is
 * cached, so each query starts the programs anew. Two further functions only compose the text of a
 * Windows netsh command.
 */
#include "app/servicos/firewall.hpp"

#include <unistd.h>

#include <nlohmann/json.hpp>

#include "dominio/busca.hpp"
#include "so/processos.hpp"

namespace quorvel::app {

namespace {

// ufw_ilegivel means that ufw started but its status ended with an error, so its rules are
// unknown; nenhum means that no active firewall was found.
enum class Firewall { nenhum, firewalld, ufw, ufw_ilegivel };

std::string porta_tcp(std::uint16_t porta) {
    return std::to_string(porta) + "/tcp";
}

// The program's output and exit code; none when it can't be started.
std::optional<so::SaidaPrograma> rodar(const std::vector<std::string>& linha) {
    // The first element is the program and the rest its arguments, so the list must not be empty.
    auto saida = so::executar_programa(linha.front(),
                                       std::vector<std::string>(linha.begin() + 1, linha.end()));
    if (!saida) return std::nullopt;
    return std::move(*saida);
}

std::vector<std::string> linhas(std::string_view texto) {
    std::vector<std::string> resultado;
    while (!texto.empty()) {
        const auto fim = texto.find('\n');
        resultado.emplace_back(texto.substr(0, fim));
        // Without this break, npos + 1 would wrap to 0, nothing would be removed and the loop
        // would never end. A final line break adds no empty line: "a\nb\n" gives "a" and "b".
        if (fim == std::string_view::npos) break;
        texto.remove_prefix(fim + 1);
    }
    return resultado;
}

// The result is a view into the argument, so the original text must outlive it.
std::string_view aparado(std::string_view texto) {
    const auto inicio = texto.find_first_not_of(" \t\r\n");
    if (inicio == std::string_view::npos) return {};
    const auto fim = texto.find_last_not_of(" \t\r\n");
    return texto.substr(inicio, fim - inicio + 1);
}

Firewall firewall_ativo(std::optional<so::SaidaPrograma>* status_ufw) {
    // firewalld is asked first; ufw is consulted only when it is absent or not running.
    if (auto estado = rodar({"firewall-cmd", "--state"}); estado && estado->codigo == 0)
        return Firewall::firewalld;
    auto ufw = rodar({"ufw", "status"});
    if (!ufw) return Firewall::nenhum;
    if (ufw->codigo != 0) return Firewall::ufw_ilegivel;
    for (const auto& linha : linhas(ufw->saida)) {
        if (aparado(linha) == "Status: active") {
            // The loop works on copies of the lines, so moving the output away here leaves nothing
            // dangling.
            if (status_ufw) *status_ufw = std::move(ufw);
            return Firewall::ufw;
        }
    }
    return Firewall::nenhum;
}

// A line of `ufw status` that lets inbound TCP in on the port: "47800/tcp", "47800" or their
// "(v6)" forms, then ALLOW (ALLOW IN; not ALLOW OUT).
bool ufw_permite(std::string_view status, std::uint16_t porta) {
    const std::string numero = std::to_string(porta);
    for (const auto& linha : linhas(status)) {
        std::string_view resto = linha;
        if (!resto.starts_with(numero)) continue;
        resto.remove_prefix(numero.size());
        if (resto.starts_with("/tcp")) resto.remove_prefix(4);
        // The number must end here. For port 47800 this skips "478001/tcp", "47800/udp" and the
        // range "47800:47810/tcp", which all begin with the same digits.
        if (resto.empty() || (resto.front() != ' ' && resto.front() != '\t')) continue;
        resto = aparado(resto);
        if (resto.starts_with("(v6)")) resto = aparado(resto.substr(4));
        if (!resto.starts_with("ALLOW")) continue;
        resto.remove_prefix(5);
        resto = aparado(resto);
        if (resto.starts_with("OUT") || resto.starts_with("FWD")) continue;
        return true;
    }
    return false;
}

bool regra_presente(Firewall firewall, std::uint16_t porta,
                    const std::optional<so::SaidaPrograma>& status_ufw) {
    switch (firewall) {
        case Firewall::nenhum:
            // With no firewall there is nothing to open, so it counts as present and
            // liberar_firewall returns without asking for rights.
            return true;
        case Firewall::firewalld: {
            auto consulta = rodar({"firewall-cmd", "--query-port=" + porta_tcp(porta)});
            return consulta && consulta->codigo == 0;
        }
        case Firewall::ufw:
            return status_ufw && ufw_permite(status_ufw->saida, porta);
        case Firewall::ufw_ilegivel:
            // Unknown counts as absent, which makes liberar_firewall try the addition.
            return false;
    }
    return false;
}

std::optional<std::string> perfil(Firewall firewall) {
    // Only firewalld has zones; for the others the profile stays empty and is serialized as null.
    if (firewall != Firewall::firewalld) return std::nullopt;
    auto zona = rodar({"firewall-cmd", "--get-default-zone"});
    if (!zona || zona->codigo != 0) return std::nullopt;
    return perfil_da_zona(aparado(zona->saida));
}

// Runs an addition, through pkexec when this process is not root; true when it ended with 0.
bool rodar_como_administrador(std::vector<std::string> linha, const AcessoFirewall& acesso) {
    // pkexec asks the user for authorization. A dismissed prompt ends with a nonzero code and so
    // counts as a refusal.
    if (!acesso.administrador) linha.insert(linha.begin(), "pkexec");
    auto saida = rodar(linha);
    return saida && saida->codigo == 0;
}

}  // namespace

nlohmann::ordered_json serializar_situacao_firewall(const FirewallSituacao& situacao) {
    nlohmann::ordered_json json;
    json["regra"] = situacao.regra;
    json["perfilRede"] = situacao.perfil_rede ? nlohmann::ordered_json(*situacao.perfil_rede)
                                              : nlohmann::ordered_json(nullptr);
    return json;
}

AcessoFirewall acesso_firewall() {
    return AcessoFirewall{.administrador = geteuid() == 0};
}

// Unlike situacao_firewall, this does not ask for the zone, which saves starting a program.
bool consultar_regra_firewall(std::uint16_t porta) {
    std::optional<so::SaidaPrograma> status_ufw;
    const auto firewall = firewall_ativo(&status_ufw);
    return regra_presente(firewall, porta, status_ufw);
}

FirewallSituacao situacao_firewall(std::uint16_t porta) {
    std::optional<so::SaidaPrograma> status_ufw;
    const auto firewall = firewall_ativo(&status_ufw);
    return FirewallSituacao{.regra = regra_presente(firewall, porta, status_ufw),
                            .perfil_rede = perfil(firewall)};
}

Resultado<FirewallSituacao> liberar_firewall(std::uint16_t porta, const AcessoFirewall& acesso) {
    std::optional<so::SaidaPrograma> status_ufw;
    const auto firewall = firewall_ativo(&status_ufw);
    if (regra_presente(firewall, porta, status_ufw))
        return FirewallSituacao{.regra = true, .perfil_rede = perfil(firewall)};

    bool aceito = false;
    if (firewall == Firewall::firewalld) {
        const std::string abrir = "--add-port=" + porta_tcp(porta);
        // The first call opens the port in the running configuration, which a reload would
        // discard; the second stores it without touching the running one. If the first is refused,
        // the second is not tried.
        aceito = rodar_como_administrador({"firewall-cmd", abrir}, acesso) &&
                 rodar_como_administrador({"firewall-cmd", "--permanent", abrir}, acesso);
    } else {
        // Reached for both ufw states; nenhum has already returned above.
        aceito = rodar_como_administrador(
            {"ufw", "allow", porta_tcp(porta), "comment", std::string(kNomeRegraFirewall)}, acesso);
    }
    if (!aceito) return falha(std::string(kTextoFirewallRecusado));

    // The state is read again, so success rests on the rule being seen and not only on the exit
    // code.
    auto situacao = situacao_firewall(porta);
    // ufw won't show its rules to a user that isn't root: what it accepted stands.
    if (!situacao.regra && firewall == Firewall::ufw_ilegivel) situacao.regra = true;
    if (!situacao.regra) return falha(std::string(kTextoRegraNaoApareceu));
    return situacao;
}

// Names must match exactly, so the caller trims the line break first. Other zones, such as "dmz",
// give no profile.
std::optional<std::string> perfil_da_zona(std::string_view zona) {
    if (zona == "home" || zona == "work" || zona == "internal") return "privada";
    if (zona == "public") return "pública";
    return std::nullopt;
}

// The quotes keep a program path with spaces as one value.
std::string argumentos_netsh_regra(std::string_view programa) {
    std::string texto = "advfirewall firewall add rule name=\"";
    texto += kNomeRegraFirewall;
    texto += "\" dir=in action=allow program=\"";
    texto += programa;
    texto += "\" profile=private enable=yes";
    return texto;
}

// The arguments sit inside a single-quoted PowerShell string, where a quote is written twice:
// "d'agua" becomes "d''agua". RunAs requests elevation, and -Wait holds the command until netsh
// has ended.
std::string comando_elevacao_regra(std::string_view programa) {
    return "Start-Process -FilePath netsh -ArgumentList '" +
           dominio::escapar_caractere(argumentos_netsh_regra(programa), '\'', "''") +
           "' -Verb RunAs -Wait -WindowStyle Hidden";
}

}  // namespace quorvel::app
