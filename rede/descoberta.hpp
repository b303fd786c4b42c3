// Finding office servers on the local network: the mDNS browser that listens for announcements
// of a service type for a while (a narrow interface: Avahi in the program, fakes in tests), and
// what is made of its answers. Each answer is one resolved instance: its full name, the announced
// port, its addresses and TXT entries. Answers for one instance within the window are gathered:
// all their IPv4 addresses count, and the port and TXT entries of the last answer win; the
// lowest IPv4 address is the server's. The browser may be used from several threads at once;
// the rest is pure.
#pragma once

#include <chrono>
#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "base/resultado.hpp"
#include "rede/protocolo.hpp"

namespace quorvel::rede {

// How long a search listens, counted once from the start of the browse.
inline constexpr std::chrono::seconds kJanelaProcura{3};
// The service type stations browse for, as the browser names it.
inline constexpr std::string_view kTipoServicoProcurado = "_quorvel._tcp.local.";

// One resolved instance, as the browser heard it.
struct RespostaMdns {
    std::string nome_completo;
    std::uint16_t porta = 0;
    std::vector<std::string> enderecos;  // IPv4 dotted decimal or IPv6 text
    std::map<std::string, std::string> txt;
};

// Why a search could not run: this computer's mDNS service can't be reached (not running, not
// installed, its bus missing), or it was reached but the browse could not start.
enum class FalhaMdns { SemServico, NaoComecou };

class NavegadorMdns {
  public:
    virtual ~NavegadorMdns() = default;
    // Listens for instances of `tipo` during `janela`, and gives every resolved answer heard, in
    // order; when the browse can't run it answers at once with the reason.
    virtual Resultado<std::vector<RespostaMdns>, FalhaMdns> procurar(
        std::string_view tipo, std::chrono::milliseconds janela) = 0;
};

// One office server found.
struct ServidorEncontrado {
    std::string loja;
    std::string computador;
    std::string endereco;  // "a.b.c.d:port"
    std::uint32_t versao = 0;
    bool operator==(const ServidorEncontrado&) const = default;
};

// The announced version: an unsigned 32-bit decimal with an optional leading "+"; 0 otherwise.
std::uint32_t versao_anunciada(std::string_view texto);

// The servers of a window's answers, in byte order of their full names; instances without an
// IPv4 address are left out.
std::vector<ServidorEncontrado> reunir_servidores(const std::vector<RespostaMdns>& respostas);

// Browses kTipoServicoProcurado for kJanelaProcura. When the browse can't run, the browser's
// reason. Blocking.
Resultado<std::vector<ServidorEncontrado>, FalhaMdns> procurar_servidores(NavegadorMdns& navegador);

}  // namespace quorvel::rede
