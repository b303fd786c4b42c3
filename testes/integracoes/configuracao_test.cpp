/*
 * Tests how environment variables are laid over the compiled-in service settings. The compiled
 * settings are taken first and passed to the overlay, which returns the combined settings that the
 * tests inspect. The environment belongs to the whole process, so the fixture clears the listed
 * variables before and after each test.
 */
#include "integracoes/configuracao.hpp"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <string>
#include <vector>

namespace quorvel::integracoes {
namespace {

// The position in this list is part of the test: the loop below gives variable i the text "valor"
// plus i, and the assertions name those numbers. Adding a variable anywhere but at the end shifts
// them. A variable left out of the list is also not cleared between tests.
const std::vector<std::string> kVariaveis = {
    "KX_QV_URL_CEP",           "KX_QV_URL_CNPJ",         "KX_QV_URL_PLATAFORMA",
    "KX_QV_CHAVE_ATUALIZACAO", "KX_QV_CHAVE_PLATAFORMA", "KX_QV_URL_DISTRIBUICAO",
    "KX_QV_CA_EXTRA",          "KX_QV_PASTA_PROGRAMA",   "KX_QV_LIBERAR_RECURSOS",
    "KX_QV_URL_CONFIRMACAO",   "KX_QV_HOST_DESAFIO"};

class Configuracao : public ::testing::Test {
  protected:
    void SetUp() override {
        for (const auto& v : kVariaveis)
            unsetenv(v.c_str());
    }
    // Clearing again afterwards keeps the values set here from leaking into other tests in the
    // same process.
    void TearDown() override { SetUp(); }
};

TEST_F(Configuracao, SemVariaveisValemOsValoresCompilados) {
    const auto compilada = configuracao_compilada();
    EXPECT_TRUE(compilada.url_cep.starts_with("https://"));
    EXPECT_TRUE(compilada.url_cnpj.starts_with("https://"));
    EXPECT_TRUE(compilada.ca_extra.empty());
    EXPECT_FALSE(compilada.liberar_recursos);

    // The variable is present but empty, so an overlay that tested for presence alone would blank
    // the address.
    setenv("KX_QV_URL_CEP", "", 1);  // empty counts as unset
    const auto c = sobrepor_pelo_ambiente(compilada);
    EXPECT_EQ(c.url_cep, compilada.url_cep);
    EXPECT_EQ(c.url_cnpj, compilada.url_cnpj);
    EXPECT_EQ(c.url_plataforma, compilada.url_plataforma);
    EXPECT_EQ(c.url_distribuicao, compilada.url_distribuicao);
    // No variable in the list stands for this value, so it is expected to pass through unchanged.
    EXPECT_EQ(c.numero_suporte, compilada.numero_suporte);
    EXPECT_EQ(c.url_confirmacao, compilada.url_confirmacao);
    EXPECT_EQ(c.host_desafio, compilada.host_desafio);
    EXPECT_TRUE(compilada.url_confirmacao.starts_with("https://"));
    EXPECT_FALSE(c.liberar_recursos);
}

TEST_F(Configuracao, CadaVariavelSobrepoeSeuValor) {
    for (std::size_t i = 0; i < kVariaveis.size(); ++i) {
        // The final 1 makes setenv replace a value that already exists.
        setenv(kVariaveis[i].c_str(), ("valor" + std::to_string(i)).c_str(), 1);
    }
    // The loop has just stored "valor8" here. The switch needs the exact text "1", so it is set
    // apart and number 8 is missing from the assertions below.
    setenv("KX_QV_LIBERAR_RECURSOS", "1", 1);
    const auto c = sobrepor_pelo_ambiente(configuracao_compilada());
    EXPECT_EQ(c.url_cep, "valor0");
    EXPECT_EQ(c.url_cnpj, "valor1");
    EXPECT_EQ(c.url_plataforma, "valor2");
    EXPECT_EQ(c.chave_atualizacao, "valor3");
    EXPECT_EQ(c.chave_plataforma, "valor4");
    EXPECT_EQ(c.url_distribuicao, "valor5");
    EXPECT_EQ(c.ca_extra, "valor6");
    EXPECT_EQ(c.pasta_programa, "valor7");
    EXPECT_EQ(c.url_confirmacao, "valor9");
    EXPECT_EQ(c.host_desafio, "valor10");
    EXPECT_TRUE(c.liberar_recursos);

    // The compiled-in values never look at the environment.
    EXPECT_NE(configuracao_compilada().url_cep, "valor0");

    // The match is exact: other words for yes don't turn the switch on, and " 1" isn't trimmed
    // into "1".
    for (const char* outro : {"true", "0", "sim", " 1"}) {
        setenv("KX_QV_LIBERAR_RECURSOS", outro, 1);
        EXPECT_FALSE(sobrepor_pelo_ambiente(configuracao_compilada()).liberar_recursos) << outro;
    }
}

}  // namespace
}  // namespace quorvel::integracoes
