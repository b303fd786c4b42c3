// The client of the maker's hosted platform: its settings (base address, API key, extra trust
// anchors), the account session slot, and the lock that makes every exchange touching that
// session run one at a time in arrival order. One instance is built by the set-up and shared by
// every task for the life of the process; in demonstration mode it has no settings and every
// operation that would reach the platform is refused at once.
//
// Requests are POSTs of a JSON object (members in ascending name order) to the base address
// without its trailing slashes followed by a fixed path, with the header "apikey"; function
// calls add the account's bearer token. Storage transfers go to addresses the platform returns,
// checked with url_armazenamento_valida(), and carry neither. Every reply and failure becomes an
// ErroPlataforma, shown to the user as one finished sentence. Nothing is retried.
//
// The API key and the tokens are secrets: nothing here logs or shows them.
//
// Safe to share between threads: the settings never change after construction, the session
// slot has its own lock (held only to copy or replace the session), and each exchange blocks
// until it ends, so it belongs on a worker thread.
#pragma once

#include <chrono>
#include <cstdint>
#include <memory>
#include <mutex>
#include <nlohmann/json_fwd.hpp>
#include <optional>
#include <string>
#include <string_view>

#include "base/relogio.hpp"
#include "base/resultado.hpp"
#include "base/trava_fifo.hpp"
#include "integracoes/http.hpp"

namespace quorvel::dados {
class Banco;
}

namespace quorvel::plataforma {

inline constexpr std::string_view kTextoDemonstracaoSemConta =
    "Na demonstração não há conta KX: os dados são fictícios.";
inline constexpr std::string_view kTextoSemConexao =
    "Sem conexão com a Telmaris. Confira a internet e tente de novo.";
inline constexpr std::string_view kTextoCodigoInvalido =
    "Código errado ou vencido. Peça um código novo.";
inline constexpr std::string_view kTextoRespostaInesperada =
    "Resposta inesperada da Telmaris. Tente de novo.";
inline constexpr std::string_view kTextoRecusaPadrao =
    "A Telmaris recusou o pedido. Tente de novo.";

// Total time of one request to the platform, and of one storage transfer.
inline constexpr std::chrono::seconds kTempoPedido{20};
inline constexpr std::chrono::seconds kTempoConexao{8};
inline constexpr std::chrono::seconds kTempoTransferencia{900};

// The error of every platform operation.
struct ErroPlataforma {
    enum class Tipo { SemConexao, Servidor, CodigoInvalido, RespostaInesperada };
    Tipo tipo = Tipo::SemConexao;
    // Servidor only: the platform's short code (possibly empty), its sentence, the HTTP status.
    std::string erro;
    std::string mensagem;
    std::uint16_t status = 0;

    static ErroPlataforma servidor(std::string erro, std::string mensagem, std::uint16_t status);
    bool operator==(const ErroPlataforma&) const = default;
};

// The sentence shown for an error: a Servidor's own mensagem, else the variant's fixed text.
std::string exibir_erro_plataforma(const ErroPlataforma& erro);

// The account session (also its stored form, see sessao.hpp).
struct Sessao {
    std::string access;
    std::string refresh;
    std::int64_t expira_em = 0;  // Unix seconds
    std::string conta;
    std::optional<std::string> celular;  // "+55" and 11 digits

    bool operator==(const Sessao&) const = default;
};

struct ConfiguracaoPlataforma {
    std::string base;       // https address
    std::string chave_api;  // secret
    std::string ca_extra;   // PEM file of extra trust anchors; empty for none
};

class ClientePlataforma {
  public:
    // Demonstration mode: no settings, no account.
    explicit ClientePlataforma(const base::Relogio& relogio);
    ClientePlataforma(const base::Relogio& relogio, ConfiguracaoPlataforma configuracao);
    ClientePlataforma(const ClientePlataforma&) = delete;
    ClientePlataforma& operator=(const ClientePlataforma&) = delete;

    bool demonstracao() const { return !configuracao_.has_value(); }
    // The base address without its trailing slashes (empty in demonstration mode).
    std::string base() const;
    // The public API key sent with every request (empty in demonstration mode).
    std::string chave_api() const;
    const base::Relogio& relogio() const { return relogio_; }

    // The HTTP limits of every request to the platform.
    integracoes::OpcoesHttp opcoes_http() const;

    // Held by each exchange that uses or may change the session (see the header comment).
    base::TravaFifo& trava_pedidos() { return trava_pedidos_; }

    // A copy of the current session, if any.
    std::optional<Sessao> sessao() const;
    // Replaces the session in the slot (the caller has stored it first).
    void trocar_sessao(std::optional<Sessao> sessao);

    // This installation's identifier at the platform; empty until the set-up loads it.
    std::string dispositivo() const;
    void definir_dispositivo(std::string id);

    // The office database where the session is stored; none until the set-up hands it over.
    std::shared_ptr<dados::Banco> banco() const;
    void definir_banco(std::shared_ptr<dados::Banco> banco);

    // POSTs `corpo` (a JSON object, or null for no body) to base() + `caminho`, with "apikey"
    // and, when given, the bearer token. Fails only when nothing usable came back (SemConexao).
    Resultado<integracoes::RespostaHttp, ErroPlataforma> postar(
        std::string_view caminho, const nlohmann::json& corpo,
        std::optional<std::string_view> token = std::nullopt) const;

  private:
    const base::Relogio& relogio_;
    std::optional<ConfiguracaoPlataforma> configuracao_;
    base::TravaFifo trava_pedidos_;
    mutable std::mutex mutex_;
    std::optional<Sessao> sessao_;
    std::string dispositivo_;
    std::shared_ptr<dados::Banco> banco_;
};

// The text with every trailing "/" removed.
std::string sem_barra_final(std::string_view texto);

// Whole Unix seconds of the client's clock (0 before 1970).
std::int64_t agora_unix(const ClientePlataforma& cliente);

// Whether a storage address returned by the platform may be used: under the base address's
// "/storage/v1/object/", no "..", no "@" or "\", at most 4096 bytes.
bool url_armazenamento_valida(std::string_view base, std::string_view url);

// The platform's sign-in reply.
struct RespostaAuth {
    std::string access_token;
    std::string refresh_token;
    std::optional<std::int64_t> expires_at;
    std::optional<std::int64_t> expires_in;
    struct Usuario {
        std::optional<std::string> email;
        std::optional<std::string> phone;
    };
    std::optional<Usuario> user;
};

// Reads a reply: 2xx as the expected JSON (RespostaInesperada when it is not), anything else
// as the platform's error body.
Resultado<nlohmann::json, ErroPlataforma> ler_resposta_plataforma(
    const integracoes::RespostaHttp& resposta);
Resultado<RespostaAuth, ErroPlataforma> ler_resposta_auth(
    const integracoes::RespostaHttp& resposta);

// A request (ClientePlataforma::postar) and its reply read as a JSON value or as a sign-in reply.
Resultado<nlohmann::json, ErroPlataforma> pedir_json(
    const ClientePlataforma& cliente, std::string_view caminho, const nlohmann::json& corpo,
    std::optional<std::string_view> token = std::nullopt);
Resultado<RespostaAuth, ErroPlataforma> pedir_auth(const ClientePlataforma& cliente,
                                                   std::string_view caminho,
                                                   const nlohmann::json& corpo);

}  // namespace quorvel::plataforma
