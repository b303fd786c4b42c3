/*
 * Checks the hash helpers against known digests and pins the rules of hex decoding and of the
 * constant-time comparison.
 */
#include "dominio/hash.hpp"

#include <gtest/gtest.h>

namespace quorvel::dominio {
namespace {

TEST(Hash, ValoresConhecidos) {
    EXPECT_EQ(hex(sha256(bytes_de("abc"))),
              "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad");
    EXPECT_EQ(hex(sha384(bytes_de(""))),
              "38b060a751ac96384cd9327eb1b1e36a21fdb71114be07434c0cc7bf63f6e1da274edebfe76f65fbd5"
              "1ad2f14898b95b");
    // Input fed in two pieces must give the digest of the whole text, so the split between calls
    // cannot show in the result.
    Sha256 aos_pedacos;
    aos_pedacos.atualizar("a");
    aos_pedacos.atualizar("bc");
    EXPECT_EQ(aos_pedacos.finalizar(), sha256(bytes_de("abc")));
    // RFC 4231, test case 2.
    EXPECT_EQ(hex(hmac_sha256(bytes_de("Jefe"), bytes_de("what do ya want for nothing?"))),
              "5bdcc146bf60754e6a042426089575c75a003f089d2739839dec58b964ec3843");
}

TEST(Hash, HexIdaEVolta) {
    EXPECT_EQ(de_hex("00fFa0"), (Bytes{0x00, 0xff, 0xa0}));
    // Three digits do not make whole bytes, so an odd length is refused, not padded.
    EXPECT_FALSE(de_hex("abc").has_value());
    EXPECT_FALSE(de_hex("zz").has_value());
    EXPECT_TRUE(iguais_tempo_constante(bytes_de("abc"), bytes_de("abc")));
    EXPECT_FALSE(iguais_tempo_constante(bytes_de("abc"), bytes_de("abd")));
    EXPECT_FALSE(iguais_tempo_constante(bytes_de("abc"), bytes_de("ab")));
}

}  // namespace
}  // namespace quorvel::dominio
