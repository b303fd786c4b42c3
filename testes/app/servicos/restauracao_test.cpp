// Staging a restore over a real office database and data folder: the refusals that leave nothing
// behind, the staged pair, the key file beside a pending staging when a step fails, and
// stagings asked at the same time.
#include "app/servicos/restauracao.hpp"

#include <gtest/gtest.h>
#include <sqlite3.h>
#include <sys/stat.h>

#include <fstream>
#include <nlohmann/json.hpp>
#include <thread>

#include "app/servicos/backup_local.hpp"
#include "cofre/cofre.hpp"
#include "dados/loja.hpp"
#include "dominio/hash.hpp"
#include "testes/apoio/comandos_teste.hpp"
#include "testes/apoio/estado_teste.hpp"
#include "testes/apoio/restauracao_teste.hpp"
#include "testes/apoio/variavel_temporaria.hpp"

namespace quorvel::app {
namespace {

namespace fs = std::filesystem;
using testes::Bytes;

// The system's file operations, except that creating one named file, or renaming another one
// to any name, fails.
class ArquivosComFalhas : public so::ArquivosDoSistema {
  public:
    // Both names are bare file names, without a folder, because the overrides compare them with
    // filename().
    ArquivosComFalhas(std::string criar, std::string renomear)
        : criar_(std::move(criar)), renomear_(std::move(renomear)) {}
    // Looks only at the source name; the target plays no part. A refused rename touches nothing on
    // disk, and any other goes to the real operation.
    Resultado<void, std::error_code> renomear(const fs::path& de, const fs::path& para) override {
        if (de.filename() == renomear_) return recusa();
        return so::ArquivosDoSistema::renomear(de, para);
    }
    // Refuses before calling the real operation, so a failed creation leaves no empty or partial
    // file for the staging to clear up.
    Resultado<void, std::error_code> criar(const fs::path& caminho,
                                           std::span<const std::uint8_t> conteudo) override {
        if (caminho.filename() == criar_) return recusa();
        return so::ArquivosDoSistema::criar(caminho, conteudo);
    }

  private:
    static Resultado<void, std::error_code> recusa() {
        return falha_de(std::make_error_code(std::errc::io_error));
    }
    std::string criar_;
    std::string renomear_;
};

// A fixed key of falling bytes, 200, 199, 198 and so on. Being the same in each run, it gives the
// same key id each time.
backup::Chave outra_chave() {
    backup::Chave chave{};
    for (std::size_t i = 0; i < chave.size(); ++i)
        chave[i] = static_cast<std::uint8_t>(200 - i);
    return chave;
}

// Turns bytes into a string so they can be compared with the file contents that
// arquivos_da_restauracao returns.
std::string texto(const Bytes& bytes) {
    return std::string(bytes.begin(), bytes.end());
}

// A database file as bytes: the real image changed by `sql` (`alterar`), or a new database made
// by `sql` with the real image attached as `real`.
Bytes banco_feito_com(const fs::path& pasta, const Bytes& real, bool alterar,
                      const std::string& sql) {
    // The stream is a temporary that is destroyed at the end of the statement. That closes and
    // flushes the file before SQLite opens it.
    const auto escrever = [](const fs::path& caminho, const Bytes& bytes) {
        std::ofstream(caminho, std::ios::binary)
            .write(reinterpret_cast<const char*>(bytes.data()),
                   static_cast<std::streamsize>(bytes.size()));
    };
    const auto caminho_real = pasta / "real.db";
    const auto caminho = pasta / "feito.db";
    escrever(caminho_real, real);
    // When `alterar` is false the file must not exist, so that sqlite3_open starts an empty
    // database there instead of opening an older one.
    fs::remove(caminho);
    if (alterar) escrever(caminho, real);
    sqlite3* db = nullptr;
    EXPECT_EQ(sqlite3_open(caminho.c_str(), &db), SQLITE_OK);
    // The real image is attached only for a new database, so `sql` can copy tables from it, as in
    // SELECT * FROM real.migracoes_aplicadas.
    const std::string tudo =
        alterar ? sql : "ATTACH '" + caminho_real.string() + "' AS real; " + sql;
    EXPECT_EQ(sqlite3_exec(db, tudo.c_str(), nullptr, nullptr, nullptr), SQLITE_OK)
        << sqlite3_errmsg(db);
    // The connection is closed before the file is read, so SQLite has finished writing to it and
    // the bytes are the complete database.
    sqlite3_close(db);
    std::ifstream f(caminho, std::ios::binary);
    Bytes bytes{std::istreambuf_iterator<char>(f), {}};
    fs::remove(caminho);
    fs::remove(caminho_real);
    return bytes;
}

// One sentence for every database that opens but doesn't have the structure expected of this
// program, whatever the difference is.
const std::string kTextoOutroBanco =
    "Este backup não traz um banco de dados do Quorvel que possa ser restaurado.";

// Gives each test an office of its own: a database, its backup key, an image of the data, and a
// folder for the archives to restore.
class Restauracao : public ::testing::Test {
  protected:
    // The members are already built when this body runs, so the key is obtained with
    // XDG_CONFIG_HOME pointing into the test's folder. The image is taken after the key, and so
    // includes anything that obtaining the key wrote to the database.
    Restauracao() {
        t.relogio().definir_utc(testes::momento_utc(2026, 12, 17, 15));
        chave = obter_chave_backup(t.banco()).valor();
        imagem = testes::imagem_do_banco(t.banco(), t.pasta());
        fs::create_directories(externa);
    }

    // The manifest is passed apart from the bytes, so a test can seal a good image under a
    // manifest that says something else about it.
    fs::path gravar(const std::string& nome, const Bytes& bytes, const backup::Chave& com,
                    const backup::Manifesto& manifesto) {
        testes::gravar_backup(externa / nome, bytes, com, manifesto);
        return externa / nome;
    }
    // The plain good archive: the office's own image, key and matching manifest.
    fs::path gravar(const std::string& nome) {
        return gravar(nome, imagem, chave, testes::manifesto_para(imagem, chave));
    }
    // The file operations can be replaced, which is how a test makes one step of the staging fail;
    // by default they are the system's.
    Resultado<backup::Manifesto> preparar(const fs::path& arquivo, const backup::Chave& com,
                                          so::Arquivos& arquivos = so::arquivos_do_sistema()) {
        return preparar_restauracao(t.estado(), arquivos, t.pasta(), arquivo, com);
    }
    // Counts only the .kxbk files. The backups folder may not exist before the first backup, and
    // that counts as zero instead of making directory_iterator throw.
    std::size_t backups_feitos() const {
        const auto pasta = t.pasta() / "backups";
        if (!fs::exists(pasta)) return 0;
        std::size_t n = 0;
        for (const auto& e : fs::directory_iterator(pasta))
            n += e.path().extension() == ".kxbk";
        return n;
    }
    // Only the beginning of the key file: the id and its closing quote, without the closing brace.
    // The protected key follows it and isn't predicted here, so this is compared with starts_with.
    std::string chave_json(const backup::Chave& de) const {
        return R"({"id":")" + backup::calcular_chave_id(de) + "\"";
    }

    // Must stay above the next two members, because their initialisers call t.pasta() and members
    // are built in the order of declaration.
    testes::EstadoTeste t;
    testes::VariavelTemporaria xdg{"XDG_CONFIG_HOME", (t.pasta() / "config").c_str()};
    // The space in the name makes each staging here read its archive through a path that has one.
    fs::path externa = t.pasta() / "pen drive";
    backup::Chave chave{};
    Bytes imagem;
};

TEST_F(Restauracao, RecusasNaoDeixamNadaNaPasta) {
    auto manifesto = testes::manifesto_para(imagem, chave);
    auto outro_produto = manifesto;
    outro_produto.produto = "outro";
    auto esquema_novo = manifesto;
    // One above the newest schema this program knows is the smallest number that must be refused.
    esquema_novo.schema = dados::versao_esquema() + 1;
    const Bytes danificada = testes::imagem_danificada(t.pasta());
    // Databases that pass the integrity check but aren't this program's at their schema.
    const Bytes so_registro = banco_feito_com(
        t.pasta(), imagem, false,
        "CREATE TABLE migracoes_aplicadas AS SELECT * FROM real.migracoes_aplicadas;");
    // The migration register stays whole while a table is gone, so reading the register alone
    // wouldn't notice it.
    const Bytes sem_tabela = banco_feito_com(t.pasta(), imagem, true, "DROP TABLE clientes;");
    // Has a table with the register's name but different columns, so finding the name isn't enough
    // either.
    const Bytes outro_programa = banco_feito_com(
        t.pasta(), imagem, false, "CREATE TABLE migracoes_aplicadas (version INTEGER);");
    // The row for migration 3 is still there with its number; just the checksum differs. The
    // register must therefore be compared by content and not by the list of versions.
    const Bytes texto_mudado =
        banco_feito_com(t.pasta(), imagem, true,
                        "UPDATE migracoes_aplicadas SET checksum = x'00' WHERE version = 3;");
    // Sealed with the office's key, registered as this program's at its schema, but with
    // definitions its migrations don't give.
    const Bytes gatilho_plantado =
        banco_feito_com(t.pasta(), imagem, true, std::string(testes::kGatilhoPlantado));
    const Bytes gatilhos_mudos =
        banco_feito_com(t.pasta(), imagem, true, std::string(testes::kGatilhosQueNuncaDisparam));
    // The statements are built from the office's live loja.db, so the changed table is derived
    // from the schema in use.
    const Bytes clientes_de_uma_coluna = banco_feito_com(
        t.pasta(), imagem, true, testes::sql_clientes_de_uma_coluna(t.pasta() / "loja.db"));

    std::ofstream(externa / "texto.kxbk") << "não sou um backup, mas tenho muitas letras aqui";
    // Starts as a good archive with the right key and manifest, so the one byte changed below is
    // the only reason to refuse it.
    const fs::path adulterado = gravar("adulterado.kxbk");
    {
        // Opening for both reading and writing keeps the contents; writing alone would truncate
        // the file. The write lands on the third byte from the end and leaves the length
        // unchanged.
        std::fstream f(adulterado, std::ios::in | std::ios::out | std::ios::binary);
        f.seekp(-3, std::ios::end);
        f.put('\x55');
    }
    struct Caso {
        const char* nome;
        fs::path arquivo;
        backup::Chave chave;
        std::string esperado;  // the sentence, or its beginning when it ends in "…"
    };
    // The archives are written while this array is built, so all of them exist before the first
    // case runs. Each altered database gets a manifest made from its own bytes. Its hash and key
    // are therefore consistent, and only the contents of the database can cause the refusal.
    const Caso casos[] = {
        {"inexistente", externa / "nao-existe.kxbk", chave, "O arquivo não abre."},
        {"pasta", externa, chave, "O arquivo não abre."},
        {"nao e backup", externa / "texto.kxbk", chave, "Este arquivo não é um backup do Quorvel."},
        {"outra chave", gravar("outra.kxbk"), outra_chave(),
         "Este backup foi feito com outra chave. Informe a chave de recuperação do escritório que "
         "fez o backup."},
        {"outro produto", gravar("produto.kxbk", imagem, chave, outro_produto), chave,
         "Este backup não é do Quorvel."},
        {"esquema novo", gravar("esquema.kxbk", imagem, chave, esquema_novo), chave,
         "Este backup é de uma versão mais nova do programa. Atualize o programa antes de "
         "restaurar."},
        {"adulterado", adulterado, chave, "O arquivo de backup está danificado ou foi alterado."},
        {"só o registro de migrações",
         gravar("registro.kxbk", so_registro, chave, testes::manifesto_para(so_registro, chave)),
         chave, kTextoOutroBanco},
        {"sem uma tabela",
         gravar("sem-tabela.kxbk", sem_tabela, chave, testes::manifesto_para(sem_tabela, chave)),
         chave, kTextoOutroBanco},
        {"outro programa",
         gravar("outro.kxbk", outro_programa, chave, testes::manifesto_para(outro_programa, chave)),
         chave, kTextoOutroBanco},
        {"texto de migração mudado",
         gravar("mudado.kxbk", texto_mudado, chave, testes::manifesto_para(texto_mudado, chave)),
         chave, kTextoOutroBanco},
        {"gatilho plantado",
         gravar("gatilho.kxbk", gatilho_plantado, chave,
                testes::manifesto_para(gatilho_plantado, chave)),
         chave, kTextoOutroBanco},
        {"gatilhos que nunca disparam",
         gravar("mudos.kxbk", gatilhos_mudos, chave, testes::manifesto_para(gatilhos_mudos, chave)),
         chave, kTextoOutroBanco},
        {"clientes de uma coluna",
         gravar("clientes.kxbk", clientes_de_uma_coluna, chave,
                testes::manifesto_para(clientes_de_uma_coluna, chave)),
         chave, kTextoOutroBanco},
        {"integridade",
         gravar("integridade.kxbk", danificada, chave, testes::manifesto_para(danificada, chave)),
         chave, "Os dados gravados estão inválidos: banco danificado: …"},
    };
    for (const auto& caso : casos) {
        auto r = preparar(caso.arquivo, caso.chave);
        ASSERT_FALSE(r) << caso.nome;
        // The ellipsis takes three bytes in UTF-8, hence the 3 removed from the length. What
        // follows it in the real message is the detail of the damage, which isn't compared.
        if (caso.esperado.ends_with("…"))
            EXPECT_TRUE(r.erro().starts_with(caso.esperado.substr(0, caso.esperado.size() - 3)))
                << caso.nome << ": " << r.erro();
        else
            EXPECT_EQ(r.erro(), caso.esperado) << caso.nome;
        // Checked after each case, because the cases share one folder and a leftover would
        // otherwise be blamed on a later one.
        EXPECT_TRUE(testes::arquivos_da_restauracao(t.pasta()).empty()) << caso.nome;
        // The backup of the current data must come after the archive has been accepted, so a
        // refused file doesn't produce one.
        EXPECT_EQ(backups_feitos(), 0u) << caso.nome;
    }
}

TEST_F(Restauracao, ArquivoDeEsquemaAntigoFicaPreparadoComAChaveProtegida) {
    auto manifesto = testes::manifesto_para(imagem, chave);
    // Only the manifest's number changes; the bytes are still the office's image. A number above
    // the program's own is refused in the test before, while this one must pass.
    manifesto.schema = 30;
    auto r = preparar(gravar("antigo.kxbk", imagem, chave, manifesto), chave);
    ASSERT_TRUE(r) << r.erro();
    // The caller gets the manifest as it was sealed, with its own schema number, and not one
    // updated to the program's.
    EXPECT_EQ(*r, manifesto);

    const auto arquivos = testes::arquivos_da_restauracao(t.pasta());
    ASSERT_EQ(arquivos.size(), 2u);
    // The staged database is already decrypted: byte for byte the image that went into the
    // archive.
    EXPECT_EQ(arquivos.at("loja.db.restaurar"), texto(imagem));
    // The ordered parser keeps the members as written, so the check that "id" comes first means
    // something. chave_json relies on that order.
    const auto json = nlohmann::ordered_json::parse(arquivos.at("loja.db.restaurar.chave"));
    ASSERT_EQ(json.size(), 2u);
    EXPECT_EQ(json.begin().key(), "id");
    EXPECT_EQ(json["id"], backup::calcular_chave_id(chave));
    // The key isn't stored in the clear: "protegida" is the hex text of a sealed value, which the
    // vault must open again.
    auto aberta =
        cofre::abrir_do_cofre(dominio::de_hex(json["protegida"].get<std::string>()).value());
    ASSERT_TRUE(aberta);
    // The form with four iterators also compares the lengths, so a key cut short doesn't pass.
    EXPECT_TRUE(std::equal(aberta->begin(), aberta->end(), chave.begin(), chave.end()));
    for (const char* nome : {"loja.db.restaurar", "loja.db.restaurar.chave"}) {
        struct stat info {};
        ASSERT_EQ(stat((t.pasta() / nome).c_str(), &info), 0);
        // The mask drops the file type bits from st_mode. Only the owner may read the pair, since
        // one half is the decrypted database and the other carries the key.
        EXPECT_EQ(info.st_mode & 0777, 0600u) << nome;
    }
    // The safety backup of the current data, which stays in use.
    ASSERT_EQ(backups_feitos(), 1u);
    // Reads the first entry of the folder, which the count above has shown to exist.
    EXPECT_TRUE(fs::directory_iterator(t.pasta() / "backups")
                    ->path()
                    .string()
                    .ends_with("_antes-de-restaurar.kxbk"));
}

TEST_F(Restauracao, ArquivoDaChaveAoLadoDeUmaPreparacaoPendente) {
    // The same archive serves all six cases, so any difference in the result comes from the
    // pending pair and the failing step.
    const fs::path arquivo = gravar("bom.kxbk");
    const std::string nova = chave_json(chave);
    struct Caso {
        const char* nome;
        bool pendente;     // an earlier staging waits for the next start
        bool falha_chave;  // writing the key file fails
        bool falha_nome;   // renaming the staged database into place fails
    };
    // Each of the three outcomes, success, key failure and rename failure, runs once without and
    // once with a pending pair.
    const Caso casos[] = {
        {"nenhuma", false, false, false},       {"pendente", true, false, false},
        {"chave falha", false, true, false},    {"chave falha com pendente", true, true, false},
        {"renomear falha", false, false, true}, {"renomear falha com pendente", true, false, true},
    };
    for (const auto& caso : casos) {
        // The cases share a folder, so each begins by removing what the one before it left.
        for (const auto& [nome, conteudo] : testes::arquivos_da_restauracao(t.pasta()))
            fs::remove(t.pasta() / nome);
        // The contents are plain words that no staging would write, so an untouched or restored
        // pair can't be mistaken for a new one.
        if (caso.pendente) {
            std::ofstream(t.pasta() / "loja.db.restaurar") << "banco pendente";
            std::ofstream(t.pasta() / "loja.db.restaurar.chave") << "chave pendente";
        }
        // The names follow the steps of the staging: the key file is created under its final name,
        // and the database is renamed from its .tmp name. If those names change, the injected
        // failure no longer happens and the case stops at ASSERT_FALSE.
        ArquivosComFalhas arquivos(caso.falha_chave ? "loja.db.restaurar.chave" : "",
                                   caso.falha_nome ? "loja.db.restaurar.tmp" : "");
        auto r = preparar(arquivo, chave, arquivos);
        const auto depois = testes::arquivos_da_restauracao(t.pasta());
        // Without a failure the result is the same with or without a pending pair: the new staging
        // replaces both files and leaves nothing else.
        if (!caso.falha_chave && !caso.falha_nome) {
            ASSERT_TRUE(r) << caso.nome << ": " << r.erro();
            ASSERT_EQ(depois.size(), 2u) << caso.nome;
            EXPECT_EQ(depois.at("loja.db.restaurar"), texto(imagem)) << caso.nome;
            EXPECT_TRUE(depois.at("loja.db.restaurar.chave").starts_with(nova)) << caso.nome;
            continue;
        }
        ASSERT_FALSE(r) << caso.nome;
        // The user gets one general sentence whichever step failed; the system's error isn't part
        // of it.
        EXPECT_EQ(r.erro(), "Não foi possível preparar a restauração.") << caso.nome;
        // Only what this staging made is gone; a pending pair is back as it was.
        std::map<std::string, std::string> esperado;
        if (caso.pendente)
            esperado = {{"loja.db.restaurar", "banco pendente"},
                        {"loja.db.restaurar.chave", "chave pendente"}};
        // Comparing the whole map also catches a forgotten .tmp file or a key file left without
        // its database, as well as wrong contents.
        EXPECT_EQ(depois, esperado) << caso.nome;
    }
}

TEST_F(Restauracao, PreparacoesAoMesmoTempoDeixamUmParQueCombina) {
    // A second archive: another office's data under another key.
    ASSERT_TRUE(dados::gravar_nome_loja(t.banco(), "Outro Escritório").ok());
    // Taken after the office's name was changed, so the two images differ and the test can tell
    // which one was staged.
    const Bytes imagem_b = testes::imagem_do_banco(t.banco(), t.pasta());
    const auto chave_b = outra_chave();
    const fs::path a = gravar("a.kxbk");
    const fs::path b =
        gravar("b.kxbk", imagem_b, chave_b, testes::manifesto_para(imagem_b, chave_b));

    std::vector<std::thread> fios;
    // Holds char and not bool, because vector<bool> packs several values into one byte, and
    // threads writing neighbouring ones would race. Here each thread writes an element of its own.
    std::vector<char> ok(6, 0);
    // Even numbers stage archive a and odd ones b, three of each. The lambda copies i, since the
    // loop changes it while the threads run.
    for (std::size_t i = 0; i < ok.size(); ++i)
        fios.emplace_back(
            [&, i] { ok[i] = preparar(i % 2 ? b : a, i % 2 ? chave_b : chave).ok(); });
    // Every thread has to end before the results or the folder are read.
    for (auto& f : fios)
        f.join();
    for (char cada : ok)
        EXPECT_TRUE(cada);
    const auto depois = testes::arquivos_da_restauracao(t.pasta());
    ASSERT_EQ(depois.size(), 2u);
    // Any of the six may finish last, so the winner isn't fixed. What matters is that the key file
    // belongs to the same archive as the database.
    const bool de_a = depois.at("loja.db.restaurar") == texto(imagem);
    // Looks redundant when a won, but when the file is neither image `de_a` is false and the
    // comparison with the second one fails. That is how a mixed or partial file is caught.
    EXPECT_EQ(depois.at("loja.db.restaurar"), texto(de_a ? imagem : imagem_b));
    EXPECT_TRUE(
        depois.at("loja.db.restaurar.chave").starts_with(chave_json(de_a ? chave : chave_b)));
}

}  // namespace
}  // namespace quorvel::app
