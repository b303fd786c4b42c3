#include "dominio/recurso.hpp"

#include <gtest/gtest.h>

namespace quorvel::dominio {
namespace {

TEST(Recurso, FechadoRecusaEAbertoDeixaPassar) {
    ASSERT_FALSE(recursos_liberados());  // off unless opened on purpose
    const auto fechado = recurso_em_breve();
    ASSERT_FALSE(fechado.ok());
    EXPECT_EQ(fechado.erro(), "Este recurso chega numa próxima atualização do Quorvel.");

    liberar_recursos(true);
    EXPECT_TRUE(recurso_em_breve().ok());
    liberar_recursos(false);
    EXPECT_FALSE(recurso_em_breve().ok());
}

}  // namespace
}  // namespace quorvel::dominio
