// The service desk's rules that need no database: the two enumerations stored as text (the state
// of a requested document and the channel of a delivery or contact), the desk's error sentences,
// the document-name rule, the month rule of the desk's commands, and the checks that turn a
// delivery or a contact as the front end sends it into the cleaned values that are stored.
//
// Validators check in a fixed order and give the sentence of the first failure. Pure functions on
// values; safe from several threads at once.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "base/resultado.hpp"
#include "dominio/calendario.hpp"

namespace quorvel::dominio {

// The state of one requested document.
enum class SituacaoItem : std::uint8_t { pendente = 0, recebido = 1, dispensado = 2 };
// How a delivery was sent or a contact made.
enum class Canal : std::uint8_t {
    whatsapp = 0,
    email = 1,
    telefone = 2,
    presencial = 3,
    outro = 4
};

inline constexpr std::array<std::string_view, 3> kNomesSituacaoItem = {"pendente", "recebido",
                                                                       "dispensado"};
inline constexpr std::array<std::string_view, 5> kNomesCanal = {"whatsapp", "email", "telefone",
                                                                "presencial", "outro"};

std::string_view texto_de_situacao_item(SituacaoItem situacao);
std::string_view texto_de_canal(Canal canal);

enum class ErroAtendimento : std::uint8_t {
    NomeDocumento,
    TituloEntrega,
    TextoGrande,
    ClienteInvalido,
    CompetenciaInvalida,
    DataInvalida,
    ValorInvalido,
    AssuntoContato,
};

// The fixed sentence the user reads.
std::string_view frase_atendimento(ErroAtendimento erro);

// The most rows the request and delivery lists return, the most items a request takes by
// addition, and the most contacts the log lists.
inline constexpr std::int64_t kLimiteListaAtendimento = 1000;
inline constexpr std::int64_t kLimiteItensPedido = 40;
inline constexpr std::int64_t kLimiteListaContatos = 300;

// The cleaned name (limpar_texto), 2 to 80 characters; else NomeDocumento's sentence.
Resultado<std::string> validar_nome_documento(std::string_view nome);

// ler_competencia, or CompetenciaInvalida's sentence.
Resultado<Competencia> ler_competencia_atendimento(std::string_view texto);

// A delivery as the front end sends it.
struct EntregaEntrada {
    std::int64_t cliente_id = 0;
    std::string titulo;
    std::optional<std::string> competencia;
    std::optional<std::string> vencimento;
    std::optional<std::int64_t> valor;  // centavos
    Canal canal = Canal::whatsapp;
    std::string observacao;
};

struct EntregaValida {
    std::int64_t cliente_id = 0;
    std::string titulo;                      // cleaned, 3 to 120 characters
    std::optional<Competencia> competencia;  // blank: none
    std::optional<Data> vencimento;          // years 2015 to 2100; blank: none
    std::optional<std::int64_t> valor;       // 1 to 100000000000 centavos
    Canal canal = Canal::whatsapp;
    std::optional<std::string> observacao;  // texto_opcional
};

// Checks the client id, title, month, due date, amount and note, in that order.
Resultado<EntregaValida> validar_entrega(const EntregaEntrada& entrada);

// A contact as the front end sends it.
struct ContatoEntrada {
    std::int64_t cliente_id = 0;
    Canal canal = Canal::whatsapp;
    std::string assunto;
    std::string texto;
    std::optional<std::int64_t> solicitacao_id;
    std::optional<std::int64_t> entrega_id;
};

struct ContatoValido {
    std::int64_t cliente_id = 0;
    Canal canal = Canal::whatsapp;
    std::string assunto;               // cleaned, 2 to 120 characters
    std::optional<std::string> texto;  // limpar_texto_com_linhas, at most 2000 characters
    std::optional<std::int64_t> solicitacao_id;
    std::optional<std::int64_t> entrega_id;
};

// Checks the three ids (ClienteInvalido for any below 1), the subject, then the text.
Resultado<ContatoValido> validar_contato(const ContatoEntrada& entrada);

}  // namespace quorvel::dominio
