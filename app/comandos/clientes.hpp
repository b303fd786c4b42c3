// The commands of the client registry: save, read and (de)activate a client, the paged list, the
// summary counts, the users that may be named responsible, and the spreadsheet preview and
// import. Each reads its arguments, passes the permission guard (ver_clientes to read,
// cadastrar_clientes to change, which a network station refuses), does its work on the database
// and, when it changed data, appends its audit entry afterwards in a transaction of its own.
//
// All of them block on the database: the dispatcher runs them as tasks, off the window
// system's thread. They keep nothing between calls; safe from several threads at once.
#pragma once

#include <nlohmann/json_fwd.hpp>
#include <string_view>

#include "app/comandos/manipulador.hpp"
#include "app/servicos/argumentos.hpp"
#include "dominio/clientes.hpp"

namespace quorvel::app {

inline constexpr std::string_view kTextoResponsavelInativo =
    "Escolha um responsável ativo da equipe.";

// The client form (struct ClienteEntrada): an object of its 22 snake_case keys, unknown keys
// refused, or an array of the values in the keys' order.
Leitor<dominio::ClienteEntrada> ler_cliente_entrada();

// id (optional), cliente: creates or replaces a client; its id.
RespostaComando cliente_salvar(Aplicacao& app, Estado& estado, const Argumentos& argumentos);

// id: the client with every stored field and its responsible's name.
RespostaComando cliente_obter(Aplicacao& app, Estado& estado, const Argumentos& argumentos);

// id, ativo: deactivates or reactivates a client; null.
RespostaComando cliente_definir_ativo(Aplicacao& app, Estado& estado, const Argumentos& argumentos);

// busca, regime, ativo, responsavelId, pagina: one page of 50 clients and the matching total.
RespostaComando clientes_listar(Aplicacao& app, Estado& estado, const Argumentos& argumentos);

// Active and inactive counts, active clients per regime and without a responsible.
RespostaComando clientes_resumo(Aplicacao& app, Estado& estado, const Argumentos& argumentos);

// The active users, as {id, nome}.
RespostaComando clientes_responsaveis(Aplicacao& app, Estado& estado, const Argumentos& argumentos);

// conteudo: what importing the spreadsheet would do; writes nothing.
RespostaComando clientes_importar_previa(Aplicacao& app, Estado& estado,
                                         const Argumentos& argumentos);

// conteudo: stores the spreadsheet's new clients, all or none.
RespostaComando clientes_importar(Aplicacao& app, Estado& estado, const Argumentos& argumentos);

}  // namespace quorvel::app
