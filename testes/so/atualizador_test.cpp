// Putting a package in place of a program folder for real, in a temporary folder: the swap keeps
// the old folder as "<folder>.anterior", and a package that can't be used leaves the folder as
// it was with nothing behind.
#include "so/atualizador.hpp"

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>

#include "so/processos.hpp"
#include "testes/apoio/banco_temporario.hpp"

namespace quorvel::so {
namespace {

namespace fs = std::filesystem;
using Bytes = std::vector<std::uint8_t>;

void escrever(const fs::path& arquivo, const std::string& texto) {
    fs::create_directories(arquivo.parent_path());
    std::ofstream(arquivo, std::ios::binary) << texto;
}

std::string ler(const fs::path& arquivo) {
    std::ifstream entrada(arquivo, std::ios::binary);
    std::stringstream s;
    s << entrada.rdbuf();
    return s.str();
}

Bytes bytes_do_arquivo(const fs::path& arquivo) {
    const std::string texto = ler(arquivo);
    return Bytes(texto.begin(), texto.end());
}

// The names in a folder.
std::set<std::string> nomes(const fs::path& pasta) {
    std::set<std::string> r;
    for (const auto& e : fs::directory_iterator(pasta))
        r.insert(e.path().filename().string());
    return r;
}

class AtualizadorReal : public ::testing::Test {
  protected:
    AtualizadorReal() {
        escrever(programa / "quorvel", "versão 1.0.0");
        escrever(programa / "recursos" / "velho.txt", "só na versão antiga");
        escrever(conteudo / "quorvel", "versão 1.1.0");
        escrever(conteudo / "recursos" / "novo.txt", "só na versão nova");
    }
    // The gzip tar of `pasta`'s contents, made by tar.
    Bytes empacotar(const fs::path& pasta) {
        const fs::path arquivo = pasta_teste / "pacote.tar.gz";
        auto tar = Processo::iniciar("tar", {"-czf", arquivo.string(), "-C", pasta.string(), "."});
        EXPECT_TRUE(tar.ok());
        EXPECT_EQ(tar->esperar(), 0);
        return bytes_do_arquivo(arquivo);
    }

    testes::PastaTemporaria pasta_teste;
    const fs::path raiz = pasta_teste / "opt";
    const fs::path programa = raiz / "quorvel";
    const fs::path conteudo = pasta_teste / "conteudo";
};

TEST_F(AtualizadorReal, TrocaAPastaEGuardaAAnterior) {
    const Bytes pacote = empacotar(conteudo);
    escrever(raiz / "quorvel.anterior" / "bem-antiga", "de uma troca passada");
    fs::permissions(programa, fs::perms(0750));

    auto r = atualizador_do_sistema().instalar(pacote, programa.string() + "/");
    ASSERT_TRUE(r.ok()) << r.erro();
    EXPECT_EQ(ler(programa / "quorvel"), "versão 1.1.0");
    EXPECT_EQ(nomes(programa / "recursos"), (std::set<std::string>{"novo.txt"}));
    EXPECT_EQ(fs::status(programa).permissions() & fs::perms::all, fs::perms(0750));
    EXPECT_EQ(pasta_anterior(programa), raiz / "quorvel.anterior");
    EXPECT_EQ(ler(raiz / "quorvel.anterior" / "quorvel"), "versão 1.0.0");
    EXPECT_FALSE(fs::exists(raiz / "quorvel.anterior" / "bem-antiga"));
    EXPECT_EQ(nomes(raiz), (std::set<std::string>{"quorvel", "quorvel.anterior"}));
}

TEST_F(AtualizadorReal, PacoteInutilDeixaAPastaComoEstava) {
    const fs::path vazio = pasta_teste / "vazio";
    fs::create_directories(vazio);
    const Bytes bom = empacotar(conteudo);
    struct Caso {
        const char* nome;
        Bytes pacote;
    };
    const Caso casos[] = {
        {"não é gzip", Bytes{'n', 'a', 'd', 'a'}},
        {"cortado", Bytes(bom.begin(), bom.begin() + static_cast<long>(bom.size() / 2))},
        {"vazio", Bytes{}},
        {"arquivo sem nada", empacotar(vazio)},
    };
    for (const auto& caso : casos) {
        auto r = atualizador_do_sistema().instalar(caso.pacote, programa);
        EXPECT_FALSE(r.ok()) << caso.nome;
        EXPECT_EQ(ler(programa / "quorvel"), "versão 1.0.0") << caso.nome;
        EXPECT_EQ(nomes(raiz), (std::set<std::string>{"quorvel"})) << caso.nome;
    }

    auto ausente = atualizador_do_sistema().instalar(bom, raiz / "nao-existe");
    ASSERT_FALSE(ausente.ok());
    EXPECT_NE(ausente.erro().find("não foi encontrada"), std::string::npos) << ausente.erro();
}

TEST_F(AtualizadorReal, PastaSemPermissaoDeGravar) {
    if (geteuid() == 0) GTEST_SKIP() << "root writes any folder";
    fs::permissions(raiz, fs::perms(0555));
    auto r = atualizador_do_sistema().instalar(empacotar(conteudo), programa);
    fs::permissions(raiz, fs::perms(0755));
    ASSERT_FALSE(r.ok());
    EXPECT_EQ(r.erro(),
              "Sem permissão para gravar na pasta do programa (" + programa.string() + ").");
    EXPECT_EQ(ler(programa / "quorvel"), "versão 1.0.0");
}

TEST(NomeDaMaquina, OProcessadorDesteComputador) {
    const auto nome = nome_da_maquina();
    ASSERT_TRUE(nome.has_value());
    EXPECT_FALSE(nome->empty());
    EXPECT_EQ(nome->find_first_of(" /"), std::string::npos);
}

}  // namespace
}  // namespace quorvel::so
