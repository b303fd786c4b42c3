/*
 * Compares what a company would pay in each year from 2027 to 2033 under Simples, hybrid Simples
 * and Lucro Presumido, using whole centavos and rates in ppm. calcular_cenarios finds the Simples
 * band, builds the scenarios in enum order, picks the cheapest of 2027 and 2033, looks for the
 * break-even share of sales to companies and ends with the warnings and the explanation. It relies
 * on the input having passed validar_valores, since it divides by the revenue.
 * aplicar_classificacao replaces the two reductions that validar_valores also checks.
 */
#include "dominio/simulador.hpp"

#include <algorithm>

namespace quorvel::dominio {

namespace {

constexpr std::int64_t kUm = 1'000'000;  // 100 % in ppm
// In centavos, so R$ 100 billion; sums of a few such amounts stay far below the 64-bit limit.
constexpr std::int64_t kValorMaximo = 10'000'000'000'000;
// Must stay ascending and end in 2033: hibrido_compensa_em_2033 takes the last year of a scenario
// as that one.
constexpr std::uint16_t kAnos[] = {2027, 2028, 2029, 2030, 2031, 2032, 2033};

// One revenue band; limite is inclusive. The two shares say how much of the DAS stands for each
// tax group, and times 100 they become ppm: 1'550 is 15.5 %, or 155'000.
struct FaixaSimples {
    std::int64_t limite;            // centavos
    std::int64_t aliquota_nominal;  // ppm
    std::int64_t parcela_deduzir;   // centavos
    std::int64_t parte_pis_cofins;  // hundredths of a percent
    std::int64_t parte_icms_iss;
};

// Anexos I to V of Lei Complementar 123, six bands each.
constexpr FaixaSimples kFaixas[5][6] = {
    {{18'000'000, 40'000, 0, 1'550, 3'400},
     {36'000'000, 73'000, 594'000, 1'550, 3'400},
     {72'000'000, 95'000, 1'386'000, 1'550, 3'350},
     {180'000'000, 107'000, 2'250'000, 1'550, 3'350},
     {360'000'000, 143'000, 8'730'000, 1'550, 3'350},
     {480'000'000, 190'000, 37'800'000, 3'440, 0}},
    {{18'000'000, 45'000, 0, 1'400, 3'200},
     {36'000'000, 78'000, 594'000, 1'400, 3'200},
     {72'000'000, 100'000, 1'386'000, 1'400, 3'200},
     {180'000'000, 112'000, 2'250'000, 1'400, 3'200},
     {360'000'000, 147'000, 8'550'000, 1'400, 3'200},
     {480'000'000, 300'000, 72'000'000, 2'550, 0}},
    {{18'000'000, 60'000, 0, 1'560, 3'350},
     {36'000'000, 112'000, 936'000, 1'710, 3'200},
     {72'000'000, 135'000, 1'764'000, 1'660, 3'250},
     {180'000'000, 160'000, 3'564'000, 1'660, 3'250},
     {360'000'000, 210'000, 12'564'000, 1'560, 3'350},
     {480'000'000, 330'000, 64'800'000, 1'950, 0}},
    {{18'000'000, 45'000, 0, 2'150, 4'450},
     {36'000'000, 90'000, 810'000, 2'500, 4'000},
     {72'000'000, 102'000, 1'242'000, 2'400, 4'000},
     {180'000'000, 140'000, 3'978'000, 2'300, 4'000},
     {360'000'000, 220'000, 18'378'000, 2'200, 4'000},
     {480'000'000, 330'000, 82'800'000, 2'500, 0}},
    {{18'000'000, 155'000, 0, 1'715, 1'400},
     {36'000'000, 180'000, 450'000, 1'715, 1'700},
     {72'000'000, 195'000, 990'000, 1'815, 1'900},
     {180'000'000, 205'000, 1'710'000, 1'915, 2'100},
     {360'000'000, 230'000, 6'210'000, 1'715, 2'350},
     {480'000'000, 305'000, 54'000'000, 2'000, 0}},
};

// Indexed by the numeric value of RegimeCenario, so the order must match the enum.
constexpr std::string_view kNomesCenario[] = {"Simples puro", "Simples híbrido", "Lucro Presumido"};

std::int64_t mp(std::int64_t a, std::int64_t b) {
    return multiplicar_ppm(a, b);
}

// The part of the full IBS rate charged in a year, in ppm: nothing up to 2028, 100'000 (10 %) in
// 2029, 400'000 in 2032, then the whole from 2033.
std::int64_t parcela_ibs(std::uint16_t ano) {
    if (ano <= 2028) return 0;
    if (ano >= 2033) return kUm;
    return (ano - 2028) * 100'000;
}

// Bands are in ascending order, so the first limit not below the revenue is the right one:
// 20'000'000 centavos falls in the second. Above R$ 4.8 million there is none, and the result is
// null.
const FaixaSimples* faixa_simples(const Entrada& e) {
    if (e.anexo < 1 || e.anexo > 5) return nullptr;
    for (const auto& faixa : kFaixas[e.anexo - 1])
        if (faixa.limite >= e.receita_anual) return &faixa;
    return nullptr;
}

// taxa adds the two reduced rates; purchases lower the tax due but not this rate.
struct Regular {
    std::int64_t cbs, ibs, taxa;
};

// CBS and IBS under the regular rules, and the rate the buyers take credit at.
Regular impostos_regime_regular(const Entrada& e, std::uint16_t ano) {
    const auto& p = e.parametros;
    // The reduction lowers the rate on sales only; purchases give credit at the full rate. With a
    // rate of 100'000 and a reduction of 600'000, sales of 1'000'000 owe 40'000; purchases of
    // 300'000 take off 30'000, leaving 10'000. Purchases of 500'000 would give a negative value,
    // which becomes zero.
    const std::int64_t cbs_efetiva = mp(p.cbs, kUm - e.reducao_cbs);
    const std::int64_t cbs = std::max<std::int64_t>(
        0, mp(cbs_efetiva, e.receita_anual) - mp(p.cbs, e.compras_creditaveis));
    // The phase-in is applied before the reduction, so sales and purchase credits both follow the
    // year's rate.
    const std::int64_t ibs_ano = mp(p.ibs, parcela_ibs(ano));
    const std::int64_t ibs_efetiva = mp(ibs_ano, kUm - e.reducao_ibs);
    const std::int64_t ibs = std::max<std::int64_t>(
        0, mp(ibs_efetiva, e.receita_anual) - mp(ibs_ano, e.compras_creditaveis));
    return {cbs, ibs, cbs_efetiva + ibs_efetiva};
}

// Only the share sold to companies yields credit, taken on the whole revenue at the reduced rate,
// before the seller's own purchase credits.
std::int64_t credito_comprador_regular(const Entrada& e, const Regular& r) {
    return mp(e.percentual_b2b, mp(e.receita_anual, r.taxa));
}

// The net cost is the total less the credit the buyers gain: 100 paid with 30 of credit counts as
// 70. Scenarios are ranked by this figure, not by the total.
AnoCenario montar_ano(std::uint16_t ano, std::int64_t das, std::int64_t cbs, std::int64_t ibs,
                      std::int64_t icms_iss, std::int64_t irpj_csll, std::int64_t encargos,
                      std::int64_t credito) {
    AnoCenario a{ano, das, cbs, ibs, icms_iss, irpj_csll, encargos, 0, credito, 0};
    a.total = das + cbs + ibs + icms_iss + irpj_csll + encargos;
    a.custo_liquido = a.total - credito;
    return a;
}

Cenario cenario_vazio(RegimeCenario codigo) {
    return {codigo, std::string(kNomesCenario[static_cast<int>(codigo)]), std::nullopt, {}};
}

// The yearly Simples figures that do not depend on the year or on the buyers. faixa points into
// the constant table, so it stays valid for the whole run.
struct Simples {
    std::int64_t das_anual, cpp_fora;
    const FaixaSimples* faixa;

    // The part of the DAS that stands for CBS and IBS, in ppm. In the first band of Anexo I, 2029
    // gives 10 % of 340'000 plus 155'000, or 189'000; 2033 gives 495'000.
    std::int64_t parte_ibs_cbs(std::uint16_t ano) const {
        return mp(parcela_ibs(ano), faixa->parte_icms_iss * 100) + faixa->parte_pis_cofins * 100;
    }
};

Simples simples(const Entrada& e, const FaixaSimples* faixa) {
    return {std::max<std::int64_t>(
                0, mp(e.receita_anual, faixa->aliquota_nominal) - faixa->parcela_deduzir),
            e.anexo == 4 ? mp(e.parametros.cpp_anexo_iv, e.folha_anual) : 0, faixa};
}

// The DAS is the same in each year; only the buyers' credit grows, as the IBS share is phased in.
Cenario cenario_simples_puro(const Entrada& e, const Simples& s) {
    Cenario c = cenario_vazio(RegimeCenario::simples_puro);
    for (auto ano : kAnos) {
        const std::int64_t credito = mp(mp(s.das_anual, s.parte_ibs_cbs(ano)), e.percentual_b2b);
        c.anos.push_back(montar_ano(ano, s.das_anual, 0, 0, 0, 0, s.cpp_fora, credito));
    }
    return c;
}

Cenario cenario_simples_hibrido(const Entrada& e, const Simples& s) {
    Cenario c = cenario_vazio(RegimeCenario::simples_hibrido);
    for (auto ano : kAnos) {
        const Regular r = impostos_regime_regular(e, ano);
        // Takes the CBS and IBS share out of the DAS because both are charged under the regular
        // rules instead. A DAS of 866'000 with a share of 495'000 ppm loses 428'670 and keeps
        // 437'330.
        const std::int64_t das = s.das_anual - mp(s.das_anual, s.parte_ibs_cbs(ano));
        c.anos.push_back(
            montar_ano(ano, das, r.cbs, r.ibs, 0, 0, s.cpp_fora, credito_comprador_regular(e, r)));
    }
    return c;
}

Cenario cenario_lucro_presumido(const Entrada& e) {
    const auto& p = e.parametros;
    const bool servico = e.atividade == Atividade::servico;
    const std::int64_t presuncao_irpj = servico ? 320'000 : 80'000;
    const std::int64_t presuncao_csll = servico ? 320'000 : 120'000;
    // Revenue beyond R$ 5 million has its presumed base raised by a tenth. For services with
    // 600'000'000 centavos the base is 192'000'000 plus 10 % of 32'000'000, so 195'200'000.
    const std::int64_t excedente = std::max<std::int64_t>(0, e.receita_anual - 500'000'000);
    const std::int64_t base_irpj =
        mp(e.receita_anual, presuncao_irpj) + mp(mp(excedente, presuncao_irpj), 100'000);
    const std::int64_t base_csll =
        mp(e.receita_anual, presuncao_csll) + mp(mp(excedente, presuncao_csll), 100'000);
    // 15 % on the base, 10 % more on what exceeds R$ 240,000 of it, and 9 % on the CSLL base. An
    // IRPJ base of 30'000'000 gives 4'500'000 plus 600'000 before the CSLL.
    const std::int64_t irpj_csll = mp(base_irpj, 150'000) +
                                   mp(std::max<std::int64_t>(0, base_irpj - 24'000'000), 100'000) +
                                   mp(base_csll, 90'000);
    const std::int64_t encargos = mp(p.encargos_folha, e.folha_anual);
    // Services pay on the full revenue; other activities pay on revenue less purchases, never
    // below zero.
    const std::int64_t icms_iss_hoje =
        servico ? mp(e.receita_anual, p.iss)
                : mp(std::max<std::int64_t>(0, e.receita_anual - e.compras_creditaveis), p.icms);

    Cenario c = cenario_vazio(RegimeCenario::lucro_presumido);
    for (auto ano : kAnos) {
        const Regular r = impostos_regime_regular(e, ano);
        // The old taxes shrink as the IBS grows: 90 % of today's amount in 2029, none in 2033.
        c.anos.push_back(montar_ano(ano, 0, r.cbs, r.ibs, mp(icms_iss_hoje, kUm - parcela_ibs(ano)),
                                    irpj_csll, encargos, credito_comprador_regular(e, r)));
    }
    return c;
}

// Null for an unavailable scenario or an unlisted year. The pointer goes into the scenario's own
// list, so it lasts only while that list is unchanged.
const AnoCenario* ano_de(const Cenario& c, std::uint16_t ano) {
    if (c.indisponivel) return nullptr;
    for (const auto& a : c.anos)
        if (a.ano == ano) return &a;
    return nullptr;
}

// The scenario of lowest net cost in the year (earlier ones win ties), leaving one out.
const Cenario* mais_barato(const std::vector<Cenario>& cenarios, std::uint16_t ano,
                           const Cenario* exceto = nullptr) {
    const Cenario* melhor = nullptr;
    std::int64_t menor = 0;
    for (const auto& c : cenarios) {
        // Compares addresses, so exceto has to be an element of this same vector, not a copy.
        if (&c == exceto) continue;
        const AnoCenario* a = ano_de(c, ano);
        if (!a) continue;
        if (!melhor || a->custo_liquido < menor) {
            melhor = &c;
            menor = a->custo_liquido;
        }
    }
    return melhor;
}

// calcular_cenarios always adds Lucro Presumido as available, so the fallback serves only a list
// with no usable scenario.
RegimeCenario regime_mais_barato(const std::vector<Cenario>& cenarios, std::uint16_t ano) {
    const Cenario* c = mais_barato(cenarios, ano);
    return c ? c->codigo : RegimeCenario::lucro_presumido;
}

// Tries whole percentages from 0 to 100 and returns the first at which the hybrid is strictly
// cheaper; a tie does not count. The input is taken by value because its share is overwritten, and
// the band can be reused because it does not depend on that share.
std::optional<std::uint32_t> hibrido_compensa_em_2033(Entrada e, const FaixaSimples* faixa) {
    if (!faixa) return std::nullopt;
    for (std::uint32_t p = 0; p <= 100; ++p) {
        e.percentual_b2b = static_cast<std::int64_t>(p) * 10'000;
        const Simples s = simples(e, faixa);
        const auto puro = cenario_simples_puro(e, s);
        const auto hibrido = cenario_simples_hibrido(e, s);
        if (hibrido.anos.back().custo_liquido < puro.anos.back().custo_liquido) return p;
    }
    return std::nullopt;
}

// Whole number with "." between groups of three digits.
std::string com_milhares(std::int64_t n) {
    std::string digitos = std::to_string(n);
    std::string saida;
    for (std::size_t i = 0; i < digitos.size(); ++i) {
        // A dot goes in wherever the digits still to come are a multiple of three: 1234567 becomes
        // 1.234.567. The caller passes an absolute value.
        if (i > 0 && (digitos.size() - i) % 3 == 0) saida += '.';
        saida += digitos[i];
    }
    return saida;
}

std::string explicar(const Entrada& e, const ResultadoCenarios& r, bool tem_faixa) {
    const auto& cenarios = r.cenarios;
    const std::int64_t percentual = e.percentual_b2b / 10'000;
    // Uses the enum value as an index, so calcular_cenarios has to push the scenarios in enum
    // order.
    const Cenario& indicado = cenarios[static_cast<int>(r.indicado_2027)];
    std::string t =
        "Com " + std::to_string(percentual) +
        "% das vendas para empresas que aproveitam crédito, o menor custo em 2027 é o " +
        indicado.nome;
    const Cenario* segundo = mais_barato(cenarios, 2027, &indicado);
    const AnoCenario* ano_indicado = ano_de(indicado, 2027);
    if (segundo && ano_indicado) {
        const std::int64_t diferenca =
            ano_de(*segundo, 2027)->custo_liquido - ano_indicado->custo_liquido;
        // Rounds centavos to the nearest real: 1'249 gives 12 and 1'250 gives 13.
        const std::int64_t reais = ((diferenca < 0 ? -diferenca : diferenca) + 50) / 100;
        t += ": R$ " + com_milhares(reais) + " a menos por ano que o " + segundo->nome;
    }
    t += ".";
    if (r.indicado_2033 != r.indicado_2027)
        t += " Em 2033, com a reforma completa, o mais barato passa a ser o " +
             cenarios[static_cast<int>(r.indicado_2033)].nome + ".";
    // When the share already reaches the break-even point nothing is added. Without a band no
    // search took place, so the sentence about the hybrid never winning is left out as well.
    if (r.virada_b2b_2033) {
        if (percentual < *r.virada_b2b_2033)
            t += " Se as vendas para empresas passarem de cerca de " +
                 std::to_string(*r.virada_b2b_2033) +
                 "%, o Simples híbrido passa a compensar frente ao puro em 2033.";
    } else if (tem_faixa) {
        t += " Com estes números, o híbrido não supera o Simples puro em 2033 em nenhum "
             "percentual de vendas para empresas.";
    }
    return t;
}

}  // namespace

std::string_view nome_regime_cenario(RegimeCenario regime) {
    return kNomesRegimeCenario[static_cast<std::size_t>(regime)];
}

std::int64_t multiplicar_ppm(std::int64_t a, std::int64_t b) {
    // The product needs 128 bits: 10^13 centavos times 10^6 ppm is 10^19, beyond a 64-bit integer.
    // Division truncates towards zero, so half a unit is first added with the product's sign: 5 at
    // 100'000 ppm gives 1, 4 gives 0 and -5 gives -1.
    __int128 p = static_cast<__int128>(a) * b;
    p += p >= 0 ? 500'000 : -500'000;
    return static_cast<std::int64_t>(p / kUm);
}

// Overwrites both reductions whatever they held, and returns the code and list version with the
// input so the result can be traced to the table it used.
Resultado<EntradaValidada> aplicar_classificacao(Entrada entrada, const std::string& codigo,
                                                 const ListaClassificacoes& lista) {
    const ClassificacaoTributaria* linha = procurar_classificacao(lista, codigo);
    if (!linha) return falha(std::string(kTextoClassificacaoNaoEncontrada));
    entrada.reducao_cbs = linha->reducao_cbs;
    entrada.reducao_ibs = linha->reducao_ibs;
    return EntradaValidada{entrada, codigo, lista.versao};
}

// Reports only the first problem found. Zero revenue is refused because calcular_cenarios divides
// by it; both ends of the percentage range, 0 and 100 %, are accepted.
Resultado<void> validar_valores(const Entrada& e) {
    if (e.receita_anual <= 0)
        return falha("Informe a receita dos últimos 12 meses (maior que zero).");
    if (e.folha_anual < 0 || e.compras_creditaveis < 0)
        return falha("Folha e compras não podem ser negativas.");
    if (e.receita_anual > kValorMaximo || e.folha_anual > kValorMaximo ||
        e.compras_creditaveis > kValorMaximo)
        return falha("Valor grande demais.");
    if (e.anexo < 1 || e.anexo > 5) return falha("Anexo do Simples deve ser de I a V.");
    const auto& p = e.parametros;
    for (std::int64_t taxa : {e.percentual_b2b, e.reducao_cbs, e.reducao_ibs, p.cbs, p.ibs, p.icms,
                              p.iss, p.encargos_folha, p.cpp_anexo_iv})
        if (taxa < 0 || taxa > kUm) return falha("Percentuais devem ficar entre 0% e 100%.");
    return {};
}

ResultadoCenarios calcular_cenarios(const Entrada& e) {
    ResultadoCenarios r;
    const FaixaSimples* faixa = faixa_simples(e);
    if (faixa) {
        const Simples s = simples(e, faixa);
        r.cenarios.push_back(cenario_simples_puro(e, s));
        r.cenarios.push_back(cenario_simples_hibrido(e, s));
        // Adding half the revenue before dividing rounds to the nearest ppm: 866'000 of 20'000'000
        // is 43'300, or 4.33 %.
        r.aliquota_efetiva_simples = static_cast<std::int64_t>(
            (static_cast<__int128>(s.das_anual) * kUm + e.receita_anual / 2) / e.receita_anual);
    } else {
        // With a validated anexo, a missing band can only mean revenue above the last limit. Both
        // entries are still added, without years, so that Lucro Presumido keeps its index.
        for (auto codigo : {RegimeCenario::simples_puro, RegimeCenario::simples_hibrido}) {
            Cenario c = cenario_vazio(codigo);
            c.indisponivel =
                "Receita acima de R$ 4,8 milhões: a empresa não pode ficar no Simples Nacional.";
            r.cenarios.push_back(std::move(c));
        }
    }
    r.cenarios.push_back(cenario_lucro_presumido(e));
    r.indicado_2027 = regime_mais_barato(r.cenarios, 2027);
    r.indicado_2033 = regime_mais_barato(r.cenarios, 2033);
    r.virada_b2b_2033 = hibrido_compensa_em_2033(e, faixa);

    // At most one of these two notices appears. Exactly R$ 3.6 million still gets the second, and
    // exactly R$ 1.8 million gets neither.
    if (faixa && e.receita_anual > 360'000'000)
        r.avisos.emplace_back(
            "Receita acima do sublimite de R$ 3,6 milhões: o ICMS/ISS é pago fora do DAS e não "
            "entrou na conta do Simples.");
    else if (faixa && e.receita_anual > 180'000'000)
        r.avisos.emplace_back(
            "Alguns estados adotam sublimite de R$ 1,8 milhão para ICMS/ISS no Simples (LC 123, "
            "art. 19): confira o do estado do cliente.");
    if (e.anexo == 3 || e.anexo == 5)
        r.avisos.emplace_back(
            "O fator R (folha ÷ receita) pode mudar o anexo entre III e V. Confira o anexo "
            "informado.");
    // The surplus is lost because impostos_regime_regular treats each year alone and stops at
    // zero.
    if (e.compras_creditaveis > e.receita_anual)
        r.avisos.emplace_back(
            "Compras maiores que a receita: o saldo credor não foi levado para os anos seguintes.");

    // Comes last because the text reads the two chosen scenarios and the break-even share set
    // above.
    r.explicacao = explicar(e, r, faixa != nullptr);
    return r;
}

}  // namespace quorvel::dominio
