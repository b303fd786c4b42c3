// Remote support as the commands and the background tasks share it: the availability guard, the
// calls to the platform's support function "suporte-cliente", the cleaning of the texts it
// sends, the history reply, the audit entries, and the synchronisation that keeps the banner
// window "suporte-faixa", the emergency key and the interface's event "suporte-mudou" in step
// with the support session (app/estado/estado_suporte.hpp).
//
// A call's body is one JSON object: "dispositivoId" (this installation's id at the platform),
// "acao" and the action's members, written with its members in ascending byte order of their
// names. The caller holds the support state's `chamadas` turn from before the call until it has
// handled the reply.
//
// Window work (the banner, the event) is posted to the window system's thread; everything else
// runs on the caller's thread. Blocking (platform calls, the database, the emergency key's start);
// safe from several threads.
#pragma once

#include <nlohmann/json_fwd.hpp>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "app/estado/estado.hpp"
#include "base/resultado.hpp"
#include "so/entrada_remota.hpp"
#include "so/janela.hpp"

namespace quorvel::app {

class Aplicacao;

inline constexpr std::string_view kTextoSuporteDemonstracao =
    "Na demonstração não há suporte remoto: os dados são fictícios.";
inline constexpr std::string_view kTextoSuporteEstacao =
    "Este computador é uma estação da rede. Nesta versão o suporte remoto é feito pelo "
    "computador principal do escritório (o servidor).";

inline constexpr std::string_view kFuncaoSuporte = "suporte-cliente";
inline constexpr std::string_view kRotuloFaixaSuporte = "suporte-faixa";
inline constexpr std::string_view kTituloFaixaSuporte = "Suporte remoto";
inline constexpr int kLarguraFaixa = 620;
inline constexpr int kAlturaFaixa = 52;
inline constexpr std::string_view kEventoSuporteMudou = "suporte-mudou";

inline constexpr std::string_view kPorCliente = "cliente";
inline constexpr std::string_view kPorTeclaEmergencia = "tecla de emergência";
inline constexpr std::string_view kAtorSemLogin = "sem-login";

inline constexpr std::size_t kItensHistorico = 50;

// One call's action: "acao" and the members it adds.
struct AcaoSuporte {
    std::string acao;
    std::optional<std::string> versao;
    std::optional<std::string> id;  // the request's UUID in text form
    std::optional<std::string> sdp;
    std::optional<bool> concedido;

    static AcaoSuporte pendente();
    static AcaoSuporte com_id(std::string acao, const dominio::Uuid& id);  // aceitar, recusar, …
    static AcaoSuporte oferta(const dominio::Uuid& id, std::string sdp);
    static AcaoSuporte controle(const dominio::Uuid& id, bool concedido);
    static AcaoSuporte historico();
};

// The status a text of the support service names; none for any other text (which makes the
// whole reply unreadable).
std::optional<StatusPedido> ler_status_pedido(std::string_view texto);
std::string_view nome_status_pedido(StatusPedido status);

// This installation's id at the platform, or the refusal of demonstration mode or a station.
Resultado<std::string> exigir_suporte_disponivel(Estado& estado);

// The call's body as compact JSON text.
std::string corpo_suporte(std::string_view dispositivo, const AcaoSuporte& acao);

// One call to the support function: the reply's JSON value, or the sentence of the guard or of
// the platform client.
Resultado<nlohmann::json> chamar_suporte(Estado& estado, const AcaoSuporte& acao);

// A text from the support service: control characters (U+0000–U+001F, U+007F–U+009F) dropped, at
// most `n` characters kept, then white space trimmed from both ends.
std::string limpar_texto_suporte(std::string_view texto, std::size_t n);
// The attendant's name: cleaned to 60 characters, "Atendente" when nothing is left.
std::string nome_atendente(std::string_view texto);

// The history reply, read, cut to its first 50 items and cleaned, as the command answers it; the
// sentence of an unexpected reply when its form is wrong.
Resultado<nlohmann::ordered_json> ler_historico_suporte(const nlohmann::json& resposta);

// Appends one audit entry of remote support: the signed-in user's login (or "sem-login"), the
// detail as compact JSON with sorted keys. A failure is not reported.
void auditar_suporte(Estado& estado, std::string_view acao, const nlohmann::json& detalhe);

// The banner's x in logical pixels: centred at the top of the primary monitor (the one holding
// the point 0, 0), 0 without one.
double posicao_faixa(const std::vector<so::Monitor>& monitores);
// The banner window as it is created.
so::DefinicaoJanela definicao_faixa(double x);

// One pass that brings held input, the emergency key, the banner window and the interface's
// event in step with the session. Nothing without a registered state.
void sincronizar_suporte(Aplicacao& app);

// Ends the local session at once (reason "cliente" or "tecla de emergência"), synchronises, and
// only when there was a session tells the support service (its answer ignored) and audits
// "suporte_encerrado". Of concurrent enders only the one that took the session does the rest.
void encerrar_suporte(Aplicacao& app, std::string_view por);

// Brings the main window to the front while a support request or a support session exists.
void chamar_atencao_suporte(Aplicacao& app);

}  // namespace quorvel::app
