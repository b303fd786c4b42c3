/*
 * Checks how a restored database waiting in a data folder is swapped in for the current one, and
 * how the swap is undone when a rename fails. Each table row gives a folder's contents, the names
 * whose renames fail, and the expected result and contents afterwards. The loop writes that
 * folder, runs aplicar_restauracao_pendente on it with a failing file layer and a stopped clock,
 * then compares the whole folder. A second test uses the real file layer on an entry that is a
 * directory.
 */
#include "app/inicio/restauracao.hpp"

#include <gtest/gtest.h>

#include <fstream>
#include <map>
#include <set>
#include <sstream>

#include "testes/apoio/banco_temporario.hpp"

namespace quorvel::app {
namespace {

using Arquivos = std::map<std::string, std::string>;  // name -> content

// The system's file operations, except that renames from the named files fail.
class ArquivosComFalhas : public so::ArquivosDoSistema {
  public:
    explicit ArquivosComFalhas(std::set<std::string> falham) : falham_(std::move(falham)) {}
    // Only the name being moved away from is looked up, so one row can let a file go out and block
    // its way back: listing kAntigo stops the return to loja.db, not the move from it.
    Resultado<void, std::error_code> renomear(const std::filesystem::path& de,
                                              const std::filesystem::path& para) override {
        // Fails before the disk is touched, so both names stay as they were and the folder shows
        // only what the caller did about the error.
        if (falham_.count(de.filename().string()))
            return falha_de(std::make_error_code(std::errc::permission_denied));
        return so::ArquivosDoSistema::renomear(de, para);
    }

  private:
    // Bare file names without a folder, because each row runs in its own temporary directory.
    std::set<std::string> falham_;
};

// Binary mode keeps the text byte for byte, and the temporary stream closes at the end of the
// statement, so the file is complete before the next step reads or renames it.
void escrever(const std::filesystem::path& caminho, const std::string& conteudo) {
    std::ofstream(caminho, std::ios::binary) << conteudo;
}

// Takes in every entry, so a leftover or lost file makes the comparison fail as surely as a
// changed one. The map sorts by name, which hides the order the directory is listed in.
Arquivos conteudo_da_pasta(const std::filesystem::path& pasta) {
    Arquivos arquivos;
    for (const auto& entrada : std::filesystem::directory_iterator(pasta)) {
        std::ifstream f(entrada.path(), std::ios::binary);
        // A new stream for each file: inserting an empty file sets its fail bit, which would carry
        // over to the next file if the stream were shared.
        std::stringstream s;
        s << f.rdbuf();
        arquivos[entrada.path().filename().string()] = s.str();
    }
    return arquivos;
}

// 2026-03-05T14:07:09Z
const auto kInstante = std::chrono::system_clock::time_point(std::chrono::seconds(1772719629));
// kInstante in UTC with hyphens in place of the colons. The companions' suffix goes after the
// whole name, as in kAntigo + "-wal", because SQLite looks for a database's log under that
// database's own name.
const std::string kAntigo = "loja.db.antes-da-restauracao-2026-03-05T14-07-09Z";
// Set aside by an earlier start that was killed before it moved the database's companions.
const std::string kGuardadoAntes = "loja.db.antes-da-restauracao-2026-03-05T14-06-00Z";
const std::string kTextoAbrir = "Não foi possível abrir o banco de dados do escritório.";

// The result has three values: true when the staged file became loja.db, false when the folder is
// left with its old database or none, and none when the old database couldn't be put back whole.
struct Caso {
    std::string nome;
    Arquivos antes;
    std::set<std::string> falham;   // renames from these names fail
    std::optional<bool> resultado;  // none: the start stops with the Abrir text
    Arquivos depois;
};

TEST(RestauracaoPendente, TabelaDeSituacoesDaPasta) {
    // The log and the shared memory file weigh differently. A -wal may hold committed data, so if
    // it can't move the database goes back, and if it can't return the result is an error. SQLite
    // can rebuild a -shm, so its failures are ignored. With {"loja.db.restaurar", kAntigo +
    // "-wal"} failing, loja.db and its log go out, the staged file is refused, loja.db returns but
    // the log doesn't: no result.
    const Caso casos[] = {
        {"nada a restaurar",
         {{"loja.db", "atual"}, {"loja.db-wal", "wal"}},
         {},
         false,
         {{"loja.db", "atual"}, {"loja.db-wal", "wal"}}},
        {"banco e wal sem shm",
         {{"loja.db", "atual"}, {"loja.db-wal", "wal"}, {"loja.db.restaurar", "novo"}},
         {},
         true,
         {{"loja.db", "novo"}, {kAntigo, "atual"}, {kAntigo + "-wal", "wal"}}},
        {"banco, wal e shm",
         {{"loja.db", "atual"},
          {"loja.db-wal", "wal"},
          {"loja.db-shm", "shm"},
          {"loja.db.restaurar", "novo"}},
         {},
         true,
         {{"loja.db", "novo"},
          {kAntigo, "atual"},
          {kAntigo + "-wal", "wal"},
          {kAntigo + "-shm", "shm"}}},
        {"sem banco atual", {{"loja.db.restaurar", "novo"}}, {}, true, {{"loja.db", "novo"}}},
        {"início morto antes do wal: o wal segue o banco guardado antes",
         {{"loja.db.restaurar", "novo"},
          {"loja.db-wal", "wal"},
          {"loja.db-shm", "shm"},
          {kGuardadoAntes, "atual"},
          {"loja.db.antes-da-restauracao-2026-01-01T00-00-00Z", "mais antigo"}},
         {},
         true,
         {{"loja.db", "novo"},
          {kGuardadoAntes, "atual"},
          {kGuardadoAntes + "-wal", "wal"},
          {kGuardadoAntes + "-shm", "shm"},
          {"loja.db.antes-da-restauracao-2026-01-01T00-00-00Z", "mais antigo"}}},
        {"wal sem banco e sem banco guardado: posto de lado",
         {{"loja.db.restaurar", "novo"}, {"loja.db-wal", "wal"}},
         {},
         true,
         {{"loja.db", "novo"}, {kAntigo + "-wal", "wal"}}},
        {"só o banco, sem companheiros",
         {{"loja.db", "atual"}, {"loja.db.restaurar", "novo"}},
         {},
         true,
         {{"loja.db", "novo"}, {kAntigo, "atual"}}},
        {"o banco atual não sai do lugar",
         {{"loja.db", "atual"}, {"loja.db-wal", "wal"}, {"loja.db.restaurar", "novo"}},
         {"loja.db"},
         false,
         {{"loja.db", "atual"}, {"loja.db-wal", "wal"}, {"loja.db.restaurar", "novo"}}},
        {"o shm não sai do lugar: ignorado",
         {{"loja.db", "atual"},
          {"loja.db-wal", "wal"},
          {"loja.db-shm", "shm"},
          {"loja.db.restaurar", "novo"}},
         {"loja.db-shm"},
         true,
         {{"loja.db", "novo"},
          {"loja.db-shm", "shm"},
          {kAntigo, "atual"},
          {kAntigo + "-wal", "wal"}}},
        {"o wal não sai do lugar: o banco volta",
         {{"loja.db", "atual"},
          {"loja.db-wal", "wal"},
          {"loja.db-shm", "shm"},
          {"loja.db.restaurar", "novo"}},
         {"loja.db-wal"},
         false,
         {{"loja.db", "atual"},
          {"loja.db-wal", "wal"},
          {"loja.db-shm", "shm"},
          {"loja.db.restaurar", "novo"}}},
        {"o wal não sai e o banco não volta",
         {{"loja.db", "atual"}, {"loja.db-wal", "wal"}, {"loja.db.restaurar", "novo"}},
         {"loja.db-wal", kAntigo},
         std::nullopt,
         {{kAntigo, "atual"}, {"loja.db-wal", "wal"}, {"loja.db.restaurar", "novo"}}},
        {"o restaurado não entra: os antigos voltam",
         {{"loja.db", "atual"},
          {"loja.db-wal", "wal"},
          {"loja.db-shm", "shm"},
          {"loja.db.restaurar", "novo"}},
         {"loja.db.restaurar"},
         false,
         {{"loja.db", "atual"},
          {"loja.db-wal", "wal"},
          {"loja.db-shm", "shm"},
          {"loja.db.restaurar", "novo"}}},
        {"o restaurado não entra e o wal não volta",
         {{"loja.db", "atual"}, {"loja.db-wal", "wal"}, {"loja.db.restaurar", "novo"}},
         {"loja.db.restaurar", kAntigo + "-wal"},
         std::nullopt,
         {{"loja.db", "atual"}, {kAntigo + "-wal", "wal"}, {"loja.db.restaurar", "novo"}}},
        {"o restaurado não entra e o shm não volta: ignorado",
         {{"loja.db", "atual"},
          {"loja.db-wal", "wal"},
          {"loja.db-shm", "shm"},
          {"loja.db.restaurar", "novo"}},
         {"loja.db.restaurar", kAntigo + "-shm"},
         false,
         {{"loja.db", "atual"},
          {"loja.db-wal", "wal"},
          {kAntigo + "-shm", "shm"},
          {"loja.db.restaurar", "novo"}}},
        {"o restaurado não entra e não havia banco",
         {{"loja.db.restaurar", "novo"}},
         {"loja.db.restaurar"},
         false,
         {{"loja.db.restaurar", "novo"}}},
        {"o nome de guarda já existe: nada é substituído",
         {{"loja.db", "atual"}, {kAntigo, "guardado antes"}, {"loja.db.restaurar", "novo"}},
         {},
         false,
         {{"loja.db", "atual"}, {kAntigo, "guardado antes"}, {"loja.db.restaurar", "novo"}}},
        {"o wal de guarda já existe: o banco volta",
         {{"loja.db", "atual"},
          {"loja.db-wal", "wal"},
          {kAntigo + "-wal", "wal antigo"},
          {"loja.db.restaurar", "novo"}},
         {},
         false,
         {{"loja.db", "atual"},
          {"loja.db-wal", "wal"},
          {kAntigo + "-wal", "wal antigo"},
          {"loja.db.restaurar", "novo"}}},
    };
    for (const auto& caso : casos) {
        SCOPED_TRACE(caso.nome);
        testes::PastaTemporaria pasta;
        for (const auto& [nome, conteudo] : caso.antes)
            escrever(pasta / nome, conteudo);
        ArquivosComFalhas arquivos(caso.falham);
        // A stopped clock makes the set-aside name come out as kAntigo on any day the test runs.
        base::RelogioFalso relogio(kInstante);

        auto resultado = aplicar_restauracao_pendente(pasta.caminho(), arquivos, relogio);

        // Tells an error from a plain false: both leave the staged file unused, but only the error
        // carries kTextoAbrir.
        if (caso.resultado) {
            ASSERT_TRUE(resultado.ok()) << resultado.erro();
            EXPECT_EQ(*resultado, *caso.resultado);
        } else {
            ASSERT_FALSE(resultado.ok());
            EXPECT_EQ(resultado.erro(), kTextoAbrir);
        }
        // Compared after failures too, since the contents show that no file was lost or
        // overwritten on the way back.
        EXPECT_EQ(conteudo_da_pasta(pasta.caminho()), caso.depois);
    }
}

// A directory under the staged name shows that the check asks whether an entry exists, not whether
// it is a regular file. A rename moves a directory just as well, so the swap goes through.
TEST(RestauracaoPendente, EntradaDeQualquerTipoContaComoExistente) {
    testes::PastaTemporaria pasta;
    std::filesystem::create_directory(pasta / "loja.db.restaurar");
    escrever(pasta / "loja.db", "atual");
    base::RelogioFalso relogio(kInstante);
    auto resultado =
        aplicar_restauracao_pendente(pasta.caminho(), so::arquivos_do_sistema(), relogio);
    ASSERT_TRUE(resultado.ok());
    // The entry was taken as a staged restore: the old database was set aside and the folder
    // moved into its place.
    EXPECT_TRUE(*resultado);
    EXPECT_TRUE(std::filesystem::is_directory(pasta / "loja.db"));
    EXPECT_TRUE(std::filesystem::exists(pasta / kAntigo));
}

}  // namespace
}  // namespace quorvel::app
