// The client of the Receita's reference calculator, a program on this computer that answers an
// HTTP API on 127.0.0.1 at the port its record holds: the client's settings (15-second total
// time-out, no proxy, no user agent or headers of our own, a fresh client per request), the
// GET of one endpoint (consultar_calculadora) and the POST of the calculation, both with the
// same checks in the same order and the same texts, and the strict readers of the replies.
//
// Reply reading: one JSON document with only white space around it; members in any order,
// members not named ignored; a named member given twice or with another type makes the reply
// unreadable; an array holding the members in the table's order is read as the object (every
// member present, except the calculation object's `erros`); 128 or more levels of nesting are
// refused. Nothing here keeps state or takes a lock; safe from several threads at once, each call
// blocking until its transfer ends (run it off the window system's thread).
#pragma once

#include <cstddef>
#include <cstdint>
#include <nlohmann/json_fwd.hpp>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/resultado.hpp"
#include "integracoes/http.hpp"

namespace quorvel::integracoes {

inline constexpr std::string_view kTextoCalculadoraIndisponivel =
    "Calculadora da Receita indisponível.";
inline constexpr std::string_view kTextoCalculadoraNaoRespondeu =
    "A calculadora da Receita não respondeu.";
inline constexpr std::string_view kTextoCalculadoraRecusou =
    "A calculadora da Receita recusou a consulta.";
inline constexpr std::string_view kTextoCalculadoraGrandeDemais =
    "Resposta grande demais da calculadora da Receita.";
inline constexpr std::string_view kTextoCalculadoraInesperada =
    "Resposta inesperada da calculadora da Receita.";

inline constexpr std::string_view kCaminhoVersaoCalculadora =
    "/api/calculadora/dados-abertos/versao";
inline constexpr std::string_view kCaminhoClassificacoes =
    "/api/calculadora/dados-abertos/classificacoes-tributarias/cbs-ibs";
inline constexpr std::string_view kConsultaClassificacoes = "?data=2027-01-01";
inline constexpr std::string_view kCaminhoCalculo = "/api/calculadora/observabilidade/regime-geral";

// Largest reply body accepted (exactly this many bytes is accepted).
inline constexpr std::size_t kLimiteRespostaCalculadora = 4'194'304;

// The settings of every request to the calculator.
OpcoesHttp cliente_http_calculadora();

// GET http://127.0.0.1:<porta><caminho><consulta>: the whole body, or one of the texts above.
Resultado<std::string> consultar_calculadora(std::string_view caminho, std::string_view consulta,
                                             std::uint16_t porta);

// POST of a calculation request (content type application/json) to kCaminhoCalculo: the whole
// body, or the same texts as consultar_calculadora.
Resultado<std::string> enviar_calculo(std::string corpo, std::uint16_t porta);

struct VersaoApi {
    std::optional<std::string> versao_app;
    std::optional<std::string> versao_db;
    std::optional<std::string> data_versao_db;
};

struct ClassificacaoApi {
    std::string codigo;
    std::optional<std::string> descricao;
    std::optional<std::string> descricao_tratamento;
    std::optional<std::string> tipo_aliquota;
    std::optional<double> reducao_cbs;  // percent
    std::optional<double> reducao_ibs;
};

struct ErroApi {
    std::optional<std::string> code;
    std::optional<std::string> title;
    std::optional<std::string> detail;
};

// One calculated item; the three amounts are read from `tribCalc` when the reply is read.
struct ObjetoApi {
    std::uint32_t n_obj = 0;
    std::string estado_item;
    std::int64_t v_ibs_uf = 0;  // centavos (ler_valor_calculadora)
    std::int64_t v_ibs_mun = 0;
    std::int64_t v_cbs = 0;
    std::vector<ErroApi> erros;
};

// None when the body is not of the type.
std::optional<VersaoApi> ler_versao_api(std::string_view corpo);
std::optional<std::vector<ClassificacaoApi>> ler_classificacoes_api(std::string_view corpo);
// The `objetos` of a calculation reply.
std::optional<std::vector<ObjetoApi>> ler_resposta_calculo(std::string_view corpo);

// One amount of `tribCalc` in centavos: tribCalc.IBSCBS.gIBSCBS.<grupo>.<valor>, a JSON text of
// 1 to 13 digits, optionally "." and digits (fraction beyond two digits dropped); anything else,
// or a missing step, is 0.
std::int64_t ler_valor_calculadora(const nlohmann::json* trib_calc, std::string_view grupo,
                                   std::string_view valor);

}  // namespace quorvel::integracoes
