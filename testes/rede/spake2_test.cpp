// The pairing key exchange and its proofs: agreement, refusal of bad elements, side-distinct
// proofs and the fixed parts of the profile.
#include "rede/spake2.hpp"

#include <gtest/gtest.h>
#include <sodium.h>

#include <algorithm>
#include <string>
#include <vector>

#include "dominio/hash.hpp"

namespace quorvel::rede {
namespace {

using dominio::Bytes;

// The two fingerprints differ so that swapping them changes what a proof covers; with equal values
// the swapped case below could not fail.
const std::string IMPRESSAO_SERVIDOR(64, 'a');
const std::string IMPRESSAO_CAIXA(64, 'b');

Bytes de_hex(std::string_view texto) {
    return dominio::de_hex(texto).value();
}

// Each side's key is optional because `concluir` gives none when it refuses the other side's
// message.
struct Par {
    std::optional<ChaveSpake> caixa;
    std::optional<ChaveSpake> servidor;
};

// Runs both halves of the exchange in memory, handing each side the other's message. No proof is
// checked here, so two different codes still yield two keys, and it is up to the caller to compare
// them.
Par trocar(std::string_view codigo_caixa, std::string_view codigo_servidor) {
    const auto a = iniciar_spake_caixa(codigo_caixa);
    const auto b = iniciar_spake_servidor(codigo_servidor);
    return {a.concluir(b.mensagem()), b.concluir(a.mensagem())};
}

TEST(Spake2, OsDoisLadosChegamAMesmaChaveComOMesmoCodigo) {
    for (const std::string_view codigo : {"000000", "123456", "999999"}) {
        SCOPED_TRACE(std::string(codigo));
        const auto a = iniciar_spake_caixa(codigo);
        const auto b = iniciar_spake_servidor(codigo);
        // The first byte of a message names the side that sent it, 'A' for the station and 'B' for
        // the server. The point follows it.
        EXPECT_EQ(a.mensagem()[0], 'A');
        EXPECT_EQ(b.mensagem()[0], 'B');
        const auto chave_a = a.concluir(b.mensagem());
        const auto chave_b = b.concluir(a.mensagem());
        ASSERT_TRUE(chave_a.has_value());
        ASSERT_TRUE(chave_b.has_value());
        EXPECT_EQ(*chave_a, *chave_b);

        // The proofs made with one side's key check with the other side's.
        EXPECT_TRUE(conferir_prova(
            *chave_b, LadoPareamento::caixa, IMPRESSAO_SERVIDOR, IMPRESSAO_CAIXA,
            calcular_prova(*chave_a, LadoPareamento::caixa, IMPRESSAO_SERVIDOR, IMPRESSAO_CAIXA)));
        // The same check in the other direction: the server makes the proof and the station
        // verifies it, so both roles are covered with both copies of the key.
        EXPECT_TRUE(conferir_prova(*chave_a, LadoPareamento::servidor, IMPRESSAO_SERVIDOR,
                                   IMPRESSAO_CAIXA,
                                   calcular_prova(*chave_b, LadoPareamento::servidor,
                                                  IMPRESSAO_SERVIDOR, IMPRESSAO_CAIXA)));
    }
}

// With the code held constant, only a fresh secret in each start can make the messages and the
// keys differ. A repeated secret would give the same message twice.
TEST(Spake2, CadaTrocaTemSegredoNovo) {
    const auto primeira = iniciar_spake_caixa("123456");
    const auto segunda = iniciar_spake_caixa("123456");
    EXPECT_NE(primeira.mensagem(), segunda.mensagem());
    const auto a = trocar("123456", "123456");
    const auto b = trocar("123456", "123456");
    ASSERT_TRUE(a.caixa && b.caixa);
    EXPECT_NE(*a.caixa, *b.caixa);
}

// A wrong code is not noticed by `concluir`: both sides still get a key, and the keys merely
// differ. The mismatch shows only when the proofs are checked, so a key must not be taken as
// agreed before that step.
TEST(Spake2, CodigoErradoDaChavesDiferentesEAsProvasNaoConferem) {
    // Codes that differ in one digit, in the last one, and by a trailing byte.
    const struct {
        std::string_view caixa, servidor;
    } casos[] = {{"123456", "123457"}, {"123456", "923456"}, {"123456", "1234560"}};
    for (const auto& caso : casos) {
        SCOPED_TRACE(std::string(caso.caixa) + " / " + std::string(caso.servidor));
        const auto par = trocar(caso.caixa, caso.servidor);
        ASSERT_TRUE(par.caixa && par.servidor);
        EXPECT_NE(*par.caixa, *par.servidor);
        // Side and fingerprints are the same when making and checking the proof, which leaves the
        // key as the only possible reason for the refusal.
        const auto prova_caixa =
            calcular_prova(*par.caixa, LadoPareamento::caixa, IMPRESSAO_SERVIDOR, IMPRESSAO_CAIXA);
        EXPECT_FALSE(conferir_prova(*par.servidor, LadoPareamento::caixa, IMPRESSAO_SERVIDOR,
                                    IMPRESSAO_CAIXA, prova_caixa));
        const auto prova_servidor = calcular_prova(*par.servidor, LadoPareamento::servidor,
                                                   IMPRESSAO_SERVIDOR, IMPRESSAO_CAIXA);
        EXPECT_FALSE(conferir_prova(*par.caixa, LadoPareamento::servidor, IMPRESSAO_SERVIDOR,
                                    IMPRESSAO_CAIXA, prova_servidor));
    }
}

// Puts a side byte in front of a point, giving 33 bytes for a 32-byte point. It validates neither
// part, which lets the cases below pair a correct side with a bad point, or the reverse.
std::vector<std::uint8_t> com_lado(char lado, std::span<const std::uint8_t> ponto) {
    std::vector<std::uint8_t> m(1 + ponto.size());
    m[0] = static_cast<std::uint8_t>(lado);
    std::copy(ponto.begin(), ponto.end(), m.begin() + 1);
    return m;
}

TEST(Spake2, ElementosInvalidosSaoRecusados) {
    // The test calls libsodium directly, so the library must be initialised first. The result is 0
    // the first time and 1 when it was already done; only a negative value is a failure.
    ASSERT_GE(sodium_init(), 0);
    const auto m = spake_detalhe::ponto_m();
    // This must be the scalar of the same code the server below is started with. With another
    // code, w·M would not cancel out and the identity case would no longer test what it names.
    const auto w = spake_detalhe::escalar_da_senha("123456");
    // w·M: the server would unmask it to the identity.
    std::array<std::uint8_t, 32> w_m{};
    // The variant without clamping is needed because clamping changes bits of the scalar, and the
    // product would then no longer be w·M.
    ASSERT_EQ(crypto_scalarmult_ed25519_noclamp(w_m.data(), w.data(), m.data()), 0);
    // M plus the point of order 2: on the curve, outside the prime-order subgroup.
    const auto ordem_2 = de_hex("ecffffffffffffffffffffffffffffffffffffffffffffffffffffffffffff7f");
    std::array<std::uint8_t, 32> fora_do_subgrupo{};
    ASSERT_EQ(crypto_core_ed25519_add(fora_do_subgrupo.data(), m.data(), ordem_2.data()), 0);
    const auto valida = iniciar_spake_caixa("123456").mensagem();

    // Each case spoils one thing: the length, the side byte or the point. The bad points carry the
    // right 'A' and 32 bytes, so their refusal has to come from the check of the point itself.
    const struct {
        const char* caso;
        std::vector<std::uint8_t> mensagem;
    } casos[] = {
        {"vazia", {}},
        {"curta", std::vector<std::uint8_t>(valida.begin(), valida.end() - 1)},
        {"longa",
         [&] {
             std::vector<std::uint8_t> v(valida.begin(), valida.end());
             v.push_back(0);
             return v;
         }()},
        {"mensagem de outro servidor",
         [] {
             const auto outro = iniciar_spake_servidor("123456").mensagem();
             return std::vector<std::uint8_t>(outro.begin(), outro.end());
         }()},
        {"lado minúsculo", com_lado('a', std::span(valida).subspan(1))},
        {"identidade",
         com_lado('A', de_hex("0100000000000000000000000000000000000000000000000000000000000000"))},
        {"ordem 2", com_lado('A', ordem_2)},
        {"ordem 4",
         com_lado('A', de_hex("0000000000000000000000000000000000000000000000000000000000000000"))},
        {"ordem 8",
         com_lado('A', de_hex("c7176a703d4dd84fba3c0b760d10670f2a2053fa2c39ccc64ec7fd7792ac037a"))},
        {"codificação não canônica",
         com_lado('A', de_hex("edffffffffffffffffffffffffffffffffffffffffffffffffffffffffffff7f"))},
        {"fora da curva",
         com_lado('A', de_hex("0200000000000000000000000000000000000000000000000000000000000000"))},
        {"fora do subgrupo", com_lado('A', fora_do_subgrupo)},
        {"desmascara para a identidade", com_lado('A', w_m)},
    };
    // One server takes all the cases in turn; `concluir` runs on a const object, and its own
    // message is used again further down.
    const auto servidor = iniciar_spake_servidor("123456");
    for (const auto& caso : casos) {
        SCOPED_TRACE(caso.caso);
        EXPECT_FALSE(servidor.concluir(caso.mensagem).has_value());
    }
    // The mirror case on the station: the server's side byte is required there.
    const auto caixa = iniciar_spake_caixa("123456");
    // The station's own message sent back to it carries a good point but starts with 'A', so it is
    // refused.
    EXPECT_FALSE(caixa.concluir(caixa.mensagem()).has_value());
    // The server's real point under the station's letter: nothing but the side byte is wrong.
    EXPECT_FALSE(caixa.concluir(com_lado('A', std::span(servidor.mensagem()).subspan(1))));
    // The untouched message is accepted after two refusals, which shows that a refused message
    // does not use up the exchange and that the point was good all along.
    EXPECT_TRUE(caixa.concluir(servidor.mensagem()).has_value());
}

TEST(Spake2, ProvasSaoDeUmLadoSoEPresasAsDuasImpressoes) {
    const auto chave = trocar("123456", "123456").caixa.value();
    const auto prova_servidor =
        calcular_prova(chave, LadoPareamento::servidor, IMPRESSAO_SERVIDOR, IMPRESSAO_CAIXA);
    const auto prova_caixa =
        calcular_prova(chave, LadoPareamento::caixa, IMPRESSAO_SERVIDOR, IMPRESSAO_CAIXA);
    EXPECT_NE(prova_servidor, prova_caixa);

    auto um_bit = prova_servidor;
    // Flips the lowest bit of the last of the 32 bytes, so a comparison that stopped early would
    // miss the change.
    um_bit[31] ^= 1;
    auto outra_chave = chave;
    outra_chave[0] ^= 1;
    // One byte less and, next, one byte more than a good proof: 31 and 33 bytes. Every byte
    // present in the short one matches, so a comparison of the common prefix alone would accept
    // both.
    const std::vector<std::uint8_t> curta(prova_servidor.begin(), prova_servidor.end() - 1);
    std::vector<std::uint8_t> longa(prova_servidor.begin(), prova_servidor.end());
    longa.push_back(0);

    const struct {
        const char* caso;
        ChaveSpake chave;
        // The side the verifier expects, which in two cases is not the side that made the proof.
        // Those must fail even though key and fingerprints are right, or a side could be answered
        // with its own proof.
        LadoPareamento lado;
        std::string servidor, caixa;
        std::vector<std::uint8_t> prova;
        bool confere;
    } casos[] = {
        {"a do servidor",
         chave,
         LadoPareamento::servidor,
         IMPRESSAO_SERVIDOR,
         IMPRESSAO_CAIXA,
         {prova_servidor.begin(), prova_servidor.end()},
         true},
        {"a do servidor como da estação",
         chave,
         LadoPareamento::caixa,
         IMPRESSAO_SERVIDOR,
         IMPRESSAO_CAIXA,
         {prova_servidor.begin(), prova_servidor.end()},
         false},
        {"a da estação como do servidor",
         chave,
         LadoPareamento::servidor,
         IMPRESSAO_SERVIDOR,
         IMPRESSAO_CAIXA,
         {prova_caixa.begin(), prova_caixa.end()},
         false},
        {"impressões trocadas",
         chave,
         LadoPareamento::servidor,
         IMPRESSAO_CAIXA,
         IMPRESSAO_SERVIDOR,
         {prova_servidor.begin(), prova_servidor.end()},
         false},
        {"outro servidor",
         chave,
         LadoPareamento::servidor,
         std::string(64, 'c'),
         IMPRESSAO_CAIXA,
         {prova_servidor.begin(), prova_servidor.end()},
         false},
        {"outra chave",
         outra_chave,
         LadoPareamento::servidor,
         IMPRESSAO_SERVIDOR,
         IMPRESSAO_CAIXA,
         {prova_servidor.begin(), prova_servidor.end()},
         false},
        {"último bit trocado",
         chave,
         LadoPareamento::servidor,
         IMPRESSAO_SERVIDOR,
         IMPRESSAO_CAIXA,
         {um_bit.begin(), um_bit.end()},
         false},
        {"curta", chave, LadoPareamento::servidor, IMPRESSAO_SERVIDOR, IMPRESSAO_CAIXA, curta,
         false},
        {"longa", chave, LadoPareamento::servidor, IMPRESSAO_SERVIDOR, IMPRESSAO_CAIXA, longa,
         false},
        {"vazia", chave, LadoPareamento::servidor, IMPRESSAO_SERVIDOR, IMPRESSAO_CAIXA, {}, false},
    };
    for (const auto& caso : casos) {
        SCOPED_TRACE(caso.caso);
        EXPECT_EQ(conferir_prova(caso.chave, caso.lado, caso.servidor, caso.caixa, caso.prova),
                  caso.confere);
    }
}

// The deterministic parts of the profile: a change here breaks pairing with every computer
// that runs an earlier build.
TEST(Spake2, ValoresFixos) {
    ASSERT_GE(sodium_init(), 0);
    const auto m = spake_detalhe::ponto_m();
    const auto n = spake_detalhe::ponto_n();
    // libsodium answers 1 only for a canonical point on the curve, in the prime-order subgroup and
    // not of small order. Both masking points have to meet that.
    EXPECT_EQ(crypto_core_ed25519_is_valid_point(m.data()), 1);
    EXPECT_EQ(crypto_core_ed25519_is_valid_point(n.data()), 1);
    EXPECT_EQ(dominio::hex(m), "b0bae01dd41463080583ace67a7ccd391da49f351aaf5afceec1462f67e072cf");
    EXPECT_EQ(dominio::hex(n), "3677037e7a97f4ef8016f9276a2d3f6be15a8f1df53797d339c4977c410f64e1");
    // The scalar depends on the code alone, with nothing random in it. Both sides must derive the
    // same one, or their keys would differ even with equal codes.
    EXPECT_EQ(dominio::hex(spake_detalhe::escalar_da_senha("123456")),
              "ea54850969869962d503955f477d2d8f76825b693e5e5c01819aec0401961304");
    EXPECT_NE(spake_detalhe::escalar_da_senha("123456"), spake_detalhe::escalar_da_senha("123457"));

    // A fixed key makes the proofs repeatable; keys from a real exchange change on each run and
    // could not be compared with a constant.
    const ChaveSpake chave{};
    EXPECT_EQ(dominio::hex(calcular_prova(chave, LadoPareamento::caixa, IMPRESSAO_SERVIDOR,
                                          IMPRESSAO_CAIXA)),
              "c12bf3618a7709d372d46177a725a04b817f2c61b131eb122ea12847fb902e9d");
    EXPECT_EQ(dominio::hex(calcular_prova(chave, LadoPareamento::servidor, IMPRESSAO_SERVIDOR,
                                          IMPRESSAO_CAIXA)),
              "53d0d7864a7b6108d386e804e6351954fca25f1eb9e46e643ea8658e1547b57a");
}

}  // namespace
}  // namespace quorvel::rede
