/*
 * Turns obligation models and completion records into checked, normalised values, and converts
 * their enumerations and lists to and from text. The built-in catalogue is assembled once, on
 * first request, and is tied to the table of legal bases only by each model's codigo. Input from
 * the office goes through validar_modelo or validar_baixa, which work on their own copy and give
 * back either that copy normalised or the sentence of the first failed check. Regime and UF lists
 * are written with commas and read back through one shared splitter. Apart from constant tables
 * and the catalogue, nothing is kept between calls.
 */
#include "dominio/obrigacoes.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <utility>

#include "dominio/hash.hpp"
#include "dominio/texto.hpp"

namespace quorvel::dominio {

namespace {

// The enum value is used directly as the index, so each name array must follow the numbering of
// its enum. A value beyond the array gives an empty view instead of a read past the end.
template <class E, std::size_t N>
std::string_view nome_em(const std::array<std::string_view, N>& nomes, E valor) {
    const auto codigo = static_cast<std::size_t>(valor);
    return codigo < N ? nomes[codigo] : std::string_view();
}

// The inverse of nome_em: the position of the exact, case-sensitive match becomes the enum value.
// The refusal sentence is built from the same array, so a name added there is also offered to the
// user. An Ajuste read from "x" gives: forma de ajuste desconhecida "x": use um destes: antecipa,
// posterga.
template <class E, std::size_t N>
Resultado<E> ler_nome(const std::array<std::string_view, N>& nomes, std::string_view texto,
                      std::string_view tipo) {
    for (std::size_t i = 0; i < N; ++i)
        if (nomes[i] == texto) return static_cast<E>(i);
    std::string erro = fmt::format("{} desconhecida \"{}\": use um destes: ", tipo, texto);
    for (std::size_t i = 0; i < N; ++i) {
        if (i > 0) erro += ", ";
        erro.append(nomes[i]);
    }
    erro += '.';
    return falha(std::move(erro));
}

using enum Regime;
// These lists are filled during this file's static initialisation, and the catalogue copies them
// when it is first asked for. That first request must therefore come after start-up, not from
// another file's static initialiser.
const std::vector<Regime> kRegimesSimples = {simples_nacional, simples_hibrido};
const std::vector<Regime> kRegimesMei = {mei};
const std::vector<Regime> kRegimesEmpresas = {simples_nacional, simples_hibrido, lucro_presumido,
                                              lucro_real, imune_isenta};
const std::vector<Regime> kRegimesLucro = {lucro_presumido, lucro_real};
const std::vector<Regime> kRegimesIss = {simples_hibrido, lucro_presumido, lucro_real};

// Fills a catalogue entry without passing it through validar_modelo, so the arguments must already
// keep its rules, such as a reference month for yearly models and none for the rest. ufs stays
// empty, which means every UF. codigo is stored as a view and must point to text that lives as
// long as the catalogue, as a literal does.
ModeloPadrao novo_modelo_padrao(std::string_view codigo, std::string nome, Esfera esfera,
                                Periodicidade periodicidade,
                                std::optional<std::uint32_t> mes_referencia, Regra regra,
                                std::uint32_t meses_depois, Ajuste ajuste,
                                const std::vector<Regime>& regimes, bool ativo = true) {
    ModeloEntrada campos;
    campos.nome = std::move(nome);
    campos.esfera = esfera;
    campos.periodicidade = periodicidade;
    campos.mes_referencia = mes_referencia;
    campos.regra = regra;
    campos.meses_depois = meses_depois;
    campos.ajuste = ajuste;
    campos.regimes = regimes;
    campos.dias_alerta = 5;
    return ModeloPadrao{codigo, ativo, std::move(campos)};
}

// The due month is the competência month plus meses_depois. Yearly models closing in December use
// 12 as reference month: defis adds 3 and falls in March, dasn_simei adds 5 for May, ecd 6 for
// June and ecf 7 for July. The two opcao models add 0 and fall due in their own reference month,
// September or March. icms and iss start inactive because their day depends on the state or city.
// A codigo changed here must change in kBasesLegais too, or base_legal finds nothing for it.
std::vector<ModeloPadrao> montar_catalogo() {
    using E = Esfera;
    using P = Periodicidade;
    using A = Ajuste;
    const auto dia = [](std::uint32_t d) { return Regra{TipoRegra::dia, d}; };
    const auto dia_util = [](std::uint32_t n) { return Regra{TipoRegra::dia_util, n}; };
    // The value 0 matches what validar_modelo forces for this kind of rule, so a catalogue rule
    // and a validated one compare equal.
    const Regra ultimo{TipoRegra::ultimo_dia_util, 0};
    const std::nullopt_t sem_mes = std::nullopt;
    return {
        novo_modelo_padrao("das", "DAS (Simples Nacional)", E::federal, P::mensal, sem_mes, dia(20),
                           1, A::posterga, kRegimesSimples),
        novo_modelo_padrao("das_mei", "DAS-MEI", E::federal, P::mensal, sem_mes, dia(20), 1,
                           A::posterga, kRegimesMei),
        novo_modelo_padrao("dctfweb", "DCTFWeb", E::federal, P::mensal, sem_mes, ultimo, 1,
                           A::antecipa, kRegimesEmpresas),
        novo_modelo_padrao("esocial", "eSocial — folha do mês", E::trabalhista, P::mensal, sem_mes,
                           dia(15), 1, A::posterga, kRegimesEmpresas),
        novo_modelo_padrao("fgts", "FGTS Digital", E::trabalhista, P::mensal, sem_mes, dia(20), 1,
                           A::antecipa, kRegimesEmpresas),
        novo_modelo_padrao("darf_previdencia", "DARF previdenciário (DCTFWeb)", E::federal,
                           P::mensal, sem_mes, dia(20), 1, A::antecipa, kRegimesEmpresas),
        novo_modelo_padrao("reinf", "EFD-Reinf", E::federal, P::mensal, sem_mes, dia(15), 1,
                           A::posterga, kRegimesLucro),
        novo_modelo_padrao("pis_cofins", "PIS/COFINS", E::federal, P::mensal, sem_mes, dia(25), 1,
                           A::antecipa, kRegimesLucro),
        novo_modelo_padrao("efd_contribuicoes", "EFD-Contribuições", E::federal, P::mensal, sem_mes,
                           dia_util(10), 2, A::antecipa, kRegimesLucro),
        novo_modelo_padrao("irpj_csll_trimestral", "IRPJ e CSLL trimestrais", E::federal,
                           P::trimestral, sem_mes, ultimo, 1, A::antecipa, kRegimesLucro),
        novo_modelo_padrao("icms", "ICMS (confira o dia do seu estado)", E::estadual, P::mensal,
                           sem_mes, dia(20), 1, A::antecipa, kRegimesLucro, false),
        novo_modelo_padrao("iss", "ISS (confira o dia do município)", E::municipal, P::mensal,
                           sem_mes, dia(10), 1, A::antecipa, kRegimesIss, false),
        novo_modelo_padrao("defis", "DEFIS (Simples, anual)", E::federal, P::anual, 12, dia(31), 3,
                           A::antecipa, kRegimesSimples),
        novo_modelo_padrao("dasn_simei", "DASN-SIMEI (MEI, anual)", E::federal, P::anual, 12,
                           dia(31), 5, A::antecipa, kRegimesMei),
        novo_modelo_padrao("ecd", "ECD (escrituração contábil digital)", E::federal, P::anual, 12,
                           ultimo, 6, A::antecipa, kRegimesLucro),
        novo_modelo_padrao("ecf", "ECF (escrituração contábil fiscal)", E::federal, P::anual, 12,
                           ultimo, 7, A::antecipa, kRegimesLucro),
        novo_modelo_padrao("opcao_ibs_cbs",
                           "Opção do Simples pelo regime regular do IBS/CBS (1º semestre seguinte)",
                           E::federal, P::anual, 9, ultimo, 0, A::antecipa, kRegimesSimples),
        novo_modelo_padrao("opcao_ibs_cbs_marco",
                           "Opção do Simples pelo regime regular do IBS/CBS (2º semestre)",
                           E::federal, P::anual, 3, ultimo, 0, A::antecipa, kRegimesSimples),
    };
}

// One row of legal basis: fonte gives the rule and its source, revisao how far it was checked.
// base_legal joins them with a space, so each must read as a complete sentence.
struct BaseLegal {
    std::string_view codigo;
    std::string_view fonte;
    std::string_view revisao;
};

constexpr std::string_view kCgsnDia20 =
    "Resolução CGSN 140/2018: dia 20, prorrogado para o dia útil seguinte.";
constexpr std::string_view kAgenda112026 =
    "Conferido na Agenda Tributária de 11/2026 (ADE Corat 85/2026).";
constexpr std::string_view kSemFonte = "Sem fonte oficial nesta revisão: confira.";
constexpr std::string_view kOpcaoSemestral =
    "LC 123/2006 (redação das LC 214/2025 e 227/2026): opção semestral, em setembro e em março.";
constexpr std::string_view kConferidoPlanalto = "Conferido no texto da LC 214/2025 no Planalto.";

// Rows are found by codigo, so their order has no effect on the result. The size is fixed at 18:
// an extra row does not compile, while a missing one would leave an empty row at the end.
constexpr std::array<BaseLegal, 18> kBasesLegais = {{
    {"das", kCgsnDia20, kAgenda112026},
    {"das_mei", kCgsnDia20, kAgenda112026},
    {"dctfweb", "IN RFB 2.237/2024: último dia útil do mês seguinte.", kAgenda112026},
    {"esocial",
     "Manual de Orientação do eSocial S-1.3: dia 15, prorrogado para o dia útil seguinte.",
     "Conferido só pelo resumo do manual: confira."},
    {"fgts", "Lei 8.036/1990 (redação da Lei 14.438/2022): dia 20, antecipado.", kSemFonte},
    {"darf_previdencia", "Lei 8.212/1991, art. 30: dia 20, antecipado se não for dia útil.",
     kAgenda112026},
    {"reinf", "IN RFB 2.043/2021: dia 15, prorrogado para o dia útil seguinte.", kAgenda112026},
    {"pis_cofins", "Dia 25, antecipado se não for dia útil.", kAgenda112026},
    {"efd_contribuicoes", "IN RFB 1.252/2012: 10º dia útil do 2º mês seguinte.", kAgenda112026},
    {"irpj_csll_trimestral",
     "Lei 9.430/1996, art. 5º: último dia útil do mês seguinte ao trimestre.", kSemFonte},
    {"icms", "Varia por estado, atividade e regime.",
     "Confira o regulamento do ICMS da UF do cliente."},
    {"iss", "Varia por município.", "Confira a legislação municipal."},
    {"defis", "Resolução CGSN 140/2018: 31 de março.", kSemFonte},
    {"dasn_simei", "Resolução CGSN 140/2018: 31 de maio.", kSemFonte},
    {"ecd", "IN RFB 2.003/2021: último dia útil de junho.",
     "Há fontes que citam maio: confira no portal do SPED."},
    {"ecf", "IN RFB 2.004/2021: último dia útil de julho.", kSemFonte},
    {"opcao_ibs_cbs", kOpcaoSemestral, kConferidoPlanalto},
    {"opcao_ibs_cbs_marco", kOpcaoSemestral, kConferidoPlanalto},
}};

// Returns views into texto, which must outlive them. When no comma is left, find gives npos, min
// turns it into the end of the text, and inicio then passes the size and ends the loop. "a,,b"
// gives a and b, and an empty text gives an empty list.
std::vector<std::string_view> pedacos(std::string_view texto) {
    std::vector<std::string_view> saida;
    std::size_t inicio = 0;
    while (inicio <= texto.size()) {
        const std::size_t fim = std::min(texto.find(',', inicio), texto.size());
        if (fim > inicio) saida.push_back(texto.substr(inicio, fim - inicio));
        inicio = fim + 1;
    }
    return saida;
}

// Binary search depends on kCodigosUf staying in ascending order; a code inserted out of place
// could make valid ones go unfound. The comparison is exact, so "sp" is unknown until
// normalizar_ufs has upper-cased it.
bool uf_conhecida(std::string_view uf) {
    return std::binary_search(kCodigosUf.begin(), kCodigosUf.end(), uf);
}

}  // namespace

std::string_view texto_de_esfera(Esfera esfera) {
    return nome_em(kNomesEsfera, esfera);
}
std::string_view texto_de_periodicidade(Periodicidade periodicidade) {
    return nome_em(kNomesPeriodicidade, periodicidade);
}
std::string_view texto_de_ajuste(Ajuste ajuste) {
    return nome_em(kNomesAjuste, ajuste);
}
std::string_view texto_de_situacao(Situacao situacao) {
    return nome_em(kNomesSituacao, situacao);
}
std::string_view texto_de_tipo_regra(TipoRegra tipo) {
    return nome_em(kNomesTipoRegra, tipo);
}

// The label given to ler_nome is followed by "desconhecida" in the refusal, so here and in the
// three readers below it has to be a feminine noun.
Resultado<Esfera> esfera_de_texto(std::string_view texto) {
    return ler_nome<Esfera>(kNomesEsfera, texto, "esfera");
}
Resultado<Periodicidade> periodicidade_de_texto(std::string_view texto) {
    return ler_nome<Periodicidade>(kNomesPeriodicidade, texto, "periodicidade");
}
Resultado<Ajuste> ajuste_de_texto(std::string_view texto) {
    return ler_nome<Ajuste>(kNomesAjuste, texto, "forma de ajuste");
}
Resultado<TipoRegra> tipo_regra_de_texto(std::string_view texto) {
    return ler_nome<TipoRegra>(kNomesTipoRegra, texto, "regra");
}

// The local static is built on the first call, and the language makes that safe when several
// threads arrive together. Later calls return the same vector, so the reference stays valid until
// the program ends.
const std::vector<ModeloPadrao>& catalogo_padrao() {
    static const std::vector<ModeloPadrao> catalogo = montar_catalogo();
    return catalogo;
}

// Joins three parts: the day, the month and, for some rules, the adjustment. Day 31 with 3 months
// and antecipa gives "Dia 31 do 3º mês seguinte, antecipa se não for dia útil".
std::string descricao_regra(const Regra& regra, std::uint32_t meses_depois, Ajuste ajuste) {
    std::string texto;
    switch (regra.tipo) {
        case TipoRegra::dia:
            texto = fmt::format("Dia {}", regra.valor);
            break;
        case TipoRegra::dia_util:
            texto = fmt::format("{}º dia útil", regra.valor);
            break;
        case TipoRegra::ultimo_dia_util:
            texto = "Último dia útil";
            break;
    }
    texto += ' ';
    if (meses_depois == 0)
        texto += "do próprio mês";
    else if (meses_depois == 1)
        texto += "do mês seguinte";
    else
        texto += fmt::format("do {}º mês seguinte", meses_depois);
    // Only a fixed calendar day can miss a business day; the other two kinds are defined as
    // business days, so ajuste is left out of their text.
    if (regra.tipo == TipoRegra::dia)
        texto += ajuste == Ajuste::antecipa ? ", antecipa se não for dia útil"
                                            : ", adia se não for dia útil";
    return texto;
}

// padrao is tested first, so an office's own model gets no legal basis even if its code equals a
// built-in one. For "iss" the result is "Varia por município. Confira a legislação municipal."
std::optional<std::string> base_legal(bool padrao, std::string_view codigo) {
    if (!padrao) return std::nullopt;
    for (const BaseLegal& base : kBasesLegais)
        if (base.codigo == codigo) return fmt::format("{} {}", base.fonte, base.revisao);
    return std::nullopt;
}

std::string escrever_regimes(std::span<const Regime> regimes) {
    std::string texto;
    for (Regime regime : regimes) {
        if (!texto.empty()) texto += ',';
        texto.append(nome_do_regime(regime));
    }
    return texto;
}

// The first unknown name refuses the whole list, so a caller never gets a partial one. An empty
// text is not an error here: it gives an empty list, which validar_modelo would refuse.
Resultado<std::vector<Regime>> ler_regimes(std::string_view texto) {
    std::vector<Regime> regimes;
    for (std::string_view pedaco : pedacos(texto)) {
        auto regime = regime_do_nome(pedaco);
        if (!regime) return falha("valor desconhecido no banco: " + std::string(pedaco));
        regimes.push_back(*regime);
    }
    return regimes;
}

// Entries are written as they stand, so none may contain a comma: "S,P" would be read back as two
// entries. Lists that passed validar_modelo hold only two-letter codes and meet this.
std::string escrever_ufs(std::span<const std::string> ufs) {
    std::string texto;
    for (const std::string& uf : ufs) {
        if (!texto.empty()) texto += ',';
        texto += uf;
    }
    return texto;
}

std::vector<std::string> ler_ufs(std::string_view texto) {
    std::vector<std::string> ufs;
    for (std::string_view pedaco : pedacos(texto))
        ufs.emplace_back(pedaco);
    return ufs;
}

// An entry of white space alone counts as empty and is dropped. From " sp", "RJ", "SP" and "" the
// result is "RJ", "SP".
std::vector<std::string> normalizar_ufs(std::span<const std::string> ufs) {
    std::vector<std::string> saida;
    for (const std::string& uf : ufs) {
        std::string limpa = maiusculas(aparar(uf));
        if (!limpa.empty()) saida.push_back(std::move(limpa));
    }
    std::sort(saida.begin(), saida.end());
    // unique removes only neighbouring duplicates, so it relies on the sort just before it.
    saida.erase(std::unique(saida.begin(), saida.end()), saida.end());
    return saida;
}

bool gera_na_competencia(Periodicidade periodicidade, std::optional<std::uint32_t> mes_referencia,
                         const Competencia& competencia) {
    switch (periodicidade) {
        case Periodicidade::mensal:
            return true;
        case Periodicidade::trimestral:
            // Months 3, 6, 9 and 12 close a quarter, so a quarterly model due one month later
            // falls in April, July, October or January.
            return competencia.mes % 3 == 0;
        case Periodicidade::anual:
            // A yearly model without a reference month generates in no competência; the presence
            // test also has to come before the dereference.
            return mes_referencia && *mes_referencia == competencia.mes;
    }
    return false;
}

// Works on its own copy, so a refusal discards whatever was normalised up to that point and the
// caller's model is not half changed. The order of the checks decides which sentence the user sees
// when several fields are wrong.
Resultado<ModeloEntrada> validar_modelo(ModeloEntrada modelo) {
    modelo.nome = juntar_espacos(modelo.nome);
    // Counted on the folded name, so repeated spaces neither help a short name reach 2 nor push a
    // long one past 80.
    const std::size_t tamanho = contar_caracteres(modelo.nome);
    if (tamanho < 2 || tamanho > 80) return falha(std::string(kTextoNomeModeloInvalido));

    switch (modelo.regra.tipo) {
        case TipoRegra::dia:
            // The day is not compared with any month's length: 31 is accepted even for a model
            // that falls due every month.
            if (modelo.regra.valor < 1 || modelo.regra.valor > 31)
                return falha(std::string(kTextoDiaInvalido));
            break;
        case TipoRegra::dia_util:
            if (modelo.regra.valor < 1 || modelo.regra.valor > 23)
                return falha(std::string(kTextoDiaUtilInvalido));
            break;
        case TipoRegra::ultimo_dia_util:
            // Whatever number came with this rule is ignored and cleared, so equal rules compare
            // equal and are described alike.
            modelo.regra.valor = 0;
            break;
    }

    if (modelo.meses_depois > 12) return falha(std::string(kTextoMesesDepoisInvalido));

    if (modelo.periodicidade == Periodicidade::anual) {
        if (!modelo.mes_referencia || *modelo.mes_referencia < 1 || *modelo.mes_referencia > 12)
            return falha(std::string(kTextoMesReferenciaInvalido));
    } else {
        // A month sent with a monthly or quarterly model is dropped rather than refused, since
        // only yearly models use it.
        modelo.mes_referencia.reset();
    }

    // Sorting brings repeated regimes together for unique, and it makes the same choice of regimes
    // give the same list whatever order it arrived in.
    std::sort(modelo.regimes.begin(), modelo.regimes.end());
    modelo.regimes.erase(std::unique(modelo.regimes.begin(), modelo.regimes.end()),
                         modelo.regimes.end());
    if (modelo.regimes.empty()) return falha(std::string(kTextoSemRegime));

    if (modelo.dias_alerta > 60) return falha(std::string(kTextoDiasAlertaInvalido));

    // Must run before the lookup, which knows only upper-case codes. Because blank entries are
    // dropped, a list made only of blanks becomes the empty list and so means every UF.
    modelo.ufs = normalizar_ufs(modelo.ufs);
    // The refusal quotes at most 4 characters of the entry, which keeps the sentence short:
    // "abcdef" is reported as "UF inválida: ABCD."
    for (const std::string& uf : modelo.ufs)
        if (!uf_conhecida(uf)) return falha("UF inválida: " + primeiros_caracteres(uf, 4) + ".");

    return modelo;
}

// No catalogue code starts with this prefix, so an office's model cannot take the code of a
// built-in one.
std::string codigo_modelo_proprio(std::span<const std::uint8_t, 16> uuid) {
    return "proprio_" + hex(uuid);
}

// The outer result tells refusal from success, the inner optional tells a text from none; callers
// must test both. The limit applies after trimming, so surrounding white space does not count
// towards it.
Resultado<std::optional<std::string>> texto_limitado(const std::optional<std::string>& texto,
                                                     std::size_t maximo) {
    if (!texto) return std::optional<std::string>();
    std::string aparado = aparar(*texto);
    if (aparado.empty()) return std::optional<std::string>();
    if (contar_caracteres(aparado) > maximo) return falha("texto grande demais");
    return std::optional<std::string>(std::move(aparado));
}

// Both texts are checked before either is written back, and either one being too long gives the
// same sentence, in place of the one from texto_limitado. A protocolo of 120 characters passes and
// one of 121 is refused.
Resultado<Baixa> validar_baixa(Baixa baixa) {
    auto protocolo = texto_limitado(baixa.protocolo, kLimiteProtocolo);
    if (!protocolo) return falha(std::string(kTextoBaixaGrandeDemais));
    auto observacao = texto_limitado(baixa.observacao, kLimiteObservacao);
    if (!observacao) return falha(std::string(kTextoBaixaGrandeDemais));
    baixa.protocolo = std::move(*protocolo);
    baixa.observacao = std::move(*observacao);
    // Has to follow the write-back above: a reason made only of white space has become none by now
    // and is refused like a missing one.
    if (baixa.situacao == Situacao::dispensada && !baixa.observacao)
        return falha(std::string(kTextoDispensaSemMotivo));
    // The flag set with any other situation is refused, not silently cleared, so the user learns
    // that it had no effect.
    if (baixa.nao_gerar_mais && baixa.situacao != Situacao::dispensada)
        return falha(std::string(kTextoNaoGerarMaisSemDispensa));
    return baixa;
}

}  // namespace quorvel::dominio
