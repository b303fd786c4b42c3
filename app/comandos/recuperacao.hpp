// The partner's forgotten password, reset from the sign-in screen by proving the office's account
// at the maker's platform: senha_recuperar_situacao says whether it can be done here and lists
// the active partners, senha_recuperar_pedir sends a code to the account's confirmed mobile after
// the human check, and senha_recuperar_confirmar checks the code and sets the chosen partner's
// new password. None needs a signed-in user; all refuse in the demonstration and on a network
// station.
//
// Wrong codes are counted in `chave_valor` (so the count survives a restart): five within 15
// minutes of the first lock both the request and the confirmation until 900 seconds after that
// first one. Confirmations run one at a time (Estado::vez_da_recuperacao).
//
// They block on the database, the platform and the check window: the dispatcher runs them as
// tasks. Safe from several threads.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "app/comandos/manipulador.hpp"

namespace quorvel::dados {
class Banco;
}

namespace quorvel::app {

inline constexpr std::string_view kTextoRecuperacaoDemonstracao =
    "Na demonstração não há recuperação de senha.";
inline constexpr std::string_view kTextoRecuperacaoNaEstacao =
    "Este computador é uma estação da rede. Recupere a senha no computador principal (o "
    "servidor).";
inline constexpr std::string_view kTextoSemContaComCelular =
    "Este computador ainda não tem uma conta KX com celular comprovado. ";
inline constexpr std::string_view kTextoSemSocioAtivo =
    "Não há usuário com perfil de sócio ativo. ";
inline constexpr std::string_view kTextoMuitosCodigosErrados =
    "Muitos códigos errados. Aguarde 15 minutos e peça um código novo.";
inline constexpr std::string_view kTextoDigiteSeisNumeros =
    "Digite os 6 números do código que chegou no WhatsApp.";
inline constexpr std::string_view kTextoEscolhaSocio = "Escolha o usuário do sócio na lista.";

// Where the wrong-code counter is kept in `chave_valor`.
inline constexpr std::string_view kChaveErrosRecuperacao = "recuperacao_erros";
inline constexpr std::uint32_t kLimiteCodigosErrados = 5;
inline constexpr std::uint64_t kJanelaCodigosErrados = 899;  // seconds

// The counted wrong codes of the current series and the Unix second of its first one.
struct ErrosRecuperacao {
    std::uint32_t quantidade = 0;
    std::uint64_t primeiro = 0;
    bool operator==(const ErrosRecuperacao&) const = default;
};

// The stored text "<count>;<first>"; anything else reads as no counter.
std::string texto_erros_recuperacao(const ErrosRecuperacao& erros);
std::optional<ErrosRecuperacao> ler_texto_erros_recuperacao(std::string_view texto);
// Whether the counter locks at Unix second `agora`.
bool recuperacao_travada(const std::optional<ErrosRecuperacao>& erros, std::uint64_t agora);

// The counter as stored (a failed read counts as none); and its write, none deleting it.
std::optional<ErrosRecuperacao> ler_erros_recuperacao(dados::Banco& banco);
Resultado<void> gravar_erros_recuperacao(dados::Banco& banco,
                                         const std::optional<ErrosRecuperacao>& erros);

// The account's mobile as shown before a code is sent: "(11) 9****-4321".
std::string mascarar_celular(std::string_view celular);

// No arguments. {"disponivel", "motivo", "celular", "donos": [{"login", "nome"}]}.
RespostaComando senha_recuperar_situacao(Aplicacao& app, Estado& estado,
                                         const Argumentos& argumentos);
// No arguments. The masked mobile the code went to.
RespostaComando senha_recuperar_pedir(Aplicacao& app, Estado& estado, const Argumentos& argumentos);
// Arguments `codigo`, `login`, `senha` (the new password). Null; this computer's session ends.
RespostaComando senha_recuperar_confirmar(Aplicacao& app, Estado& estado,
                                          const Argumentos& argumentos);

}  // namespace quorvel::app
