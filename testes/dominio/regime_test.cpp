#include "dominio/regime.hpp"

#include <gtest/gtest.h>

#include <string>

namespace quorvel::dominio {
namespace {

TEST(Regime, NomesECodigosEmOrdem) {
    const char* nomes[] = {"mei",        "simples_nacional", "simples_hibrido", "lucro_presumido",
                           "lucro_real", "imune_isenta",     "pessoa_fisica"};
    for (std::size_t codigo = 0; codigo < kRegimes.size(); ++codigo) {
        const Regime r = kRegimes[codigo];
        EXPECT_EQ(static_cast<std::size_t>(r), codigo);
        EXPECT_EQ(nome_do_regime(r), nomes[codigo]);
        const auto lido = regime_do_nome(nomes[codigo]);
        ASSERT_TRUE(lido.ok()) << nomes[codigo];
        EXPECT_EQ(*lido, r);
    }
    EXPECT_EQ(*regime_do_nome("simples_nacional"), Regime::simples_nacional);
    EXPECT_EQ(static_cast<int>(*regime_do_nome("simples_nacional")), 1);
}

TEST(Regime, NomeForaDaListaRecusado) {
    for (const char* nome : {"Simples_Nacional", "mei ", " mei", "lucro presumido", "simples", "",
                             "MEI", "pessoa_física"}) {
        const auto r = regime_do_nome(nome);
        ASSERT_FALSE(r.ok()) << nome;
        // The refusal quotes the text and lists the seven names in code order.
        EXPECT_NE(r.erro().find("\"" + std::string(nome) + "\""), std::string::npos) << r.erro();
        EXPECT_NE(r.erro().find("mei, simples_nacional, simples_hibrido, lucro_presumido, "
                                "lucro_real, imune_isenta, pessoa_fisica"),
                  std::string::npos)
            << r.erro();
    }
}

}  // namespace
}  // namespace quorvel::dominio
