// The thin layer over SQLite's C API that every data module uses: a pooled connection
// (Conexao), a prepared statement (Comando), a transaction (Transacao), the SQL error
// (ErroSql) and the conversion of that error into ErroDados.
//
// How errors flow in the data layer: the calls of this layer throw ErroSql (SQLite's extended
// result code and message, or a failure to get a connection). They never leave the data layer:
// every public function of a data module runs its body through consultar(), which catches
// ErroSql and returns Resultado<T, ErroDados> (Consulta, or Invalido where the module's
// uniqueness rules, foreign-key sentence and trigger sentences recognise the refusal). A body
// may also return a Resultado<T, ErroDados> itself, for its own Invalido sentences. This is the
// only translator of SQL errors: modules declare a MapaErros next to their statements and
// never write their own try/catch.
//
//   constexpr RegraUnica kUnicas[] = {{"usuarios.login", "já existe um usuário com este login"}};
//   constexpr std::string_view kGatilhos[] = {"o login não pode ser alterado"};
//   constexpr MapaErros kErrosUsuarios{kUnicas, kGatilhos};
//
//   Resultado<std::int64_t, ErroDados> criar(Banco& banco, std::string_view login) {
//       return consultar([&] {
//           auto con = banco.conexao();
//           con.preparar(kInserirUsuario).com(login).executar();
//           return con.ultimo_id();
//       }, kErrosUsuarios);
//   }
//
// Every value is bound to a placeholder; SQL text is always a fixed literal of the module.
// A Conexao, and the Comando and Transacao made on it, belong to one thread at a time; the
// pool that lends connections (Banco) is safe to use from several threads at once.
#pragma once

#include <chrono>
#include <cstdint>
#include <exception>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>
#include <variant>
#include <vector>

#include "base/resultado.hpp"
#include "dados/erro.hpp"

struct sqlite3;
struct sqlite3_stmt;

namespace quorvel::dados {

class Pool;

// An SQL failure: SQLite's extended result code and message. do_banco() is false when the
// failure did not come from the database itself (no connection was free within the wait).
class ErroSql : public std::exception {
  public:
    ErroSql(int codigo, std::string mensagem, bool do_banco = true);
    int codigo() const { return codigo_; }
    int codigo_primario() const { return codigo_ & 0xff; }
    const std::string& mensagem() const { return mensagem_; }
    bool do_banco() const { return do_banco_; }
    // "mensagem (código N)", the cause carried by ErroDados.
    const char* what() const noexcept override { return descricao_.c_str(); }

  private:
    int codigo_;
    std::string mensagem_;
    bool do_banco_;
    std::string descricao_;
};

// A uniqueness rule of a module: the column as SQLite names it ("tabela.coluna") and the
// sentence the user reads when a write breaks it.
struct RegraUnica {
    std::string_view coluna;
    std::string_view frase;
};

// What a module recognises in the database's refusals: its uniqueness rules, how the sentences
// its triggers raise begin and, when not empty, the sentence for a broken foreign key.
struct MapaErros {
    std::span<const RegraUnica> unicas;
    std::span<const std::string_view> gatilhos;
    // The sentence for a refused reference (a message holding "FOREIGN KEY"); empty: none.
    std::string_view estrangeira = {};
    // The sentence for a refused CHECK constraint (a message holding "CHECK"); empty: none.
    std::string_view checagem = {};
};

// Invalido with the module's sentence when the refusal is one the module recognises (a
// failure reported by the database whose message holds "UNIQUE" and a rule's column, holds
// "FOREIGN KEY" when the map has that sentence, or begins with one of the trigger sentences,
// then read whole); Consulta with the error as cause otherwise.
ErroDados erro_dados(const ErroSql& erro, const MapaErros& mapa = {});

class Conexao;

// A prepared statement. Placeholders are numbered from 1 (?1, ?2, ...); columns from 0.
class Comando {
  public:
    Comando(Conexao& conexao, std::string_view sql);
    ~Comando();
    Comando(Comando&& outro) noexcept;
    Comando& operator=(Comando&&) = delete;
    Comando(const Comando&) = delete;
    Comando& operator=(const Comando&) = delete;

    Comando& vincular(int posicao, std::int64_t valor);
    Comando& vincular(int posicao, int valor) { return vincular(posicao, std::int64_t{valor}); }
    // Yes/no values are stored as 0 or 1.
    Comando& vincular(int posicao, bool valor) { return vincular(posicao, std::int64_t{valor}); }
    Comando& vincular(int posicao, std::string_view texto);
    Comando& vincular(int posicao, const std::string& texto) {
        return vincular(posicao, std::string_view(texto));
    }
    Comando& vincular(int posicao, const char* texto) {
        return vincular(posicao, std::string_view(texto));
    }
    Comando& vincular(int posicao, std::span<const std::uint8_t> blob);
    Comando& vincular(int posicao, const std::vector<std::uint8_t>& blob) {
        return vincular(posicao, std::span<const std::uint8_t>(blob));
    }
    Comando& vincular(int posicao, std::nullopt_t) { return vincular_nulo(posicao); }
    template <class T>
    Comando& vincular(int posicao, const std::optional<T>& valor) {
        return valor ? vincular(posicao, *valor) : vincular_nulo(posicao);
    }
    Comando& vincular_nulo(int posicao);
    // Binds the values to ?1, ?2, ... in order.
    template <class... A>
    Comando& com(const A&... valores) {
        int posicao = 0;
        (vincular(++posicao, valores), ...);
        return *this;
    }

    // Moves to the next row: true when a row is ready to be read, false when done.
    bool passo();
    // Runs the statement to its end, ignoring rows.
    void executar();
    // Back to the start, with every binding cleared, to run again.
    void reiniciar();

    // Columns of the current row. The non-optional readers refuse NULL (ErroSql).
    bool nulo(int coluna) const;
    std::int64_t inteiro(int coluna) const;
    // For a column that can't hold NULL (declared NOT NULL, or an expression never NULL): read
    // without the NULL check, for loops over many rows.
    std::int64_t inteiro_nao_nulo(int coluna) const;
    std::optional<std::int64_t> inteiro_opcional(int coluna) const;
    std::string texto(int coluna) const;
    // For a text column that can't hold NULL: the text without a copy, valid until the next
    // step, for loops that keep few of many rows.
    std::string_view texto_nao_nulo(int coluna) const;
    std::optional<std::string> texto_opcional(int coluna) const;
    std::vector<std::uint8_t> blob(int coluna) const;
    std::optional<std::vector<std::uint8_t>> blob_opcional(int coluna) const;

  private:
    [[noreturn]] void falhou(int codigo) const;
    sqlite3* db_;
    sqlite3_stmt* stmt_;
};

// A connection lent by the pool; going out of scope gives it back (rolling back a transaction
// left open). Never take a second connection while holding one.
class Conexao {
  public:
    Conexao(Conexao&& outra) noexcept;
    Conexao& operator=(Conexao&&) = delete;
    Conexao(const Conexao&) = delete;
    Conexao& operator=(const Conexao&) = delete;
    ~Conexao();

    Comando preparar(std::string_view sql) { return Comando(*this, sql); }
    // Runs a fixed script of one or more statements without parameters.
    void executar(std::string_view sql);
    // Rowid of the last row inserted on this connection.
    std::int64_t ultimo_id() const;
    // Rows changed by the last INSERT, UPDATE or DELETE on this connection.
    std::int64_t mudancas() const;
    // The raw handle, for the few SQLite calls this layer doesn't wrap (online backup).
    sqlite3* nativa() { return db_; }

  private:
    friend class Pool;
    Conexao(std::shared_ptr<Pool> pool, sqlite3* db, std::chrono::steady_clock::time_point criada);
    std::shared_ptr<Pool> pool_;
    sqlite3* db_;
    std::chrono::steady_clock::time_point criada_;
};

// A statement assembled from fixed fragments and the values bound to its placeholders, in
// order; the fragments never hold input.
struct ConsultaMontada {
    std::string sql;
    std::vector<std::variant<std::int64_t, std::string>> parametros;

    // Appends a fixed fragment (a named constant of the module) and the values of its
    // placeholders, in order.
    template <class... Valores>
    void acrescentar(std::string_view fragmento, Valores&&... valores) {
        sql += fragmento;
        (parametros.emplace_back(std::forward<Valores>(valores)), ...);
    }
};

// Prepares an assembled statement with its values bound.
Comando preparar_montada(Conexao& conexao, const ConsultaMontada& consulta);

// A transaction on a connection: BEGIN (Normal) or BEGIN IMMEDIATE (Imediata, which takes the
// write lock at once, for a read followed by a write that depends on it). Dropped without
// confirmar() (an error unwinding, an early return), it is rolled back.
class Transacao {
  public:
    enum class Modo { Normal, Imediata };
    explicit Transacao(Conexao& conexao, Modo modo = Modo::Normal);
    ~Transacao();
    Transacao(const Transacao&) = delete;
    Transacao& operator=(const Transacao&) = delete;
    // COMMIT; on failure the transaction stays open and is rolled back when dropped.
    void confirmar();

  private:
    Conexao& conexao_;
    bool aberta_;
};

namespace detalhe {
template <class T>
struct EhResultadoDados : std::false_type {};
template <class T>
struct EhResultadoDados<Resultado<T, ErroDados>> : std::true_type {};
template <class T>
struct TipoDoResultado {
    using tipo = Resultado<T, ErroDados>;
};
template <class T>
struct TipoDoResultado<Resultado<T, ErroDados>> {
    using tipo = Resultado<T, ErroDados>;
};
}  // namespace detalhe

// Runs a data module's body, turning an ErroSql into ErroDados (see erro_dados). The body
// returns a value, nothing, or a Resultado<T, ErroDados> of its own.
template <class F>
auto consultar(F&& corpo, const MapaErros& mapa = {}) ->
    typename detalhe::TipoDoResultado<std::invoke_result_t<F&>>::tipo {
    using T = std::invoke_result_t<F&>;
    using R = typename detalhe::TipoDoResultado<T>::tipo;
    try {
        if constexpr (std::is_void_v<T>) {
            corpo();
            return R{};
        } else {
            return R(corpo());
        }
    } catch (const ErroSql& erro) {
        return falha_de(erro_dados(erro, mapa));
    }
}

}  // namespace quorvel::dados
