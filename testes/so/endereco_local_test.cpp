#include "so/endereco_local.hpp"

#include <gtest/gtest.h>

#include <regex>

namespace quorvel::so {
namespace {

// Whatever network the machine has (or none): either no address, or a usable dotted one.
TEST(EnderecoLocal, NenhumOuUmIpv4Utilizavel) {
    const auto endereco = ipv4_de_saida();
    if (!endereco) return;
    EXPECT_TRUE(std::regex_match(*endereco, std::regex(R"(\d{1,3}(\.\d{1,3}){3})"))) << *endereco;
    EXPECT_FALSE(endereco->starts_with("127.")) << *endereco;
    EXPECT_NE(*endereco, "0.0.0.0");
}

}  // namespace
}  // namespace quorvel::so
