/*
 * Pins down the rules around an electronic invoice: the check digit and reading of its access key,
 * the status it gets on import, the state table and the zstd helpers. Keys are built by helpers in
 * testes or by corpo_com_resto, then handed to the domain functions, and refusals are compared by
 * their exact sentence. The tests share no state and can run in any order.
 */
#include "dominio/nota_fiscal.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "dominio/compressao.hpp"
#include "dominio/hash.hpp"
#include "dominio/uf.hpp"
#include "testes/apoio/notas_teste.hpp"

namespace quorvel::dominio {
namespace {

// A key of 43 characters whose weighted sum leaves the wanted remainder: the last character
// (weight 2) is chosen to reach it from a fixed body.
std::string corpo_com_resto(int resto) {
    // Two characters stay free because one is not enough: with weight 2 alone, the digits 0 to 9
    // add 0, 2, 4, 6, 8, 10, 1, 3, 5 and 7 modulo 11, so 9 would be missed.
    const std::string base = "35260311222333000181550010000001231123456";  // 41 characters
    for (char a = '0'; a <= '9'; ++a)
        for (char b = '0'; b <= '9'; ++b) {
            const std::string corpo = base + a + b;
            int soma = 0, peso = 2;
            // Weights run from the right: 2, 3, up to 9, then 2 again. Testing i before
            // decrementing it keeps the unsigned index from wrapping below zero.
            for (auto i = corpo.size(); i-- > 0;) {
                soma += (corpo[i] - 48) * peso;
                peso = peso == 9 ? 2 : peso + 1;
            }
            if (soma % 11 == resto) return corpo;
        }
    // Reached only when resto is outside 0 to 10; each real remainder has a body.
    return {};
}

TEST(ChaveNfe, DigitoVerificadorPorResto) {
    // Remainders 0 and 1 give 0; 2 gives 9; 10 gives 1.
    EXPECT_EQ(digito_chave_nfe(corpo_com_resto(0)), 0);
    // Remainder 1 would give 11 - 1 = 10, which does not fit in one digit, so it shares the 0.
    EXPECT_EQ(digito_chave_nfe(corpo_com_resto(1)), 0);
    EXPECT_EQ(digito_chave_nfe(corpo_com_resto(2)), 9);
    EXPECT_EQ(digito_chave_nfe(corpo_com_resto(10)), 1);
    // A letter is worth its code minus 48: A = 17.
    const std::string com_letra = "352603R7Q4M2X9000161550010000001231123456";
    EXPECT_EQ(digito_chave_nfe(com_letra + "78"),
              testes::digito_chave_teste(com_letra + "78") - '0');
}

TEST(ChaveNfe, Validacao) {
    const std::string chave = testes::chave_nfe_teste("11222333000181", 55, 1, 123);
    const std::string alfanumerica = testes::chave_nfe_teste("R7Q4M2X9000161", 55, 1, 123);
    std::string espacada;
    // Cuts the 44 characters into 11 groups of four, each followed by a space.
    for (std::size_t i = 0; i < chave.size(); i += 4)
        espacada += chave.substr(i, 4) + " ";
    std::string digito_errado = chave;
    // Raises the last digit by one and turns 9 into 0, so it is still a digit but no longer the
    // right one. The key then fails on the sum, not on an invalid character.
    digito_errado[43] = digito_errado[43] == '9' ? '0' : static_cast<char>(digito_errado[43] + 1);
    std::string minuscula = alfanumerica;
    // Position 6 follows the state code and the year and month, so it is the first character of
    // the issuer's CNPJ. Letters are accepted there, but only as capitals.
    minuscula[6] = static_cast<char>(minuscula[6] - 'A' + 'a');

    struct Caso {
        std::string entrada;
        std::string esperado;  // the key, or the reason
    };
    const std::vector<Caso> casos = {
        {chave, chave},
        {"  NFe" + espacada, chave},
        {"NFeNFe" + chave, chave},
        {alfanumerica, alfanumerica},
        {chave.substr(1), "precisa ter 44 posições"},
        {chave + "1", "precisa ter 44 posições"},
        {minuscula, "caractere inválido"},
        {"A" + chave.substr(1), "caractere inválido"},
        {digito_errado, "dígito verificador não confere"},
    };
    for (const auto& c : casos) {
        const auto lida = validar_chave_nfe(c.entrada);
        // Folds value and reason into one string, so a single column serves both outcomes.
        EXPECT_EQ(lida.ok() ? *lida : lida.erro(), c.esperado) << c.entrada;
    }
}

TEST(NotaFiscalModelo, AnoDeTextoESituacao) {
    EXPECT_EQ(ano_de_texto("2026-03-01T00:00:00-03:00"), 2026u);
    EXPECT_EQ(ano_de_texto("abcd-01"), 0u);
    EXPECT_EQ(ano_de_texto("202"), 0u);

    struct Caso {
        std::optional<std::uint8_t> crt;
        bool regular;
        std::string fato;
        SituacaoNota esperada;
    };
    // The first two rows sit on both sides of the turn of the year. The rest show that other or
    // absent crt values, or the regular option, leave the note pending.
    const std::vector<Caso> casos = {
        {1, false, "2026-12-31T23:59:59-03:00", SituacaoNota::dispensada},
        {2, false, "2027-01-01T00:00:00-03:00", SituacaoNota::nao_suportada},
        {4, false, "xxxx", SituacaoNota::dispensada},  // unreadable year counts as before
        {3, false, "2026-01-01", SituacaoNota::pendente},
        {std::nullopt, false, "2026-01-01", SituacaoNota::pendente},
        {1, true, "2026-01-01", SituacaoNota::pendente},
        {7, false, "2026-01-01", SituacaoNota::pendente},
    };
    for (const auto& c : casos) {
        NotaFiscal nota;
        nota.crt = c.crt;
        nota.ibscbs_regular = c.regular;
        nota.fato_gerador = c.fato;
        EXPECT_EQ(situacao_na_importacao(nota), c.esperada) << c.fato;
    }
}

TEST(Ufs, PorCodigoEPorSigla) {
    EXPECT_EQ(kUfs.size(), 27u);
    EXPECT_EQ(uf_do_municipio("3509502")->sigla, "SP");
    EXPECT_EQ(uf_do_municipio("5300108")->sigla, "DF");
    // The state comes from the first two digits: 35 is SP, while 00 belongs to none and a lone
    // digit is too short.
    EXPECT_FALSE(uf_do_municipio("0012345"));
    EXPECT_FALSE(uf_do_municipio("3"));
    EXPECT_EQ(uf_por_sigla("RS")->codigo, "43");
    EXPECT_FALSE(uf_por_sigla("sp"));
}

TEST(Compressao, IdaEVoltaELimite) {
    const std::string texto(100'000, 'x');
    const auto quadro = comprimir_zstd(bytes_de(texto), 9);
    ASSERT_TRUE(quadro);
    EXPECT_LT(quadro->size(), texto.size());
    const auto volta = descomprimir_zstd(*quadro, texto.size());
    ASSERT_TRUE(volta);
    EXPECT_EQ(std::string(volta->begin(), volta->end()), texto);
    // The limit is inclusive: the exact size passed above, one byte less is refused.
    EXPECT_FALSE(descomprimir_zstd(*quadro, texto.size() - 1));  // stops at the limit

    // A frame must be whole and alone: losing its last byte or gaining an extra one makes
    // decompression fail instead of giving partial data.
    auto cortado = *quadro;
    cortado.pop_back();
    EXPECT_FALSE(descomprimir_zstd(cortado, texto.size()));
    auto com_sobra = *quadro;
    com_sobra.push_back(0);
    EXPECT_FALSE(descomprimir_zstd(com_sobra, texto.size()));
    EXPECT_FALSE(descomprimir_zstd(bytes_de("não é zstd"), 100));
}

}  // namespace
}  // namespace quorvel::dominio
