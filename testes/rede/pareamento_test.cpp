// What the user types to pair a station: the code and the server's address, read the way the
// station reads them.
#include "rede/pareamento.hpp"

#include <gtest/gtest.h>

#include <optional>
#include <string>

namespace quorvel::rede {
namespace {

// Spaces and hyphens are dropped wherever they stand, including no-break, em and ideographic
// spaces, and what is left must be exactly six ASCII digits. The code stays text, because as a
// number 042137 would lose its leading zero.
TEST(Pareamento, CodigoSoDeSeisDigitosSemEspacosNemHifens) {
    const struct {
        std::string digitado;
        std::optional<std::string> codigo;
    } casos[] = {
        {"042137", "042137"},      {"  042137\n", "042137"},
        {"042 137", "042137"},     {"042-137", "042137"},
        {"04 21 37", "042137"},    {"\u00a0042\u2003137\u3000", "042137"},
        {"04213", std::nullopt},   {"0421378", std::nullopt},
        {"04213a", std::nullopt},  {"０４２１３７", std::nullopt},  // full-width digits
        {"042_137", std::nullopt}, {"", std::nullopt},
        {" - ", std::nullopt},
    };
    for (const auto& c : casos) {
        auto lido = normalizar_codigo(c.digitado);
        if (c.codigo) {
            ASSERT_TRUE(lido) << c.digitado;
            EXPECT_EQ(*lido, *c.codigo);
        } else {
            ASSERT_FALSE(lido) << c.digitado;
            // Too short, too long, a foreign character or nothing typed: the rows without a code
            // expect the same error.
            EXPECT_EQ(lido.erro(), ErroRede(ErroRede::Tipo::CodigoMalFormado)) << c.digitado;
        }
    }
}

// The result is one canonical host:port text. A missing port becomes 47800, but a colon with
// nothing after it is refused. Ports run from 1024 to 65535, so 80 and 65536 fail, while "+065535"
// is read as 65535. IPv6 needs brackets and comes out in its short form: FE80:0:0:0:0:0:0:1
// becomes fe80::1. A host label may have 63 characters but not 64.
TEST(Pareamento, EnderecoComPortaPadraoEHostEmMinusculas) {
    const struct {
        std::string digitado;
        std::optional<std::string> endereco;
    } casos[] = {
        {"192.168.0.10", "192.168.0.10:47800"},
        {" 192.168.0.10:1024\t", "192.168.0.10:1024"},
        {"Servidor.Local:48000", "servidor.local:48000"},
        {"servidor-1:+065535", "servidor-1:65535"},
        {"[fe80::1]", "[fe80::1]:47800"},
        {"[fe80::1]:50000", "[fe80::1]:50000"},
        {"[FE80:0:0:0:0:0:0:1]", "[fe80::1]:47800"},
        {std::string(63, 'a'), std::string(63, 'a') + ":47800"},
        {std::string(64, 'a'), std::nullopt},
        {"servidor:80", std::nullopt},
        {"servidor:65536", std::nullopt},
        {"-servidor", std::nullopt},
        {"servidor.", std::nullopt},
        {"servidor_1", std::nullopt},
        {"servidor:", std::nullopt},
        {"[fe80::1", std::nullopt},
        {"[fe80::1]x", std::nullopt},
        {"[fe80::1]:", std::nullopt},
        {"[servidor]", std::nullopt},
        {"servidor:1:2", std::nullopt},
        {"servidor escritório", std::nullopt},
        {"", std::nullopt},
        {"   ", std::nullopt},
        {std::string(95, 'a') + ":47800", std::nullopt},  // 101 bytes
    };
    for (const auto& c : casos) {
        auto lido = normalizar_endereco(c.digitado);
        if (c.endereco) {
            ASSERT_TRUE(lido) << c.digitado;
            EXPECT_EQ(*lido, *c.endereco);
        } else {
            // ASSERT stops the test at the first bad address that is accepted, since a success has
            // no error to compare.
            ASSERT_FALSE(lido) << c.digitado;
            EXPECT_EQ(lido.erro(), ErroRede(ErroRede::Tipo::EnderecoInvalido)) << c.digitado;
        }
    }
}

}  // namespace
}  // namespace quorvel::rede
