// The office's account session at the maker's platform: made from the platform's sign-in reply,
// kept protected by the secret vault in `chave_valor` under "sessao_kx" (so it survives a
// restart) and in the client's slot, checked before every function call and renewed with its
// refresh token once it lies 60 seconds or less from expiry. Also this installation's
// identifier at the platform (a UUIDv7 made at the first start, kept under "dispositivo_kx") and
// the function call that carries the session.
//
// Renewal runs only under the client's trava_pedidos, so two tasks never send the same refresh
// token: the second waits and finds the session the first stored. A stored session the vault
// cannot open (another computer, another user) counts as none.
//
// Blocking (database, vault, HTTP); safe from several threads.
#pragma once

#include <cstdint>
#include <memory>
#include <nlohmann/json_fwd.hpp>
#include <optional>
#include <string>
#include <string_view>

#include "base/resultado.hpp"
#include "plataforma/cliente.hpp"

namespace quorvel::dados {
class Banco;
}

namespace quorvel::plataforma {

inline constexpr std::string_view kTextoSemSessao =
    "Entre na conta KX do sócio do escritório para ativar.";
inline constexpr std::string_view kTextoEntreDeNovo = "Entre de novo na conta KX.";

inline constexpr std::string_view kTextoSemDispositivo =
    "A identificação deste computador na Telmaris não foi gravada. Reinicie o Quorvel.";

inline constexpr std::string_view kChaveSessao = "sessao_kx";
inline constexpr std::string_view kChaveDispositivo = "dispositivo_kx";

// A session is renewed when it expires in this many seconds or fewer.
inline constexpr std::int64_t kMargemRenovacao = 60;

// The session of a sign-in reply, given the previous one (for the mobile and the label) and the
// current Unix time.
Sessao sessao_da_resposta(const RespostaAuth& resposta, const std::optional<Sessao>& anterior,
                          std::int64_t agora);

// The stored JSON form: access, refresh, expira_em, conta, celular (string or null), in order.
std::string serializar_sessao(const Sessao& sessao);
std::optional<Sessao> ler_sessao(std::string_view texto);

// At set-up, before any platform operation: loads (or makes, at the first start) this
// installation's identifier and the stored session, and keeps the pool for later writes.
// Nothing to do in demonstration mode.
Resultado<void> preparar_conta(ClientePlataforma& cliente, std::shared_ptr<dados::Banco> banco);

// Stores the session (protected) and only then makes it the current one.
Resultado<void> gravar_sessao(ClientePlataforma& cliente, dados::Banco& banco,
                              const Sessao& sessao);

// A usable session, renewed first when due. The caller holds trava_pedidos.
Resultado<Sessao> sessao_plataforma_valida(ClientePlataforma& cliente);

// This installation's identifier, once a usable session exists.
Resultado<std::string> dispositivo_plataforma(ClientePlataforma& cliente);

// The account's mobile ("+55" and 11 digits), none without a session or a mobile.
std::optional<std::string> celular_da_conta(const ClientePlataforma& cliente);

// Calls the platform function `nome` with `corpo` under trava_pedidos, with a usable session.
// Gives the reply's JSON value, or the failure's sentence.
Resultado<nlohmann::json> chamar_funcao_plataforma(ClientePlataforma& cliente,
                                                   std::string_view nome,
                                                   const nlohmann::json& corpo);

}  // namespace quorvel::plataforma
