// Obligation models and the rules around obligations that need no database: the enumerations
// stored in the model and obligation tables, the model record as read and as the office sends
// it, its validation, the built-in catalogue of 18 models, the rule in words and the legal basis,
// the stored forms of the regime and UF lists, which competências a model applies to, the agenda
// filter and the completion record with their checks.
//
// Enumerations are stored and sent as their names (the arrays below, in code order). Pure
// functions on values; safe from several threads at once.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "base/resultado.hpp"
#include "dominio/calendario.hpp"
#include "dominio/calendario_prazos.hpp"
#include "dominio/regime.hpp"

namespace quorvel::dominio {

enum class Esfera : std::uint8_t { federal = 0, estadual = 1, municipal = 2, trabalhista = 3 };
enum class Periodicidade : std::uint8_t { mensal = 0, trimestral = 1, anual = 2 };
// The state of one obligation.
enum class Situacao : std::uint8_t { pendente = 0, em_andamento = 1, entregue = 2, dispensada = 3 };

inline constexpr std::array<std::string_view, 4> kNomesEsfera = {"federal", "estadual", "municipal",
                                                                 "trabalhista"};
inline constexpr std::array<std::string_view, 3> kNomesPeriodicidade = {"mensal", "trimestral",
                                                                        "anual"};
inline constexpr std::array<std::string_view, 2> kNomesAjuste = {"antecipa", "posterga"};
inline constexpr std::array<std::string_view, 4> kNomesSituacao = {"pendente", "em_andamento",
                                                                   "entregue", "dispensada"};
inline constexpr std::array<std::string_view, 3> kNomesTipoRegra = {"dia", "dia_util",
                                                                    "ultimo_dia_util"};

// The 27 UF codes, in ascending order.
inline constexpr std::array<std::string_view, 27> kCodigosUf = {
    "AC", "AL", "AM", "AP", "BA", "CE", "DF", "ES", "GO", "MA", "MG", "MS", "MT", "PA",
    "PB", "PE", "PI", "PR", "RJ", "RN", "RO", "RR", "RS", "SC", "SE", "SP", "TO"};

std::string_view texto_de_esfera(Esfera esfera);
std::string_view texto_de_periodicidade(Periodicidade periodicidade);
std::string_view texto_de_ajuste(Ajuste ajuste);
std::string_view texto_de_situacao(Situacao situacao);
std::string_view texto_de_tipo_regra(TipoRegra tipo);

// Read a stored name back; any other text is refused with a sentence that quotes it and lists
// the names expected.
Resultado<Esfera> esfera_de_texto(std::string_view texto);
Resultado<Periodicidade> periodicidade_de_texto(std::string_view texto);
Resultado<Ajuste> ajuste_de_texto(std::string_view texto);
Resultado<TipoRegra> tipo_regra_de_texto(std::string_view texto);

// A model as the office sends it (and the ten fields every model has).
struct ModeloEntrada {
    std::string nome;
    Esfera esfera = Esfera::federal;
    Periodicidade periodicidade = Periodicidade::mensal;
    std::optional<std::uint32_t> mes_referencia;  // the competência month of a yearly model
    Regra regra;
    std::uint32_t meses_depois = 0;  // from the competência to the month of the due date
    Ajuste ajuste = Ajuste::antecipa;
    std::vector<Regime> regimes;
    std::uint32_t dias_alerta = 5;  // kept for the front end; unused here
    std::vector<std::string> ufs;   // empty: every UF
    bool operator==(const ModeloEntrada&) const = default;
};

// A model as read from the database.
struct ModeloObrigacao {
    std::int64_t id = 0;
    bool ativo = true;
    bool padrao = false;  // came with the system
    std::string descricao_regra;
    std::optional<std::string> base_legal;
    std::string codigo;
    ModeloEntrada campos;
};

// One model of the built-in catalogue.
struct ModeloPadrao {
    std::string_view codigo;
    bool ativo;
    ModeloEntrada campos;
};

// The 18 built-in models, in insertion order.
const std::vector<ModeloPadrao>& catalogo_padrao();

// The rule in words: "Dia 20 do mês seguinte, adia se não for dia útil", "10º dia útil do 2º mês
// seguinte", "Último dia útil do próprio mês".
std::string descricao_regra(const Regra& regra, std::uint32_t meses_depois, Ajuste ajuste);

// The legal basis of a built-in model (padrao with one of the 18 codes); none for any other.
std::optional<std::string> base_legal(bool padrao, std::string_view codigo);

// The stored regime list: names joined by ',' in list order.
std::string escrever_regimes(std::span<const Regime> regimes);
// Splits at ',' skipping empty entries; an entry that is no regime name (exactly) is refused
// with "valor desconhecido no banco: " and the entry.
Resultado<std::vector<Regime>> ler_regimes(std::string_view texto);

// The stored UF list: entries joined by ','; '' is the empty list (every UF).
std::string escrever_ufs(std::span<const std::string> ufs);
// Splits at ',' skipping empty entries; nothing trimmed or changed.
std::vector<std::string> ler_ufs(std::string_view texto);

// Each entry trimmed (Unicode white space) and upper-cased (full mapping), empty ones dropped,
// the rest in ascending byte order, each once. Not checked against the UF codes.
std::vector<std::string> normalizar_ufs(std::span<const std::string> ufs);

// Whether a model of this periodicity generates in the competência: a monthly one always, a
// quarterly one in March, June, September and December, a yearly one in its reference month.
bool gera_na_competencia(Periodicidade periodicidade, std::optional<std::uint32_t> mes_referencia,
                         const Competencia& competencia);

inline constexpr std::string_view kTextoNomeModeloInvalido =
    "Informe o nome da obrigação (2 a 80 caracteres).";
inline constexpr std::string_view kTextoDiaInvalido = "Dia do vencimento deve ser de 1 a 31.";
inline constexpr std::string_view kTextoDiaUtilInvalido = "Dia útil deve ser de 1 a 23.";
inline constexpr std::string_view kTextoMesesDepoisInvalido =
    "O vencimento pode ser no máximo 12 meses depois da competência.";
inline constexpr std::string_view kTextoMesReferenciaInvalido =
    "Obrigação anual precisa do mês de referência (1 a 12).";
inline constexpr std::string_view kTextoSemRegime = "Escolha pelo menos um regime.";
inline constexpr std::string_view kTextoDiasAlertaInvalido =
    "Aviso antecipado deve ser de 0 a 60 dias.";

// Checks a model in a fixed order (name, rule, months after, reference month, regimes, warning
// days, UFs) and answers the first failing check's sentence, or the model normalised: the name's
// white space folded, a reference month kept only for a yearly model, regimes in code order
// once each, UFs normalised.
Resultado<ModeloEntrada> validar_modelo(ModeloEntrada modelo);

// "proprio_" followed by the 16 bytes of a UUID in lower-case hex: 40 characters.
std::string codigo_modelo_proprio(std::span<const std::uint8_t, 16> uuid);

// An optional text trimmed (Unicode white space): none when absent or empty afterwards, the
// trimmed text when it has at most `maximo` characters, else refused.
Resultado<std::optional<std::string>> texto_limitado(const std::optional<std::string>& texto,
                                                     std::size_t maximo);

// The filter of the obligations agenda. Dates are compared as given, as text.
struct FiltroAgenda {
    std::optional<std::string> de;
    std::optional<std::string> ate;
    std::optional<std::vector<Situacao>> situacoes;  // an empty list matches nothing
    bool so_atrasadas = false;
    std::optional<std::int64_t> responsavel_id;
    std::optional<Esfera> esfera;
    std::optional<std::int64_t> cliente_id;
    std::string busca;
};

// What becomes of one obligation.
struct Baixa {
    Situacao situacao = Situacao::pendente;
    std::optional<std::string> protocolo;
    std::optional<std::string> observacao;
    bool nao_gerar_mais = false;  // only when dispensing: the model no longer applies to the client
};

inline constexpr std::size_t kLimiteProtocolo = 120;
inline constexpr std::size_t kLimiteObservacao = 500;
inline constexpr std::string_view kTextoBaixaGrandeDemais =
    "Protocolo ou observação grande demais.";
inline constexpr std::string_view kTextoDispensaSemMotivo =
    "Para dispensar, explique o motivo (ex.: cliente sem funcionários).";
inline constexpr std::string_view kTextoNaoGerarMaisSemDispensa =
    "\"Não gerar mais\" só vale ao dispensar.";

// The checks of a completion before anyone's permission is looked at: protocol and remark
// trimmed and bounded, a reason to dispense, "não gerar mais" only when dispensing. Gives the
// record with its texts trimmed (empty ones as none).
Resultado<Baixa> validar_baixa(Baixa baixa);

}  // namespace quorvel::dominio
