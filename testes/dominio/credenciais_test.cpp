/*
 * Checks the rules for user accounts: error sentences, password length by profile, cleaning of
 * names and logins, and who may change whose password. Most tests walk a table and compare the
 * returned value or the exact error. The last one combines the others' ideas, applying a
 * permission rule first and then the length rule.
 */
#include "dominio/credenciais.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace quorvel::dominio {
namespace {

std::string repetir(const std::string& s, int n) {
    std::string r;
    for (int i = 0; i < n; ++i)
        r += s;
    return r;
}

TEST(Credenciais, TextosDosErros) {
    EXPECT_EQ(ErroUsuario::login_invalido().texto(),
              "Login: de 2 a 40 letras minúsculas, números, ponto, hífen ou sublinhado (sem "
              "espaço).");
    EXPECT_EQ(ErroUsuario::nome_invalido().texto(), "Informe o nome (até 80 letras).");
    EXPECT_EQ(ErroUsuario::senha_tamanho(Perfil::gerente, 6).texto(),
              "A senha de gerente precisa ter de 6 a 64 caracteres.");
    EXPECT_EQ(ErroUsuario::senha_tamanho(Perfil::fiscal, 4).texto(),
              "A senha de fiscal precisa ter de 4 a 64 caracteres.");
    // Walks the four profiles because each has its own plural in the sentence, which cannot be
    // formed by adding one fixed ending: "fiscal" becomes "fiscais".
    for (auto [perfil, plural] :
         {std::pair{Perfil::operador, "operadores"}, std::pair{Perfil::fiscal, "fiscais"},
          std::pair{Perfil::gerente, "gerentes"}, std::pair{Perfil::dono, "donos"}})
        EXPECT_EQ(
            ErroUsuario::perfil_sem_direito(perfil).texto(),
            std::string("Seu perfil não pode cadastrar nem alterar usuários ") + plural + ".");
    EXPECT_EQ(ErroUsuario::mudanca_propria().texto(),
              "Você não pode mudar o seu próprio perfil nem se desativar. Peça a outro gerente ou "
              "ao dono.");
    EXPECT_EQ(ErroUsuario::acesso_nao_tido().texto(),
              "Você só pode dar acessos que o seu usuário também tem.");
    // An error made by falha_de converts to a result of an unrelated value type, here int, and its
    // text must survive the conversion.
    Resultado<int> r = falha_de(ErroUsuario::nome_invalido());
    EXPECT_EQ(r.erro(), "Informe o nome (até 80 letras).");
}

// The minimum is 4 characters for operador and fiscal and 6 for gerente and dono; the maximum is
// 64 for all four. The rows sit on both sides of these limits. Counting is by character: "çççç" is
// 8 bytes, yet it passes for operador and is too short for gerente.
TEST(Credenciais, TamanhoDaSenhaPorPerfil) {
    struct Caso {
        Perfil perfil;
        std::string senha;
        bool aceita;
    };
    const std::vector<Caso> casos = {
        {Perfil::operador, "abcd", true},
        {Perfil::operador, "abc", false},
        {Perfil::fiscal, "abc", false},
        {Perfil::fiscal, "abcd", true},
        {Perfil::gerente, "abcde", false},
        {Perfil::gerente, "abcdef", true},
        {Perfil::dono, "abcde", false},
        {Perfil::dono, "abcdef", true},
        {Perfil::operador, repetir("a", 64), true},
        {Perfil::dono, repetir("a", 64), true},
        {Perfil::operador, repetir("a", 65), false},
        {Perfil::dono, repetir("a", 65), false},
        // Characters, not bytes: four two-byte characters are four.
        {Perfil::operador, "çççç", true},
        {Perfil::gerente, "çççç", false},
        {Perfil::dono, repetir("ç", 64), true},
        {Perfil::dono, repetir("𝄞", 65), false},
        {Perfil::operador, "", false},
        // Blanks count; nothing is trimmed.
        {Perfil::operador, "  a ", true},
    };
    for (const auto& c : casos) {
        auto r = validar_tamanho_senha(c.perfil, c.senha);
        EXPECT_EQ(r.ok(), c.aceita) << nome_do_perfil(c.perfil) << " " << c.senha;
        if (!r.ok()) {
            // The comparison relies on the order of the enum, with gerente and dono above operador
            // and fiscal. A profile inserted between them, or a reordering, would change which
            // minimum is expected here.
            EXPECT_EQ(r.erro(),
                      ErroUsuario::senha_tamanho(c.perfil, c.perfil >= Perfil::gerente ? 6 : 4));
        }
    }
}

// Outer blanks, Unicode ones included, are removed before the length is checked, so 80 letters
// with a space on each side pass. A tab inside the name is refused, as are control characters such
// as U+0085, because only the ends are trimmed.
TEST(Credenciais, NomeDoUsuario) {
    struct Caso {
        std::string nome;
        std::optional<std::string> esperado;
    };
    const std::vector<Caso> casos = {
        {"  Ana Souza  ", "Ana Souza"},
        {"\t\u00a0José da Silva\u3000\n", "José da Silva"},
        {"A", "A"},
        {repetir("é", 80), repetir("é", 80)},
        {" " + repetir("x", 80) + " ", repetir("x", 80)},
        {repetir("x", 81), std::nullopt},
        {"", std::nullopt},
        {"     ", std::nullopt},
        {"\u2003\u00a0", std::nullopt},
        {"Ana\tSouza", std::nullopt},
        {"Ana\x7fSouza", std::nullopt},
        {"Ana\u0085Souza", std::nullopt},
        {"Ana\u009fSouza", std::nullopt},
        {"Ana\xffSouza", std::nullopt},  // not UTF-8
        {"Ana  Souza", "Ana  Souza"},    // inner blanks stay
    };
    for (const auto& c : casos) {
        auto r = validar_nome_usuario(c.nome);
        if (c.esperado) {
            ASSERT_TRUE(r.ok()) << c.nome;
            EXPECT_EQ(*r, *c.esperado);
        } else {
            ASSERT_FALSE(r.ok()) << c.nome;
            EXPECT_EQ(r.erro(), ErroUsuario::nome_invalido());
        }
    }
}

// The text is trimmed and lower-cased before its characters are checked, so the verdict falls on
// the lower-cased form. That is why the Kelvin sign passes as "k", while "JOÃO" still fails on its
// accented letter.
TEST(Credenciais, Login) {
    struct Caso {
        std::string login;
        std::optional<std::string> esperado;
    };
    const std::vector<Caso> casos = {
        {" Ana.Souza ", "ana.souza"},
        {"\u00a0JOAO_2-b\t", "joao_2-b"},
        {"ab", "ab"},
        {repetir("z", 40), repetir("z", 40)},
        {"\u212Aelvin", "kelvin"},  // the Kelvin sign lower-cases to k
        {"a", std::nullopt},
        {" a ", std::nullopt},
        {repetir("z", 41), std::nullopt},
        {"ana souza", std::nullopt},
        {"joão", std::nullopt},
        {"JOÃO", std::nullopt},
        {"\u0130stanbul", std::nullopt},  // İ lower-cases to i plus a combining dot
        {"ana@x", std::nullopt},
        {"", std::nullopt},
        {"ana\xff", std::nullopt},
    };
    for (const auto& c : casos) {
        auto r = validar_login(c.login);
        if (c.esperado) {
            ASSERT_TRUE(r.ok()) << c.login;
            EXPECT_EQ(*r, *c.esperado);
        } else {
            ASSERT_FALSE(r.ok()) << c.login;
            EXPECT_EQ(r.erro(), ErroUsuario::login_invalido());
        }
    }
}

TEST(Credenciais, QuemPodeTrocarASenhaDeQuem) {
    using P = Perfil;
    // One attempt: quem asks to change the password of alvo. An empty erro means the change is
    // allowed.
    struct Caso {
        std::string quem;
        P perfil_quem;
        std::string alvo;
        P perfil_alvo;
        std::string senha;
        std::optional<ErroUsuario> erro;
    };
    // Users may change their own password whatever their profile, and ASCII case does not matter
    // when the two logins are compared. For someone else, a gerente reaches only fiscal and
    // operador, while a dono reaches another dono too. The length follows the target's profile,
    // not the requester's: a dono giving a gerente "abcde" is refused because 5 is below 6.
    const std::vector<Caso> casos = {
        {"maria", P::fiscal, "maria", P::fiscal, "abcd", std::nullopt},
        {"MARIA", P::fiscal, "maria", P::fiscal, "abcd", std::nullopt},
        {"maria", P::operador, "maria", P::operador, "abc",
         ErroUsuario::senha_tamanho(P::operador, 4)},
        {"gil", P::gerente, "maria", P::fiscal, "abcd", std::nullopt},
        {"gil", P::gerente, "rui", P::operador, "abcd", std::nullopt},
        {"gil", P::gerente, "ana", P::gerente, "abcdef",
         ErroUsuario::perfil_sem_direito(P::gerente)},
        {"gil", P::gerente, "dora", P::dono, "abcdef", ErroUsuario::perfil_sem_direito(P::dono)},
        {"dora", P::dono, "eva", P::dono, "abcdef", std::nullopt},
        {"dora", P::dono, "gil", P::gerente, "abcde", ErroUsuario::senha_tamanho(P::gerente, 6)},
        {"dora", P::dono, "rui", P::operador, "abcd", std::nullopt},
        {"rui", P::operador, "maria", P::fiscal, "abcd",
         ErroUsuario::perfil_sem_direito(P::fiscal)},
        {"maria", P::fiscal, "rui", P::operador, "abcd",
         ErroUsuario::perfil_sem_direito(P::operador)},
        // The right is checked before the length.
        {"rui", P::operador, "dora", P::dono, "a", ErroUsuario::perfil_sem_direito(P::dono)},
        // A name differing beyond ASCII case is someone else.
        {"joão", P::fiscal, "JOÃO", P::fiscal, "abcd", ErroUsuario::perfil_sem_direito(P::fiscal)},
    };
    for (const auto& c : casos) {
        auto r = validar_troca_senha({c.quem, c.perfil_quem}, {c.alvo, c.perfil_alvo}, c.senha);
        if (!c.erro) {
            // The error is read only if the expectation fails, since the streamed message is not
            // evaluated otherwise; on success there is no error to read.
            EXPECT_TRUE(r.ok()) << c.quem << " -> " << c.alvo << ": " << r.erro().texto();
        } else {
            ASSERT_FALSE(r.ok()) << c.quem << " -> " << c.alvo;
            // Comparing the sentences also checks the profile named in them, so a refusal for the
            // wrong profile does not pass.
            EXPECT_EQ(r.erro().texto(), c.erro->texto());
        }
    }
}

}  // namespace
}  // namespace quorvel::dominio
