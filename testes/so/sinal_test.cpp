/*
 * Signals twice before anyone waits: the first wait takes the single permission, the second times
 * out.
 */
#include "so/sinal.hpp"

#include <gtest/gtest.h>

#include <chrono>

namespace quorvel::so {
namespace {

TEST(Sinal, GuardaNoMaximoUmaPermissao) {
    Sinal s;
    s.sinalizar();
    s.sinalizar();
    EXPECT_TRUE(s.esperar_por(std::chrono::milliseconds(0)));
    EXPECT_FALSE(s.esperar_por(std::chrono::milliseconds(1)));
}

}  // namespace
}  // namespace quorvel::so
