/*
 * Checks that bytes are written as padded Base64 and that the strict reader accepts only the exact
 * form the writer would give, refusing anything else with an empty result.
 */
#include "dominio/base64.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace quorvel::dominio {
namespace {

TEST(Base64, EscreveComPreenchimento) {
    EXPECT_EQ(base64(bytes_de("")), "");
    EXPECT_EQ(base64(bytes_de("f")), "Zg==");
    EXPECT_EQ(base64(bytes_de("fo")), "Zm8=");
    EXPECT_EQ(base64(bytes_de("foo")), "Zm9v");
    // The bits split into 62, 63 and 60, so both symbols of the standard alphabet appear.
    EXPECT_EQ(base64(Bytes{0xfb, 0xff}), "+/8=");
}

TEST(Base64, LeituraEstrita) {
    struct Caso {
        const char* texto;
        // Absent means the text must be refused; an empty string is a valid result of zero bytes.
        std::optional<std::string> bytes;
    };
    for (const auto& c : std::vector<Caso>{
             {"", ""},
             {"Zg==", "f"},
             {"Zm8=", "fo"},
             {"Zm9vYmFy", "foobar"},
             {"Zg", std::nullopt},  // padding required
             {"Zg=", std::nullopt},
             {"Zg===", std::nullopt},
             {"Zh==", std::nullopt},  // stray bits
             {"Zm9=", std::nullopt},
             {"Zm9v\nYmFy", std::nullopt},
             {" Zm9v", std::nullopt},
             {"Zm9v-_==", std::nullopt},  // URL-safe alphabet
             {"Zg==Zg==", std::nullopt},
         }) {
        auto lido = ler_base64_estrito(c.texto);
        if (!c.bytes) {
            EXPECT_FALSE(lido) << c.texto;
        } else {
            // Stops here on a refusal, since the next line reads through lido.
            ASSERT_TRUE(lido) << c.texto;
            EXPECT_EQ(std::string(lido->begin(), lido->end()), *c.bytes) << c.texto;
        }
    }
}

}  // namespace
}  // namespace quorvel::dominio
