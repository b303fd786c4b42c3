/*
 * Checks the seals on user rows: a keyed digest over the id, login, profile, password hash, active
 * flag and permissions. The key is kept in the usuarios.selo file, protected by the vault, and
 * cached in the Banco while the program runs. Most tests go through conferir_selo_usuarios, which
 * opens or makes the key, caches it, then seals or compares the rows and returns a state. Order
 * matters: users created after that call are sealed at once, those created before it have no seal.
 * Tests clear the cached key to imitate a new start.
 */
#include "dados/selo.hpp"

#include <gtest/gtest.h>

#include <fstream>
#include <functional>
#include <iterator>
#include <string>
#include <vector>

#include "cofre/cofre.hpp"
#include "dados/sqlite.hpp"
#include "testes/apoio/banco_temporario.hpp"
#include "testes/apoio/usuarios_teste.hpp"
#include "testes/apoio/variavel_temporaria.hpp"

namespace quorvel::dados {
namespace {

using Tipo = EstadoSelo::Tipo;
using testes::ConexaoCrua;
using testes::criar_usuario_teste;
using testes::NovoUsuarioTeste;

// Bytes 0, 1, 2 and so on: a fixed key, so that the expected digests can be written as literals.
ChaveSelo chave_sequencial() {
    ChaveSelo chave;
    for (std::size_t i = 0; i < chave.size(); ++i)
        chave[i] = static_cast<std::uint8_t>(i);
    return chave;
}

std::string ler_arquivo(const std::filesystem::path& caminho) {
    std::ifstream f(caminho, std::ios::binary);
    // A file that can't be opened gives an empty string, not an error, so a missing file and an
    // empty one look alike here.
    return {std::istreambuf_iterator<char>(f), {}};
}

void gravar_arquivo(const std::filesystem::path& caminho, const dominio::Bytes& bytes) {
    // Replaces the whole content; with no bytes it leaves a file of length zero, which one of the
    // damage cases relies on.
    std::ofstream f(caminho, std::ios::binary | std::ios::trunc);
    f.write(reinterpret_cast<const char*>(bytes.data()),
            static_cast<std::streamsize>(bytes.size()));
}

// A data folder with its database and, beside it, this test's own vault configuration.
struct PastaSelo {
    // The fixed computer name reappears as the second field of the audit entries expected below.
    EstadoSelo conferir() { return conferir_selo_usuarios(banco.banco(), pasta(), "ESTACAO-1"); }
    std::filesystem::path pasta() const { return banco.pasta().caminho(); }
    // Has to be the same name that conferir_selo_usuarios uses inside the data folder, since the
    // tests measure, damage and delete this file.
    std::filesystem::path arquivo_chave() const { return pasta() / "usuarios.selo"; }

    // Returns the new row's id; in an empty table the first two are 1 and 2, which later cases
    // write directly into their SQL. Leaving out the list means no list at all, which seals
    // differently from an empty one.
    std::int64_t criar(std::string login, std::optional<dominio::ListaPermissoes> lista = {}) {
        NovoUsuarioTeste u;
        u.login = std::move(login);
        u.permissoes = std::move(lista);
        return criar_usuario_teste(banco.banco(), u);
    }

    // One entry per user, nullopt for a row without a seal. Rows come in the order of
    // ler_usuarios_selo, so two snapshots can be compared index by index.
    std::vector<std::optional<std::string>> selos() {
        auto linhas = ler_usuarios_selo(banco.banco(), std::nullopt);
        EXPECT_TRUE(linhas.ok());
        std::vector<std::optional<std::string>> s;
        for (const auto& l : *linhas)
            s.push_back(l.selo);
        return s;
    }

    // Every audit entry as "usuario|computador|acao|detalhe".
    std::vector<std::string> auditoria() {
        // Sorting by id gives the entries in the order they were written. If the read fails, the
        // expectation below has already failed the test, so the empty list returned then can't
        // pass for a quiet audit.
        auto lido = consultar([&] {
            auto con = banco->conexao();
            auto ler = con.preparar(
                "SELECT usuario || '|' || computador || '|' || acao || '|' || detalhe "
                "FROM auditoria ORDER BY id");
            std::vector<std::string> linhas;
            while (ler.passo())
                linhas.push_back(ler.texto(0));
            return linhas;
        });
        EXPECT_TRUE(lido.ok());
        return lido ? *lido : std::vector<std::string>{};
    }

    std::string chave_id() {
        return testes::ler_texto(banco.banco(), "SELECT chave_id FROM selo_usuarios WHERE id = 1");
    }

    testes::BancoTemporario banco;
    // Must stay declared after banco: members are initialised in declaration order and this one
    // uses banco's folder. It puts the vault's configuration inside the temporary folder, so each
    // test has its own vault.
    testes::VariavelTemporaria xdg{"XDG_CONFIG_HOME", (banco.pasta() / "config").c_str()};
};

TEST(CalcularSelo, MensagemFixa) {
    const auto chave = chave_sequencial();
    // Stored seals depend on every byte of the message, the label included.
    EXPECT_EQ(calcular_selo(chave, 7, "Ana.Souza", "dono",
                            "$argon2id$v=19$m=19456,t=2,p=1$c2FsdHNhbHRzYWx0c2FsdA$"
                            "aGFzaGhhc2hoYXNoaGFzaGhhc2hoYXNoaGFzaGhhc2g",
                            true, R"(["ver_notas"])"),
              "dc93c6a9b47d5ab5ca944d9468b998cc55a42e08e4a7ed70b22db59d09c9faec");
    // Covers what the first message doesn't: a negative id, letters outside ASCII, an inactive
    // user and no permission list.
    EXPECT_EQ(calcular_selo(chave, -3, "JOÃO", "operador", "x", false, std::nullopt),
              "f8b2e23b4ae630da11348666e337f6ecf61134f5d73f6ea06f0cf9119ef024fc");
    EXPECT_EQ(identificar_chave_selo(chave), "630dcd2966c4336691125448bbb25b4f");
}

TEST(CalcularSelo, OQueEntraNoSelo) {
    const auto chave = chave_sequencial();
    auto selo = [&](std::string_view login, std::optional<std::string_view> lista) {
        return calcular_selo(chave, 1, login, "fiscal", "h", true, lista);
    };
    // The login is sealed without regard to case, while no list and an empty list are different
    // messages.
    EXPECT_EQ(selo("ana", std::nullopt), selo("ANA", std::nullopt));
    EXPECT_NE(selo("ana", std::nullopt), selo("ana", "[]"));
    // The list is sealed as text, not as parsed JSON: a single extra space changes the seal.
    EXPECT_NE(selo("ana", R"(["ver_notas"])"), selo("ana", R"([ "ver_notas"])"));
    EXPECT_NE(calcular_selo(chave, 1, "ana", "fiscal", "h", true, std::nullopt),
              calcular_selo(chave, 1, "ana", "fiscal", "h", false, std::nullopt));
    ChaveSelo outra = chave;
    // Turns the last key byte from 31 into 30; one different bit must give another seal.
    outra[31] ^= 1;
    EXPECT_NE(selo("ana", std::nullopt),
              calcular_selo(outra, 1, "ana", "fiscal", "h", true, std::nullopt));
}

TEST(Selo, PastaNovaFazAChave) {
    PastaSelo t;
    // With no key file and no key recorded, the state is Novo: the key is made, written to the
    // file, cached, and its identifier stored in selo_usuarios, with no audit entry.
    EXPECT_EQ(t.conferir(), (EstadoSelo{Tipo::Novo, {}}));
    EXPECT_GT(std::filesystem::file_size(t.arquivo_chave()), 0u);
    auto chave = chave_selo_em_memoria(t.banco.banco());
    ASSERT_TRUE(chave.has_value());
    EXPECT_EQ(t.chave_id(), identificar_chave_selo(*chave));
    EXPECT_EQ(t.chave_id().size(), 32u);
    EXPECT_TRUE(t.auditoria().empty());

    // The same key serves the next start, and the owner created meanwhile is sealed with it.
    const std::string protegido = ler_arquivo(t.arquivo_chave());
    t.criar("ana");
    t.banco->definir_chave_selo(std::nullopt);
    // The cached key was just cleared, so this call has to get it from the file. Intacto shows
    // that the file opens and that ana, created while the key was cached, was sealed with it.
    EXPECT_EQ(t.conferir(), (EstadoSelo{Tipo::Intacto, {}}));
    EXPECT_EQ(chave_selo_em_memoria(t.banco.banco()), chave);
    // A normal start reads the key file and doesn't write it again.
    EXPECT_EQ(ler_arquivo(t.arquivo_chave()), protegido);
    EXPECT_TRUE(t.auditoria().empty());
}

TEST(Selo, UsuariosDeAntesDoSeloSaoSeladosSemAviso) {
    PastaSelo t;
    // No key cached: rows are inserted without a seal, as in a database migrated from before.
    t.criar("ana");
    t.criar("bia");
    EXPECT_EQ(t.selos(), (std::vector<std::optional<std::string>>{std::nullopt, std::nullopt}));
    // Missing seals are accepted only because no key existed yet; the same call seals both rows.
    // Once a key exists, a NULL seal counts as violated.
    EXPECT_EQ(t.conferir(), (EstadoSelo{Tipo::Novo, {}}));
    auto chave = *chave_selo_em_memoria(t.banco.banco());
    const auto linhas = ler_usuarios_selo(t.banco.banco(), std::nullopt);
    for (const auto& linha : *linhas)
        EXPECT_TRUE(selo_confere(chave, linha)) << linha.login;
    EXPECT_TRUE(t.auditoria().empty());
}

TEST(Selo, ChaveQueNaoAbreERefeita) {
    struct Caso {
        const char* nome;
        std::function<void(PastaSelo&)> estragar;
    };
    // The 16 and 33 byte secrets open normally but have the wrong length for a key. The last one
    // has the right 32 bytes but is protected under another vault folder; that variable lives only
    // inside the lambda, so the check afterwards runs with the test's own vault again.
    const Caso casos[] = {
        {"arquivo apagado", [](PastaSelo& t) { std::filesystem::remove(t.arquivo_chave()); }},
        {"arquivo vazio", [](PastaSelo& t) { gravar_arquivo(t.arquivo_chave(), {}); }},
        {"segredo de 16 bytes",
         [](PastaSelo& t) {
             gravar_arquivo(t.arquivo_chave(), *cofre::guardar_no_cofre(dominio::Bytes(16, 7)));
         }},
        {"segredo de 33 bytes",
         [](PastaSelo& t) {
             gravar_arquivo(t.arquivo_chave(), *cofre::guardar_no_cofre(dominio::Bytes(33, 7)));
         }},
        {"bytes estragados",
         [](PastaSelo& t) {
             std::string s = ler_arquivo(t.arquivo_chave());
             // Flips one bit in the middle of the protected file and keeps its length.
             s[s.size() / 2] ^= 1;
             gravar_arquivo(t.arquivo_chave(), dominio::Bytes(s.begin(), s.end()));
         }},
        {"outro usuário do sistema",
         [](PastaSelo& t) {
             testes::VariavelTemporaria outro{"XDG_CONFIG_HOME",
                                              (t.banco.pasta() / "outro").c_str()};
             gravar_arquivo(t.arquivo_chave(), *cofre::guardar_no_cofre(dominio::Bytes(32, 7)));
         }},
    };
    for (const auto& caso : casos) {
        PastaSelo t;
        // Makes the first key, so that both users are sealed before the file is damaged and there
        // are old seals to compare with.
        ASSERT_EQ(t.conferir().tipo, Tipo::Novo);
        t.criar("ana");
        t.criar("bia", dominio::ListaPermissoes{dominio::Permissao::ver_notas});
        const auto antes = t.selos();
        const auto id_antes = t.chave_id();
        caso.estragar(t);

        // The first key is still cached at this point, so Refeito also shows that the check goes
        // by the file and not by the cached key.
        EXPECT_EQ(t.conferir(), (EstadoSelo{Tipo::Refeito, {}})) << caso.nome;
        auto chave = *chave_selo_em_memoria(t.banco.banco());
        EXPECT_NE(t.chave_id(), id_antes) << caso.nome;
        EXPECT_EQ(t.chave_id(), identificar_chave_selo(chave)) << caso.nome;
        const auto depois = t.selos();
        // A new key changes every seal, even though the sealed data is the same.
        for (std::size_t i = 0; i < depois.size(); ++i)
            EXPECT_NE(depois[i], antes[i]) << caso.nome;
        const auto linhas = ler_usuarios_selo(t.banco.banco(), std::nullopt);
        for (const auto& linha : *linhas)
            EXPECT_TRUE(selo_confere(chave, linha)) << caso.nome;
        EXPECT_EQ(
            t.auditoria(),
            std::vector<std::string>{R"(sistema|ESTACAO-1|selo_usuarios|{"selos":"refeitos"})"})
            << caso.nome;

        // The new key file opens at the next start.
        t.banco->definir_chave_selo(std::nullopt);
        EXPECT_EQ(t.conferir(), (EstadoSelo{Tipo::Intacto, {}})) << caso.nome;
    }
}

TEST(Selo, AlteracoesPorForaDoPrograma) {
    struct Caso {
        const char* sql;
        std::vector<std::int64_t> violados;  // empty: the seals still match
    };
    // Ids 1 and 2 are ana and bia. Seals are compared exactly, so upper case fails, and so does a
    // space inside the list. Setting bia's list to NULL or giving ana an empty one counts too, as
    // both were sealed with what they had.
    const Caso casos[] = {
        {"UPDATE usuarios SET perfil = 'gerente' WHERE id = 2", {2}},
        {"UPDATE usuarios SET selo = NULL WHERE id = 1", {1}},
        {"UPDATE usuarios SET selo = upper(selo) WHERE id = 1", {1}},
        {"UPDATE usuarios SET ativo = 0 WHERE id = 2", {2}},
        {"UPDATE usuarios SET senha_hash = senha_hash || 'x' WHERE id = 1", {1}},
        {R"(UPDATE usuarios SET permissoes = '[ "ver_notas"]' WHERE id = 2)", {2}},
        {"UPDATE usuarios SET permissoes = NULL WHERE id = 2", {2}},
        {"UPDATE usuarios SET permissoes = '[]' WHERE id = 1", {1}},
        {"UPDATE usuarios SET senha_hash = 'x'", {1, 2}},
        // Not sealed, or sealed in lower case: nothing to report.
        {"UPDATE usuarios SET nome = 'Outro Nome'", {}},
        {"UPDATE usuarios SET tentativas_falhas = 4, "
         "bloqueado_ate = '2030-01-01T00:00:00.000Z' WHERE id = 1",
         {}},
        {"UPDATE usuarios SET login = 'ANA' WHERE id = 1", {}},
    };
    for (const auto& caso : casos) {
        PastaSelo t;
        ASSERT_EQ(t.conferir().tipo, Tipo::Novo);
        t.criar("ana");
        t.criar("bia", dominio::ListaPermissoes{dominio::Permissao::ver_notas});
        // The raw connection changes the row without recomputing its seal, as an outside tool
        // would.
        ConexaoCrua(t.banco.arquivo()).executar(caso.sql);
        const auto antes = t.selos();

        const auto estado = t.conferir();
        if (caso.violados.empty()) {
            EXPECT_EQ(estado, (EstadoSelo{Tipo::Intacto, {}})) << caso.sql;
            EXPECT_TRUE(t.auditoria().empty()) << caso.sql;
            continue;
        }
        EXPECT_EQ(estado, (EstadoSelo{Tipo::Violados, caso.violados})) << caso.sql;
        // Joins the ids with commas and no spaces, as the audit detail has them: violados {1, 2}
        // becomes "1,2" and the detail ends in "usuarios":[1,2]}.
        std::string ids;
        for (auto id : caso.violados)
            ids += (ids.empty() ? "" : ",") + std::to_string(id);
        EXPECT_EQ(
            t.auditoria(),
            std::vector<std::string>{
                R"(sistema|ESTACAO-1|selo_usuarios|{"selos":"violados","usuarios":[)" + ids + "]}"})
            << caso.sql;
        // Nothing is resealed: the altered rows stay refused until a command reseals them.
        EXPECT_EQ(t.selos(), antes) << caso.sql;
        // A second check still finds the violation, so looking at the rows doesn't make them
        // acceptable.
        EXPECT_EQ(t.conferir().tipo, Tipo::Violados) << caso.sql;
    }
}

TEST(Selo, SemComoFazerAChave) {
    // A file where the vault's folder would be, or a data folder that doesn't exist.
    struct Caso {
        const char* nome;
        std::function<std::filesystem::path(PastaSelo&)> preparar;  // the data folder to use
    };
    const Caso casos[] = {
        {"cofre sem pasta",
         [](PastaSelo& t) {
             gravar_arquivo(t.banco.pasta() / "arquivo", {1});
             // The path runs through a plain file, under which no folder can be created, so the
             // vault has nowhere to keep its configuration. The variable is replaced after
             // PastaSelo has set it; the next case's PastaSelo sets it again.
             setenv("XDG_CONFIG_HOME", (t.banco.pasta() / "arquivo" / "config").c_str(), 1);
             return t.pasta();
         }},
        {"pasta de dados ausente", [](PastaSelo& t) { return t.pasta() / "nao-existe"; }},
    };
    for (const auto& caso : casos) {
        PastaSelo t;
        t.criar("ana");
        const auto pasta = caso.preparar(t);
        // Refeito is returned although no key could be made. The state alone therefore doesn't
        // promise a cached key; callers have to ask chave_selo_em_memoria.
        EXPECT_EQ(conferir_selo_usuarios(t.banco.banco(), pasta, "ESTACAO-1"),
                  (EstadoSelo{Tipo::Refeito, {}}))
            << caso.nome;
        EXPECT_FALSE(chave_selo_em_memoria(t.banco.banco()).has_value()) << caso.nome;
        EXPECT_FALSE(std::filesystem::exists(pasta / "usuarios.selo")) << caso.nome;
        // No identifier may be recorded for a key that was not saved, and the user row stays
        // unsealed.
        EXPECT_EQ(testes::ler_inteiro(t.banco.banco(), "SELECT COUNT(*) FROM selo_usuarios"), 0)
            << caso.nome;
        EXPECT_EQ(t.selos(), std::vector<std::optional<std::string>>{std::nullopt}) << caso.nome;
        EXPECT_TRUE(t.auditoria().empty()) << caso.nome;
    }
}

TEST(Selo, FalhaDoBancoDaRefeitoSemAuditoria) {
    PastaSelo t;
    ConexaoCrua(t.banco.arquivo()).executar("DROP TABLE selo_usuarios");
    // Here the file can be written but the identifier can't be stored. The key is cached all the
    // same, unlike in the test above, and no audit entry claims that the seals were redone.
    EXPECT_EQ(t.conferir(), (EstadoSelo{Tipo::Refeito, {}}));
    EXPECT_TRUE(chave_selo_em_memoria(t.banco.banco()).has_value());
    EXPECT_TRUE(t.auditoria().empty());
}

TEST(Selo, RefazerUmUsuario) {
    PastaSelo t;
    const auto ana = t.criar("ana");
    const auto bia = t.criar("bia");
    // No key cached: nothing to do, and nothing is touched.
    EXPECT_TRUE(refazer_selo_usuario(t.banco.banco(), ana).ok());
    EXPECT_EQ(t.selos(), (std::vector<std::optional<std::string>>{std::nullopt, std::nullopt}));

    t.banco->definir_chave_selo(chave_sequencial());
    // Only the row asked for is sealed: ana, created before a key was cached, still has no seal
    // afterwards.
    EXPECT_TRUE(refazer_selo_usuario(t.banco.banco(), bia).ok());
    auto linhas = *ler_usuarios_selo(t.banco.banco(), std::nullopt);
    ASSERT_EQ(linhas.size(), 2u);
    EXPECT_EQ(linhas[0].id, ana);
    EXPECT_FALSE(linhas[0].selo.has_value());
    EXPECT_TRUE(selo_confere(chave_sequencial(), linhas[1]));

    auto so_ana = *ler_usuarios_selo(t.banco.banco(), ana);
    ASSERT_EQ(so_ana.size(), 1u);
    EXPECT_EQ(so_ana[0].login, "ana");
    EXPECT_TRUE(ler_usuarios_selo(t.banco.banco(), 999)->empty());
    // An id that matches no row is a success with nothing to do, just as reading it gives an empty
    // list.
    EXPECT_TRUE(refazer_selo_usuario(t.banco.banco(), 999).ok());
}

}  // namespace
}  // namespace quorvel::dados
