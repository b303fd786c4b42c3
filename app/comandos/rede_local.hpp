// The office network's commands about the local network around this computer: whether its
// firewall lets stations reach the server's port (rede_firewall), opening it
// (rede_liberar_firewall), and finding office servers that announce themselves
// (rede_procurar). All need `configurar_rede`. They block on programs and on the network: the
// dispatcher runs them as tasks. Safe from several threads at once.
#pragma once

#include "app/comandos/manipulador.hpp"

namespace quorvel::app {

// {"regra", "perfilRede"} for the stored network port.
RespostaComando rede_firewall(Aplicacao& app, Estado& estado, const Argumentos& argumentos);
// Adds the firewall rule when it is missing (refused in demonstration mode), audits
// "rede_firewall_liberado" also when it was there, then {"regra", "perfilRede"}.
RespostaComando rede_liberar_firewall(Aplicacao& app, Estado& estado, const Argumentos& argumentos);
// Listens for office servers for 3 seconds: [{"loja", "computador", "endereco", "versao"}].
RespostaComando rede_procurar(Aplicacao& app, Estado& estado, const Argumentos& argumentos);

}  // namespace quorvel::app
