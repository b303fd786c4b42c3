/*
 * Fixes the behaviour of the tax obligation models: the built-in catalogue, the sentences that
 * describe a due date, the text form of stored lists, the months in which a model generates, and
 * the validation of models and of write-offs. Most validation tests start from modelo_valido,
 * spoil one field and compare the exact sentence. validar_modelo and validar_baixa hand back a
 * normalised value, so the tests check both what is refused and how accepted input is rewritten.
 */
#include "dominio/obrigacoes.hpp"

#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

namespace quorvel::dominio {
namespace {

// Gives a reference into the catalogue, not a copy, so the catalogue has to outlive the call. An
// unknown code throws, which fails the calling test with the code in the message instead of
// leaving it without a model.
const ModeloPadrao& do_catalogo(std::string_view codigo) {
    for (const ModeloPadrao& modelo : catalogo_padrao())
        if (modelo.codigo == codigo) return modelo;
    throw std::runtime_error("sem modelo " + std::string(codigo));
}

// A model that passes every check.
ModeloEntrada modelo_valido() {
    // mes_referencia and ufs stay unset on purpose: a monthly model needs no month. A test that
    // switches it to annual must set one, or it is refused for that reason first.
    ModeloEntrada m;
    m.nome = "Guia mensal";
    m.esfera = Esfera::municipal;
    m.periodicidade = Periodicidade::mensal;
    m.regra = {TipoRegra::dia, 10};
    m.meses_depois = 1;
    m.ajuste = Ajuste::antecipa;
    m.regimes = {Regime::lucro_real};
    m.dias_alerta = 5;
    return m;
}

// The order of the codes is part of the contract, since entries are compared by position. Adding,
// removing or moving a built-in model means changing this list too.
TEST(CatalogoPadrao, DezoitoModelosNaOrdemComIcmsEIssDesligados) {
    const std::vector<std::string> codigos = {"das",
                                              "das_mei",
                                              "dctfweb",
                                              "esocial",
                                              "fgts",
                                              "darf_previdencia",
                                              "reinf",
                                              "pis_cofins",
                                              "efd_contribuicoes",
                                              "irpj_csll_trimestral",
                                              "icms",
                                              "iss",
                                              "defis",
                                              "dasn_simei",
                                              "ecd",
                                              "ecf",
                                              "opcao_ibs_cbs",
                                              "opcao_ibs_cbs_marco"};
    // Stops here on a different size, because the loop below indexes the catalogue by the
    // positions of this list.
    ASSERT_EQ(catalogo_padrao().size(), codigos.size());
    std::size_t anuais = 0;
    for (std::size_t i = 0; i < codigos.size(); ++i) {
        const ModeloPadrao& m = catalogo_padrao()[i];
        EXPECT_EQ(m.codigo, codigos[i]);
        EXPECT_EQ(m.ativo, m.codigo != "icms" && m.codigo != "iss") << m.codigo;
        EXPECT_EQ(m.campos.dias_alerta, 5u);
        EXPECT_TRUE(m.campos.ufs.empty());
        // Every built-in model passes the office's own checks unchanged.
        auto validado = validar_modelo(m.campos);
        ASSERT_TRUE(validado) << m.codigo << ": " << validado.erro();
        // Equality means that validation had nothing to rewrite: names already trimmed, regimes
        // already in order, and a reference month present only on annual models. A new entry that
        // breaks one of these fails here even if it is valid.
        EXPECT_EQ(*validado, m.campos) << m.codigo;
        EXPECT_TRUE(base_legal(true, m.codigo).has_value()) << m.codigo;
        // No built-in model applies to natural persons.
        for (Regime r : m.campos.regimes)
            EXPECT_NE(r, Regime::pessoa_fisica);
        if (m.campos.periodicidade == Periodicidade::anual) ++anuais;
    }
    EXPECT_EQ(anuais, 6u);
    // Regimes are written by their stored names, joined by commas without spaces, which is the
    // form ler_regimes accepts.
    EXPECT_EQ(escrever_regimes(do_catalogo("dctfweb").campos.regimes),
              "simples_nacional,simples_hibrido,lucro_presumido,lucro_real,imune_isenta");
    EXPECT_EQ(escrever_regimes(do_catalogo("iss").campos.regimes),
              "simples_hibrido,lucro_presumido,lucro_real");
    EXPECT_EQ(do_catalogo("opcao_ibs_cbs_marco").campos.mes_referencia, 3u);
    EXPECT_EQ(do_catalogo("esocial").campos.nome, "eSocial — folha do mês");
}

TEST(CatalogoPadrao, DescricaoDaRegraEBaseLegal) {
    // The month part depends on meses_depois: 0 reads "do próprio mês", 1 "do mês seguinte" and 2
    // or more "do 2º mês seguinte". The adjustment is mentioned only for a fixed calendar day,
    // because a rule counted in business days cannot fall on a day off.
    const struct {
        std::string codigo;
        std::string descricao;
    } casos[] = {
        {"das", "Dia 20 do mês seguinte, adia se não for dia útil"},
        {"dctfweb", "Último dia útil do mês seguinte"},
        {"efd_contribuicoes", "10º dia útil do 2º mês seguinte"},
        {"defis", "Dia 31 do 3º mês seguinte, antecipa se não for dia útil"},
        {"opcao_ibs_cbs", "Último dia útil do próprio mês"},
    };
    for (const auto& caso : casos) {
        const ModeloEntrada& m = do_catalogo(caso.codigo).campos;
        EXPECT_EQ(descricao_regra(m.regra, m.meses_depois, m.ajuste), caso.descricao);
    }
    // Ajuste::posterga is passed, yet the sentence leaves it out, as the fifth business day needs
    // no shifting.
    EXPECT_EQ(descricao_regra({TipoRegra::dia_util, 5}, 0, Ajuste::posterga),
              "5º dia útil do próprio mês");
    EXPECT_EQ(descricao_regra({TipoRegra::dia, 7}, 12, Ajuste::posterga),
              "Dia 7 do 12º mês seguinte, adia se não for dia útil");

    EXPECT_EQ(base_legal(true, "das"),
              "Resolução CGSN 140/2018: dia 20, prorrogado para o dia útil seguinte. Conferido na "
              "Agenda Tributária de 11/2026 (ADE Corat 85/2026).");
    EXPECT_EQ(base_legal(true, "ecd"),
              "IN RFB 2.003/2021: último dia útil de junho. Há fontes que citam maio: confira no "
              "portal do SPED.");
    // The legal basis needs both a true first argument and a built-in code. With false, even "das"
    // has none, and a code with the office's own prefix has none either.
    EXPECT_EQ(base_legal(false, "das"), std::nullopt);
    EXPECT_EQ(base_legal(true, "proprio_0123"), std::nullopt);
}

TEST(ListasGravadas, RegimesEUfs) {
    // An empty item between two commas is skipped rather than refused.
    auto regimes = ler_regimes("mei,,lucro_real");
    ASSERT_TRUE(regimes);
    EXPECT_EQ(*regimes, (std::vector<Regime>{Regime::mei, Regime::lucro_real}));
    // Items are not trimmed, so the space becomes part of the name and the whole list is refused.
    // That is why the message has two spaces after the colon.
    auto com_espaco = ler_regimes("mei, lucro_real");
    ASSERT_FALSE(com_espaco);
    EXPECT_EQ(com_espaco.erro(), "valor desconhecido no banco:  lucro_real");
    EXPECT_FALSE(ler_regimes("MEI"));
    EXPECT_EQ(escrever_regimes(std::vector<Regime>{Regime::simples_nacional, Regime::mei}),
              "simples_nacional,mei");

    // Unlike ler_regimes, ler_ufs does not check its items: " sp" comes back with its space and
    // its small letters. Cleaning and checking happen in validar_modelo, before anything is
    // written.
    EXPECT_TRUE(ler_ufs("").empty());
    EXPECT_EQ(ler_ufs("SP,,RJ"), (std::vector<std::string>{"SP", "RJ"}));
    EXPECT_EQ(ler_ufs(" sp"), (std::vector<std::string>{" sp"}));
    EXPECT_EQ(escrever_ufs(std::vector<std::string>{"RJ", "SP"}), "RJ,SP");
    EXPECT_EQ(escrever_ufs(std::vector<std::string>{}), "");
}

TEST(ListasGravadas, NomesDasEnumeracoes) {
    EXPECT_EQ(esfera_de_texto("trabalhista").valor(), Esfera::trabalhista);
    // Names match by exact case. The message quotes the refused text and lists the accepted names,
    // so a new sphere changes this sentence as well.
    auto errada = esfera_de_texto("Federal");
    ASSERT_FALSE(errada);
    EXPECT_NE(errada.erro().find("\"Federal\""), std::string::npos);
    EXPECT_NE(errada.erro().find("federal, estadual, municipal, trabalhista"), std::string::npos);
    EXPECT_EQ(periodicidade_de_texto("anual").valor(), Periodicidade::anual);
    EXPECT_FALSE(periodicidade_de_texto("semestral"));
    EXPECT_EQ(ajuste_de_texto("posterga").valor(), Ajuste::posterga);
    EXPECT_FALSE(ajuste_de_texto(""));
}

TEST(Periodicidade, CompetenciasEmQueGera) {
    const Competencia fevereiro{2026, 2}, marco{2026, 3}, dezembro{2025, 12};
    // A monthly model generates in February and a quarterly one does not; quarters count in their
    // closing months 3, 6, 9 and 12.
    EXPECT_TRUE(gera_na_competencia(Periodicidade::mensal, std::nullopt, fevereiro));
    EXPECT_FALSE(gera_na_competencia(Periodicidade::trimestral, std::nullopt, fevereiro));
    for (std::uint32_t mes : {3u, 6u, 9u, 12u})
        EXPECT_TRUE(gera_na_competencia(Periodicidade::trimestral, std::nullopt, {2026, mes}));
    EXPECT_TRUE(gera_na_competencia(Periodicidade::anual, 12, dezembro));
    EXPECT_FALSE(gera_na_competencia(Periodicidade::anual, 12, marco));
    // Without a reference month an annual model has nothing to match, so it does not generate
    // instead of falling back to some default month.
    EXPECT_FALSE(gera_na_competencia(Periodicidade::anual, std::nullopt, marco));
}

TEST(ValidarModelo, OrdemDasVerificacoes) {
    // Each case breaks everything from its step on, so only the order decides the sentence.
    auto quebrado = [] {
        ModeloEntrada m = modelo_valido();
        m.nome = "x";
        m.regra = {TipoRegra::dia, 32};
        m.meses_depois = 13;
        m.periodicidade = Periodicidade::anual;
        m.mes_referencia = 0;
        m.regimes.clear();
        m.dias_alerta = 61;
        m.ufs = {"XX"};
        return m;
    };
    ModeloEntrada m = quebrado();
    EXPECT_EQ(validar_modelo(m).erro(), kTextoNomeModeloInvalido);
    // Two characters is the shortest name accepted; one was refused just above.
    m.nome = "Ok";
    EXPECT_EQ(validar_modelo(m).erro(), kTextoDiaInvalido);
    // A business day is limited to 23, so 24 is the first value refused, though it would be a fine
    // calendar day.
    m.regra = {TipoRegra::dia_util, 24};
    EXPECT_EQ(validar_modelo(m).erro(), kTextoDiaUtilInvalido);
    // The last business day takes no number, so 99 is not an error here and the next complaint is
    // about the months. The final check shows it stored as 0.
    m.regra = {TipoRegra::ultimo_dia_util, 99};
    EXPECT_EQ(validar_modelo(m).erro(), kTextoMesesDepoisInvalido);
    // Twelve is the largest delay accepted. The next refusal moves on to the reference month,
    // which is still 0 on an annual model.
    m.meses_depois = 12;
    EXPECT_EQ(validar_modelo(m).erro(), kTextoMesReferenciaInvalido);
    m.mes_referencia = 12;
    EXPECT_EQ(validar_modelo(m).erro(), kTextoSemRegime);
    m.regimes = {Regime::mei};
    EXPECT_EQ(validar_modelo(m).erro(), kTextoDiasAlertaInvalido);
    m.dias_alerta = 60;
    EXPECT_EQ(validar_modelo(m).erro(), "UF inválida: XX.");
    m.ufs.clear();
    auto valido = validar_modelo(m);
    ASSERT_TRUE(valido);
    // Storing 0 in place of the ignored number makes two equal rules compare equal whatever was
    // typed.
    EXPECT_EQ(valido->regra, (Regra{TipoRegra::ultimo_dia_util, 0}));
}

TEST(ValidarModelo, LimitesDeCadaCampo) {
    // Each row starts from a valid model and changes only what its name says. The lambdas capture
    // nothing, which lets them convert to the plain function pointer in mudar.
    const struct {
        const char* nome;
        void (*mudar)(ModeloEntrada&);
        std::string_view erro;  // empty: passes
    } casos[] = {
        {"nome de um caractere", [](ModeloEntrada& m) { m.nome = "  a  "; },
         kTextoNomeModeloInvalido},
        {"nome só de espaços", [](ModeloEntrada& m) { m.nome = " \t "; }, kTextoNomeModeloInvalido},
        {"81 caracteres", [](ModeloEntrada& m) { m.nome = std::string(81, 'a'); },
         kTextoNomeModeloInvalido},
        {"80 com acentos",
         [](ModeloEntrada& m) {
             // Each "é" takes two bytes in UTF-8, so this name has 160 bytes but 80 characters. It
             // passes because the limit counts characters.
             m.nome.clear();
             for (int i = 0; i < 80; ++i)
                 m.nome += "é";
         },
         ""},
        {"dia 0",
         [](ModeloEntrada& m) {
             m.regra = {TipoRegra::dia, 0};
         },
         kTextoDiaInvalido},
        {"dia 31",
         [](ModeloEntrada& m) {
             // Day 31 is accepted although some months are shorter; the upper limit is 31 for
             // every month.
             m.regra = {TipoRegra::dia, 31};
         },
         ""},
        {"dia útil 0",
         [](ModeloEntrada& m) {
             m.regra = {TipoRegra::dia_util, 0};
         },
         kTextoDiaUtilInvalido},
        {"dia útil 23",
         [](ModeloEntrada& m) {
             m.regra = {TipoRegra::dia_util, 23};
         },
         ""},
        {"12 meses", [](ModeloEntrada& m) { m.meses_depois = 12; }, ""},
        {"anual sem mês", [](ModeloEntrada& m) { m.periodicidade = Periodicidade::anual; },
         kTextoMesReferenciaInvalido},
        {"anual mês 13",
         [](ModeloEntrada& m) {
             m.periodicidade = Periodicidade::anual;
             m.mes_referencia = 13;
         },
         kTextoMesReferenciaInvalido},
        {"aviso 0", [](ModeloEntrada& m) { m.dias_alerta = 0; }, ""},
        {"aviso 61", [](ModeloEntrada& m) { m.dias_alerta = 61; }, kTextoDiasAlertaInvalido},
        {"UF por extenso", [](ModeloEntrada& m) { m.ufs = {"Paraná"}; }, "UF inválida: PARA."},
        {"UFs inválidas: a primeira em ordem",
         [](ModeloEntrada& m) {
             // The refusal names AB although XX was typed first, because the list is sorted before
             // it is checked.
             m.ufs = {"XX", "AB"};
         },
         "UF inválida: AB."},
    };
    for (const auto& caso : casos) {
        ModeloEntrada m = modelo_valido();
        caso.mudar(m);
        // In the row with the state's name in full, the sentence shows "PARA": the text is put in
        // capitals and cut to four characters before it is quoted.
        auto r = validar_modelo(m);
        if (caso.erro.empty())
            EXPECT_TRUE(r) << caso.nome << ": " << r.erro();
        else
            EXPECT_EQ(r ? std::string("(passou)") : r.erro(), caso.erro) << caso.nome;
    }
}

TEST(ValidarModelo, Normalizacao) {
    ModeloEntrada m = modelo_valido();
    // Tabs, line breaks and runs of spaces each become one space, and the ends are trimmed.
    m.nome = "  Guia\t\tdo   ISS \n mensal ";
    // The repeated regime disappears and the result follows a fixed order, not the typed one.
    m.regimes = {Regime::lucro_real, Regime::mei, Regime::lucro_real};
    // Each state is trimmed and put in capitals before duplicates go, so " sp" and "SP" become one
    // entry. The blank item is dropped and the rest is sorted.
    m.ufs = {" sp", "RJ", "", "SP"};
    m.mes_referencia = 5;  // dropped for a monthly model
    auto r = validar_modelo(m);
    ASSERT_TRUE(r);
    EXPECT_EQ(r->nome, "Guia do ISS mensal");
    EXPECT_EQ(r->regimes, (std::vector<Regime>{Regime::mei, Regime::lucro_real}));
    EXPECT_EQ(r->ufs, (std::vector<std::string>{"RJ", "SP"}));
    EXPECT_EQ(r->mes_referencia, std::nullopt);

    m.periodicidade = Periodicidade::trimestral;
    EXPECT_EQ(validar_modelo(m)->mes_referencia, std::nullopt);
    // The 5 set above is still in m after two validations that dropped it from their results:
    // validar_modelo works on its own copy and leaves the caller's model alone.
    m.periodicidade = Periodicidade::anual;
    EXPECT_EQ(validar_modelo(m)->mes_referencia, 5u);
}

TEST(ValidarModelo, CodigoProprio) {
    const std::uint8_t bytes[16] = {0x01, 0x9c, 0xd7, 0x9e, 0x46, 0x7b, 0x70, 0x00,
                                    0x80, 0x00, 0x00, 0x00, 0x00, 0x00, 0xab, 0xcd};
    // The code is the prefix of 8 characters followed by two small hexadecimal digits per byte: 8
    // + 32 = 40. Zeros on the left are kept, so 0x01 gives "01" and the length never changes.
    const std::string codigo = codigo_modelo_proprio(std::span<const std::uint8_t, 16>(bytes));
    EXPECT_EQ(codigo, "proprio_019cd79e467b7000800000000000abcd");
    EXPECT_EQ(codigo.size(), 40u);
}

TEST(ValidarBaixa, TextosLimitadosEOrdemDasRecusas) {
    // 120 characters but 240 bytes, to show that the protocol's limit counts characters.
    const std::string acentos120 = [] {
        std::string t;
        for (int i = 0; i < 120; ++i)
            t += "ã";
        return t;
    }();
    Baixa b;
    b.situacao = Situacao::entregue;
    // The surrounding spaces are removed before counting; with them the text would have 123
    // characters and be refused.
    b.protocolo = "  " + acentos120 + " ";
    // A text made only of spaces is stored as absent, not as an empty string.
    b.observacao = "   ";
    auto r = validar_baixa(b);
    ASSERT_TRUE(r);
    EXPECT_EQ(r->protocolo, acentos120);
    EXPECT_EQ(r->observacao, std::nullopt);

    // One character past the limit of 120. The note below has its own limit, 500.
    b.protocolo = acentos120 + "a";
    EXPECT_EQ(validar_baixa(b).erro(), kTextoBaixaGrandeDemais);
    b.protocolo = std::nullopt;
    b.observacao = std::string(501, 'x');
    EXPECT_EQ(validar_baixa(b).erro(), kTextoBaixaGrandeDemais);
    b.observacao = std::string(500, 'x');
    EXPECT_TRUE(validar_baixa(b));

    // Dispensing needs a reason; a too long text is reported first.
    b.situacao = Situacao::dispensada;
    // A blank reason counts as none, so it does not get round the requirement.
    b.observacao = " \t";
    EXPECT_EQ(validar_baixa(b).erro(), kTextoDispensaSemMotivo);
    b.protocolo = std::string(121, 'p');
    EXPECT_EQ(validar_baixa(b).erro(), kTextoBaixaGrandeDemais);
    b.protocolo.reset();
    b.observacao = "sem funcionários";
    // b carries over from step to step: here the reason is valid, so the flag is accepted with it.
    b.nao_gerar_mais = true;
    EXPECT_TRUE(validar_baixa(b));

    // Same input with another status: the flag belongs only to a dispensed obligation.
    b.situacao = Situacao::entregue;
    EXPECT_EQ(validar_baixa(b).erro(), "\"Não gerar mais\" só vale ao dispensar.");
    b.situacao = Situacao::dispensada;
    // With the status right again, the missing reason is refused, flag or no flag.
    b.observacao.reset();
    EXPECT_EQ(validar_baixa(b).erro(), kTextoDispensaSemMotivo);
}

}  // namespace
}  // namespace quorvel::dominio
