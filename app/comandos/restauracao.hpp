// The partner's commands over the office's backup key: restoring a backup file
// (backup_restaurar), which stages the archive's database and restarts the program so that the
// next start puts it in place, and showing the key's recovery text (backup_chave_recuperacao),
// which opens archives on another computer. Both need `configurar_loja` held by the partner
// (refused on a network station) and the partner's password typed again, and neither runs in
// the demonstration.
//
// They block on the database, the files and the cipher: the dispatcher runs them as tasks. Safe
// from several threads at once (stagings take their turn, app/servicos/restauracao.hpp).
#pragma once

#include <string_view>

#include "app/comandos/manipulador.hpp"

namespace quorvel::app {

inline constexpr std::string_view kTextoRestaurarNaEstacao =
    "Este computador é uma estação da rede: tire-o da rede antes de restaurar um backup.";
inline constexpr std::string_view kTextoEscolhaArquivoBackup =
    "Escolha um arquivo de backup (.kxbk) da lista.";

// Arguments `arquivo` (the archive's path), `chaveRecuperacao` (the recovery text of the key that
// made it; null or blank: the office's key) and `senha`. Null, and the program restarts; the
// reply is then seldom delivered.
RespostaComando backup_restaurar(Aplicacao& app, Estado& estado, const Argumentos& argumentos);

// Argument `senha`. {"chave": the recovery text, "id": the key id}; the showing is recorded.
RespostaComando backup_chave_recuperacao(Aplicacao& app, Estado& estado,
                                         const Argumentos& argumentos);

}  // namespace quorvel::app
