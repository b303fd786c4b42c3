/*
 * Prepares the inputs of restore tests and reads back the files a restore leaves. A database image
 * is held as bytes, either a faithful copy or one with damaged indexes; manifesto_para describes
 * it and gravar_backup seals image and manifest into a file, both with the same key. The SQL
 * scripts here change a database's schema in chosen ways, and alterar_banco can apply them to a
 * database file.
 */
#include "testes/apoio/restauracao_teste.hpp"

#include <sqlite3.h>

#include <fstream>
#include <sstream>
#include <stdexcept>

#include "backup/fluxo.hpp"
#include "backup/gravacao.hpp"
#include "dados/backup.hpp"

namespace quorvel::testes {

namespace {

Bytes ler_bytes(const std::filesystem::path& caminho) {
    std::ifstream f(caminho, std::ios::binary);
    return Bytes(std::istreambuf_iterator<char>(f), {});
}

void executar(sqlite3* db, const char* sql) {
    if (sqlite3_exec(db, sql, nullptr, nullptr, nullptr) != SQLITE_OK)
        throw std::runtime_error(sqlite3_errmsg(db));
}

// Returns the first column of the first row; a query with no row throws, and the value must not be
// NULL.
std::string texto_de(sqlite3* db, const char* sql) {
    sqlite3_stmt* stmt = nullptr;
    sqlite3_prepare_v2(db, sql, -1, &stmt, nullptr);
    if (sqlite3_step(stmt) != SQLITE_ROW) throw std::runtime_error(sqlite3_errmsg(db));
    std::string texto = reinterpret_cast<const char*>(sqlite3_column_text(stmt, 0));
    sqlite3_finalize(stmt);
    return texto;
}

}  // namespace

Bytes imagem_do_banco(dados::Banco& banco, const std::filesystem::path& pasta) {
    const auto copia = pasta / "imagem-do-banco.db";
    // VACUUM INTO refuses a target that already has content, so a leftover from an earlier run
    // goes first.
    std::filesystem::remove(copia);
    if (!dados::copiar_banco(banco, copia)) throw std::runtime_error("VACUUM INTO falhou");
    Bytes bytes = ler_bytes(copia);
    std::filesystem::remove(copia);
    return bytes;
}

Bytes imagem_danificada(const std::filesystem::path& pasta) {
    const auto caminho = pasta / "danificado.db";
    std::filesystem::remove(caminho);
    sqlite3* db = nullptr;
    sqlite3_open(caminho.c_str(), &db);
    executar(db, R"(
        CREATE TABLE t (x); CREATE INDEX ti ON t (x);
        CREATE TABLE u (y); CREATE INDEX ui ON u (y);
        INSERT INTO t VALUES (1), (2), (3); INSERT INTO u VALUES (7);)");
    // Both roots are read before either is changed, or the second update would write back the
    // value just set.
    const std::string raiz_ti =
        texto_de(db, "SELECT rootpage FROM sqlite_schema WHERE name = 'ti'");
    const std::string raiz_ui =
        texto_de(db, "SELECT rootpage FROM sqlite_schema WHERE name = 'ui'");
    const std::string trocar =
        "PRAGMA writable_schema = ON;"
        "UPDATE sqlite_schema SET rootpage = " +
        raiz_ui +
        " WHERE name = 'ti';"
        "UPDATE sqlite_schema SET rootpage = " +
        raiz_ti +
        " WHERE name = 'ui';"
        "PRAGMA writable_schema = OFF;";
    executar(db, trocar.c_str());
    // Closed before the file is read, so the bytes are those of a finished database.
    sqlite3_close(db);
    Bytes bytes = ler_bytes(caminho);
    std::filesystem::remove(caminho);
    return bytes;
}

// The update has no WHERE, so the first audit row inserted afterwards gives every user the profile
// 'dono'.
const std::string_view kGatilhoPlantado = R"(
CREATE TRIGGER promover AFTER INSERT ON auditoria
BEGIN
    UPDATE usuarios SET perfil = 'dono';
END;)";

// The triggers come back with the same names and a RAISE body, but WHEN 0 is never true, so
// updates and deletes go through. The DROPs need both triggers to exist already.
const std::string_view kGatilhosQueNuncaDisparam = R"(
DROP TRIGGER auditoria_sem_update;
DROP TRIGGER auditoria_sem_delete;
CREATE TRIGGER auditoria_sem_update BEFORE UPDATE ON auditoria WHEN 0
BEGIN
    SELECT RAISE(ABORT, 'a auditoria não pode ser alterada');
END;
CREATE TRIGGER auditoria_sem_delete BEFORE DELETE ON auditoria WHEN 0
BEGIN
    SELECT RAISE(ABORT, 'a auditoria não pode ser apagada');
END;)";

// Only reads `banco` and returns a script. Dropping the table also drops its indexes and triggers,
// so the script makes each again under its own name over the lone id column, with triggers that do
// nothing.
std::string sql_clientes_de_uma_coluna(const std::filesystem::path& banco) {
    sqlite3* db = nullptr;
    if (sqlite3_open_v2(banco.c_str(), &db, SQLITE_OPEN_READONLY, nullptr) != SQLITE_OK) {
        sqlite3_close(db);
        throw std::runtime_error("o banco não abre: " + banco.string());
    }
    std::string sql =
        "PRAGMA foreign_keys = OFF; DROP TABLE clientes;"
        "CREATE TABLE clientes (id INTEGER PRIMARY KEY);";
    sqlite3_stmt* stmt = nullptr;
    // Indexes that SQLite makes itself for UNIQUE or PRIMARY KEY have a NULL sql, and their
    // reserved names can't be used in CREATE INDEX.
    sqlite3_prepare_v2(db,
                       "SELECT type, name FROM sqlite_schema WHERE tbl_name = 'clientes' "
                       "AND type IN ('index', 'trigger') AND sql IS NOT NULL",
                       -1, &stmt, nullptr);
    while (stmt && sqlite3_step(stmt) == SQLITE_ROW) {
        const std::string tipo = reinterpret_cast<const char*>(sqlite3_column_text(stmt, 0));
        const std::string nome = reinterpret_cast<const char*>(sqlite3_column_text(stmt, 1));
        sql += tipo == "index"
                   ? "CREATE INDEX " + nome + " ON clientes (id);"
                   : "CREATE TRIGGER " + nome + " BEFORE DELETE ON clientes BEGIN SELECT 1; END;";
    }
    sqlite3_finalize(stmt);
    sqlite3_close(db);
    return sql;
}

void alterar_banco(const std::filesystem::path& arquivo, std::string_view sql) {
    sqlite3* db = nullptr;
    if (sqlite3_open(arquivo.c_str(), &db) != SQLITE_OK) {
        sqlite3_close(db);
        throw std::runtime_error("o banco não abre: " + arquivo.string());
    }
    try {
        // The copy supplies the terminating zero that a string_view doesn't promise.
        executar(db, std::string(sql).c_str());
    } catch (...) {
        sqlite3_close(db);
        throw;
    }
    sqlite3_close(db);
}

// Size, digest and key id are worked out from the arguments, so they match the image and key
// given; the origin, date and program version are fixed.
backup::Manifesto manifesto_para(const Bytes& imagem, const backup::Chave& chave) {
    return {"quorvel",
            "2026-11-30T18:00:00Z",
            "1.0.0",
            dados::versao_esquema(),
            "OUTRO-PC",
            "Escritório de Origem",
            imagem.size(),
            backup::sha256_hex(imagem),
            backup::calcular_chave_id(chave)};
}

void gravar_backup(const std::filesystem::path& arquivo, const Bytes& imagem,
                   const backup::Chave& chave, const backup::Manifesto& manifesto) {
    backup::FonteMemoria fonte(imagem);
    backup::DestinoMemoria destino;
    // Sealing goes to memory first, so a failure throws before `arquivo` is touched.
    if (!backup::selar_backup(fonte, manifesto, chave, destino))
        throw std::runtime_error("o arquivo de teste não foi selado");
    std::ofstream(arquivo, std::ios::binary)
        .write(reinterpret_cast<const char*>(destino.bytes.data()),
               static_cast<std::streamsize>(destino.bytes.size()));
}

std::map<std::string, std::string> arquivos_da_restauracao(const std::filesystem::path& pasta) {
    std::map<std::string, std::string> arquivos;
    for (const auto& entrada : std::filesystem::directory_iterator(pasta)) {
        const std::string nome = entrada.path().filename().string();
        // "loja.db" itself is left out, while "loja.db.restaurar" and longer names that start with
        // it are kept, with or without a leading dot.
        if (!nome.starts_with("loja.db.restaurar") && !nome.starts_with(".loja.db.restaurar"))
            continue;
        std::ifstream f(entrada.path(), std::ios::binary);
        std::stringstream s;
        s << f.rdbuf();
        arquivos[nome] = s.str();
    }
    return arquivos;
}

}  // namespace quorvel::testes
