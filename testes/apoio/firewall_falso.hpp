// Stand-ins for firewall-cmd, ufw and pkexec, first on PATH for the life of the object: small
// shell scripts in a temporary folder that write every call ("program arguments…") to a list
// and keep their state in files of that folder, so a rule added is seen by the next query.
// firewalld is running when `ligar_firewalld` was called (default zone from `zona`); ufw is
// active after `ligar_ufw` and lets only root read it after `ufw_so_root`; `recusar` makes every
// addition fail, `pkexec_recusa` makes pkexec refuse, and `ufw_nao_grava` makes ufw accept a
// rule it doesn't keep. One per test; not for use while other threads read the environment.
#pragma once

#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "testes/apoio/banco_temporario.hpp"
#include "testes/apoio/variavel_temporaria.hpp"

namespace quorvel::testes {

class FirewallFalso {
  public:
    FirewallFalso() : caminho_("PATH", (pasta_.caminho().string() + ":/usr/bin:/bin").c_str()) {
        escrever("firewall-cmd", R"(D=${0%/*}
echo "firewall-cmd $*" >> "$D/chamadas"
case "$1" in
--state) [ -f "$D/firewalld" ] && { echo running; exit 0; }; echo "not running"; exit 252;;
--query-port=*) grep -qxF "${1#--query-port=}" "$D/portas" 2>/dev/null && exit 0; exit 1;;
--get-default-zone) [ -f "$D/zona" ] && { cat "$D/zona"; exit 0; }; exit 1;;
--add-port=*) [ -f "$D/recusar" ] && exit 13; echo "${1#--add-port=}" >> "$D/portas"; exit 0;;
--permanent) [ -f "$D/recusar" ] && exit 13; exit 0;;
esac
exit 2
)");
        escrever("ufw", R"(D=${0%/*}
echo "ufw $*" >> "$D/chamadas"
case "$1" in
status)
  [ -f "$D/ufw_so_root" ] && [ -z "$PKEXEC_UID" ] && { echo "ERROR: You need to be root" >&2; exit 1; }
  [ -f "$D/ufw_ativo" ] || { echo "Status: inactive"; exit 0; }
  echo "Status: active"; echo; echo "To                         Action      From"
  echo "--                         ------      ----"; cat "$D/regras" 2>/dev/null; exit 0;;
allow)
  [ -f "$D/recusar" ] && exit 1
  [ -f "$D/ufw_nao_grava" ] || printf '%-26s ALLOW       Anywhere                   # %s\n' "$2" "$4" >> "$D/regras"
  echo "Rule added"; exit 0;;
esac
exit 2
)");
        escrever("pkexec", R"(D=${0%/*}
echo "pkexec $*" >> "$D/chamadas"
[ -f "$D/pkexec_recusa" ] && exit 126
PKEXEC_UID=1000 "$@"
)");
    }

    void ligar_firewalld(const std::string& zona = "public") {
        criar("firewalld");
        std::ofstream(pasta_.caminho() / "zona") << zona << "\n";
    }
    void ligar_ufw() { criar("ufw_ativo"); }
    // Rules already there: lines of `ufw status`, or ports ("47800/tcp") open in firewalld.
    void regras_ufw(const std::string& linhas) {
        std::ofstream(pasta_.caminho() / "regras") << linhas;
    }
    void porta_firewalld(const std::string& porta) {
        std::ofstream(pasta_.caminho() / "portas", std::ios::app) << porta << "\n";
    }
    void criar(const std::string& nome) { std::ofstream(pasta_.caminho() / nome) << ""; }

    // Every call so far, oldest first; then forgets them.
    std::vector<std::string> chamadas() {
        std::vector<std::string> linhas;
        std::ifstream arquivo(pasta_.caminho() / "chamadas");
        for (std::string linha; std::getline(arquivo, linha);)
            linhas.push_back(linha);
        std::filesystem::remove(pasta_.caminho() / "chamadas");
        return linhas;
    }

  private:
    void escrever(const std::string& nome, const std::string& corpo) {
        const auto caminho = pasta_.caminho() / nome;
        std::ofstream(caminho) << "#!/bin/sh\n" << corpo;
        chmod(caminho.c_str(), 0755);
    }

    PastaTemporaria pasta_;
    VariavelTemporaria caminho_;
};

}  // namespace quorvel::testes
