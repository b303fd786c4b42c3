/*
 * Checks that typed mobile numbers are normalized to +55 form or refused, and that formatting for
 * display is more lenient.
 */
#include "plataforma/celular.hpp"

#include <gtest/gtest.h>

namespace quorvel::plataforma {
namespace {

TEST(Celular, Normalizar) {
    struct Caso {
        const char* texto;
        std::optional<std::string> esperado;
    };
    // Eleven digits starting with 55 are area code 55, not a country code. Refused are a zero in
    // either area digit and a number not starting with 9.
    for (const Caso& c : {
             Caso{"11987654321", "+5511987654321"},
             Caso{"+55 (11) 98765-4321", "+5511987654321"},
             Caso{"55987654321", "+5555987654321"},
             Caso{"551198765432", std::nullopt},
             Caso{"11887654321", std::nullopt},
             Caso{"01987654321", std::nullopt},
             Caso{"10987654321", std::nullopt},
             Caso{"1133334444", std::nullopt},
             Caso{"", std::nullopt},
         }) {
        EXPECT_EQ(normalizar_celular(c.texto), c.esperado) << c.texto;
    }
}

TEST(Celular, Formatar) {
    EXPECT_EQ(formatar_celular("+5511987654321"), "(11) 98765-4321");
    EXPECT_EQ(formatar_celular("11987654321"), "(11) 98765-4321");
    EXPECT_EQ(formatar_celular("(11) 3333-4444"), "(11) 3333-4444");
    // Formatting groups eleven digits even where normalizing would refuse them.
    EXPECT_EQ(formatar_celular("00087654321"), "(00) 08765-4321");
}

}  // namespace
}  // namespace quorvel::plataforma
