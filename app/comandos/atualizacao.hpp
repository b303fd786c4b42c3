// The update commands that reach the maker's platform: looking for a newer version now, and
// installing the one offered after a safety backup of the office's data. The update status
// (atualizacao_situacao) is answered by the shell itself (app/comandos/aplicativo.hpp).
#pragma once

#include <string_view>

#include "app/comandos/manipulador.hpp"

namespace quorvel::app {

inline constexpr std::string_view kTextoProcurarNaDemonstracao =
    "Na demonstração não há atualização para procurar.";
inline constexpr std::string_view kTextoNadaParaInstalar =
    "Não há versão nova para instalar agora.";
inline constexpr std::string_view kTextoAtualizacaoNaoInstalada =
    "A atualização não foi instalada (download incompleto ou assinatura que não confere). A "
    "versão atual continua funcionando.";

// Longest reason of a refused installation kept in its audit entry, in characters.
inline constexpr std::size_t kMaximoMotivoRecusa = 200;

// A fresh check (permission acessar_gerencia); the update status after it.
RespostaComando atualizacao_procurar(Aplicacao& app, Estado& estado, const Argumentos& argumentos);

// Installs the version offered now (permission configurar_loja), one installation at a time:
// safety backup, audit `atualizacao_iniciada`, download, signature, swap, restart. Null once the
// restart was asked; a refused package is audited as `atualizacao_recusada`.
RespostaComando atualizacao_instalar(Aplicacao& app, Estado& estado, const Argumentos& argumentos);

}  // namespace quorvel::app
