/*
 * Puts a user into the database through the program's pool, and runs raw SQL on a database file
 * through a SQLite handle of its own. criar_usuario_teste() hashes the password, inserts the row
 * and then redoes the seal, which needs the new row's id. A failure at one of these steps leaves
 * as an exception carrying the underlying message.
 */
#include "testes/apoio/usuarios_teste.hpp"

#include <stdexcept>

#include "dados/selo.hpp"
#include "dados/sqlite.hpp"
#include "dominio/senha.hpp"

namespace quorvel::testes {

std::int64_t criar_usuario_teste(dados::Banco& banco, const NovoUsuarioTeste& usuario) {
    auto hash = dominio::gerar_hash_senha(usuario.senha);
    if (!hash) throw std::runtime_error(hash.erro());
    auto id = dados::consultar([&] {
        auto con = banco.conexao();
        con.preparar(
               "INSERT INTO usuarios (login, nome, perfil, senha_hash, ativo, permissoes) "
               "VALUES (?1, ?2, ?3, ?4, ?5, ?6)")
            .com(usuario.login, usuario.nome, std::string(dominio::nome_do_perfil(usuario.perfil)),
                 *hash, usuario.ativo, dominio::texto_lista_permissoes(usuario.permissoes))
            .executar();
        return con.ultimo_id();
    });
    if (!id) throw std::runtime_error(id.erro().depuracao());
    if (auto selado = dados::refazer_selo_usuario(banco, *id); !selado)
        throw std::runtime_error(selado.erro().depuracao());
    return *id;
}

ConexaoCrua::ConexaoCrua(const std::filesystem::path& arquivo) {
    if (sqlite3_open_v2(arquivo.c_str(), &db_, SQLITE_OPEN_READWRITE, nullptr) != SQLITE_OK) {
        std::string mensagem = db_ ? sqlite3_errmsg(db_) : "sem memória";
        // A failed open can still leave a handle, and the destructor does not run when the
        // constructor throws, so it is closed here, after its message was copied.
        sqlite3_close(db_);
        throw std::runtime_error("não foi possível abrir " + arquivo.string() + ": " + mensagem);
    }
    sqlite3_busy_timeout(db_, 5000);
}

ConexaoCrua::~ConexaoCrua() {
    sqlite3_close(db_);
}

void ConexaoCrua::executar(std::string_view sql) {
    // sqlite3_exec needs a terminating NUL, which a string_view does not promise.
    std::string texto(sql);
    char* erro = nullptr;
    if (sqlite3_exec(db_, texto.c_str(), nullptr, nullptr, &erro) != SQLITE_OK) {
        std::string mensagem = erro ? erro : "erro";
        sqlite3_free(erro);
        throw std::runtime_error(mensagem + " em: " + texto);
    }
}

}  // namespace quorvel::testes
