// A process killed in the middle of a write of a sealed column never leaves a row whose seal
// is missing or wrong: each case runs the write in a child process that dies (_exit, as abruptly
// as a kill) when SQLite is about to run its n-th statement, for n = 1, 2, ... until the write
// completes; after each death the database is reopened and every row must still seal right.
#include <sqlite3.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <atomic>
#include <functional>
#include <string>
#include <vector>

#include "dados/selo.hpp"
#include "dados/usuarios.hpp"
#include "testes/apoio/banco_temporario.hpp"

namespace quorvel::dados {
namespace {

constexpr int kMorto = 77;

// Statements started since the count was armed, and the one that kills the process (0: none).
std::atomic<int> g_vistos{0};
std::atomic<int> g_alvo{0};

int ao_comecar_comando(unsigned, void*, void*, void*) {
    if (g_alvo.load() > 0 && ++g_vistos == g_alvo.load()) ::_exit(kMorto);
    return 0;
}

int instalar_contador(sqlite3* db, char**, const sqlite3_api_routines*) {
    sqlite3_trace_v2(db, SQLITE_TRACE_STMT, ao_comecar_comando, nullptr);
    return SQLITE_OK;
}

ChaveSelo chave_do_teste() {
    ChaveSelo chave;
    for (std::size_t i = 0; i < chave.size(); ++i)
        chave[i] = static_cast<std::uint8_t>(200 - i);
    return chave;
}

std::shared_ptr<Banco> abrir(const std::filesystem::path& arquivo, base::RelogioFalso& relogio) {
    auto banco = abrir_banco(arquivo, relogio);
    if (!banco) throw std::runtime_error("banco não abriu");
    (*banco)->definir_chave_selo(chave_do_teste());
    return *banco;
}

struct Caso {
    const char* nome;
    std::function<bool(Banco&)> escrever;  // the write, in the child; true when it succeeded
};

TEST(SeloNaQueda, UmaMorteEmQualquerComandoDeixaSoLinhasSeladas) {
    static const std::string hash = *proteger_senha("senha-nova-123");
    const std::vector<Caso> casos = {
        {"criar",
         [](Banco& b) {
             return inserir_usuario(b, {"nova", "Nova", "operador", hash, std::nullopt}).ok();
         }},
        {"alterar",
         [](Banco& b) {
             return alterar_usuario(b, 2, {"Outro Nome", "gerente", false, std::nullopt}).ok();
         }},
        {"redefinir_senha",
         [](Banco& b) { return gravar_nova_senha(b, 2, "outra-senha-456").ok(); }},
    };
    // For every child and the parent's checks alike.
    sqlite3_auto_extension(reinterpret_cast<void (*)()>(instalar_contador));

    for (const auto& caso : casos) {
        testes::PastaTemporaria pasta;
        const auto arquivo = pasta / "loja.db";
        base::RelogioFalso relogio;
        {
            auto banco = abrir(arquivo, relogio);
            ASSERT_TRUE(*inserir_dono(*banco, "dono", "Dono", "senha-do-dono"));
            ASSERT_TRUE(inserir_usuario(*banco, {"ana", "Ana", "operador", hash, std::nullopt}));
        }  // no connection is open while a child runs

        bool completou = false;
        for (int alvo = 1; alvo <= 200 && !completou; ++alvo) {
            pid_t filho = ::fork();
            ASSERT_NE(filho, -1);
            if (filho == 0) {
                int codigo = 1;
                try {
                    auto banco = abrir(arquivo, relogio);
                    g_vistos = 0;
                    g_alvo = alvo;
                    codigo = caso.escrever(*banco) ? 0 : 2;
                    g_alvo = 0;
                } catch (...) {
                }
                ::_exit(codigo);
            }
            int situacao = 0;
            ASSERT_EQ(::waitpid(filho, &situacao, 0), filho);
            ASSERT_TRUE(WIFEXITED(situacao)) << caso.nome << " " << alvo;
            const int codigo = WEXITSTATUS(situacao);
            ASSERT_TRUE(codigo == 0 || codigo == kMorto)
                << caso.nome << " " << alvo << ": " << codigo;
            completou = codigo == 0;

            auto banco = abrir(arquivo, relogio);
            auto linhas = ler_usuarios_selo(*banco, std::nullopt);
            ASSERT_TRUE(linhas);
            ASSERT_GE(linhas->size(), 2u);
            for (const auto& linha : *linhas)
                EXPECT_TRUE(selo_confere(chave_do_teste(), linha))
                    << caso.nome << ": morto no comando " << alvo << ", usuário " << linha.login;
        }
        EXPECT_TRUE(completou) << caso.nome;
    }
    sqlite3_reset_auto_extension();
}

}  // namespace
}  // namespace quorvel::dados
