/*
 * Checks how NF-e summaries and events are read from XML into fields, with small builder functions
 * supplying the input. The amount parser is tried on its own first; the summary tests then wrap a
 * set of child elements in a resNFe root and swap chosen fields for bad ones. The two readers fail
 * differently: a summary with a bad key or amount is refused whole, while an event comes back with
 * just its unreadable fields empty.
 */
#include "integracoes/resumos_nfe.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace quorvel::integracoes {
namespace {

// 44 digits, the length the summary reader requires: the same key cut to 43 digits, or with a dash
// as its 44th character, is refused.
const std::string kChave = "35250112345678000195550010000001231000001234";

std::string resumo(const std::string& filhos) {
    return "<resNFe xmlns=\"http://www.portalfiscal.inf.br/nfe\" versao=\"1.01\">" + filhos +
           "</resNFe>";
}

// The name carries a \x01 control character that the reader has to drop, leaving "Fornecedor
// Ltda".
std::string campos(const std::string& chave = kChave, const std::string& vnf = "1234.56",
                   const std::string& emitente = "<CNPJ>11222333000181</CNPJ>",
                   const std::string& situacao = "<cSitNFe>1</cSitNFe>") {
    return "<chNFe>" + chave + "</chNFe>" + emitente +
           "<xNome>Fornecedor\x01 Ltda</xNome><IE>1</IE><dhEmi>2025-01-15T10:30:00-03:00</dhEmi>"
           "<tpNF>1</tpNF><vNF>" +
           vnf + "</vNF>" + situacao;
}

TEST(ResumosNfe, ValoresComOSinalNoTodo) {
    struct Caso {
        const char* texto;
        std::optional<std::int64_t> centavos;
    };
    // Amounts are in centavos. Digits past the second decimal are cut, not rounded: 10.999 gives
    // 1099. The int64 range is used to its very ends: 92233720368547758.08 is one centavo too
    // many, yet with a minus sign it is exactly the minimum.
    for (const auto& c : std::vector<Caso>{
             {"12.5", 1250},
             {"10.999", 1099},
             {"7", 700},
             {"0.01", 1},
             {"-5.50", -550},  // the sign is the whole amount's
             {"-0.50", -50},
             {"+3.1", 310},
             {"1.", 100},
             {".50", std::nullopt},
             {"1,50", std::nullopt},
             {"", std::nullopt},
             {"-", std::nullopt},
             {"1.5a", std::nullopt},
             {"1.+5", std::nullopt},
             {" 1", std::nullopt},
             {"92233720368547758.07", 9'223'372'036'854'775'807},
             {"92233720368547758.08", std::nullopt},
             {"-92233720368547758.08", std::numeric_limits<std::int64_t>::min()},
             {"-92233720368547758.09", std::nullopt},
             {"999999999999999999999", std::nullopt},
         }) {
        EXPECT_EQ(ler_valor_resumo(c.texto), c.centavos) << c.texto;
    }
}

TEST(ResumosNfe, LeituraDoResumo) {
    auto r = ler_resumo_nfe(resumo(campos()));
    ASSERT_TRUE(r);
    EXPECT_EQ(r->chave, kChave);
    EXPECT_EQ(r->emitente_doc, "11222333000181");
    EXPECT_EQ(r->emitente_nome, "Fornecedor Ltda");
    EXPECT_EQ(r->emitida_em, "2025-01-15T10:30:00-03:00");
    EXPECT_EQ(r->valor, 123456);
    EXPECT_EQ(r->situacao, 1);

    auto cpf = ler_resumo_nfe(resumo(campos(kChave, "1", "<CPF>12345678909</CPF>", "")));
    ASSERT_TRUE(cpf);
    EXPECT_EQ(cpf->emitente_doc, "12345678909");
    EXPECT_EQ(cpf->situacao, 1);
    // The status is readable here, as the next case shows; what refuses the summary is the issuer
    // having neither CNPJ nor CPF.
    EXPECT_EQ(ler_resumo_nfe(resumo(campos(kChave, "1", "", "<cSitNFe>+3</cSitNFe>"))),
              std::nullopt);
    EXPECT_EQ(ler_resumo_nfe(resumo(campos(kChave, "1", "<CNPJ>1</CNPJ>", "<cSitNFe>+3</cSitNFe>")))
                  ->situacao,
              3);
    // An unreadable status falls back to 1, as a missing one does, and doesn't refuse the summary.
    EXPECT_EQ(ler_resumo_nfe(resumo(campos(kChave, "1", "<CNPJ>1</CNPJ>", "<cSitNFe>x</cSitNFe>")))
                  ->situacao,
              1);
    for (const std::string& ruim : {kChave.substr(1), kChave.substr(1) + "-"}) {
        EXPECT_EQ(ler_resumo_nfe(resumo(campos(ruim))), std::nullopt) << ruim;
    }
    EXPECT_EQ(ler_resumo_nfe(resumo(campos(kChave, ".50"))), std::nullopt);
    EXPECT_EQ(ler_resumo_nfe("<procNFe>" + campos() + "</procNFe>"), std::nullopt);
    EXPECT_EQ(ler_resumo_nfe("nada"), std::nullopt);
}

TEST(ResumosNfe, Eventos) {
    // The retEvento part has its own key and description, so the test fails if the reader takes
    // those instead of the event's.
    const std::string evento =
        "<procEventoNFe xmlns=\"http://www.portalfiscal.inf.br/nfe\"><evento><infEvento>"
        "<chNFe>" +
        kChave +
        "</chNFe><tpEvento>2102100</tpEvento><detEvento><descEvento>Ciencia da "
        "Operacao</descEvento></detEvento></infEvento></evento><retEvento><infEvento>"
        "<xEvento>Outra</xEvento><chNFe>" +
        std::string(44, '9') + "</chNFe></infEvento></retEvento></procEventoNFe>";
    auto e = ler_evento_nfe(evento);
    EXPECT_EQ(e.chave, kChave);
    // The document has seven digits, 2102100; the first six are kept.
    EXPECT_EQ(e.tp_evento, "210210");
    EXPECT_EQ(e.descricao, "Ciencia da Operacao");

    auto nada = ler_evento_nfe("isto não é XML");
    EXPECT_EQ(nada.chave, std::nullopt);
    EXPECT_EQ(nada.tp_evento, std::nullopt);
    EXPECT_EQ(nada.descricao, std::nullopt);

    // Each field is present but unusable: a short key, a dash in the type, and a description that
    // is empty once its control character is dropped.
    auto curta = ler_evento_nfe(
        "<resEvento><chNFe>123</chNFe><tpEvento>11-0</tpEvento>"
        "<xEvento>\x01</xEvento></resEvento>");
    EXPECT_EQ(curta.chave, std::nullopt);
    EXPECT_EQ(curta.tp_evento, std::nullopt);
    EXPECT_EQ(curta.descricao, std::nullopt);
}

}  // namespace
}  // namespace quorvel::integracoes
