// The completion of a restore at start-up over a real office database: the key file that came
// with the staged database (taken, or dropped when malformed) and the network identity kept or
// forgotten depending on whether this computer's vault opens it.
#include "app/estado/estado_backup.hpp"

#include <gtest/gtest.h>

#include <fstream>

#include "cofre/cofre.hpp"
#include "dados/backup.hpp"
#include "dados/sqlite.hpp"
#include "dominio/hash.hpp"
#include "testes/apoio/estado_teste.hpp"
#include "testes/apoio/variavel_temporaria.hpp"

namespace quorvel::app {
namespace {

namespace fs = std::filesystem;

// Member order matters: `t` creates the folder from which `xdg` and `arquivo` are built, so it has
// to come first. `xdg` points the configuration folder inside that folder, which gives the code
// under test a vault of its own for the length of each test.
class ConcluirRestauracao : public ::testing::Test {
  protected:
    // Reads the stored key as "id|hex". The hex is lowered, so a key file that spells its bytes
    // "A1B2" is expected back as "a1b2".
    std::string guardada() {
        return testes::ler_texto(t.banco(),
                                 "SELECT chave_id || '|' || lower(hex(chave_protegida)) FROM "
                                 "backup_config WHERE id = 1");
    }
    // Gives the role, the port and seven digits, one for each column in the order of the query,
    // where 1 means NULL. For example, "servidor|48000|0011111" is a server that has its
    // certificate and protected key and nothing else.
    std::string rede() {
        return testes::ler_texto(
            t.banco(),
            "SELECT papel || '|' || porta || '|' || (cert_der IS NULL) || (chave_protegida IS "
            "NULL) || (servidor_endereco IS NULL) || (servidor_impressao IS NULL) || "
            "(servidor_nome IS NULL) || (estacao_id IS NULL) || (pareado_em IS NULL) FROM "
            "rede_config WHERE id = 1");
    }
    // A failed assertion here returns only from this helper; the calling test goes on, with the
    // failure and its SQL recorded.
    void executar(const std::string& sql) {
        ASSERT_TRUE(dados::consultar([&] { t.banco().conexao().executar(sql); })) << sql;
    }
    // Protected by the vault of the user whose configuration folder is `pasta`.
    std::string protegida_em(const fs::path& pasta) {
        // Overrides the fixture's variable only while this call runs, so the same three bytes can
        // be protected under different folders and the fixture's own folder is the one in force
        // afterwards.
        testes::VariavelTemporaria outra{"XDG_CONFIG_HOME", pasta.c_str()};
        return dominio::hex(cofre::guardar_no_cofre(std::vector<std::uint8_t>{9, 8, 7}).valor());
    }

    testes::EstadoTeste t;
    testes::VariavelTemporaria xdg{"XDG_CONFIG_HOME", (t.pasta() / "config").c_str()};
    const fs::path arquivo = t.pasta() / "loja.db.restaurar.chave";
};

TEST_F(ConcluirRestauracao, ArquivoDaChave) {
    // What `guardada` returns for the key stored at the start of each case: bytes 1, 2, 3 read as
    // 010203. A case expecting this value expects the file to have changed nothing.
    const std::string antes = "aaaaaaaaaaaaaaaa|010203";
    struct Caso {
        const char* nome;
        const char* conteudo;  // nullptr: no file
        std::string depois;
    };
    const Caso casos[] = {
        {"valida", R"({"id":"0123456789abcdef","protegida":"a1b2c3"})", "0123456789abcdef|a1b2c3"},
        {"membro extra", R"({"protegida":"A1B2","outro":[1],"id":"fedcba9876543210"})",
         "fedcba9876543210|a1b2"},
        {"hex impar", R"({"id":"0123456789abcdef","protegida":"a1b"})", antes},
        {"hex invalido", R"({"id":"0123456789abcdef","protegida":"zz"})", antes},
        {"sem id", R"({"protegida":"a1b2"})", antes},
        {"id nao texto", R"({"id":7,"protegida":"a1b2"})", antes},
        {"nao json", "chave", antes},
        {"sem arquivo", nullptr, antes},
    };
    for (const auto& caso : casos) {
        // Stored again for every case, otherwise a key taken from an earlier file would still be
        // there and hide a wrong result.
        ASSERT_TRUE(dados::guardar_chave_backup(t.banco(), std::vector<std::uint8_t>{1, 2, 3},
                                                "aaaaaaaaaaaaaaaa"));
        // The stream is a temporary, so it is flushed and closed at the end of this statement,
        // before the restore reads the file.
        if (caso.conteudo) std::ofstream(arquivo) << caso.conteudo;
        concluir_restauracao(t.banco(), t.pasta());
        EXPECT_EQ(guardada(), caso.depois) << caso.nome;
        // The file must be gone whether its key was taken or refused, so a later start does not
        // process it again.
        EXPECT_FALSE(fs::exists(arquivo)) << caso.nome;
    }
}

TEST_F(ConcluirRestauracao, IdentidadeDaRedeQueNaoAbreAquiEhEsquecida) {
    // The two blobs protect the same bytes and differ only in the configuration folder used, so a
    // different outcome can come only from which vault opens them.
    const std::string deste = protegida_em(t.pasta() / "config");
    const std::string de_outro = protegida_em(t.pasta() / "outro-usuario");
    const std::string impressao(64, 'f');
    struct Caso {
        const char* nome;
        std::string configurar;
        std::string depois;
    };
    // Forgetting the identity sets the role back to 'sozinho' and all seven columns to NULL, but
    // keeps the port. The last case stores an empty blob, which is not NULL in SQLite, and it must
    // be treated like a key that does not open.
    const Caso casos[] = {
        {"sozinho sem identidade", "papel = 'sozinho'", "sozinho|48000|1111111"},
        {"servidor deste computador",
         "papel = 'servidor', cert_der = x'01', chave_protegida = x'" + deste + "'",
         "servidor|48000|0011111"},
        {"servidor de outro computador",
         "papel = 'servidor', cert_der = x'01', chave_protegida = x'" + de_outro + "'",
         "sozinho|48000|1111111"},
        {"caixa de outro computador",
         "papel = 'caixa', cert_der = x'01', chave_protegida = x'" + de_outro +
             "', servidor_endereco = '10.0.0.5:47800', servidor_impressao = '" + impressao +
             "', servidor_nome = 'Servidor', estacao_id = 'e1', pareado_em = 'ontem'",
         "sozinho|48000|1111111"},
        {"chave vazia", "papel = 'servidor', cert_der = x'01', chave_protegida = x''",
         "sozinho|48000|1111111"},
    };
    for (const auto& caso : casos) {
        // Every column is reset first because each case sets only the ones it needs; leftovers
        // from the previous case would change the digits read back.
        executar(
            "UPDATE rede_config SET papel = 'sozinho', cert_der = NULL, chave_protegida = NULL, "
            "servidor_endereco = NULL, servidor_impressao = NULL, servidor_nome = NULL, "
            "estacao_id = NULL, pareado_em = NULL, porta = 48000 WHERE id = 1");
        executar("UPDATE rede_config SET " + caso.configurar + " WHERE id = 1");
        concluir_restauracao(t.banco(), t.pasta());
        EXPECT_EQ(rede(), caso.depois) << caso.nome;
    }
}

}  // namespace
}  // namespace quorvel::app
