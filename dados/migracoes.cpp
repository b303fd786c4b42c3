#include "dados/migracoes.hpp"

#include <algorithm>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "dados/banco.hpp"
#include "dominio/hash.hpp"
#include "so/embutido.hpp"

// The migration scripts, embedded by dados/CMakeLists.txt in version order (01_inicial.sql, ...).
extern const quorvel::so::ArquivoEmbutido quorvel_migracoes_sql[];
extern const std::size_t quorvel_migracoes_sql_quantos;

namespace quorvel::dados {

namespace {

// What migracoes_aplicadas records beside a version: the description its file name carries
// ("20_clientes_escritorio.sql" is "clientes escritorio"); none for a bare "16.sql".
std::string descricao_do_arquivo(std::string_view nome) {
    const std::string_view base = nome.substr(0, nome.rfind('.'));
    const auto separador = base.find('_');
    if (separador == std::string_view::npos) return {};
    std::string descricao(base.substr(separador + 1));
    std::replace(descricao.begin(), descricao.end(), '_', ' ');
    return descricao;
}

constexpr std::string_view kCriarRegistro = R"(
CREATE TABLE IF NOT EXISTS migracoes_aplicadas (
    version BIGINT PRIMARY KEY,
    description TEXT NOT NULL,
    installed_on TIMESTAMP NOT NULL DEFAULT CURRENT_TIMESTAMP,
    success BOOLEAN NOT NULL,
    checksum BLOB NOT NULL,
    execution_time BIGINT NOT NULL
))";

constexpr std::string_view kPrimeiraPelaMetade = R"(
SELECT version FROM migracoes_aplicadas WHERE NOT success ORDER BY version LIMIT 1)";

constexpr std::string_view kLerRegistro = R"(
SELECT version, checksum FROM migracoes_aplicadas ORDER BY version)";

constexpr std::string_view kRegistrarMigracao = R"(
INSERT INTO migracoes_aplicadas (version, description, success, checksum, execution_time)
VALUES (?1, ?2, 1, ?3, -1))";

constexpr std::string_view kGravarDuracao = R"(
UPDATE migracoes_aplicadas SET execution_time = ?2 WHERE version = ?1)";

constexpr std::string_view kLimiteAnalise = "PRAGMA analysis_limit = 400";
constexpr std::string_view kOtimizar = "PRAGMA optimize = 0x10002";

constexpr std::string_view kTabelas = R"(
SELECT name FROM sqlite_schema
WHERE type = 'table' AND name NOT LIKE 'sqlite\_%' ESCAPE '\'
ORDER BY name)";

constexpr std::string_view kTemEstatisticas = R"(
SELECT 1 FROM sqlite_schema WHERE type = 'table' AND name = 'sqlite_stat1')";

// The first number of each stat is the number of rows the statistics saw.
constexpr std::string_view kLinhasNasEstatisticas = R"(
SELECT tbl, max(CAST(stat AS INTEGER)) FROM sqlite_stat1 GROUP BY tbl)";

std::string v(std::int64_t versao) {
    return std::to_string(versao);
}

// A table name from the schema, quoted as an SQL identifier.
std::string identificador(const std::string& nome) {
    std::string saida = "\"";
    for (char c : nome) {
        if (c == '"') saida += '"';
        saida += c;
    }
    return saida + "\"";
}

// Steps 2 to 6 of the runner on one connection; the cause of the failure, if any.
std::optional<std::string> aplicar(Conexao& con, base::Relogio& relogio,
                                   std::span<const Migracao> migracoes) {
    std::map<std::int64_t, std::vector<std::uint8_t>> registradas;
    try {
        con.executar(kCriarRegistro);
        auto pela_metade = con.preparar(kPrimeiraPelaMetade);
        if (pela_metade.passo())
            return "a migração " + v(pela_metade.inteiro(0)) + " ficou aplicada pela metade";
        auto ler = con.preparar(kLerRegistro);
        while (ler.passo())
            registradas.emplace(ler.inteiro(0), ler.blob(1));
    } catch (const ErroSql& erro) {
        return std::string("falha ao ler o registro de migrações: ") + erro.what();
    }

    for (const auto& [versao, checksum] : registradas) {
        bool conhecida = std::any_of(migracoes.begin(), migracoes.end(),
                                     [&](const Migracao& m) { return m.versao == versao; });
        if (!conhecida)
            return "o banco registra a migração " + v(versao) +
                   ", que este programa não conhece (banco de uma versão mais nova)";
    }

    for (const Migracao& migracao : migracoes) {
        const auto checksum = checksum_migracao(migracao);
        if (auto r = registradas.find(migracao.versao); r != registradas.end()) {
            if (!std::equal(r->second.begin(), r->second.end(), checksum.begin(), checksum.end()))
                return "o texto da migração " + v(migracao.versao) +
                       " mudou depois de aplicada (checksum diferente)";
            continue;
        }
        const auto inicio = relogio.agora_monotonico();
        try {
            Transacao transacao(con);
            try {
                con.executar(migracao.sql);
            } catch (const ErroSql& erro) {
                return "a migração " + v(migracao.versao) + " falhou: " + erro.what();
            }
            con.preparar(kRegistrarMigracao)
                .com(migracao.versao, migracao.descricao, std::span<const std::uint8_t>(checksum))
                .executar();
            transacao.confirmar();
        } catch (const ErroSql& erro) {
            return "falha ao registrar a migração " + v(migracao.versao) + ": " + erro.what();
        }
        try {
            const auto duracao = std::chrono::duration_cast<std::chrono::nanoseconds>(
                relogio.agora_monotonico() - inicio);
            con.preparar(kGravarDuracao)
                .com(migracao.versao, static_cast<std::int64_t>(duracao.count()))
                .executar();
        } catch (const ErroSql& erro) {
            return "falha ao registrar a duração da migração " + v(migracao.versao) + ": " +
                   erro.what();
        }
    }
    return std::nullopt;
}

// A cheap estimate of a table's rows: the span of its rowids (exact where rows are never
// deleted, which is most of the schema), so that no table is read whole at every start; a
// table without rowid is counted.
std::int64_t estimar_linhas(Conexao& con, const std::string& tabela) {
    // Table names come from the schema, never from input.
    try {
        // Two sub-queries: each is answered from one end of the rowid b-tree, where one SELECT of
        // both aggregates would read the whole table.
        const std::string t = identificador(tabela);
        auto ler = con.preparar("SELECT (SELECT max(rowid) FROM " + t +
                                ") - (SELECT min(rowid) FROM " + t + ") + 1");
        ler.passo();
        return ler.inteiro_opcional(0).value_or(0);
    } catch (const ErroSql&) {
        auto contar = con.preparar("SELECT count(*) FROM " + identificador(tabela));
        contar.passo();
        return contar.inteiro(0);
    }
}

// SQLite 3.40 ignores the 0x10000 bit of PRAGMA optimize, so tables never analysed (with rows)
// and tables whose size changed about tenfold since their statistics are analysed here.
void analisar_desatualizadas(Conexao& con) {
    std::vector<std::string> tabelas;
    {
        auto ler = con.preparar(kTabelas);
        while (ler.passo())
            tabelas.push_back(ler.texto(0));
    }
    std::map<std::string, std::int64_t> linhas_vistas;
    if (con.preparar(kTemEstatisticas).passo()) {
        auto ler = con.preparar(kLinhasNasEstatisticas);
        while (ler.passo())
            linhas_vistas[ler.texto(0)] = ler.inteiro_opcional(1).value_or(0);
    }
    for (const std::string& tabela : tabelas) {
        try {
            const std::int64_t linhas = estimar_linhas(con, tabela);
            auto vistas = linhas_vistas.find(tabela);
            bool analisar;
            if (vistas == linhas_vistas.end()) {
                analisar = linhas > 0;
            } else {
                const std::int64_t antes = std::max<std::int64_t>(vistas->second, 1);
                analisar = linhas >= 10 * antes || linhas * 10 <= vistas->second;
            }
            if (analisar) con.executar("ANALYZE " + identificador(tabela));
        } catch (const ErroSql&) {
            // Statistics are an optimisation; a table that can't be analysed stays as it is.
        }
    }
}

// Step 8: refreshing the planner's statistics never fails the start.
void atualizar_estatisticas(Banco& banco) {
    try {
        auto con = banco.conexao();
        try {
            con.executar(kLimiteAnalise);
        } catch (const ErroSql&) {
        }
        try {
            con.executar(kOtimizar);
        } catch (const ErroSql&) {
        }
        analisar_desatualizadas(con);
    } catch (const ErroSql&) {
    }
}

}  // namespace

std::span<const Migracao> migracoes_do_programa() {
    static const std::vector<std::string> descricoes = [] {
        std::vector<std::string> lidas;
        for (std::size_t i = 0; i < quorvel_migracoes_sql_quantos; ++i)
            lidas.push_back(descricao_do_arquivo(quorvel_migracoes_sql[i].nome));
        return lidas;
    }();
    static const std::vector<Migracao> lista = [] {
        std::vector<Migracao> migracoes;
        for (std::size_t i = 0; i < quorvel_migracoes_sql_quantos; ++i) {
            migracoes.push_back({static_cast<std::int64_t>(i + 1), descricoes[i],
                                 quorvel_migracoes_sql[i].texto()});
        }
        return migracoes;
    }();
    return lista;
}

std::int64_t versao_esquema() {
    return static_cast<std::int64_t>(migracoes_do_programa().size());
}

std::array<std::uint8_t, 48> checksum_migracao(const Migracao& migracao) {
    return dominio::sha384(dominio::bytes_de(migracao.sql));
}

Resultado<void, ErroDados> migrar_banco(Banco& banco, base::Relogio& relogio,
                                        std::span<const Migracao> migracoes) {
    std::optional<std::string> causa;
    try {
        auto con = banco.conexao();
        causa = aplicar(con, relogio, migracoes);
    } catch (const ErroSql& erro) {
        causa = std::string("sem conexão com o banco: ") + erro.what();
    }
    if (causa) return falha_de(ErroDados::migrar(*causa));
    atualizar_estatisticas(banco);
    return {};
}

}  // namespace quorvel::dados
