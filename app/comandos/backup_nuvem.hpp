// Bringing the office back from the maker's cloud, also on a computer where nobody can sign in
// yet: backup_nuvem_pedir_codigo sends a code to the partner's mobile after the human check,
// backup_nuvem_confirmar turns the code into the account session here and lists the office's
// cloud copies, and backup_nuvem_restaurar downloads the chosen copy with its key, checks it
// against what the platform announced, stages it (app/servicos/restauracao.hpp) and restarts the
// program, whose next start puts it in place.
//
// While the office has no users they run without a session (the actor is "instalacao");
// afterwards only the signed-in partner may run them. None runs in the demonstration or on a
// network station.
//
// They block on the platform, the check window, the download and the staging: the dispatcher
// runs them as tasks. Safe from several threads.
#pragma once

#include <string_view>

#include "app/comandos/manipulador.hpp"

namespace quorvel::app {

inline constexpr std::string_view kTextoDigiteCelularConta =
    "Digite o celular do sócio, o mesmo da conta KX.";
inline constexpr std::string_view kTextoEscolhaPontoRestauracao =
    "Escolha um ponto de restauração da lista.";
inline constexpr std::string_view kTextoChaveNaoConfere =
    "A chave recebida não confere com o backup. Fale com a KX.";
inline constexpr std::string_view kTextoDownloadFalhou =
    "Não foi possível baixar o backup da nuvem. Tente de novo.";
inline constexpr std::string_view kTextoBackupBaixadoNaoConfere =
    "O backup baixado não confere (arquivo incompleto ou alterado). Tente de novo.";
inline constexpr std::string_view kTextoCriarPastaBackups =
    "Não foi possível criar a pasta de backups.";
inline constexpr std::string_view kTextoGravarBackupBaixado =
    "Não foi possível gravar o backup baixado.";

// Argument `celular` (optional; blank: the account's). The number in display form.
RespostaComando backup_nuvem_pedir_codigo(Aplicacao& app, Estado& estado,
                                          const Argumentos& argumentos);
// Arguments `celular`, `codigo`. The platform's listing of the office's cloud copies, as it came.
RespostaComando backup_nuvem_confirmar(Aplicacao& app, Estado& estado,
                                       const Argumentos& argumentos);
// No arguments. The dialog that asked for a code was closed: the human-check window closes and
// the pending code request ends as cancelled. Null.
RespostaComando confirmacao_cancelar(Aplicacao& app, Estado& estado, const Argumentos& argumentos);
// Argument `backupId` (a UUID of the listing). Null, and the program restarts.
RespostaComando backup_nuvem_restaurar(Aplicacao& app, Estado& estado,
                                       const Argumentos& argumentos);

}  // namespace quorvel::app
