/*
 * Checks how opening a database reports failure and what it leaves on disk, and how the seal key
 * is held. Each test builds its own folder or temporary database, so no state passes from one to
 * the next. The failing cases read the error's type and cause, then look at the disk.
 */
#include "dados/banco.hpp"

#include <gtest/gtest.h>

#include <fstream>
#include <string>

#include "testes/apoio/banco_temporario.hpp"

namespace quorvel::dados {
namespace {

using testes::PastaTemporaria;

TEST(AbrirBanco, PastaInexistenteEhErroDeAbrir) {
    PastaTemporaria pasta;
    base::RelogioFalso relogio;
    auto aberto = abrir_banco(pasta / "nao-existe" / "loja.db", relogio);
    ASSERT_FALSE(aberto);
    EXPECT_EQ(aberto.erro().tipo(), ErroDados::Tipo::Abrir);
    EXPECT_EQ(aberto.erro().texto(), "Não foi possível abrir o banco de dados do escritório.");
    EXPECT_FALSE(aberto.erro().causa().empty());
    EXPECT_FALSE(std::filesystem::exists(pasta / "nao-existe"));
}

TEST(AbrirBanco, ArquivoQueNaoEhBancoEhErroDeAbrirEFicaIntacto) {
    PastaTemporaria pasta;
    const std::string conteudo = "isto é uma planilha, não um banco de dados\n";
    std::ofstream(pasta / "loja.db", std::ios::binary) << conteudo;
    base::RelogioFalso relogio;
    auto aberto = abrir_banco(pasta / "loja.db", relogio);
    ASSERT_FALSE(aberto);
    EXPECT_EQ(aberto.erro().tipo(), ErroDados::Tipo::Abrir);
    EXPECT_NE(aberto.erro().causa().find("not a database"), std::string::npos)
        << aberto.erro().causa();
    std::ifstream arquivo(pasta / "loja.db", std::ios::binary);
    // The failed attempt must leave the user's file byte for byte as it was, so it is read back in
    // binary mode and compared whole.
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(arquivo), {}), conteudo);
}

TEST(AbrirBanco, BancoDeMemoriaNaoCriaArquivos) {
    PastaTemporaria pasta;
    const auto antes = std::filesystem::current_path();
    std::filesystem::current_path(pasta.caminho());
    base::RelogioFalso relogio;
    auto aberto = abrir_banco_memoria(relogio);
    // Restored before the assertions, because a failing ASSERT returns from the test at once and
    // would leave later tests running inside a temporary folder.
    std::filesystem::current_path(antes);
    ASSERT_TRUE(aberto) << aberto.erro().depuracao();
    EXPECT_TRUE(std::filesystem::is_empty(pasta.caminho()));
    EXPECT_EQ(testes::ler_inteiro(**aberto, "SELECT count(*) FROM migracoes_aplicadas"), 36);
}

TEST(ChaveSelo, ComecaVaziaEGuardaOQueOSeloDefine) {
    testes::BancoTemporario temp(std::span<const Migracao>{});
    EXPECT_EQ(temp->chave_selo(), std::nullopt);
    ChaveSelo chave{};
    chave[0] = 0xab;
    chave[31] = 0x01;
    temp->definir_chave_selo(chave);
    EXPECT_EQ(temp->chave_selo(), chave);
    // An empty optional takes the key away again, back to the state of a newly opened database.
    temp->definir_chave_selo(std::nullopt);
    EXPECT_EQ(temp->chave_selo(), std::nullopt);
}

}  // namespace
}  // namespace quorvel::dados
