// What the list benchmarks share: an office in a temporary folder with a partner signed in, whose
// commands are called in-process the way the dispatcher calls them (the reply's text produced,
// whether the command writes text or a value), and the bare run of a statement through
// libsqlite3 on the same database file, every column of every row read. Used by one benchmark
// thread at a time.
#pragma once

#include <benchmark/benchmark.h>
#include <sqlite3.h>

#include <cstdint>
#include <nlohmann/json.hpp>
#include <stdexcept>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "app/comandos/registro.hpp"
#include "bench/apoio_bench.hpp"
#include "dominio/json.hpp"
#include "testes/apoio/aplicacao_teste.hpp"
#include "testes/apoio/estado_teste.hpp"

namespace quorvel::bench {

// A bound value; std::monostate leaves the parameter NULL.
using Parametro = std::variant<std::monostate, std::int64_t, std::string>;

struct EscritorioComandos {
    testes::EstadoTeste t;
    testes::AplicacaoTeste aplicacao;

    EscritorioComandos() { t.entrar(dominio::Perfil::dono); }

    // The reply text of a registered command, as the dispatcher answers it; a refusal throws.
    std::string responder(std::string_view nome, const std::string& argumentos) {
        const app::EntradaComando* entrada = app::procurar_comando(nome);
        if (!entrada) throw std::runtime_error(std::string(nome));
        const auto lidos = app::Argumentos::de_texto(std::string(nome), argumentos);
        if (entrada->em_texto) {
            auto r = entrada->em_texto(aplicacao.app, t.estado(), lidos);
            if (!r) throw std::runtime_error(r.erro());
            return std::move(*r);
        }
        auto r = entrada->manipulador(aplicacao.app, t.estado(), lidos);
        if (!r) throw std::runtime_error(r.erro());
        return dominio::json_compacto(*r);
    }
};

// A read-only connection of its own to a database file, with the page cache and the mapping the
// program's connections have, so that what it measures is the statement alone.
class ConexaoBruta {
  public:
    explicit ConexaoBruta(const std::string& arquivo) {
        if (sqlite3_open_v2(arquivo.c_str(), &db_, SQLITE_OPEN_READONLY, nullptr) != SQLITE_OK)
            throw std::runtime_error(arquivo);
        rodar("PRAGMA cache_size = -32768");
        rodar("PRAGMA mmap_size = 1073741824");
    }
    ~ConexaoBruta() { sqlite3_close(db_); }
    ConexaoBruta(const ConexaoBruta&) = delete;
    ConexaoBruta& operator=(const ConexaoBruta&) = delete;

    // Runs a statement to its end reading every column of every row; the number of rows.
    std::size_t rodar(std::string_view sql, const std::vector<Parametro>& parametros = {}) {
        sqlite3_stmt* stmt = preparar_bruto(db_, sql, parametros);
        std::size_t linhas = 0;
        const int colunas = sqlite3_column_count(stmt);
        while (sqlite3_step(stmt) == SQLITE_ROW) {
            ++linhas;
            for (int c = 0; c < colunas; ++c) {
                if (sqlite3_column_type(stmt, c) == SQLITE_TEXT) {
                    benchmark::DoNotOptimize(sqlite3_column_text(stmt, c));
                    benchmark::DoNotOptimize(sqlite3_column_bytes(stmt, c));
                } else {
                    benchmark::DoNotOptimize(sqlite3_column_int64(stmt, c));
                }
            }
        }
        sqlite3_finalize(stmt);
        return linhas;
    }

  private:
    sqlite3* db_ = nullptr;
};

// Times a statement run bare on the office's database file; reports the rows.
inline void medir_bruto(benchmark::State& state, EscritorioComandos& e, std::string_view sql,
                        const std::vector<Parametro>& parametros) {
    ConexaoBruta bruta((e.t.pasta() / "loja.db").string());
    std::size_t linhas = 0;
    for (auto _ : state)
        linhas = bruta.rodar(sql, parametros);
    state.counters["linhas"] = static_cast<double>(linhas);
}

// Times a command's reply text; reports the reply's size.
inline void medir_resposta(benchmark::State& state, EscritorioComandos& e, std::string_view nome,
                           const std::string& argumentos) {
    std::size_t bytes = 0;
    for (auto _ : state)
        bytes = e.responder(nome, argumentos).size();
    state.counters["bytes"] = static_cast<double>(bytes);
}

}  // namespace quorvel::bench
