/*
 * Reads and updates the single backup_config row, copies the live database into a file, and checks
 * a database file for damage and for the expected structure. The configuration functions share one
 * shape: take a connection, run one statement on row 1 and pass kErrosBackup to consultar. The two
 * file checks instead open the file read-only on a raw SQLite handle, which they must finalize and
 * close themselves. The structure check builds a model database in memory from the program's
 * migrations and compares both schemas after the same normalisation.
 */
#include "dados/backup.hpp"

#include <sqlite3.h>

#include <algorithm>
#include <limits>
#include <map>
#include <optional>
#include <utility>

#include "dados/migracoes.hpp"
#include "dados/sqlite.hpp"
#include "dominio/texto.hpp"

namespace quorvel::dados {

namespace {

// Both the checked file and the model are read with this query, by column index 0 to 3, so the
// column order has to stay as it is.
constexpr std::string_view kObjetosDoEsquema = R"(
SELECT type, name, tbl_name, sql FROM sqlite_schema)";

// The check counts versions up from 1 as the rows arrive, so it depends on this ordering.
constexpr std::string_view kMigracoesAplicadas = R"(
SELECT version, success, checksum FROM migracoes_aplicadas ORDER BY version)";

// One row of the schema: its statement evened out (none for the indexes SQLite makes for a
// table's own constraints) and the table it belongs to.
struct Objeto {
    std::optional<std::string> sql;
    std::string tabela;
};
// By type and name; a name twice in one type makes the schema one this program never wrote.
using Objetos = std::map<std::pair<std::string, std::string>, Objeto>;

bool espaco_sql(char c) {
    // The vertical tab is not in the set and would stay in the text as an ordinary character.
    return c == ' ' || c == '\t' || c == '\n' || c == '\f' || c == '\r';
}

// Characters that are a token by themselves: no space beside them changes what a statement says.
bool pontuacao_sql(char c) {
    return c == '(' || c == ')' || c == ',' || c == ';';
}

// A schema statement with only what never changes its meaning evened out, so that the same
// migrations compare equal whichever SQLite release ran them: comments and runs of white space
// become one space, none is kept beside "(", ")", "," or ";", and ASCII letters outside quotes
// are lower case (keywords and unquoted names ignore case). Quoted text (strings, quoted names)
// stays byte for byte, and a quoted name never equals an unquoted one.
std::string normalizar_sql(std::string_view sql) {
    // For example, CREATE TABLE T ( id INTEGER, "Nome" TEXT ) becomes create table t(id
    // integer,"Nome" text).
    std::string saida;
    // A space is only remembered here and written when another token follows, so leading and
    // trailing white space disappears.
    bool espaco = false;
    std::size_t i = 0;
    while (i < sql.size()) {
        const char c = sql[i];
        if (espaco_sql(c)) {
            espaco = true;
            ++i;
            continue;
        }
        if (c == '-' && sql.substr(i, 2) == "--") {
            const auto fim = sql.find('\n', i);
            // The newline is skipped with the comment; espaco stands for both. A comment on the
            // last line has no newline and ends with the text.
            i = fim == std::string_view::npos ? sql.size() : fim + 1;
            espaco = true;
            continue;
        }
        if (c == '/' && sql.substr(i, 2) == "/*") {
            const auto fim = sql.find("*/", i + 2);
            i = fim == std::string_view::npos ? sql.size() : fim + 2;
            espaco = true;
            continue;
        }
        if (espaco && !saida.empty() && !pontuacao_sql(saida.back()) && !pontuacao_sql(c))
            saida += ' ';
        espaco = false;
        if (c == '\'' || c == '"' || c == '`' || c == '[') {
            // Up to the closing quote; a doubled quote inside stands for itself.
            const char fecha = c == '[' ? ']' : c;
            std::size_t j = i + 1;
            while (j < sql.size()) {
                if (sql[j] == fecha) {
                    // In 'it''s' the doubled quote moves j on by two and the scan continues to the
                    // last quote. Brackets have no such escape: the first "]" closes the name.
                    if (fecha != ']' && j + 1 < sql.size() && sql[j + 1] == fecha) {
                        j += 2;
                        continue;
                    }
                    break;
                }
                ++j;
            }
            // An unclosed quote leaves j at the end of the text, and the limit keeps fim from
            // passing it.
            const std::size_t fim = std::min(j + 1, sql.size());
            saida.append(sql.substr(i, fim - i));
            i = fim;
            continue;
        }
        // Only A to Z are changed, whatever the locale; the bytes of UTF-8 letters pass through
        // untouched.
        saida += (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
        ++i;
    }
    return saida;
}

// SQLite's own names (its tables, the indexes of a table's constraints) begin so, in any case.
bool interno(std::string_view nome) {
    return dominio::iguais_sem_caixa_ascii(nome.substr(0, 7), "sqlite_");
}

// Adds one row of kObjetosDoEsquema; false when its type and name were there already.
bool guardar_objeto(Objetos& objetos, std::string tipo, std::string nome, std::string tabela,
                    std::optional<std::string> sql) {
    // Normalising on the way in means both maps hold comparable text. An absent statement stays
    // absent, which is not equal to an empty one.
    if (sql) sql = normalizar_sql(*sql);
    return objetos
        .try_emplace({std::move(tipo), std::move(nome)}, Objeto{std::move(sql), std::move(tabela)})
        .second;
}

// Whether the objects of a database file (`presentes`) are those the migrations make
// (`esperados`), each with the definition they give it. Besides them only tables are accepted,
// with the indexes on them: rows no statement of this program reads or writes. Any other trigger
// or view, an index on a table of the migrations, a virtual table (its module's code runs on the
// file's data) or another object under SQLite's own names would change what the program's own
// statements do.
bool mesmos_objetos(const Objetos& presentes, const Objetos& esperados) {
    // First pass: each object of the migrations must be present under the same type and name, with
    // an equal statement. Two absent statements count as equal.
    for (const auto& [chave, esperado] : esperados) {
        if (interno(chave.second)) continue;  // statistics and counters: data, not structure
        const auto presente = presentes.find(chave);
        if (presente == presentes.end() || presente->second.sql != esperado.sql) return false;
    }
    // SQLite ignores ASCII case in table names, so an index recorded on CLIENTES has to count as
    // one on clientes.
    const auto tabela_das_migracoes = [&](std::string_view nome) {
        return std::any_of(esperados.begin(), esperados.end(), [&](const auto& e) {
            return e.first.first == "table" &&
                   dominio::iguais_sem_caixa_ascii(e.first.second, nome);
        });
    };
    for (const auto& [chave, presente] : presentes) {
        const auto& [tipo, nome] = chave;
        // Objects matched in the first pass are done. Those under SQLite's own names were skipped
        // there, so they must still fit one of the kinds below, even when the model has them too.
        if (esperados.count(chave) && !interno(nome)) continue;
        // A virtual table also has type "table", but its normalised statement starts with "create
        // virtual table", so this prefix keeps it out.
        const bool tabela_comum =
            tipo == "table" && presente.sql && presente.sql->starts_with("create table ");
        // These come from PRIMARY KEY or UNIQUE and have no statement. An extra one on a table of
        // the migrations would need a different table statement, which the first pass has already
        // refused.
        const bool indice_de_restricao = tipo == "index" && !presente.sql && interno(nome);
        // A UNIQUE index added to a table of the migrations, for instance, could make the
        // program's inserts fail.
        const bool indice_de_tabela_nova = tipo == "index" && presente.sql && !interno(nome) &&
                                           !tabela_das_migracoes(presente.tabela);
        if (!tabela_comum && !indice_de_restricao && !indice_de_tabela_nova) return false;
    }
    return true;
}

std::string coluna_texto(sqlite3_stmt* stmt, int coluna) {
    const auto* texto = reinterpret_cast<const char*>(sqlite3_column_text(stmt, coluna));
    // The text belongs to the statement and is lost at its next step, so it is copied into the
    // returned string. NULL becomes "", and a caller that must tell them apart checks the column
    // type first.
    return texto ? texto : "";
}

// Runs a read over a private connection, one call per row; false when it can't be prepared or
// stepped to its end.
template <typename PorLinha>
bool ler_linhas(sqlite3* db, std::string_view sql, PorLinha por_linha) {
    sqlite3_stmt* stmt = nullptr;
    // The length is passed because a string_view does not promise a terminating zero. After a
    // failure stmt is null, and finalizing null does nothing.
    if (sqlite3_prepare_v2(db, sql.data(), static_cast<int>(sql.size()), &stmt, nullptr) !=
        SQLITE_OK) {
        sqlite3_finalize(stmt);
        return false;
    }
    int rc;
    // por_linha gets the statement placed on the current row; it may read columns but must not
    // step or finalize it.
    while ((rc = sqlite3_step(stmt)) == SQLITE_ROW)
        por_linha(stmt);
    sqlite3_finalize(stmt);
    // Any other code means the read stopped early, so the rows already handed over are incomplete
    // and the caller must not rely on them.
    return rc == SQLITE_DONE;
}

constexpr std::string_view kLerConfigBackup = R"(
SELECT ativo, intervalo_horas, pasta_extra, chave_id, recuperacao_vista_em
FROM backup_config WHERE id = 1)";

constexpr std::string_view kLerConfigNuvem = R"(
SELECT nuvem_ativa, nuvem_texto, nuvem_por, nuvem_em, nuvem_ultimo_envio_em, nuvem_ultimo_erro
FROM backup_config WHERE id = 1)";

constexpr std::string_view kLerChaveBackup = R"(
SELECT chave_protegida, chave_id FROM backup_config WHERE id = 1)";

constexpr std::string_view kGuardarChaveBackup = R"(
UPDATE backup_config SET chave_protegida = ?1, chave_id = ?2 WHERE id = 1)";

// The IS NULL condition makes creation happen once: of two callers racing to store a first key,
// the second changes no row and the first key stays.
constexpr std::string_view kCriarChaveBackup = R"(
UPDATE backup_config SET chave_protegida = ?1, chave_id = ?2
WHERE id = 1 AND chave_protegida IS NULL)";

constexpr std::string_view kGravarConfigBackup = R"(
UPDATE backup_config SET ativo = ?1, intervalo_horas = ?2, pasta_extra = ?3 WHERE id = 1)";

constexpr std::string_view kRegistrarChaveVista = R"(
UPDATE backup_config SET recuperacao_vista_em = strftime('%Y-%m-%dT%H:%M:%fZ', 'now'),
    recuperacao_vista_por = ?1
WHERE id = 1)";

constexpr std::string_view kRegistrarEnvioNuvem = R"(
UPDATE backup_config SET nuvem_ultimo_envio_em = strftime('%Y-%m-%dT%H:%M:%fZ', 'now'),
    nuvem_ultimo_erro = NULL
WHERE id = 1)";

// A failed send leaves the time of the last successful one in place, while a successful send
// clears the error.
constexpr std::string_view kRegistrarErroNuvem = R"(
UPDATE backup_config SET nuvem_ultimo_erro = ?1 WHERE id = 1)";

// Used for switching on and off alike: text, login and moment are replaced each time, and the
// error left from the earlier setting is cleared.
constexpr std::string_view kDefinirNuvem = R"(
UPDATE backup_config SET nuvem_ativa = ?1, nuvem_texto = ?2, nuvem_por = ?3,
    nuvem_em = strftime('%Y-%m-%dT%H:%M:%fZ', 'now'), nuvem_ultimo_erro = NULL
WHERE id = 1)";

// MAX over an empty table is NULL; COALESCE turns that into version 0.
constexpr std::string_view kLerVersaoSchema = R"(
SELECT COALESCE(MAX(version), 0) FROM migracoes_aplicadas)";

constexpr std::string_view kCopiarBanco = R"(VACUUM INTO ?1)";

constexpr std::string_view kConferirIntegridade = R"(PRAGMA integrity_check)";

constexpr std::string_view kGatilhos[] = {"configuração do backup não pode ser apagada"};
constexpr MapaErros kErrosBackup{
    {}, kGatilhos, {}, "intervalo de 1 a 24 horas e pasta extra com até 500 letras"};

constexpr const char* kLinhaFaltando = "backup_config sem a linha 1";

}  // namespace

Resultado<ConfigBackup, ErroDados> ler_config_backup(Banco& banco) {
    // The lambda names its return type because its two returns, a failure and a value, differ in
    // type.
    return consultar(
        [&]() -> Resultado<ConfigBackup, ErroDados> {
            auto con = banco.conexao();
            auto ler = con.preparar(kLerConfigBackup);
            if (!ler.passo()) return falha_de(ErroDados::consulta(kLinhaFaltando));
            const std::int64_t intervalo = ler.inteiro(1);
            // Tested before the cast, which would otherwise wrap: 4294967297 would become 1. A
            // value outside the range is read as 4 hours.
            const bool cabe =
                intervalo >= 0 && intervalo <= std::numeric_limits<std::uint32_t>::max();
            // The fields are filled by position, and their order is not that of the SELECT: the
            // three texts come first, then the interval, then the active flag.
            return ConfigBackup{ler.texto_opcional(2), ler.texto_opcional(3), ler.texto_opcional(4),
                                cabe ? static_cast<std::uint32_t>(intervalo) : 4u,
                                ler.inteiro(0) == 1};
        },
        kErrosBackup);
}

Resultado<ConfigNuvem, ErroDados> ler_config_nuvem(Banco& banco) {
    return consultar(
        [&]() -> Resultado<ConfigNuvem, ErroDados> {
            auto con = banco.conexao();
            auto ler = con.preparar(kLerConfigNuvem);
            if (!ler.passo()) return falha_de(ErroDados::consulta(kLinhaFaltando));
            return ConfigNuvem{ler.inteiro(0) == 1,   ler.texto_opcional(1), ler.texto_opcional(2),
                               ler.texto_opcional(3), ler.texto_opcional(4), ler.texto_opcional(5)};
        },
        kErrosBackup);
}

Resultado<ChaveBackupGuardada, ErroDados> ler_chave_backup(Banco& banco) {
    return consultar(
        [&]() -> Resultado<ChaveBackupGuardada, ErroDados> {
            auto con = banco.conexao();
            auto ler = con.preparar(kLerChaveBackup);
            if (!ler.passo()) return falha_de(ErroDados::consulta(kLinhaFaltando));
            // Both values are optional, so a row that has no key yet is read as a success with
            // nothing in it, not as a failure.
            return ChaveBackupGuardada{ler.blob_opcional(0), ler.texto_opcional(1)};
        },
        kErrosBackup);
}

Resultado<void, ErroDados> guardar_chave_backup(Banco& banco,
                                                std::span<const std::uint8_t> protegida,
                                                std::string_view chave_id) {
    return consultar(
        [&] {
            auto con = banco.conexao();
            // Replaces whatever key is stored, with no condition, unlike criar_chave_backup. Key
            // and id are written in one statement so that they can't drift apart.
            con.preparar(kGuardarChaveBackup).com(protegida, chave_id).executar();
        },
        kErrosBackup);
}

Resultado<bool, ErroDados> criar_chave_backup(Banco& banco, std::span<const std::uint8_t> protegida,
                                              std::string_view chave_id) {
    return consultar(
        [&] {
            auto con = banco.conexao();
            con.preparar(kCriarChaveBackup).com(protegida, chave_id).executar();
            // Asked on the same connection straight after the update. True means this call stored
            // its key; false means a key was there already, or that row 1 does not exist.
            return con.mudancas() == 1;
        },
        kErrosBackup);
}

Resultado<void, ErroDados> gravar_config_backup(Banco& banco, bool ativo,
                                                std::uint32_t intervalo_horas,
                                                const std::optional<std::string>& pasta_extra) {
    return consultar(
        [&] {
            auto con = banco.conexao();
            // Only these three columns are set, so saving the settings leaves the key and the
            // cloud fields as they were.
            con.preparar(kGravarConfigBackup)
                .com(ativo, std::int64_t{intervalo_horas}, pasta_extra)
                .executar();
        },
        kErrosBackup);
}

Resultado<void, ErroDados> registrar_envio_nuvem(Banco& banco) {
    return consultar(
        [&] {
            auto con = banco.conexao();
            con.preparar(kRegistrarEnvioNuvem).executar();
        },
        kErrosBackup);
}

Resultado<void, ErroDados> registrar_chave_vista(Banco& banco, std::string_view login) {
    return consultar(
        [&] {
            auto con = banco.conexao();
            con.preparar(kRegistrarChaveVista).com(login).executar();
        },
        kErrosBackup);
}

Resultado<void, ErroDados> registrar_erro_nuvem(Banco& banco, std::string_view erro) {
    return consultar(
        [&] {
            auto con = banco.conexao();
            con.preparar(kRegistrarErroNuvem).com(erro).executar();
        },
        kErrosBackup);
}

Resultado<void, ErroDados> definir_nuvem(Banco& banco, bool ativa, std::string_view texto,
                                         std::string_view login) {
    return consultar(
        [&] {
            auto con = banco.conexao();
            con.preparar(kDefinirNuvem).com(ativa, texto, login).executar();
        },
        kErrosBackup);
}

Resultado<std::int64_t, ErroDados> ler_versao_schema(Banco& banco) {
    return consultar([&] {
        auto con = banco.conexao();
        auto ler = con.preparar(kLerVersaoSchema);
        // The result can be ignored: an aggregate without GROUP BY gives exactly one row, even
        // over an empty table.
        ler.passo();
        return ler.inteiro(0);
    });
}

Resultado<void, ErroDados> copiar_banco(Banco& banco, const std::filesystem::path& destino) {
    const std::string caminho = destino.string();
    // The path is bound as SQL text, so one that isn't valid UTF-8 is refused before a connection
    // is taken.
    if (!dominio::utf8_valido(caminho))
        return falha_de(ErroDados::invalido("caminho do backup inválido"));
    return consultar([&] {
        auto con = banco.conexao();
        // VACUUM INTO writes a consistent snapshot, including changes still in the write-ahead
        // log. It fails if the target exists and isn't empty, and it can't run inside an open
        // transaction.
        con.preparar(kCopiarBanco).com(caminho).executar();
    });
}

Resultado<void, ErroDados> conferir_integridade(const std::filesystem::path& arquivo) {
    sqlite3* db = nullptr;
    // Read-only without the create flag, so a missing file is an error and is not created empty.
    const int aberto = sqlite3_open_v2(arquivo.c_str(), &db, SQLITE_OPEN_READONLY, nullptr);
    if (aberto != SQLITE_OK) {
        // SQLite usually hands out a handle even when opening fails. It carries the message, which
        // is copied before the close, and it still has to be closed.
        std::string causa = db ? sqlite3_errmsg(db) : sqlite3_errstr(aberto);
        sqlite3_close_v2(db);
        return falha_de(ErroDados::abrir(causa));
    }
    sqlite3_stmt* stmt = nullptr;
    std::optional<std::string> achado;
    int rc = sqlite3_prepare_v2(db, kConferirIntegridade.data(),
                                static_cast<int>(kConferirIntegridade.size()), &stmt, nullptr);
    // One step is enough: a sound database gives the single row "ok", and a damaged one gives its
    // first problem here.
    if (rc == SQLITE_OK) rc = sqlite3_step(stmt);
    if (rc == SQLITE_ROW) {
        const auto* texto = reinterpret_cast<const char*>(sqlite3_column_text(stmt, 0));
        achado = texto ? texto : "";
    }
    // Copied while the connection is open, since the message belongs to it; it is used only when
    // no row came back.
    std::string causa = sqlite3_errmsg(db);
    sqlite3_finalize(stmt);
    if (!achado) {
        sqlite3_close_v2(db);
        return falha_de(ErroDados::consulta(causa));
    }
    // Unlike sqlite3_close_v2, sqlite3_close refuses while something is still open on the
    // connection, so success shows that the handle was really released. The verdict on the content
    // comes only after that.
    if (sqlite3_close(db) != SQLITE_OK) {
        sqlite3_close_v2(db);
        return falha_de(ErroDados::consulta("não foi possível fechar a cópia"));
    }
    if (*achado != "ok") return falha_de(ErroDados::invalido("banco danificado: " + *achado));
    return {};
}

Resultado<void, ErroDados> conferir_estrutura(const std::filesystem::path& arquivo,
                                              base::Relogio& relogio) {
    const auto outra = [] { return falha_de(ErroDados::invalido("banco de outra estrutura")); };
    const auto migracoes = migracoes_do_programa();

    sqlite3* db = nullptr;
    if (int aberto = sqlite3_open_v2(arquivo.c_str(), &db, SQLITE_OPEN_READONLY, nullptr);
        aberto != SQLITE_OK) {
        std::string causa = db ? sqlite3_errmsg(db) : sqlite3_errstr(aberto);
        sqlite3_close_v2(db);
        return falha_de(ErroDados::abrir(causa));
    }
    Objetos presentes;
    bool unicos = true;
    bool lidos = ler_linhas(db, kObjetosDoEsquema, [&](sqlite3_stmt* stmt) {
        std::optional<std::string> sql;
        // NULL is tested first because coluna_texto would turn it into "", which never equals the
        // model's absent statement.
        if (sqlite3_column_type(stmt, 3) != SQLITE_NULL) sql = coluna_texto(stmt, 3);
        // The call stands before && so that it runs for each row, and one duplicate keeps unicos
        // false to the end.
        unicos = guardar_objeto(presentes, coluna_texto(stmt, 0), coluna_texto(stmt, 1),
                                coluna_texto(stmt, 2), std::move(sql)) &&
                 unicos;
    });
    // Versions 1, 2, … in order, each whole and with this program's text.
    std::int64_t versao = 0;
    bool registro_certo = true;
    // Skipped when the schema couldn't be read. A file without the migracoes_aplicadas table fails
    // at prepare, which ends as "banco de outra estrutura".
    lidos = lidos && ler_linhas(db, kMigracoesAplicadas, [&](sqlite3_stmt* stmt) {
                const std::int64_t v = sqlite3_column_int64(stmt, 0);
                // With versions 1, 2, 4 the third row expects 3 and fails, and the flag then stays
                // false for the remaining rows. The size test rejects versions this program
                // doesn't have before migracoes is indexed.
                if (!registro_certo || v != versao + 1 ||
                    v > static_cast<std::int64_t>(migracoes.size()) ||
                    sqlite3_column_int64(stmt, 1) != 1) {
                    registro_certo = false;
                    return;
                }
                const auto* blob = static_cast<const std::uint8_t*>(sqlite3_column_blob(stmt, 2));
                const auto checksum = checksum_migracao(migracoes[static_cast<std::size_t>(v - 1)]);
                // This form of std::equal also compares lengths, so a checksum that is too short
                // or too long fails without reading past its end.
                registro_certo =
                    blob != nullptr && std::equal(checksum.begin(), checksum.end(), blob,
                                                  blob + sqlite3_column_bytes(stmt, 2));
                versao = v;
            });
    sqlite3_close_v2(db);
    // An empty record leaves versao at 0 and is refused. Otherwise the model runs only the
    // migrations up to versao: a file at version 3 of 5 is compared with the first three.
    if (!lidos || !unicos || !registro_certo || versao < 1) return outra();

    // What this program's migrations up to that version make, in a database of their own.
    auto modelo = abrir_banco_memoria(relogio, migracoes.first(static_cast<std::size_t>(versao)));
    // Failing to build or read the model says nothing about the file, so that error is passed on
    // unchanged.
    if (!modelo) return modelo.falha();
    auto esperados = consultar([&] {
        Objetos objetos;
        auto con = (*modelo)->conexao();
        auto ler = con.preparar(kObjetosDoEsquema);
        while (ler.passo())
            guardar_objeto(objetos, ler.texto(0), ler.texto(1), ler.texto(2),
                           ler.texto_opcional(3));
        return objetos;
    });
    if (!esperados) return esperados.falha();
    if (!mesmos_objetos(presentes, *esperados)) return outra();
    return {};
}

}  // namespace quorvel::dados
