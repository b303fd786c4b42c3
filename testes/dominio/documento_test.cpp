#include "dominio/documento.hpp"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

namespace quorvel::dominio {
namespace {

struct Caso {
    std::string entrada;
    // Either the clean text with its kind, or the refusal.
    std::optional<std::string> limpo;
    TipoDocumento tipo = TipoDocumento::Cpf;
    ErroDocumento erro = ErroDocumento::TamanhoErrado;
};

Caso aceito(std::string entrada, std::string limpo, TipoDocumento tipo) {
    return {std::move(entrada), std::move(limpo), tipo, {}};
}
Caso recusado(std::string entrada, ErroDocumento erro) {
    return {std::move(entrada), std::nullopt, {}, erro};
}

TEST(Documento, ValidarDocumento) {
    using enum TipoDocumento;
    using enum ErroDocumento;
    const std::vector<Caso> casos = {
        // CPF: masked and plain give the same text; separators anywhere are ignored.
        aceito("529.982.247-25", "52998224725", Cpf),
        aceito("52998224725", "52998224725", Cpf),
        aceito(" 529 982/247..-25 ", "52998224725", Cpf),
        aceito("000.000.001-91", "00000000191", Cpf),
        recusado("529.982.247-24", CpfInvalido),  // second check digit changed
        recusado("529.982.247-35", CpfInvalido),  // first check digit changed
        recusado("629.982.247-25", CpfInvalido),  // a body digit changed
        recusado("111.111.111-11", CpfInvalido),  // equal digits, though the sums add up
        recusado("00000000000", CpfInvalido),
        recusado("99999999999", CpfInvalido),
        recusado("5299822472a", CpfInvalido),  // a letter: 11 characters, not a length error
        recusado("52998224725\u00A0", TamanhoErrado),  // no-break space is not dropped (13 bytes)
        recusado("5299822472\u0663", TamanhoErrado),   // Arabic-Indic digit: 12 bytes
        // Wrong length.
        recusado("", TamanhoErrado),
        recusado(" .-/ ", TamanhoErrado),
        recusado("5299822472", TamanhoErrado),
        recusado("529982247251", TamanhoErrado),
        recusado("529982247\t25", TamanhoErrado),  // the tab stays: 12 bytes
        // CNPJ, numeric and alphanumeric.
        aceito("11.222.333/0001-81", "11222333000181", Cnpj),
        aceito("11222333000181", "11222333000181", Cnpj),
        aceito("12.ABC.345/01DE-35", "12ABC34501DE35", Cnpj),
        aceito("12.abc.345/01de-35", "12ABC34501DE35", Cnpj),  // lower case is upper-cased
        aceito("ABCDEFGHIJKL80", "ABCDEFGHIJKL80", Cnpj),
        aceito("Z0000000000Z31", "Z0000000000Z31", Cnpj),
        recusado("11.222.333/0001-82", CnpjInvalido),
        recusado("11.222.333/0002-81", CnpjInvalido),
        recusado("12ABC34501DE3A", CnpjInvalido),  // letter in a check place
        recusado("12ABC34501DEA5", CnpjInvalido),
        recusado("00000000000000", CnpjInvalido),  // all zeros, though the sums add up
        recusado("11111111111111", CnpjInvalido),  // refused by its check digits
        recusado("1222333000181\t", CnpjInvalido),
        recusado("1122233300018\xC3", CnpjInvalido),
        recusado("ç122233300018", CnpjInvalido),  // 14 bytes holding a two-byte letter
        recusado("1122233300018@", CnpjInvalido),
        recusado("11.222.333/0001-8", TamanhoErrado),
        recusado("112223330001811", TamanhoErrado),
    };
    for (const auto& c : casos) {
        const auto r = validar_documento(c.entrada);
        if (c.limpo) {
            ASSERT_TRUE(r.ok()) << c.entrada;
            EXPECT_EQ(r->texto(), *c.limpo) << c.entrada;
            EXPECT_EQ(r->tipo(), c.tipo) << c.entrada;
        } else {
            ASSERT_FALSE(r.ok()) << c.entrada;
            EXPECT_EQ(r.erro(), c.erro) << c.entrada;
        }
    }
}

TEST(Documento, OTamanhoEhMedidoDepoisDaCaixaAlta) {
    // U+0149 (2 bytes) upper-cases to U+02BC 'N' (3 bytes); U+FB00 (3 bytes) to "FF" (2 bytes).
    EXPECT_EQ(validar_documento("12345678\u0149").erro(), ErroDocumento::CpfInvalido);
    EXPECT_EQ(validar_documento("123456789\uFB00").erro(), ErroDocumento::CpfInvalido);
    EXPECT_EQ(validar_documento("123456789012\u0149").erro(), ErroDocumento::TamanhoErrado);
}

TEST(Documento, Mensagens) {
    EXPECT_EQ(exibir_erro_documento(ErroDocumento::TamanhoErrado),
              "Digite um CPF (11 números) ou CNPJ (14 caracteres).");
    EXPECT_EQ(exibir_erro_documento(ErroDocumento::CpfInvalido),
              "CPF inválido: confira os números digitados.");
    EXPECT_EQ(exibir_erro_documento(ErroDocumento::CnpjInvalido),
              "CNPJ inválido: confira o que foi digitado.");
}

TEST(Documento, Mascaras) {
    EXPECT_EQ(formatar_documento(*validar_documento("52998224725")), "529.982.247-25");
    EXPECT_EQ(formatar_documento(*validar_documento("11222333000181")), "11.222.333/0001-81");
    EXPECT_EQ(formatar_documento(*validar_documento("12abc34501de35")), "12.ABC.345/01DE-35");
    // The mask reads back as the same document.
    for (const char* t : {"00000000191", "ABCDEFGHIJKL80"}) {
        const Documento d = *validar_documento(t);
        EXPECT_EQ(*validar_documento(formatar_documento(d)), d);
    }
}

TEST(Documento, SomenteDigitos) {
    EXPECT_EQ(somente_digitos("11.222.333/0001-81"), "11222333000181");
    EXPECT_EQ(somente_digitos("12.ABC.345/01DE-35"),
              "1234501"
              "35");
    EXPECT_EQ(somente_digitos("sem números"), "");
    EXPECT_EQ(somente_digitos(""), "");
    EXPECT_EQ(somente_digitos("1\u0663\uFF12"
                              "2"),
              "12");  // other Unicode digits left out
}

}  // namespace
}  // namespace quorvel::dominio
