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
    sqlite3_close(db);
    Bytes bytes = ler_bytes(caminho);
    std::filesystem::remove(caminho);
    return bytes;
}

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
