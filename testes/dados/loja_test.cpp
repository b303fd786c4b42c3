/*
 * Checks the rule for office names and the storage of the office's row. Names are tested as a
 * table of inputs, each with the folded name or the error it must give. The storage tests open a
 * new temporary database and follow the row through creation, renaming and the session time,
 * reading it back after each write. They also fix how the functions answer when the row is absent
 * and when the table itself can't be reached.
 */
#include "dados/loja.hpp"

#include <gtest/gtest.h>

#include <string>
#include <variant>
#include <vector>

#include "testes/apoio/banco_temporario.hpp"
#include "testes/apoio/usuarios_teste.hpp"

namespace quorvel::dados {
namespace {

using testes::ler_texto;

TEST(NomeEscritorio, RegraEmOrdem) {
    // `esperado` holds either the name after folding or the error, and the loop below picks its
    // checks by which of the two is present.
    struct Caso {
        std::string entrada;
        std::variant<std::string, ErroNomeEscritorio> esperado;
    };
    // 40 characters but 42 bytes in UTF-8, because "É" and "ç" take two bytes each. It is
    // accepted, so the limit counts characters; one more "x" makes it too long.
    const std::string quarenta_acentos = std::string("É") + std::string(38, 'a') + "ç";
    const std::vector<Caso> casos = {
        {"  Contábil   Silva  ", std::string("Contábil Silva")},
        {"Contábil\tSilva\u00a0& Filhos\n", std::string("Contábil Silva & Filhos")},
        {"\u2003Escritório\u3000", std::string("Escritório")},
        {"", ErroNomeEscritorio::Vazio},
        {" \t\r\n\u00a0\u2028", ErroNomeEscritorio::Vazio},
        {quarenta_acentos, quarenta_acentos},
        {quarenta_acentos + "x", ErroNomeEscritorio::Longo},
        // 50 typed characters that fold to 40.
        {"     " + std::string(40, 'b') + "     ", std::string(40, 'b')},
        {std::string("Silva") + '\0' + "Contas", ErroNomeEscritorio::NaoImprimivel},
        {"Silva\x1b[31m", ErroNomeEscritorio::NaoImprimivel},
        {"Silva\u0080", ErroNomeEscritorio::NaoImprimivel},
        {"Silva\u009f", ErroNomeEscritorio::NaoImprimivel},
        {"Silva\x7f", ErroNomeEscritorio::NaoImprimivel},
        // Too long comes before not printable.
        {std::string(41, 'c') + '\x01', ErroNomeEscritorio::Longo},
    };
    for (const auto& caso : casos) {
        auto r = validar_nome_escritorio(caso.entrada);
        // The input is attached to the failure message, since the cases have no names of their
        // own.
        if (const auto* nome = std::get_if<std::string>(&caso.esperado)) {
            ASSERT_TRUE(r.ok()) << caso.entrada;
            EXPECT_EQ(*r, *nome);
        } else {
            ASSERT_FALSE(r.ok()) << caso.entrada;
            EXPECT_EQ(r.erro(), std::get<ErroNomeEscritorio>(caso.esperado)) << caso.entrada;
        }
    }
    EXPECT_EQ(exibir_erro_nome_escritorio(ErroNomeEscritorio::Vazio),
              "Digite o nome do escritório.");
    EXPECT_EQ(exibir_erro_nome_escritorio(ErroNomeEscritorio::Longo),
              "O nome do escritório pode ter no máximo 40 caracteres.");
    EXPECT_EQ(exibir_erro_nome_escritorio(ErroNomeEscritorio::NaoImprimivel),
              "O nome do escritório tem caracteres que não podem ser impressos.");
}

TEST(Loja, CriarUmaVezDepoisRenomear) {
    testes::BancoTemporario t;
    // Two layers: the outer one says the read worked, the inner optional is empty because there is
    // no row yet. The session time has no such layer and reads as 0.
    EXPECT_EQ(*ler_loja(t.banco()), std::nullopt);
    EXPECT_EQ(*ler_tempo_sessao(t.banco()), 0u);

    auto criada = criar_loja(t.banco(), "Contábil Silva");
    ASSERT_TRUE(criada.ok());
    // True means that this call made the row. The later call with another name also succeeds but
    // returns false.
    EXPECT_TRUE(*criada);
    EXPECT_EQ(*ler_loja(t.banco()), (Loja{"Contábil Silva", {}, {}, {}, {}}));

    // A second creation leaves the first name.
    auto de_novo = criar_loja(t.banco(), "Outro");
    ASSERT_TRUE(de_novo.ok());
    EXPECT_FALSE(*de_novo);
    EXPECT_EQ((*ler_loja(t.banco()))->nome, "Contábil Silva");

    // The rename keeps the columns it doesn't write and moves atualizado_em only.
    testes::ConexaoCrua(t.arquivo())
        .executar(
            "UPDATE loja SET razao_social = 'Silva Contabilidade Ltda', cnpj = '12345678000195', "
            "telefone = '1133334444', cep = '01001000', sessao_minutos = 15, "
            "criado_em = '2020-01-01T00:00:00.000Z', atualizado_em = '2020-01-01T00:00:00.000Z'");
    // The columns were filled through a raw connection because creation sets just the name. Those
    // values must survive the rename.
    ASSERT_TRUE(gravar_nome_loja(t.banco(), "Silva & Associados").ok());
    EXPECT_EQ(*ler_loja(t.banco()), (Loja{"Silva & Associados", "Silva Contabilidade Ltda",
                                          "12345678000195", "1133334444", "01001000"}));
    EXPECT_EQ(ler_texto(t.banco(), "SELECT criado_em FROM loja"), "2020-01-01T00:00:00.000Z");
    // Timestamps in this fixed format sort as text in order of time. Setting the old value back to
    // 2020 makes the new one clearly later.
    EXPECT_GT(ler_texto(t.banco(), "SELECT atualizado_em FROM loja"), "2020-01-01T00:00:00.000Z");
    EXPECT_EQ(*ler_tempo_sessao(t.banco()), 15u);
}

TEST(Loja, GravarNomeCriaALinhaQuandoFalta) {
    testes::BancoTemporario t;
    // Unlike the session time, saving the name needs no earlier creation: it adds the row when
    // there is none.
    ASSERT_TRUE(gravar_nome_loja(t.banco(), "Escritório Demonstração").ok());
    EXPECT_EQ((*ler_loja(t.banco()))->nome, "Escritório Demonstração");
}

TEST(Loja, TempoDeSessao) {
    testes::BancoTemporario t;
    // No row: nothing is stored and the caller is told.
    auto sem_loja = gravar_tempo_sessao(t.banco(), 30);
    ASSERT_TRUE(sem_loja.ok());
    EXPECT_FALSE(*sem_loja);
    EXPECT_EQ(testes::ler_inteiro(t.banco(), "SELECT COUNT(*) FROM loja"), 0);

    ASSERT_TRUE(*criar_loja(t.banco(), "Silva"));
    // Covers both ends of the range, 0 and 480. Ending on 0 matters, because the last check of the
    // test expects that value after the refused write.
    for (std::uint32_t minutos : {30u, 480u, 0u}) {
        auto gravado = gravar_tempo_sessao(t.banco(), minutos);
        // ok() must come first, as the value can be read only from a successful result.
        ASSERT_TRUE(gravado.ok() && *gravado) << minutos;
        EXPECT_EQ(*ler_tempo_sessao(t.banco()), minutos);
    }
    // The table's own check is the last barrier.
    auto fora = gravar_tempo_sessao(t.banco(), 481);
    ASSERT_FALSE(fora.ok());
    EXPECT_EQ(fora.erro().tipo(), ErroDados::Tipo::Consulta);
    EXPECT_EQ(*ler_tempo_sessao(t.banco()), 0u);
}

TEST(Loja, FalhaDoBancoEConsulta) {
    testes::BancoTemporario t;
    // With the table renamed, each of the five functions fails on its first use of it, which gives
    // a real database error without a damaged file.
    testes::ConexaoCrua(t.arquivo()).executar("ALTER TABLE loja RENAME TO loja_velha");
    // Asks for the error directly, so each call is expected to fail. The user sees the same
    // general text whichever function it was.
    for (auto erro : {ler_loja(t.banco()).erro(), criar_loja(t.banco(), "x").erro(),
                      gravar_nome_loja(t.banco(), "x").erro(), ler_tempo_sessao(t.banco()).erro(),
                      gravar_tempo_sessao(t.banco(), 1).erro()})
        EXPECT_EQ(erro.texto(), "Erro ao ler ou gravar no banco de dados.");
}

}  // namespace
}  // namespace quorvel::dados
