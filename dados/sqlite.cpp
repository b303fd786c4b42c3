/*
 * Wraps SQLite handles in objects that release them on scope exit and turns failing result codes
 * into ErroSql. A Conexao is borrowed from the pool, and Comando and Transacao work on its handle,
 * so they must be destroyed before it; declaring them after it ensures that. Failures start in
 * lancar, unwind through these destructors and reach erro_dados, which chooses between a sentence
 * for the user and a technical error.
 */
#include "dados/sqlite.hpp"

#include <sqlite3.h>

#include "dados/pool.hpp"

namespace quorvel::dados {

namespace {

// When the code is not the connection's latest, the generic text for the code is used. That text
// names no column, so erro_dados can't match a uniqueness rule with it. ErroSql copies the
// message, which the next call on the connection may overwrite.
[[noreturn]] void lancar(sqlite3* db, int codigo) {
    // The connection's message describes the failure only when it is still the last one.
    const char* mensagem =
        db && sqlite3_extended_errcode(db) == codigo ? sqlite3_errmsg(db) : sqlite3_errstr(codigo);
    throw ErroSql(codigo, mensagem ? mensagem : "erro desconhecido");
}

const char* nome_coluna(sqlite3_stmt* stmt, int coluna) {
    const char* nome = sqlite3_column_name(stmt, coluna);
    return nome ? nome : "?";
}

}  // namespace

// The description is built from the member, since the parameter has already been moved from;
// mensagem_ must therefore stay declared before descricao_. Message "disk I/O error" with code 10
// gives "disk I/O error (código 10)".
ErroSql::ErroSql(int codigo, std::string mensagem, bool do_banco)
    : codigo_(codigo),
      mensagem_(std::move(mensagem)),
      do_banco_(do_banco),
      descricao_(mensagem_ + " (código " + std::to_string(codigo) + ")") {}

ErroDados erro_dados(const ErroSql& erro, const MapaErros& mapa) {
    // Errors raised by this layer itself, such as a NULL in a required column, skip the sentences
    // and become Consulta.
    if (erro.do_banco()) {
        const std::string& mensagem = erro.mensagem();
        if (mensagem.find("UNIQUE") != std::string::npos) {
            for (const auto& regra : mapa.unicas) {
                // A substring search where the first match wins: "UNIQUE constraint failed:
                // usuarios.login" matches the rule "usuarios.login". If one rule's column begins
                // with another's whole name, the longer must come first.
                if (mensagem.find(regra.coluna) != std::string::npos)
                    return ErroDados::invalido(std::string(regra.frase));
            }
        }
        if (!mapa.estrangeira.empty() && mensagem.find("FOREIGN KEY") != std::string::npos)
            return ErroDados::invalido(std::string(mapa.estrangeira));
        for (const auto& frase : mapa.gatilhos) {
            // The whole message is returned, so a trigger may add details after the known
            // beginning.
            if (mensagem.starts_with(frase)) return ErroDados::invalido(mensagem);
        }
        if (!mapa.checagem.empty() && mensagem.find("CHECK") != std::string::npos)
            return ErroDados::invalido(std::string(mapa.checagem));
    }
    return ErroDados::consulta(erro.what());
}

// Comando ------------------------------------------------------------------------------------

Comando::Comando(Conexao& conexao, std::string_view sql) : db_(conexao.nativa()), stmt_(nullptr) {
    const char* resto = nullptr;
    int rc = sqlite3_prepare_v2(db_, sql.data(), static_cast<int>(sql.size()), &stmt_, &resto);
    // The destructor does not run when a constructor throws, but SQLite leaves the handle null on
    // failure, so nothing leaks.
    if (rc != SQLITE_OK) lancar(db_, rc);
    // Text holding only blanks or comments prepares without an error and yields no statement.
    if (!stmt_) throw ErroSql(SQLITE_MISUSE, "comando SQL vazio", false);
}

Comando::~Comando() {
    if (stmt_) sqlite3_finalize(stmt_);
}

Comando::Comando(Comando&& outro) noexcept
    : db_(outro.db_), stmt_(std::exchange(outro.stmt_, nullptr)) {}

void Comando::falhou(int codigo) const {
    lancar(db_, codigo);
}

Comando& Comando::vincular(int posicao, std::int64_t valor) {
    if (int rc = sqlite3_bind_int64(stmt_, posicao, valor); rc != SQLITE_OK) falhou(rc);
    return *this;
}

Comando& Comando::vincular(int posicao, std::string_view texto) {
    // An empty view may have no data pointer; SQLite would then bind NULL instead of ''.
    const char* dados = texto.data() ? texto.data() : "";
    int rc =
        sqlite3_bind_text64(stmt_, posicao, dados, texto.size(), SQLITE_TRANSIENT, SQLITE_UTF8);
    if (rc != SQLITE_OK) falhou(rc);
    return *this;
}

Comando& Comando::vincular(int posicao, std::span<const std::uint8_t> blob) {
    // Gives an empty blob a non-null address; with a null one SQLite would bind NULL instead of a
    // blob of zero bytes.
    static const std::uint8_t vazio = 0;
    const void* dados = blob.data() ? static_cast<const void*>(blob.data()) : &vazio;
    int rc = sqlite3_bind_blob64(stmt_, posicao, dados, blob.size(), SQLITE_TRANSIENT);
    if (rc != SQLITE_OK) falhou(rc);
    return *this;
}

Comando& Comando::vincular_nulo(int posicao) {
    if (int rc = sqlite3_bind_null(stmt_, posicao); rc != SQLITE_OK) falhou(rc);
    return *this;
}

bool Comando::passo() {
    int rc = sqlite3_step(stmt_);
    if (rc == SQLITE_ROW) return true;
    if (rc == SQLITE_DONE) return false;
    // Resetting releases the statement's locks; the connection keeps the error's message.
    sqlite3_reset(stmt_);
    falhou(rc);
}

void Comando::executar() {
    while (passo()) {
    }
}

void Comando::reiniciar() {
    // The code returned by a reset repeats the last step's error, which passo has already thrown,
    // so it is ignored.
    sqlite3_reset(stmt_);
    sqlite3_clear_bindings(stmt_);
}

bool Comando::nulo(int coluna) const {
    // Asked before the value is read, because reading a column as another type may convert it and
    // make its reported type unreliable.
    return sqlite3_column_type(stmt_, coluna) == SQLITE_NULL;
}

std::int64_t Comando::inteiro(int coluna) const {
    if (nulo(coluna))
        throw ErroSql(SQLITE_MISMATCH,
                      std::string("valor nulo na coluna ") + nome_coluna(stmt_, coluna), false);
    return sqlite3_column_int64(stmt_, coluna);
}

std::int64_t Comando::inteiro_nao_nulo(int coluna) const {
    // SQLite reads NULL as 0 here, so a wrong assumption about the column gives a 0 and no error.
    return sqlite3_column_int64(stmt_, coluna);
}

std::optional<std::int64_t> Comando::inteiro_opcional(int coluna) const {
    if (nulo(coluna)) return std::nullopt;
    return sqlite3_column_int64(stmt_, coluna);
}

std::string Comando::texto(int coluna) const {
    if (nulo(coluna))
        throw ErroSql(SQLITE_MISMATCH,
                      std::string("valor nulo na coluna ") + nome_coluna(stmt_, coluna), false);
    const auto* dados = sqlite3_column_text(stmt_, coluna);
    // Asked after the text, so that the length is that of the UTF-8 form. Using it keeps any zero
    // byte inside the text.
    int tamanho = sqlite3_column_bytes(stmt_, coluna);
    return std::string(reinterpret_cast<const char*>(dados), static_cast<std::size_t>(tamanho));
}

std::string_view Comando::texto_nao_nulo(int coluna) const {
    const auto* dados = sqlite3_column_text(stmt_, coluna);
    const int tamanho = sqlite3_column_bytes(stmt_, coluna);
    if (!dados) return {};
    return {reinterpret_cast<const char*>(dados), static_cast<std::size_t>(tamanho)};
}

std::optional<std::string> Comando::texto_opcional(int coluna) const {
    if (nulo(coluna)) return std::nullopt;
    return texto(coluna);
}

std::vector<std::uint8_t> Comando::blob(int coluna) const {
    if (nulo(coluna))
        throw ErroSql(SQLITE_MISMATCH,
                      std::string("valor nulo na coluna ") + nome_coluna(stmt_, coluna), false);
    const auto* dados = static_cast<const std::uint8_t*>(sqlite3_column_blob(stmt_, coluna));
    int tamanho = sqlite3_column_bytes(stmt_, coluna);
    // SQLite gives a null pointer for a blob of zero bytes; NULL was already refused above.
    if (!dados) return {};
    return std::vector<std::uint8_t>(dados, dados + tamanho);
}

std::optional<std::vector<std::uint8_t>> Comando::blob_opcional(int coluna) const {
    if (nulo(coluna)) return std::nullopt;
    return blob(coluna);
}

// Conexao ------------------------------------------------------------------------------------

Conexao::Conexao(std::shared_ptr<Pool> pool, sqlite3* db,
                 std::chrono::steady_clock::time_point criada)
    : pool_(std::move(pool)), db_(db), criada_(criada) {}

Conexao::Conexao(Conexao&& outra) noexcept
    : pool_(std::move(outra.pool_)),
      db_(std::exchange(outra.db_, nullptr)),
      criada_(outra.criada_) {}

Conexao::~Conexao() {
    // A moved-from connection has a null handle and gives nothing back, so a handle returns to the
    // pool once. Its creation time goes with it.
    if (db_ && pool_) pool_->devolver(db_, criada_);
}

void Conexao::executar(std::string_view sql) {
    // sqlite3_exec needs a terminated text.
    std::string texto(sql);
    // Stops at the first statement that fails; the effects of earlier ones remain unless a
    // transaction surrounds the script.
    int rc = sqlite3_exec(db_, texto.c_str(), nullptr, nullptr, nullptr);
    if (rc != SQLITE_OK) lancar(db_, rc);
}

std::int64_t Conexao::ultimo_id() const {
    return sqlite3_last_insert_rowid(db_);
}

std::int64_t Conexao::mudancas() const {
    return sqlite3_changes64(db_);
}

// Transacao ----------------------------------------------------------------------------------

Transacao::Transacao(Conexao& conexao, Modo modo) : conexao_(conexao), aberta_(false) {
    // If BEGIN fails the constructor throws and no destructor runs, so no rollback is tried for a
    // transaction that never began.
    conexao_.executar(modo == Modo::Imediata ? "BEGIN IMMEDIATE" : "BEGIN");
    aberta_ = true;
}

Transacao::~Transacao() {
    // SQLite rolls back by itself after some errors, such as a full disk; the autocommit test
    // avoids a second ROLLBACK. Its result is ignored, since a destructor must not throw.
    if (aberta_ && !sqlite3_get_autocommit(conexao_.nativa()))
        sqlite3_exec(conexao_.nativa(), "ROLLBACK", nullptr, nullptr, nullptr);
}

void Transacao::confirmar() {
    conexao_.executar("COMMIT");
    // Cleared only after COMMIT succeeds; if that throws, the flag still tells the destructor to
    // roll back.
    aberta_ = false;
}

Comando preparar_montada(Conexao& conexao, const ConsultaMontada& consulta) {
    Comando comando = conexao.preparar(consulta.sql);
    // Index 0 goes to ?1, index 1 to ?2, and the visit picks the integer or text overload. Texts
    // are copied when bound, so the returned statement does not depend on the assembled query.
    for (std::size_t i = 0; i < consulta.parametros.size(); ++i)
        std::visit([&](const auto& v) { comando.vincular(static_cast<int>(i + 1), v); },
                   consulta.parametros[i]);
    return comando;
}

}  // namespace quorvel::dados
