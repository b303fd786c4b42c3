// The schema the migrations build: what a fresh database holds at the last version, the rules
// its tables enforce (checks, foreign keys, triggers with their sentences, defaults), and the
// migrations that change existing data (rebuilds keeping rows, fixes of built-in models).
#include <sqlite3.h>
#include <stdlib.h>

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <set>
#include <span>
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "dados/banco.hpp"
#include "dados/migracoes.hpp"
#include "dados/sqlite.hpp"
#include "base/relogio.hpp"

namespace quorvel::dados {
namespace {

// Runs a script on a pooled connection, given back at once (the in-memory pool has only one).
void executar(Banco& banco, const std::string& sql) {
    // The lease lasts for this call alone: con is destroyed on return, and also when executar
    // throws, so the next helper finds the connection free again.
    auto con = banco.conexao();
    con.executar(sql);
}

// The database's refusal of a script, or none when it ran.
std::optional<ErroSql> recusa(Banco& banco, const std::string& sql) {
    // Turns a refusal into a value, so that a test can compare its code and its sentence. ErroSql
    // is the one type caught: another exception passes through and fails the test. An empty result
    // means the script ran to its end and its changes stay in the database.
    try {
        executar(banco, sql);
    } catch (const ErroSql& erro) {
        // Copied out by value, because the exception object behind the reference ends with the
        // handler while callers go on to read codigo() and mensagem().
        return erro;
    }
    return std::nullopt;
}

// The first column of every row, which the query must give as text.
std::vector<std::string> textos(Banco& banco, const std::string& sql) {
    // con is declared before cmd because locals are destroyed in reverse order: the statement is
    // finished first, then the connection goes back. A test that kept a connection of its own
    // while calling this helper would leave none for it.
    auto con = banco.conexao();
    auto cmd = con.preparar(sql);
    std::vector<std::string> saida;
    // passo() is true while there is a row to read, so a query without rows gives an empty vector
    // and no error. The rows keep the order of the query, which is why lists compared whole come
    // from queries with ORDER BY.
    while (cmd.passo())
        saida.push_back(cmd.texto(0));
    return saida;
}

// Single-value form of textos: it reads the whole result and keeps the first row, so a query used
// here should give one row or have an obvious first one.
std::string texto(Banco& banco, const std::string& sql) {
    auto linhas = textos(banco, sql);
    return linhas.empty() ? "(nenhuma linha)" : linhas.front();
}

// Reads one integer from the first row. Unlike texto, it treats an empty result as an error,
// because no number could stand for "no row" without being mistaken for a count or a key.
std::int64_t inteiro(Banco& banco, const std::string& sql) {
    auto con = banco.conexao();
    auto cmd = con.preparar(sql);
    // The message carries the query, so a failing test shows which one gave nothing. Throwing also
    // serves because the gtest ASSERT macros cannot be used in a function that returns a value.
    if (!cmd.passo()) throw ErroSql(SQLITE_ERROR, "sem linha: " + sql, false);
    return cmd.inteiro(0);
}

// The first versao migrations of the program, as a view that copies nothing. It takes a count for
// a version, which holds because versions start at 1 and have no gaps: ate(16) is elements 0 to
// 15, versions 1 to 16. The argument must not pass the number of migrations, as first() has no
// defined result beyond the end.
std::span<const Migracao> ate(std::int64_t versao) {
    return migracoes_do_programa().first(static_cast<std::size_t>(versao));
}

// Builds an in-memory database that stops at an older or at the last version, so that a test can
// write rows under the old rules and then migrate them. The database keeps working with the clock
// it was given, so callers declare the clock first and it is destroyed last.
std::shared_ptr<Banco> banco_na_versao(base::Relogio& relogio, std::int64_t versao) {
    auto banco = abrir_banco_memoria(relogio, ate(versao));
    // A migration that fails to open the database becomes an exception carrying the full
    // diagnostic text; gtest reports it as a failure of the calling test before any of its checks
    // run.
    if (!banco) throw ErroSql(SQLITE_ERROR, banco.erro().depuracao(), false);
    // The result is a local about to end, so its shared pointer is moved out rather than copied,
    // and the caller becomes the owner.
    return std::move(banco).valor();
}

// Takes a database that already has rows up to a later version, on the same object, so what the
// migrations do to existing data can be read back. It returns nothing because ASSERT_TRUE needs a
// void function.
void migrar_ate(Banco& banco, base::Relogio& relogio, std::int64_t versao) {
    auto feito = migrar_banco(banco, relogio, ate(versao));
    // ASSERT_TRUE ends this helper, not the test that called it. After a failure the caller's own
    // checks still run, against the version the database had reached, so this message is the one
    // to read first.
    ASSERT_TRUE(feito.ok()) << feito.erro().depuracao();
}

// Names of one type of object ("table", "index", "view" or "trigger"), sorted so that they can be
// compared with a literal list.
std::vector<std::string> nomes(Banco& banco, const std::string& tipo) {
    // Objects whose name starts with sqlite_ belong to SQLite, such as the automatic indexes
    // behind UNIQUE and the AUTOINCREMENT counter, and are left out. In LIKE an underscore matches
    // any character, so it is escaped; the doubled backslash in C++ is a single one in the SQL.
    return textos(banco, "SELECT name FROM sqlite_schema WHERE type = '" + tipo +
                             "' AND name NOT LIKE 'sqlite\\_%' ESCAPE '\\' ORDER BY name");
}

// Text of a given length, as an SQL expression: repetido(44, '1') is forty-four ones.
std::string repetido(int vezes, char letra) {
    // SQLite's printf repeats the character of %c as many times as the precision says: repetido(3,
    // 'x') gives printf('%.*c', 3, 'x'), which is xxx. The result is an expression, to be pasted
    // into the SQL without quotes. It keeps texts of thousands of characters short in the script
    // and in failure messages. letra goes between quotes unescaped, so it cannot be a single
    // quote.
    return "printf('%.*c', " + std::to_string(vezes) + ", '" + std::string(1, letra) + "')";
}

// GLOB pattern, with its SQL quotes, for a moment such as 2026-02-10T12:00:00.000Z. GLOB matches
// the whole text and takes the point literally, so a moment without milliseconds or with an offset
// instead of Z does not match. It tests the shape and not the calendar: month 19 or hour 29 would
// fit.
const std::string kMomento =
    "'[0-9][0-9][0-9][0-9]-[0-1][0-9]-[0-3][0-9]T[0-2][0-9]:[0-5][0-9]:[0-5][0-9].[0-9][0-9][0-9]"
    "Z'";

// Opens a database in a real file, where the other tests work in memory, and compares the finished
// schema with complete lists. A migration that adds, renames or drops a table, index or trigger
// has to change the matching list here.
TEST(Esquema, BancoNovoChegaAoEsquemaCompleto) {
    // mkdtemp writes the generated name over the six X in place, so this has to be a writable
    // array and not a pointer to a literal.
    char modelo[] = "/tmp/quorvel-esquema-XXXXXX";
    // Stops the test when the folder could not be made, since the path below would otherwise still
    // hold the unfilled pattern.
    ASSERT_NE(mkdtemp(modelo), nullptr);
    const std::filesystem::path pasta = modelo;
    // Declared outside the inner block so that it outlives the database that was given a reference
    // to it.
    base::RelogioFalso relogio;
    {
        // The inner block ends the life of the database before the folder is deleted. The file
        // does not exist yet, so this call creates it and runs the migrations from the first one.
        auto aberto = abrir_banco(pasta / "loja.db", relogio);
        ASSERT_TRUE(aberto.ok()) << aberto.erro().depuracao();
        // The first star takes the pointer out of the result, the second gives the database. The
        // reference is good for as long as aberto lives, that is, to the end of the block.
        Banco& banco = **aberto;

        // Count, lowest and highest version joined in one text, so one comparison covers the
        // three. Distinct versions from 1 to 36 that number 36 leave no gap, which is what ate()
        // relies on when it uses a version as a count. A new migration changes this line and the
        // 36 given to the other tests.
        EXPECT_EQ(texto(banco,
                        "SELECT count(*) || ' ' || min(version) || ' ' || max(version) "
                        "FROM migracoes_aplicadas"),
                  "36 1 36");
        // Concatenation turns the integer version into text, which textos asks for. The sorting
        // still uses the number in the column, so 16 would come after 9 and not before it.
        EXPECT_EQ(textos(banco,
                         "SELECT version || '' FROM migracoes_aplicadas WHERE description = '' "
                         "ORDER BY version"),
                  (std::vector<std::string>{"16", "19"}));

        // The runner's own table is not one of SQLite's, so nomes returns it along with the
        // others. It is taken out here because it belongs to the migration runner and not to the
        // migrations.
        std::vector<std::string> tabelas = nomes(banco, "table");
        // remove moves the kept names to the front and returns the new end; erase then drops the
        // rest. Without the erase the vector would keep its old length and the comparison would
        // fail.
        tabelas.erase(std::remove(tabelas.begin(), tabelas.end(), "migracoes_aplicadas"),
                      tabelas.end());
        // Vectors are compared element by element, so both a table too many and one too few fail.
        // The order is SQLite's byte order, where the underscore comes before the small letters
        // and a name comes before the longer names it begins, such as notas before notas_itens.
        EXPECT_EQ(tabelas, (std::vector<std::string>{"auditoria",
                                                     "backup_config",
                                                     "capturas",
                                                     "capturas_eventos",
                                                     "capturas_resumos",
                                                     "certificados",
                                                     "chave_valor",
                                                     "clientes",
                                                     "comunicacoes",
                                                     "documentos_padrao",
                                                     "entregas",
                                                     "estacoes",
                                                     "honorarios_cobrancas",
                                                     "honorarios_config",
                                                     "honorarios_contratos",
                                                     "honorarios_reajustes",
                                                     "loja",
                                                     "notas",
                                                     "notas_itens",
                                                     "notas_xml",
                                                     "obrigacoes",
                                                     "obrigacoes_excecoes",
                                                     "obrigacoes_modelos",
                                                     "rede_config",
                                                     "selo_usuarios",
                                                     "simulacoes",
                                                     "sinc_fila",
                                                     "sinc_versao",
                                                     "solicitacoes",
                                                     "solicitacoes_itens",
                                                     "tarefas",
                                                     "tarefas_itens",
                                                     "usuarios"}));
        // These are the indexes created by name. The ones SQLite makes for UNIQUE and PRIMARY KEY
        // have names starting with sqlite_ and are filtered out by nomes, so the loss of a
        // uniqueness rule shows in the test of refused rows, not here.
        EXPECT_EQ(nomes(banco, "index"), (std::vector<std::string>{"capturas_eventos_chave",
                                                                   "capturas_resumos_cliente",
                                                                   "clientes_razao",
                                                                   "clientes_responsavel",
                                                                   "comunicacoes_cliente",
                                                                   "comunicacoes_solicitacao",
                                                                   "entregas_cliente",
                                                                   "entregas_sem_confirmacao",
                                                                   "honorarios_abertas",
                                                                   "honorarios_cobrancas_abertas",
                                                                   "honorarios_cobrancas_cliente",
                                                                   "honorarios_competencia",
                                                                   "honorarios_pagas",
                                                                   "honorarios_reajustes_contrato",
                                                                   "notas_cliente",
                                                                   "notas_recentes",
                                                                   "notas_situacao",
                                                                   "obrigacoes_abertas",
                                                                   "obrigacoes_cliente",
                                                                   "obrigacoes_competencia",
                                                                   "obrigacoes_entregues",
                                                                   "obrigacoes_responsavel",
                                                                   "obrigacoes_vencimento",
                                                                   "simulacoes_cliente",
                                                                   "solicitacoes_competencia",
                                                                   "tarefas_cliente",
                                                                   "tarefas_quadro",
                                                                   "tarefas_responsavel"}));
        // The schema has no views, so a migration that adds one has to replace this check with a
        // list.
        EXPECT_TRUE(nomes(banco, "view").empty());
        // Twenty-nine triggers: four whose names start with sinc_, which raise a counter, and
        // twenty-five that refuse a change. The second group has to match the cases of
        // GatilhosRecusamComSuaFrase, which compares its own list with the schema.
        EXPECT_EQ(nomes(banco, "trigger"),
                  (std::vector<std::string>{"auditoria_sem_delete",
                                            "auditoria_sem_update",
                                            "backup_config_sem_delete",
                                            "clientes_sem_delete",
                                            "comunicacoes_sem_delete",
                                            "comunicacoes_sem_update",
                                            "entregas_sem_delete",
                                            "estacoes_sem_alteracao",
                                            "estacoes_sem_delete",
                                            "honorarios_cobrancas_sem_delete",
                                            "honorarios_contratos_sem_delete",
                                            "honorarios_reajustes_sem_delete",
                                            "honorarios_reajustes_sem_update",
                                            "notas_sem_delete",
                                            "obrigacoes_modelos_sem_delete",
                                            "obrigacoes_sem_delete",
                                            "rede_config_sem_delete",
                                            "simulacoes_sem_delete",
                                            "simulacoes_sem_update",
                                            "sinc_loja_i",
                                            "sinc_loja_u",
                                            "sinc_usuarios_i",
                                            "sinc_usuarios_u",
                                            "solicitacoes_itens_sem_delete",
                                            "solicitacoes_sem_delete",
                                            "tarefas_sem_delete",
                                            "usuarios_login_fixo",
                                            "usuarios_sem_delete",
                                            "usuarios_ultimo_dono"}));

        // Every table but the runner's record is STRICT.
        EXPECT_EQ(textos(banco,
                         "SELECT name FROM pragma_table_list WHERE schema = 'main' AND type = "
                         "'table' AND name NOT LIKE 'sqlite\\_%' ESCAPE '\\' AND NOT strict"),
                  (std::vector<std::string>{"migracoes_aplicadas"}));
        // No object is left under a rebuild's temporary name, nor referenced by one.
        EXPECT_EQ(inteiro(banco,
                          "SELECT count(*) FROM sqlite_schema WHERE sql LIKE '%\\_nova%' "
                          "ESCAPE '\\' OR name LIKE '%\\_nova%' ESCAPE '\\'"),
                  0);
        EXPECT_EQ(texto(banco, "PRAGMA integrity_check"), "ok");
    }
    // Runs after the block above has released the database, so the files are deleted with no
    // connection open on them.
    std::filesystem::remove_all(pasta);
}

// Tables meant to hold one row, with id 1. The test looks at which rows the migrations insert
// themselves, with what values, and then at the refusal of a second row.
TEST(Esquema, TabelasDeUmaLinha) {
    base::RelogioFalso relogio;
    // No test data is added, so what the queries below find was written by the migrations alone.
    auto banco = banco_na_versao(relogio, 36);
    // Inserted by their migrations with every default...
    EXPECT_EQ(texto(*banco,
                    "SELECT json_array(id, papel, porta, cert_der, chave_protegida, "
                    "servidor_endereco, servidor_impressao, servidor_nome, estacao_id, pareado_em, "
                    "catalogo_versao, ultima_sinc) FROM rede_config"),
              R"([1,"sozinho",47800,null,null,null,null,null,null,null,0,null])");
    // json_array puts the row into one text in which an absent value, a number and a text look
    // different: null, 0 and "0". A column whose default changes from null to 0 would therefore be
    // noticed.
    EXPECT_EQ(texto(*banco,
                    "SELECT json_array(id, ativo, intervalo_horas, pasta_extra, chave_protegida, "
                    "chave_id, recuperacao_vista_em, recuperacao_vista_por, nuvem_ativa, "
                    "nuvem_texto, nuvem_por, nuvem_em, nuvem_ultimo_envio_em, nuvem_ultimo_erro) "
                    "FROM backup_config"),
              "[1,1,4,null,null,null,null,null,0,null,null,null,null,null]");
    // The counter starts at 1 and is still there, because this database has no rows in loja or
    // usuarios whose insertion would have raised it.
    EXPECT_EQ(texto(*banco, "SELECT json_array(id, versao) FROM sinc_versao"), "[1,1]");
    // The queries above look at the first row only, so the number of rows is checked separately.
    // The name of the table is added to the message because the loop shares one line of code.
    for (const char* tabela : {"rede_config", "backup_config", "sinc_versao"})
        EXPECT_EQ(inteiro(*banco, std::string("SELECT count(*) FROM ") + tabela), 1) << tabela;
    // ...the others wait for their feature.
    for (const char* tabela : {"loja", "honorarios_config", "selo_usuarios"})
        EXPECT_EQ(inteiro(*banco, std::string("SELECT count(*) FROM ") + tabela), 0) << tabela;

    // None of them takes a second row.
    for (const std::string& sql : {
             // The statements use id 2, and fill in columns such as chave_id and recebedor with
             // values that pass, so the id is the rule they break. Three of these tables are still
             // empty here, so their refusal cannot come from a clash with an existing row: id 2
             // itself is not allowed.
             std::string("INSERT INTO loja (id, nome) VALUES (2, 'Outro')"),
             std::string("INSERT INTO rede_config (id) VALUES (2)"),
             std::string("INSERT INTO backup_config (id) VALUES (2)"),
             std::string("INSERT INTO sinc_versao (id) VALUES (2)"),
             std::string("INSERT INTO selo_usuarios (id, chave_id) VALUES (2, " +
                         repetido(32, 'a') + ")"),
             std::string("INSERT INTO honorarios_config (id, chave_pix, recebedor, cidade, "
                         "alterado_por) VALUES (2, 'a@b.c', 'X', 'Y', 'ana')"),
         }) {
        // A refused insert leaves nothing behind, so the statements do not depend on their order.
        auto erro = recusa(*banco, sql);
        // ASSERT and not EXPECT, because the next line reads through erro, which is empty when the
        // insert was accepted.
        ASSERT_TRUE(erro.has_value()) << sql;
        // The code is SQLite's extended one, which tells a CHECK from a UNIQUE or a primary key. A
        // plain primary key on id would not refuse the value 2 at all.
        EXPECT_EQ(erro->codigo(), SQLITE_CONSTRAINT_CHECK) << sql << ": " << erro->mensagem();
    }
}

// A database at the last version holding one valid row (or two) in every table. The rows pass
// every rule: the cases below each break one.
class EsquemaPovoado : public ::testing::Test {
  protected:
    // gtest builds a new object and calls this before each test of the class, so a test may change
    // or delete rows without any effect on the next one.
    void SetUp() override {
        // The last version, so the script below is also a test of the present rules: a new
        // required column or a narrower check makes it throw, and the tests of this class then
        // fail here.
        banco_ = banco_na_versao(relogio_, 36);
        // Raw strings joined with repetido, which is why some pieces stop after an open bracket
        // and the next begins with the closing one. Foreign keys are enforced, so parents come
        // before the rows that refer to them. The ids are written out because the cases name them.
        // Facts the cases rely on: ana is the one active owner, station e1 is active and e2
        // removed, client 1 has a document of 14 digits, and client 2 is a person with 11 digits
        // and no responsible user.
        executar(*banco_, R"(
INSERT INTO loja (id, nome) VALUES (1, 'Escritório Modelo');
INSERT INTO usuarios (id, login, nome, perfil, senha_hash) VALUES
    (1, 'ana', 'Ana', 'dono', 'h'), (2, 'bia', 'Bia', 'gerente', 'h');
INSERT INTO selo_usuarios (id, chave_id) VALUES (1, )" +
                              repetido(32, 'f') + R"();
INSERT INTO auditoria (usuario, computador, acao, hash_anterior, hash)
    VALUES ('ana', 'PC', 'teste', )" +
                              repetido(64, '0') + ", " + repetido(64, 'd') + R"();
INSERT INTO estacoes (id, nome, impressao) VALUES
    ('e1', 'Caixa 1', )" + repetido(64, 'b') +
                              R"(), ('e2', 'Caixa 2', )" + repetido(64, 'c') + R"();
UPDATE estacoes SET removida_em = '2026-01-01T00:00:00.000Z', removida_por = 'ana'
    WHERE id = 'e2';
INSERT INTO sinc_fila (tipo, chave) VALUES ('cancelamento', 'v1');
INSERT INTO clientes (id, documento, razao_social, regime, responsavel_id) VALUES
    (1, '11222333000181', 'Padaria Boa', 'simples_nacional', 1),
    (2, '12345678909', 'João', 'pessoa_fisica', NULL);
INSERT INTO obrigacoes_modelos (id, codigo, nome, esfera, periodicidade, regra_tipo,
    regra_valor, meses_depois, ajuste, regimes)
    VALUES (1, 'das', 'DAS', 'federal', 'mensal', 'dia', 20, 1, 'posterga', 'simples_nacional');
INSERT INTO obrigacoes (id, cliente_id, modelo_id, competencia, vencimento, responsavel_id)
    VALUES (1, 1, 1, '2026-01', '2026-02-20', 1);
INSERT INTO obrigacoes_excecoes (cliente_id, modelo_id, motivo, criado_por)
    VALUES (2, 1, 'não se aplica', 'ana');
INSERT INTO simulacoes (id, cliente_id, criado_por, entrada, resultado, indicado_2027,
    indicado_2033) VALUES (1, 1, 'ana', '{}', '{}', 'simples', 'regular');
INSERT INTO notas (id, cliente_id, chave, modelo, numero, serie, emitida_em, fato_gerador,
    competencia, papel, uf, municipio, valor_total, sha256, importado_por)
    VALUES (1, 1, )" + repetido(44, '1') +
                              R"(, 55, 1, 1, '2026-01-05T10:00:00-03:00',
    '2026-01-05T10:00:00-03:00', '2026-01', 'emitida', 'SP', '3550308', 1000, )" +
                              repetido(64, 'a') + R"(, 'ana');
INSERT INTO notas_itens (id, nota_id, numero, descricao, ncm, cfop, valor)
    VALUES (1, 1, 1, 'Pão', '19059090', '5102', 1000);
INSERT INTO notas_xml (nota_id, zstd) VALUES (1, x'28b52ffd');
INSERT INTO tarefas (id, titulo, criado_por) VALUES (1, 'Fechar a folha', 'ana');
INSERT INTO tarefas_itens (id, tarefa_id, ordem, texto) VALUES (1, 1, 1, 'Conferir');
INSERT INTO honorarios_config (id, chave_pix, recebedor, cidade, alterado_por)
    VALUES (1, 'pix@escritorio.com.br', 'Escritório Modelo', 'São Paulo', 'ana');
INSERT INTO honorarios_contratos (id, cliente_id, valor_mensal, dia_vencimento, inicio,
    criado_por) VALUES (1, 1, 50000, 10, '2026-01', 'ana');
INSERT INTO honorarios_reajustes (id, contrato_id, valor_antes, valor_depois, percentual_ppm,
    motivo, feito_por) VALUES (1, 1, 50000, 52000, 40000, 'IPCA', 'ana');
INSERT INTO honorarios_cobrancas (id, contrato_id, cliente_id, competencia, valor, vencimento)
    VALUES (1, 1, 1, '2026-01', 50000, '2026-02-10');
INSERT INTO documentos_padrao (id, nome) VALUES (1, 'Extrato bancário');
INSERT INTO solicitacoes (id, cliente_id, competencia, criada_por)
    VALUES (1, 1, '2026-01', 'ana');
INSERT INTO solicitacoes_itens (id, solicitacao_id, nome) VALUES (1, 1, 'Extrato bancário');
INSERT INTO entregas (id, cliente_id, titulo, canal, enviado_em, enviado_por)
    VALUES (1, 1, 'Guia do DAS', 'whatsapp', '2026-02-05', 'ana');
INSERT INTO comunicacoes (id, cliente_id, canal, assunto, solicitacao_id, entrega_id,
    registrado_por) VALUES (1, 1, 'email', 'Pedido do mês', 1, 1, 'ana');
INSERT INTO certificados (cliente_id, pfx_cifrado, senha_cifrada, titular, documento,
    valido_de, valido_ate, sha256, cadastrado_por) VALUES (1, x'01', x'02', 'PADARIA BOA',
    '11222333000181', '2026-01-01', '2027-01-01', )" +
                              repetido(64, 'e') + R"(, 'ana');
INSERT INTO capturas (cliente_id) VALUES (1);
INSERT INTO capturas_resumos (chave, cliente_id, nsu, emitente_doc, emitente_nome, emitida_em,
    valor, situacao) VALUES ()" +
                              repetido(44, '2') + R"(, 1, 5, '11222333000181', 'Fornecedor',
    '2026-01-05T10:00:00-03:00', 100, 1);
INSERT INTO capturas_eventos (cliente_id, nsu, chave) VALUES (1, 6, )" +
                              repetido(44, '2') + R"();
INSERT INTO chave_valor (chave, valor) VALUES ('sessao_kx', x'00');
)");
    }

    // Declared before the database because members are destroyed in reverse order, so the clock
    // outlives the database that was opened with it.
    base::RelogioFalso relogio_;
    // In memory and owned by this object, so the rows disappear with the test and no cleanup is
    // needed.
    std::shared_ptr<Banco> banco_;
};

// Runs one or more forbidden statements for each refusing trigger, and checks the sentence, the
// code and the translation made by the data layer. The last part compares the triggers named here
// with those in the schema, so a new refusing trigger without a case fails the test.
TEST_F(EsquemaPovoado, GatilhosRecusamComSuaFrase) {
    // gatilho is used to count coverage, sql is the statement that has to be refused, and frase is
    // the exact sentence expected, accents included.
    struct Caso {
        const char* gatilho;
        std::string sql;
        const char* frase;
    };
    // SQLite's triggers run once per affected row, so a DELETE on an empty table would succeed:
    // these cases need the fixture's rows. A trigger with several ways of being broken has several
    // cases. usuarios_ultimo_dono is tried by deactivating ana and by changing her profile, and
    // estacoes_sem_alteracao once for each of several fixed columns and once by undoing the
    // removal of e2.
    const std::vector<Caso> casos = {
        {"auditoria_sem_update", "UPDATE auditoria SET acao = 'outra'",
         "a auditoria não pode ser alterada"},
        {"auditoria_sem_delete", "DELETE FROM auditoria", "a auditoria não pode ser apagada"},
        {"usuarios_sem_delete", "DELETE FROM usuarios WHERE id = 2",
         "usuário não pode ser apagado: desative"},
        {"usuarios_login_fixo", "UPDATE usuarios SET login = 'ana2' WHERE id = 1",
         "o login não pode ser alterado"},
        {"usuarios_ultimo_dono", "UPDATE usuarios SET ativo = 0 WHERE id = 1",
         "a loja precisa de pelo menos um dono ativo"},
        {"usuarios_ultimo_dono", "UPDATE usuarios SET perfil = 'gerente' WHERE id = 1",
         "a loja precisa de pelo menos um dono ativo"},
        {"rede_config_sem_delete", "DELETE FROM rede_config",
         "configuração da rede não pode ser apagada"},
        {"estacoes_sem_delete", "DELETE FROM estacoes WHERE id = 'e1'",
         "caixa pareado não pode ser apagado: remova"},
        {"estacoes_sem_alteracao", "UPDATE estacoes SET nome = 'Caixa 9' WHERE id = 'e1'",
         "caixa pareado não pode ser alterado"},
        {"estacoes_sem_alteracao", "UPDATE estacoes SET id = 'e9' WHERE id = 'e1'",
         "caixa pareado não pode ser alterado"},
        {"estacoes_sem_alteracao",
         "UPDATE estacoes SET impressao = " + repetido(64, '9') + " WHERE id = 'e1'",
         "caixa pareado não pode ser alterado"},
        {"estacoes_sem_alteracao",
         "UPDATE estacoes SET pareada_em = '2020-01-01T00:00:00.000Z' WHERE id = 'e1'",
         "caixa pareado não pode ser alterado"},
        {"estacoes_sem_alteracao", "UPDATE estacoes SET removida_por = 'bia' WHERE id = 'e2'",
         "caixa pareado não pode ser alterado"},
        {"estacoes_sem_alteracao",
         "UPDATE estacoes SET removida_em = NULL, removida_por = NULL WHERE id = 'e2'",
         "caixa pareado não pode ser alterado"},
        {"backup_config_sem_delete", "DELETE FROM backup_config",
         "configuração do backup não pode ser apagada"},
        {"clientes_sem_delete", "DELETE FROM clientes WHERE id = 2",
         "cliente não pode ser apagado: inative o cadastro"},
        {"obrigacoes_modelos_sem_delete", "DELETE FROM obrigacoes_modelos",
         "modelo de obrigação não pode ser apagado: desligue-o"},
        {"obrigacoes_sem_delete", "DELETE FROM obrigacoes",
         "obrigação não pode ser apagada: dispense com o motivo"},
        {"simulacoes_sem_update", "UPDATE simulacoes SET criado_por = 'bia'",
         "simulação salva não pode ser alterada"},
        {"simulacoes_sem_delete", "DELETE FROM simulacoes", "simulação salva não pode ser apagada"},
        {"notas_sem_delete", "DELETE FROM notas", "nota fiscal não pode ser apagada do cofre"},
        {"tarefas_sem_delete", "DELETE FROM tarefas",
         "tarefa não pode ser apagada: cancele com o motivo"},
        {"honorarios_contratos_sem_delete", "DELETE FROM honorarios_contratos",
         "contrato de honorários não pode ser apagado: encerre-o"},
        {"honorarios_reajustes_sem_update", "UPDATE honorarios_reajustes SET motivo = 'INPC'",
         "reajuste não pode ser alterado"},
        {"honorarios_reajustes_sem_delete", "DELETE FROM honorarios_reajustes",
         "reajuste não pode ser apagado"},
        {"honorarios_cobrancas_sem_delete", "DELETE FROM honorarios_cobrancas",
         "cobrança de honorários não pode ser apagada: cancele com o motivo"},
        {"solicitacoes_sem_delete", "DELETE FROM solicitacoes",
         "solicitação de documentos não pode ser apagada"},
        {"solicitacoes_itens_sem_delete", "DELETE FROM solicitacoes_itens",
         "documento pedido não pode ser apagado: marque como dispensado"},
        {"entregas_sem_delete", "DELETE FROM entregas", "entrega ao cliente não pode ser apagada"},
        {"comunicacoes_sem_update", "UPDATE comunicacoes SET assunto = 'Outro assunto'",
         "contato registrado não pode ser alterado"},
        {"comunicacoes_sem_delete", "DELETE FROM comunicacoes",
         "contato registrado não pode ser apagado"},
    };
    // A set, because several cases may name the same trigger and the schema lists it once.
    std::set<std::string> cobertos;
    for (const auto& caso : casos) {
        cobertos.insert(caso.gatilho);
        // The cases share one database. A refused statement has to leave it as it was, or a later
        // case would meet rows other than the fixture's.
        auto erro = recusa(*banco_, caso.sql);
        // Stops at the first statement that is accepted, since it would have changed or deleted
        // rows that the following cases need.
        ASSERT_TRUE(erro.has_value()) << caso.sql;
        // Compared whole and not by a part, because the sentence written in the trigger is the
        // text that the data layer hands on.
        EXPECT_EQ(erro->mensagem(), caso.frase) << caso.sql;
        // Several of these rows are referred to by others, such as the nota with its items. The
        // trigger code shows that the trigger stopped the delete and not a foreign key, which
        // would give its own code and no sentence.
        EXPECT_EQ(erro->codigo(), SQLITE_CONSTRAINT_TRIGGER) << caso.sql;
        // The data layer recognises the sentence as it stands.
        const std::string_view gatilhos[] = {caso.frase};
        // The caller of erro_dados lists the trigger sentences it expects. With the case's
        // sentence in that list, the error has to become an invalido with the same words, ready to
        // be shown.
        EXPECT_EQ(erro_dados(*erro, {{}, gatilhos}), ErroDados::invalido(caso.frase));
    }
    // Every trigger that refuses is in the table (the sinc_ ones only count changes).
    std::set<std::string> no_esquema;
    // rfind with position 0 can match at the very start only, so the test means "does not begin
    // with sinc_". It compares no more than the prefix, while find would search the whole name.
    for (const auto& nome : nomes(*banco_, "trigger"))
        if (nome.rfind("sinc_", 0) != 0) no_esquema.insert(nome);
    // Works in both directions: a refusing trigger without a case makes the second set larger, and
    // a case that names a trigger not in the schema makes the first one larger.
    EXPECT_EQ(cobertos, no_esquema);
    // Nothing refused changed a row.
    EXPECT_EQ(inteiro(*banco_, "SELECT count(*) FROM usuarios WHERE ativo = 1 AND perfil = 'dono'"),
              1);
    // Two cases tried to change e2, one by naming another user and one by clearing the removal.
    // The value written by the fixture has to be there still.
    EXPECT_EQ(texto(*banco_, "SELECT removida_por FROM estacoes WHERE id = 'e2'"), "ana");
}

// The other side of the previous test: triggers that refuse too much would block changes the
// program needs. It runs nearby permitted changes and then shows that the owner rule still holds
// after them.
TEST_F(EsquemaPovoado, GatilhosDeixamPassarOQuePodeMudar) {
    // The order counts, because each change stays for the next. caio becomes the second active
    // owner before ana is deactivated, and ana is already inactive when her profile changes. When
    // she is active again she is an operador, so caio is left as the one active owner, which the
    // check after the loop uses.
    for (const std::string& sql : {
             // A removed station still records its contacts; an active one is removed once.
             std::string("UPDATE estacoes SET ultimo_ip = '10.0.0.2', ultimo_contato = "
                         "'2026-03-01T00:00:00.000Z' WHERE id = 'e2'"),
             std::string("UPDATE estacoes SET removida_em = '2026-03-01T00:00:00.000Z', "
                         "removida_por = 'bia' WHERE id = 'e1'"),
             // Setting the login it already has is no change.
             std::string("UPDATE usuarios SET login = 'ana', nome = 'Ana Maria' WHERE id = 1"),
             // With a second active owner, the first may leave; once inactive, any profile.
             std::string("INSERT INTO usuarios (id, login, nome, perfil, senha_hash) "
                         "VALUES (3, 'caio', 'Caio', 'dono', 'h')"),
             std::string("UPDATE usuarios SET ativo = 0 WHERE id = 1"),
             std::string("UPDATE usuarios SET perfil = 'operador' WHERE id = 1"),
             std::string("UPDATE usuarios SET ativo = 1 WHERE id = 1"),
             // Rows that are replaced or removed by design.
             std::string("DELETE FROM obrigacoes_excecoes"),
             std::string("DELETE FROM tarefas_itens"),
             std::string("DELETE FROM certificados"),
             std::string("DELETE FROM capturas_resumos"),
             std::string("DELETE FROM chave_valor"),
             std::string("DELETE FROM sinc_fila"),
             // Allowed state changes.
             std::string("UPDATE obrigacoes SET situacao = 'entregue', entregue_em = "
                         "'2026-02-10T12:00:00.000Z', baixado_por = 'ana'"),
             std::string("UPDATE honorarios_cobrancas SET situacao = 'paga', pago_em = "
                         "'2026-02-10', valor_pago = 50000, forma = 'pix', baixado_por = 'ana'"),
             std::string("UPDATE notas SET situacao = 'ok', conferida_em = "
                         "'2026-02-10T12:00:00.000Z'"),
         }) {
        auto erro = recusa(*banco_, sql);
        // gtest evaluates what follows << only when the check fails, so the message is read just
        // in the case where there is an error to read.
        EXPECT_FALSE(erro.has_value()) << sql << ": " << erro->mensagem();
    }
    // The last active owner is now the third user.
    auto erro = recusa(*banco_, "UPDATE usuarios SET ativo = 0 WHERE id = 3");
    // The rule is about the state at the time and not about a given user: caio may not be
    // deactivated now, just as ana could not at the beginning.
    ASSERT_TRUE(erro.has_value());
    EXPECT_EQ(erro->mensagem(), "a loja precisa de pelo menos um dono ativo");
}

// Tries rows that each break a rule of a table and checks which kind of rule refused them. The
// fixture proves that valid rows get in, so a refusal here comes from the value that was changed.
TEST_F(EsquemaPovoado, RegrasDasTabelasRecusamLinhasRuins) {
    // The code is part of the case because a statement may be refused for the wrong reason. An
    // insert meant to test a length that fails on a foreign key would otherwise pass unnoticed.
    struct Caso {
        std::string sql;
        int codigo;
    };
    // Extended result codes, with short names to keep the table readable. They tell apart rules
    // that share the basic code SQLITE_CONSTRAINT.
    const int kCheck = SQLITE_CONSTRAINT_CHECK;
    // A repeated value in a UNIQUE column or index. A repeated primary key has its own code, named
    // below, although both are clashes with an existing row.
    const int kUnica = SQLITE_CONSTRAINT_UNIQUE;
    const int kChave = SQLITE_CONSTRAINT_PRIMARYKEY;
    // A NULL in a column that does not take one. A CHECK whose result is NULL counts as passed in
    // SQLite, so a length or format check alone would let a NULL through.
    const int kNulo = SQLITE_CONSTRAINT_NOTNULL;
    const int kEstrangeira = SQLITE_CONSTRAINT_FOREIGNKEY;
    // Given by STRICT tables for a value that cannot be turned into the type of its column, such
    // as the text 'sim' in the integer column ativo. In an ordinary table the text would reach the
    // CHECK instead.
    const int kTipo = SQLITE_CONSTRAINT_DATATYPE;
    // The beginning of the insert, with a fixed list of columns, so that a case gives just the
    // values in this order. For usuarios the last two are selo and permissoes, and NULL in both is
    // valid.
    const std::string kUsuario =
        "INSERT INTO usuarios (login, nome, perfil, senha_hash, ativo, selo, permissoes) VALUES ";
    // The cases use a document that is not in the fixture, except the one that tests the repeated
    // document. The regime and the type of document are tied: 14 digits with pessoa_fisica is
    // refused, and so is 11 digits with simples_nacional.
    const std::string kCliente =
        "INSERT INTO clientes (documento, razao_social, regime, anexo_simples, cep, uf, "
        "responsavel_id) VALUES ";
    // The fourth and fifth values go together: an annual model without a month is refused, and so
    // is a monthly one with a month. The other cases keep 'mensal' with NULL so that this pair
    // does not refuse them first.
    const std::string kModelo =
        "INSERT INTO obrigacoes_modelos (codigo, nome, esfera, periodicidade, mes_referencia, "
        "regra_tipo, regra_valor, meses_depois, ajuste, regimes, dias_alerta) VALUES ";
    // The fixture already has client 1, model 1 and '2026-01', so the cases meant for other rules
    // move on to '2026-02'. The last columns test the state: 'entregue' needs its moment,
    // 'pendente' may not have one, and 'dispensada' alone is not enough.
    const std::string kObrigacao =
        "INSERT INTO obrigacoes (cliente_id, modelo_id, competencia, vencimento, situacao, "
        "entregue_em, observacao, protocolo) VALUES ";
    // emitida_em and fato_gerador receive the texts 'e' and 'f' in the cases. The refusals
    // expected concern other columns, which shows in the codes, and one case puts NULL in
    // fato_gerador to test that it is required.
    const std::string kNota =
        "INSERT INTO notas (cliente_id, chave, modelo, numero, serie, emitida_em, fato_gerador, "
        "competencia, papel, uf, municipio, valor_total, sha256, importado_por) VALUES ";
    // nbs and ctribnac are optional, and NULL is what an item of goods has. The cases with 8 and
    // with 5 digits are refused for their length.
    const std::string kItem =
        "INSERT INTO notas_itens (nota_id, numero, descricao, ncm, cfop, nbs, ctribnac, valor, "
        "conferencia) VALUES ";
    // The state decides which columns may be filled: 'concluida' needs its moment, 'fazendo' may
    // not have one, 'cancelada' needs a reason and 'a_fazer' may not have one. A recurrence such
    // as 'semanal' needs a prazo.
    const std::string kTarefa =
        "INSERT INTO tarefas (titulo, prioridade, recorrencia, prazo, situacao, concluida_em, "
        "motivo_cancelamento, origem_id, responsavel_id, criado_por) VALUES ";
    // Client 1 already has the fixture's contract, and a second one is refused as a duplicate. The
    // cases about values use client 2, which has none, so uniqueness does not get in their way.
    const std::string kContrato =
        "INSERT INTO honorarios_contratos (cliente_id, valor_mensal, dia_vencimento, inicio, "
        "multa_ppm, juros_mes_ppm, criado_por) VALUES ";
    // The payment columns move together: 'paga' without forma is refused, and so is 'aberta' with
    // a payment date, value and forma. As with obrigacoes, '2026-01' is taken by the fixture and
    // the other cases use '2026-02'.
    const std::string kCobranca =
        "INSERT INTO honorarios_cobrancas (contrato_id, cliente_id, competencia, valor, "
        "vencimento, situacao, pago_em, valor_pago, forma, observacao) VALUES ";
    // Confirmation is a pair: a confirmado_em without confirmado_por is refused. valor may be
    // NULL, but 0 is refused.
    const std::string kEntrega =
        "INSERT INTO entregas (cliente_id, titulo, canal, enviado_em, enviado_por, valor, "
        "confirmado_em, confirmado_por) VALUES ";
    // A key of the valid length that differs from the fixture's, which is made of ones, so that a
    // case using it cannot fail on the uniqueness of the key.
    const std::string kNota2 = repetido(44, '3');
    // A text of the valid length, pasted as an expression. The case that tests the length of
    // sha256 uses 63 characters in its place.
    const std::string kHash = repetido(64, 'a');

    // Grouped by table. Length cases go past the limit with repetido, such as 41 letters for the
    // name in loja, and range cases step outside, such as 65536 for a port. When a migration
    // changes a limit, the number here follows it. The statement that inserts two tarefas with the
    // same origem_id is one insert on purpose: the first row would be valid alone, and the failure
    // of the second undoes both.
    const std::vector<Caso> casos = {
        // loja
        {"UPDATE loja SET nome = '   '", kCheck},
        {"UPDATE loja SET nome = " + repetido(41, 'x'), kCheck},
        {"UPDATE loja SET sessao_minutos = 481", kCheck},
        {"UPDATE loja SET sessao_minutos = -1", kCheck},
        {"UPDATE loja SET sessao_minutos = NULL", kNulo},
        // auditoria
        {"INSERT INTO auditoria (usuario, computador, acao, hash_anterior, hash) VALUES "
         "('ana', 'PC', 'x', " +
             repetido(64, 'd') + ", " + repetido(64, 'd') + ")",
         kUnica},
        // usuarios
        {kUsuario + "('ANA', 'Outra Ana', 'fiscal', 'h', 1, NULL, NULL)", kUnica},
        {kUsuario + "('', 'Sem Login', 'fiscal', 'h', 1, NULL, NULL)", kCheck},
        {kUsuario + "(" + repetido(41, 'l') + ", 'Longo', 'fiscal', 'h', 1, NULL, NULL)", kCheck},
        {kUsuario + "('caio', '  ', 'fiscal', 'h', 1, NULL, NULL)", kCheck},
        {kUsuario + "('caio', 'Caio', 'Dono', 'h', 1, NULL, NULL)", kCheck},
        {kUsuario + "('caio', 'Caio', 'fiscal', 'h', 2, NULL, NULL)", kCheck},
        {kUsuario + "('caio', 'Caio', 'fiscal', 'h', 'sim', NULL, NULL)", kTipo},
        {kUsuario + "('caio', 'Caio', 'fiscal', 'h', 1, " + repetido(63, 'a') + ", NULL)", kCheck},
        {kUsuario + "('caio', 'Caio', 'fiscal', 'h', 1, NULL, '{}')", kCheck},
        {kUsuario + "('caio', 'Caio', 'fiscal', 'h', 1, NULL, '[\"ver_notas\"')", kCheck},
        {kUsuario + "('caio', 'Caio', 'fiscal', 'h', 1, NULL, '[' || " + repetido(1999, ' ') +
             " || ']')",
         kCheck},
        {kUsuario + "('caio', 'Caio', 'fiscal', NULL, 1, NULL, NULL)", kNulo},
        // rede_config
        {"UPDATE rede_config SET papel = 'Servidor'", kCheck},
        {"UPDATE rede_config SET porta = 80", kCheck},
        {"UPDATE rede_config SET porta = 65536", kCheck},
        {"UPDATE rede_config SET papel = 'servidor'", kCheck},
        {"UPDATE rede_config SET cert_der = x'01'", kCheck},
        {"UPDATE rede_config SET papel = 'caixa', cert_der = x'01', chave_protegida = x'02', "
         "servidor_impressao = " +
             repetido(64, 'f') + ", estacao_id = 'e1'",
         kCheck},
        {"UPDATE rede_config SET servidor_impressao = " + repetido(63, 'f'), kCheck},
        {"UPDATE rede_config SET servidor_endereco = 'ab'", kCheck},
        {"UPDATE rede_config SET servidor_nome = " + repetido(81, 'n'), kCheck},
        {"UPDATE rede_config SET catalogo_versao = NULL", kNulo},
        // estacoes
        {"INSERT INTO estacoes (id, nome, impressao) VALUES ('e3', ' ', " + repetido(64, '3') + ")",
         kCheck},
        {"INSERT INTO estacoes (id, nome, impressao) VALUES ('e3', 'Caixa 3', " +
             repetido(64, 'b') + ")",
         kUnica},
        {"INSERT INTO estacoes (id, nome, impressao) VALUES ('e3', 'Caixa 3', " +
             repetido(63, '3') + ")",
         kCheck},
        {"INSERT INTO estacoes (id, nome, impressao, removida_em) VALUES ('e3', 'Caixa 3', " +
             repetido(64, '3') + ", '2026-01-01T00:00:00.000Z')",
         kCheck},
        {"INSERT INTO estacoes (id, nome, impressao) VALUES (NULL, 'Caixa 3', " +
             repetido(64, '3') + ")",
         kNulo},
        // sincronização
        {"INSERT INTO sinc_fila (tipo, chave) VALUES ('outro', 'x')", kCheck},
        // backup_config
        {"UPDATE backup_config SET intervalo_horas = 0", kCheck},
        {"UPDATE backup_config SET intervalo_horas = 25", kCheck},
        {"UPDATE backup_config SET ativo = 2", kCheck},
        {"UPDATE backup_config SET pasta_extra = 'E:'", kCheck},
        {"UPDATE backup_config SET chave_protegida = x'01'", kCheck},
        {"UPDATE backup_config SET chave_protegida = x'01', chave_id = " + repetido(15, 'a'),
         kCheck},
        {"UPDATE backup_config SET nuvem_ativa = 2", kCheck},
        {"UPDATE backup_config SET nuvem_texto = " + repetido(21, 'v'), kCheck},
        {"UPDATE backup_config SET nuvem_ultimo_erro = " + repetido(401, 'e'), kCheck},
        // clientes
        {kCliente + "('112223330001', 'Empresa', 'lucro_real', NULL, NULL, NULL, NULL)", kCheck},
        {kCliente + "('11222333000181', 'Outra', 'lucro_real', NULL, NULL, NULL, NULL)", kUnica},
        {kCliente + "('34028316000103', ' A ', 'lucro_real', NULL, NULL, NULL, NULL)", kCheck},
        {kCliente + "('34028316000103', 'Empresa', 'simples', NULL, NULL, NULL, NULL)", kCheck},
        {kCliente + "('34028316000103', 'Empresa', 'simples_nacional', 6, NULL, NULL, NULL)",
         kCheck},
        {kCliente + "('34028316000103', 'Empresa', 'lucro_real', 3, NULL, NULL, NULL)", kCheck},
        {kCliente + "('52998224725', 'Pessoa', 'simples_nacional', NULL, NULL, NULL, NULL)",
         kCheck},
        {kCliente + "('34028316000103', 'Empresa', 'pessoa_fisica', NULL, NULL, NULL, NULL)",
         kCheck},
        {kCliente + "('34028316000103', 'Empresa', 'lucro_real', NULL, '0131000', NULL, NULL)",
         kCheck},
        {kCliente + "('34028316000103', 'Empresa', 'lucro_real', NULL, NULL, 'SPX', NULL)", kCheck},
        {kCliente + "('34028316000103', 'Empresa', 'lucro_real', NULL, NULL, NULL, 99)",
         kEstrangeira},
        // obrigacoes_modelos
        {kModelo + "('das', 'DAS 2', 'federal', 'mensal', NULL, 'dia', 20, 1, 'posterga', "
                   "'mei', 5)",
         kUnica},
        {kModelo + "('x1', 'Anual', 'federal', 'anual', NULL, 'dia', 20, 1, 'posterga', 'mei', "
                   "5)",
         kCheck},
        {kModelo + "('x1', 'Mensal', 'federal', 'mensal', 3, 'dia', 20, 1, 'posterga', 'mei', "
                   "5)",
         kCheck},
        {kModelo + "('x1', 'Modelo', 'distrital', 'mensal', NULL, 'dia', 20, 1, 'posterga', "
                   "'mei', 5)",
         kCheck},
        {kModelo + "('x1', 'Modelo', 'federal', 'mensal', NULL, 'semana', 20, 1, 'posterga', "
                   "'mei', 5)",
         kCheck},
        {kModelo + "('x1', 'Modelo', 'federal', 'mensal', NULL, 'dia', 32, 1, 'posterga', "
                   "'mei', 5)",
         kCheck},
        {kModelo + "('x1', 'Modelo', 'federal', 'mensal', NULL, 'dia', 20, 13, 'posterga', "
                   "'mei', 5)",
         kCheck},
        {kModelo + "('x1', 'Modelo', 'federal', 'mensal', NULL, 'dia', 20, 1, 'adia', 'mei', 5)",
         kCheck},
        {kModelo + "('x1', 'Modelo', 'federal', 'mensal', NULL, 'dia', 20, 1, 'posterga', '', 5)",
         kCheck},
        {kModelo + "('x1', 'Modelo', 'federal', 'mensal', NULL, 'dia', 20, 1, 'posterga', "
                   "'mei', 61)",
         kCheck},
        {kModelo + "('', 'Modelo', 'federal', 'mensal', NULL, 'dia', 20, 1, 'posterga', 'mei', "
                   "5)",
         kCheck},
        {kModelo + "('x1', 'M', 'federal', 'mensal', NULL, 'dia', 20, 1, 'posterga', 'mei', 5)",
         kCheck},
        {"UPDATE obrigacoes_modelos SET ufs = NULL", kNulo},
        // obrigacoes
        {kObrigacao + "(1, 1, '2026-01', '2026-02-20', 'pendente', NULL, NULL, NULL)", kUnica},
        {kObrigacao + "(1, 1, '2026-2', '2026-02-20', 'pendente', NULL, NULL, NULL)", kCheck},
        {kObrigacao + "(1, 1, '2026-02', '2026-3-20', 'pendente', NULL, NULL, NULL)", kCheck},
        {kObrigacao + "(1, 1, '2026-02', '2026-03-20', 'atrasada', NULL, NULL, NULL)", kCheck},
        {kObrigacao + "(1, 1, '2026-02', '2026-03-20', 'entregue', NULL, NULL, NULL)", kCheck},
        {kObrigacao + "(1, 1, '2026-02', '2026-03-20', 'pendente', '2026-03-01T00:00:00.000Z', "
                      "NULL, NULL)",
         kCheck},
        {kObrigacao + "(1, 1, '2026-02', '2026-03-20', 'dispensada', NULL, NULL, NULL)", kCheck},
        {kObrigacao + "(1, 1, '2026-02', '2026-03-20', 'pendente', NULL, " + repetido(501, 'o') +
             ", NULL)",
         kCheck},
        {kObrigacao + "(1, 1, '2026-02', '2026-03-20', 'pendente', NULL, NULL, " +
             repetido(121, 'p') + ")",
         kCheck},
        {kObrigacao + "(99, 1, '2026-02', '2026-03-20', 'pendente', NULL, NULL, NULL)",
         kEstrangeira},
        {kObrigacao + "(1, 99, '2026-02', '2026-03-20', 'pendente', NULL, NULL, NULL)",
         kEstrangeira},
        // obrigacoes_excecoes
        {"INSERT INTO obrigacoes_excecoes (cliente_id, modelo_id, motivo, criado_por) VALUES "
         "(2, 1, 'de novo', 'ana')",
         kChave},
        {"INSERT INTO obrigacoes_excecoes (cliente_id, modelo_id, motivo, criado_por) VALUES "
         "(1, 99, 'x', 'ana')",
         kEstrangeira},
        // simulacoes
        {"INSERT INTO simulacoes (cliente_id, criado_por, entrada, resultado, indicado_2027, "
         "indicado_2033, cclasstrib) VALUES (1, 'ana', '{}', '{}', 'a', 'b', '00000')",
         kCheck},
        {"INSERT INTO simulacoes (cliente_id, criado_por, entrada, resultado, indicado_2027, "
         "indicado_2033) VALUES (1, 'ana', " +
             repetido(4001, 'e') + ", '{}', 'a', 'b')",
         kCheck},
        {"INSERT INTO simulacoes (cliente_id, criado_por, entrada, resultado, indicado_2027, "
         "indicado_2033) VALUES (1, 'ana', '{}', " +
             repetido(40001, 'r') + ", 'a', 'b')",
         kCheck},
        {"INSERT INTO simulacoes (cliente_id, criado_por, entrada, resultado, indicado_2027, "
         "indicado_2033) VALUES (99, 'ana', '{}', '{}', 'a', 'b')",
         kEstrangeira},
        // notas
        {kNota + "(1, " + repetido(44, '1') +
             ", 55, 2, 1, 'e', 'f', '2026-01', 'emitida', 'SP', "
             "'3550308', 1, " +
             kHash + ", 'ana')",
         kUnica},
        {kNota + "(1, " + repetido(45, '3') +
             ", 55, 2, 1, 'e', 'f', '2026-01', 'emitida', 'SP', "
             "'3550308', 1, " +
             kHash + ", 'ana')",
         kCheck},
        {kNota + "(1, " + kNota2 +
             ", 57, 2, 1, 'e', 'f', '2026-01', 'emitida', 'SP', "
             "'3550308', 1, " +
             kHash + ", 'ana')",
         kCheck},
        {kNota + "(1, " + kNota2 +
             ", 55, 2, 1, 'e', 'f', '2026-1', 'emitida', 'SP', "
             "'3550308', 1, " +
             kHash + ", 'ana')",
         kCheck},
        {kNota + "(1, " + kNota2 +
             ", 55, 2, 1, 'e', 'f', '2026-01', 'propria', 'SP', "
             "'3550308', 1, " +
             kHash + ", 'ana')",
         kCheck},
        {kNota + "(1, " + kNota2 +
             ", 55, 2, 1, 'e', 'f', '2026-01', 'emitida', 'SP', "
             "'3550308', 1, " +
             repetido(63, 'a') + ", 'ana')",
         kCheck},
        {kNota + "(1, " + kNota2 +
             ", 55, 2, 1, 'e', NULL, '2026-01', 'emitida', 'SP', "
             "'3550308', 1, " +
             kHash + ", 'ana')",
         kNulo},
        {kNota + "(99, " + kNota2 +
             ", 55, 2, 1, 'e', 'f', '2026-01', 'emitida', 'SP', "
             "'3550308', 1, " +
             kHash + ", 'ana')",
         kEstrangeira},
        {"UPDATE notas SET situacao = 'conferida'", kCheck},
        // notas_itens
        {kItem + "(1, 1, 'Pão', '', '', NULL, NULL, 1, NULL)", kUnica},
        {kItem + "(1, 2, 'Serviço', '', '', '12345678', NULL, 1, NULL)", kCheck},
        {kItem + "(1, 2, 'Serviço', '', '', NULL, '12345', 1, NULL)", kCheck},
        {kItem + "(1, 2, 'Serviço', '', '', NULL, NULL, 1, " + repetido(1001, 'c') + ")", kCheck},
        {kItem + "(99, 1, 'Serviço', '', '', NULL, NULL, 1, NULL)", kEstrangeira},
        // notas_xml
        {"INSERT INTO notas_xml (nota_id, zstd) VALUES (1, x'00')", kChave},
        {"UPDATE notas_xml SET zstd = x''", kCheck},
        {"UPDATE notas_xml SET zstd = zeroblob(6000001)", kCheck},
        {"INSERT INTO notas_xml (nota_id, zstd) VALUES (99, x'00')", kEstrangeira},
        // tarefas
        {kTarefa + "('ab', 'normal', 'nenhuma', NULL, 'a_fazer', NULL, NULL, NULL, NULL, 'ana')",
         kCheck},
        {kTarefa + "('Tarefa', 'urgente', 'nenhuma', NULL, 'a_fazer', NULL, NULL, NULL, NULL, "
                   "'ana')",
         kCheck},
        {kTarefa + "('Tarefa', 'normal', 'anual', '2026-01-01', 'a_fazer', NULL, NULL, NULL, "
                   "NULL, 'ana')",
         kCheck},
        {kTarefa + "('Tarefa', 'normal', 'semanal', NULL, 'a_fazer', NULL, NULL, NULL, NULL, "
                   "'ana')",
         kCheck},
        {kTarefa + "('Tarefa', 'normal', 'nenhuma', '2026-1-1', 'a_fazer', NULL, NULL, NULL, "
                   "NULL, 'ana')",
         kCheck},
        {kTarefa + "('Tarefa', 'normal', 'nenhuma', NULL, 'concluida', NULL, NULL, NULL, NULL, "
                   "'ana')",
         kCheck},
        {kTarefa + "('Tarefa', 'normal', 'nenhuma', NULL, 'fazendo', '2026-01-01T00:00:00.000Z', "
                   "NULL, NULL, NULL, 'ana')",
         kCheck},
        {kTarefa + "('Tarefa', 'normal', 'nenhuma', NULL, 'cancelada', NULL, NULL, NULL, NULL, "
                   "'ana')",
         kCheck},
        {kTarefa + "('Tarefa', 'normal', 'nenhuma', NULL, 'a_fazer', NULL, 'motivo', NULL, "
                   "NULL, 'ana')",
         kCheck},
        {kTarefa + "('Tarefa', 'normal', 'nenhuma', NULL, 'a_fazer', NULL, NULL, 99, NULL, "
                   "'ana')",
         kEstrangeira},
        {kTarefa + "('Tarefa', 'normal', 'nenhuma', NULL, 'a_fazer', NULL, NULL, NULL, 99, "
                   "'ana')",
         kEstrangeira},
        {"INSERT INTO tarefas (titulo, criado_por, origem_id) VALUES ('Seguinte', 'ana', 1), "
         "('Outra seguinte', 'ana', 1)",
         kUnica},
        // tarefas_itens
        {"INSERT INTO tarefas_itens (tarefa_id, ordem, texto) VALUES (1, 1, 'De novo')", kUnica},
        {"INSERT INTO tarefas_itens (tarefa_id, ordem, texto) VALUES (1, 31, 'Passo')", kCheck},
        {"INSERT INTO tarefas_itens (tarefa_id, ordem, texto) VALUES (1, 0, 'Passo')", kCheck},
        {"INSERT INTO tarefas_itens (tarefa_id, ordem, texto) VALUES (1, 2, '')", kCheck},
        {"INSERT INTO tarefas_itens (tarefa_id, ordem, texto, feito) VALUES (1, 2, 'P', 2)",
         kCheck},
        {"INSERT INTO tarefas_itens (tarefa_id, ordem, texto) VALUES (99, 1, 'Passo')",
         kEstrangeira},
        // honorarios
        {"UPDATE honorarios_config SET chave_pix = " + repetido(78, 'k'), kCheck},
        {"UPDATE honorarios_config SET recebedor = ''", kCheck},
        {"UPDATE honorarios_config SET cidade = " + repetido(41, 'c'), kCheck},
        {kContrato + "(1, 1000, 10, '2026-01', 0, 0, 'ana')", kUnica},
        {kContrato + "(2, 0, 10, '2026-01', 0, 0, 'ana')", kCheck},
        {kContrato + "(2, 100000001, 10, '2026-01', 0, 0, 'ana')", kCheck},
        {kContrato + "(2, 1000, 32, '2026-01', 0, 0, 'ana')", kCheck},
        {kContrato + "(2, 1000, 10, '2026/01', 0, 0, 'ana')", kCheck},
        {kContrato + "(2, 1000, 10, '2026-01', 200001, 0, 'ana')", kCheck},
        {kContrato + "(2, 1000, 10, '2026-01', 0, 100001, 'ana')", kCheck},
        {kContrato + "(99, 1000, 10, '2026-01', 0, 0, 'ana')", kEstrangeira},
        {"INSERT INTO honorarios_reajustes (contrato_id, valor_antes, valor_depois, "
         "percentual_ppm, motivo, feito_por) VALUES (1, 1, 2, 3, '', 'ana')",
         kCheck},
        {"INSERT INTO honorarios_reajustes (contrato_id, valor_antes, valor_depois, "
         "percentual_ppm, motivo, feito_por) VALUES (99, 1, 2, 3, 'IPCA', 'ana')",
         kEstrangeira},
        {kCobranca + "(1, 1, '2026-01', 100, '2026-02-10', 'aberta', NULL, NULL, NULL, NULL)",
         kUnica},
        {kCobranca + "(1, 1, '2026-02', 0, '2026-03-10', 'aberta', NULL, NULL, NULL, NULL)",
         kCheck},
        {kCobranca + "(1, 1, '2026-02', 100, '2026-3-10', 'aberta', NULL, NULL, NULL, NULL)",
         kCheck},
        {kCobranca + "(1, 1, '2026-02', 100, '2026-03-10', 'vencida', NULL, NULL, NULL, NULL)",
         kCheck},
        {kCobranca + "(1, 1, '2026-02', 100, '2026-03-10', 'paga', '2026-03-10', 100, NULL, "
                     "NULL)",
         kCheck},
        {kCobranca + "(1, 1, '2026-02', 100, '2026-03-10', 'aberta', '2026-03-10', 100, 'pix', "
                     "NULL)",
         kCheck},
        {kCobranca + "(1, 1, '2026-02', 100, '2026-03-10', 'paga', '2026-03-10', 100, 'cheque', "
                     "NULL)",
         kCheck},
        {kCobranca + "(1, 1, '2026-02', 100, '2026-03-10', 'cancelada', NULL, NULL, NULL, NULL)",
         kCheck},
        {kCobranca + "(1, 99, '2026-02', 100, '2026-03-10', 'aberta', NULL, NULL, NULL, NULL)",
         kEstrangeira},
        // atendimento
        {"INSERT INTO documentos_padrao (nome) VALUES ('EXTRATO bancário')", kUnica},
        {"INSERT INTO documentos_padrao (nome) VALUES ('X')", kCheck},
        {"INSERT INTO solicitacoes (cliente_id, competencia, criada_por) VALUES "
         "(1, '2026-01', 'bia')",
         kUnica},
        {"INSERT INTO solicitacoes (cliente_id, competencia, criada_por) VALUES "
         "(1, '26-01', 'bia')",
         kCheck},
        {"INSERT INTO solicitacoes_itens (solicitacao_id, nome) VALUES (1, 'extrato bancário')",
         kUnica},
        {"INSERT INTO solicitacoes_itens (solicitacao_id, nome, situacao) VALUES "
         "(1, 'Folha', 'recebido')",
         kCheck},
        {"INSERT INTO solicitacoes_itens (solicitacao_id, nome, recebido_em) VALUES "
         "(1, 'Folha', '2026-02-01')",
         kCheck},
        {"INSERT INTO solicitacoes_itens (solicitacao_id, nome, situacao) VALUES "
         "(1, 'Folha', 'perdido')",
         kCheck},
        {kEntrega + "(1, 'ab', 'email', '2026-02-01', 'ana', NULL, NULL, NULL)", kCheck},
        {kEntrega + "(1, 'Guia', 'sms', '2026-02-01', 'ana', NULL, NULL, NULL)", kCheck},
        {kEntrega + "(1, 'Guia', 'email', '2026-2-1', 'ana', NULL, NULL, NULL)", kCheck},
        {kEntrega + "(1, 'Guia', 'email', '2026-02-01', 'ana', 0, NULL, NULL)", kCheck},
        {kEntrega + "(1, 'Guia', 'email', '2026-02-01', 'ana', NULL, '2026-02-02', NULL)", kCheck},
        {kEntrega + "(99, 'Guia', 'email', '2026-02-01', 'ana', NULL, NULL, NULL)", kEstrangeira},
        {"INSERT INTO comunicacoes (cliente_id, canal, assunto, registrado_por) VALUES "
         "(1, 'email', 'x', 'ana')",
         kCheck},
        {"INSERT INTO comunicacoes (cliente_id, canal, assunto, texto, registrado_por) VALUES "
         "(1, 'email', 'Assunto', " +
             repetido(2001, 't') + ", 'ana')",
         kCheck},
        {"INSERT INTO comunicacoes (cliente_id, canal, assunto, entrega_id, registrado_por) "
         "VALUES (1, 'email', 'Assunto', 99, 'ana')",
         kEstrangeira},
        // captura
        {"UPDATE certificados SET documento = '112223330001'", kCheck},
        {"UPDATE certificados SET pfx_cifrado = x''", kCheck},
        {"UPDATE certificados SET senha_cifrada = zeroblob(4001)", kCheck},
        {"UPDATE certificados SET valido_de = '2026-1-01'", kCheck},
        {"UPDATE certificados SET titular = " + repetido(121, 't'), kCheck},
        {"UPDATE capturas SET ult_nsu = -1", kCheck},
        {"UPDATE capturas SET ultimo_motivo = " + repetido(256, 'm'), kCheck},
        {"INSERT INTO capturas (cliente_id) VALUES (99)", kEstrangeira},
        {"INSERT INTO capturas_resumos (chave, cliente_id, nsu, emitente_doc, emitente_nome, "
         "emitida_em, valor, situacao) VALUES (" +
             repetido(43, '4') + ", 1, 7, 'd', 'n', 'e', 1, 1)",
         kCheck},
        {"INSERT INTO capturas_eventos (cliente_id, nsu) VALUES (1, 6)", kChave},
        {"INSERT INTO capturas_eventos (cliente_id, nsu, descricao) VALUES (1, 7, " +
             repetido(121, 'd') + ")",
         kCheck},
        // selo e chave-valor
        {"UPDATE selo_usuarios SET chave_id = " + repetido(31, 'f'), kCheck},
        {"INSERT INTO chave_valor (chave, valor) VALUES ('k', NULL)", kNulo},
        {"INSERT INTO chave_valor (chave, valor) VALUES (NULL, x'00')", kNulo},
        {"INSERT INTO chave_valor (chave, valor) VALUES ('sessao_kx', x'01')", kChave},
    };
    // The statements are run in the order of the table on one database, and none of them may
    // change it.
    for (const auto& caso : casos) {
        auto erro = recusa(*banco_, caso.sql);
        // An accepted row would stay in the database and could make later cases fail for another
        // reason, so the test ends at the first one and shows its SQL.
        ASSERT_TRUE(erro.has_value()) << caso.sql;
        // The message of SQLite is added because a wrong code usually means that another rule
        // refused the row, and the message names that rule.
        EXPECT_EQ(erro->codigo(), caso.codigo) << caso.sql << ": " << erro->mensagem();
    }
    EXPECT_EQ(texto(*banco_, "PRAGMA foreign_key_check"), "(nenhuma linha)");
    // Names are the same only when they differ in the case of A to Z: an accented capital makes
    // another name.
    EXPECT_NO_THROW(
        executar(*banco_, "INSERT INTO documentos_padrao (nome) VALUES ('Extrato BANCÁRIO')"));
}

// Reads back columns that the fixture left out, so the values come from the defaults of the tables
// and not from the script.
TEST_F(EsquemaPovoado, PadroesPreenchemOQueNaoFoiDado) {
    // The query has to give one text. Several columns are joined with json_array so that one
    // comparison covers them and null stays distinct from 0.
    struct Caso {
        std::string sql;
        std::string esperado;
    };
    // Queries without WHERE read tables in which the fixture has one row. The ones on usuarios,
    // estacoes and clientes name the row, since there are two. For estacoes it is e1, because the
    // script itself filled the removal columns of e2.
    const std::vector<Caso> casos = {
        {"SELECT json_array(sessao_minutos, razao_social, cnpj, telefone, cep) FROM loja",
         "[0,null,null,null,null]"},
        {"SELECT json_array(ativo, tentativas_falhas, bloqueado_ate, selo, permissoes) "
         "FROM usuarios WHERE id = 1",
         "[1,0,null,null,null]"},
        {"SELECT detalhe FROM auditoria", "{}"},
        {"SELECT json_array(ultimo_ip, ultimo_contato, removida_em, removida_por) "
         "FROM estacoes WHERE id = 'e1'",
         "[null,null,null,null]"},
        {"SELECT ativo FROM clientes WHERE id = 1", "1"},
        {"SELECT json_array(dias_alerta, ativo, padrao, ufs) FROM obrigacoes_modelos",
         "[5,1,0,\"\"]"},
        {"SELECT json_array(situacao, entregue_em, baixado_por) FROM obrigacoes",
         "[\"pendente\",null,null]"},
        {"SELECT json_array(situacao, conferida_em, versao_calculadora) FROM notas",
         "[\"pendente\",null,null]"},
        {"SELECT json_array(prioridade, recorrencia, situacao) FROM tarefas",
         "[\"normal\",\"nenhuma\",\"a_fazer\"]"},
        {"SELECT feito FROM tarefas_itens", "0"},
        {"SELECT json_array(vence_mes_seguinte, multa_ppm, juros_mes_ppm, ativo) "
         "FROM honorarios_contratos",
         "[1,0,0,1]"},
        {"SELECT json_array(multa_ppm, juros_mes_ppm, situacao, contatos) "
         "FROM honorarios_cobrancas",
         "[0,0,\"aberta\",0]"},
        {"SELECT ativo FROM documentos_padrao", "1"},
        {"SELECT json_array(situacao, recebido_em) FROM solicitacoes_itens", "[\"pendente\",null]"},
        {"SELECT json_array(ult_nsu, max_nsu, proxima_consulta, notas_importadas) "
         "FROM capturas",
         "[0,0,null,0]"},
    };
    // EXPECT and not ASSERT: the queries change nothing, so one wrong default does not hide the
    // others.
    for (const auto& caso : casos)
        EXPECT_EQ(texto(*banco_, caso.sql), caso.esperado) << caso.sql;

    // Moments written by the database: UTC with milliseconds.
    const std::vector<std::pair<std::string, std::string>> momentos = {
        {"loja", "criado_em"},
        {"loja", "atualizado_em"},
        {"auditoria", "quando"},
        {"estacoes", "pareada_em"},
        {"clientes", "criado_em"},
        {"clientes", "atualizado_em"},
        {"obrigacoes", "criado_em"},
        {"obrigacoes", "atualizado_em"},
        {"obrigacoes_excecoes", "criado_em"},
        {"simulacoes", "criado_em"},
        {"notas", "importado_em"},
        {"tarefas", "criado_em"},
        {"tarefas", "atualizado_em"},
        {"honorarios_config", "alterado_em"},
        {"honorarios_contratos", "criado_em"},
        {"honorarios_contratos", "atualizado_em"},
        {"honorarios_reajustes", "feito_em"},
        {"honorarios_cobrancas", "criado_em"},
        {"solicitacoes", "criada_em"},
        {"comunicacoes", "registrado_em"},
        {"certificados", "cadastrado_em"},
        {"capturas_resumos", "recebido_em"},
        {"capturas_eventos", "recebido_em"},
        {"chave_valor", "atualizado_em"},
    };
    // The fixture gives no value to any of these columns, so the text comes from the database. A
    // table added here needs a row in the fixture: on an empty one both counts would be 0 and the
    // comparison would say nothing.
    for (const auto& [tabela, coluna] : momentos) {
        // Counts the rows whose moment has the expected shape and compares that with the number of
        // rows, so one wrong row is enough to fail. typeof is tested as well because GLOB turns a
        // number into text before it compares.
        EXPECT_EQ(
            inteiro(*banco_, "SELECT count(*) FROM " + tabela + " WHERE " + coluna + " GLOB " +
                                 kMomento + " AND typeof(" + coluna + ") = 'text'"),
            inteiro(*banco_, "SELECT count(*) FROM " + tabela))
            << tabela << "." << coluna;
    }
}

// The counter in sinc_versao tells whether loja or usuarios changed. The test fixes which changes
// raise it and by how much, the zero cases included.
TEST(Esquema, VersaoDaSincronizacaoSobeComEscritorioEUsuarios) {
    base::RelogioFalso relogio;
    // Starts without the fixture's rows so that the inserts into loja and usuarios are themselves
    // steps.
    auto banco = banco_na_versao(relogio, 36);
    // Reads the counter anew at each call and gives the connection back before returning, so it
    // can be called around the statements below.
    auto versao = [&] { return inteiro(*banco, "SELECT versao FROM sinc_versao WHERE id = 1"); };
    // sobe is the rise expected from this step alone, not the value of the counter afterwards.
    struct Passo {
        std::string sql;
        std::int64_t sobe;
    };
    // The steps run in order on the same rows. The counter rises once for each row written, not
    // once for each statement: inserting two users adds 2, and setting nome to itself on both adds
    // 2 again, because the values are not compared. Failed attempts, the lock, selo and permissoes
    // add nothing, and neither does a row in clientes. bia can be deactivated because ana remains
    // as an active owner.
    const std::vector<Passo> passos = {
        {"INSERT INTO loja (id, nome) VALUES (1, 'Escritório')", 1},
        {"UPDATE loja SET nome = 'Escritório'", 1},
        {"UPDATE loja SET sessao_minutos = 30", 1},
        {"INSERT INTO usuarios (login, nome, perfil, senha_hash) VALUES "
         "('ana', 'Ana', 'dono', 'h'), ('bia', 'Bia', 'fiscal', 'h')",
         2},
        {"UPDATE usuarios SET nome = nome", 2},
        {"UPDATE usuarios SET senha_hash = 'h2' WHERE login = 'bia'", 1},
        {"UPDATE usuarios SET perfil = 'gerente' WHERE login = 'bia'", 1},
        {"UPDATE usuarios SET ativo = 0 WHERE login = 'bia'", 1},
        {"UPDATE usuarios SET tentativas_falhas = 3, bloqueado_ate = "
         "'2026-01-01T00:05:00.000Z' WHERE login = 'ana'",
         0},
        {"UPDATE usuarios SET selo = " + repetido(64, 'a'), 0},
        {"UPDATE usuarios SET permissoes = '[\"ver_notas\"]' WHERE login = 'bia'", 0},
        {"INSERT INTO clientes (documento, razao_social, regime) VALUES "
         "('11222333000181', 'Padaria', 'mei')",
         0},
    };
    for (const auto& passo : passos) {
        // Taken before each step so that the check is on the difference. A step can then be added
        // or removed without changing the numbers of the others.
        const std::int64_t antes = versao();
        // A step that is refused ends the test, since the next ones work on the rows it should
        // have written.
        ASSERT_NO_THROW(executar(*banco, passo.sql)) << passo.sql;
        EXPECT_EQ(versao() - antes, passo.sobe) << passo.sql;
    }
}

// Rows written in an older form of notas have to come through the rebuild of the table with the
// same ids and values, and the tables that refer to it must refer to the new one.
TEST(Esquema, ReconstrucaoDasNotasGuardaLinhasEReferencias) {
    base::RelogioFalso relogio;
    // At version 25 notas still takes a row without fato_gerador, which the last version refuses
    // as NULL. The rows below can be written in this older form only.
    auto banco = banco_na_versao(relogio, 25);
    // The ids have gaps (3 and 8, then 5, 6 and 9), so a copy that numbered the rows again would
    // be noticed. Nota 3 has its optional columns filled and nota 8 leaves several empty, and the
    // items do the same with the tax columns. A copy that swapped columns or replaced a null would
    // change the text compared below.
    executar(*banco, R"(
INSERT INTO usuarios (id, login, nome, perfil, senha_hash) VALUES (1, 'ana', 'Ana', 'dono', 'h');
INSERT INTO clientes (id, documento, razao_social, regime) VALUES
    (1, '11222333000181', 'Padaria Boa', 'simples_nacional'),
    (2, '34028316000103', 'Mercado Bom', 'lucro_real');
INSERT INTO notas (id, cliente_id, chave, modelo, numero, serie, emitida_em, competencia, papel,
    contraparte_nome, contraparte_doc, uf, municipio, crt, valor_total, situacao, conferida_em,
    versao_calculadora, sha256, importado_por, importado_em) VALUES
    (3, 1, )" + repetido(44, '1') +
                         R"(, 55, 10, 1, '2026-01-05T10:00:00-03:00', '2026-01',
     'emitida', 'Mercado Bom', '34028316000103', 'SP', '3550308', 1, 123456, 'ok',
     '2026-02-01T12:00:00.000Z', '1.2.3', )" +
                         repetido(64, 'a') + R"(, 'ana',
     '2026-01-06T00:00:00.000Z'),
    (8, 2, )" + repetido(44, '2') +
                         R"(, 65, 11, 2, '2026-02-07T09:30:00-03:00', '2026-02',
     'recebida', NULL, NULL, '', '3304557', NULL, 990, 'pendente', NULL, NULL, )" +
                         repetido(64, 'b') + R"(, 'ana', '2026-02-08T00:00:00.000Z');
INSERT INTO notas_itens (id, nota_id, numero, descricao, ncm, cfop, valor, cst, cclasstrib, base,
    p_ibs_uf, v_ibs_uf, p_ibs_mun, v_ibs_mun, p_cbs, v_cbs, conferencia) VALUES
    (5, 3, 1, 'Pão', '19059090', '5102', 100000, '000', '000001', 100000, 1000, 100, 0, 0,
     9000, 900, '{"ok":true}'),
    (6, 3, 2, 'Bolo', '19059090', '5102', 23456, NULL, NULL, NULL, NULL, NULL, NULL, NULL,
     NULL, NULL, NULL),
    (9, 8, 1, 'Arroz', '10063021', '1102', 990, NULL, NULL, NULL, NULL, NULL, NULL, NULL,
     NULL, NULL, NULL);
)");
    // Columns are named one by one because the table has one more after the migration: SELECT *
    // would give different rows. The same text is used before and after, so the two results can be
    // compared directly.
    const std::string kColunasNotas =
        "json_array(id, cliente_id, chave, modelo, numero, serie, emitida_em, competencia, papel, "
        "contraparte_nome, contraparte_doc, uf, municipio, crt, valor_total, situacao, "
        "conferida_em, versao_calculadora, sha256, importado_por, importado_em)";
    // Leaves out nbs and ctribnac, which are checked on their own after the migration.
    const std::string kColunasItens =
        "json_array(id, nota_id, numero, descricao, ncm, cfop, valor, cst, cclasstrib, base, "
        "p_ibs_uf, v_ibs_uf, p_ibs_mun, v_ibs_mun, p_cbs, v_cbs, conferencia)";
    // Each row becomes one JSON text, sorted by id, so the comparison does not depend on the order
    // in which the rebuilt table stores them.
    const auto notas_antes = textos(*banco, "SELECT " + kColunasNotas + " FROM notas ORDER BY id");
    const auto itens_antes =
        textos(*banco, "SELECT " + kColunasItens + " FROM notas_itens ORDER BY id");
    // Makes sure there is something to compare: had the script written nothing, two empty lists
    // would be equal and the test would prove nothing.
    ASSERT_EQ(notas_antes.size(), 2u);
    ASSERT_EQ(itens_antes.size(), 3u);

    // Goes on to the last version and not just past the rebuild, so the later migrations have to
    // keep these rows too.
    migrar_ate(*banco, relogio, 36);

    // Every value and every id as before, with the null columns still null.
    EXPECT_EQ(textos(*banco, "SELECT " + kColunasNotas + " FROM notas ORDER BY id"), notas_antes);
    EXPECT_EQ(textos(*banco, "SELECT " + kColunasItens + " FROM notas_itens ORDER BY id"),
              itens_antes);
    // The new column is filled from the moment of emission: nota 3 gets
    // '2026-01-05T10:00:00-03:00'. Both rows have to agree.
    EXPECT_EQ(inteiro(*banco, "SELECT count(*) FROM notas WHERE fato_gerador IS emitida_em"), 2);
    // The two columns for services did not exist in the data, so the three items have to start
    // with NULL and not with an invented value.
    EXPECT_EQ(
        inteiro(*banco, "SELECT count(*) FROM notas_itens WHERE nbs IS NULL AND ctribnac IS NULL"),
        3);

    // The references name the rebuilt table, and are enforced.
    EXPECT_EQ(textos(*banco,
                     "SELECT \"table\" || '.' || \"to\" || ' ' || on_delete FROM "
                     "pragma_foreign_key_list('notas_itens')"),
              (std::vector<std::string>{"notas.id NO ACTION"}));
    // table and to are SQL keywords, hence the double quotes around the column names. The stored
    // XML is declared to go with its nota, while the items have no such action. The rebuild has to
    // keep this difference.
    EXPECT_EQ(textos(*banco,
                     "SELECT \"table\" || '.' || \"to\" || ' ' || on_delete FROM "
                     "pragma_foreign_key_list('notas_xml')"),
              (std::vector<std::string>{"notas.id CASCADE"}));
    // The rebuilt table was created again from its full text, so its own reference to clientes has
    // to be written there once more. It is the one reference notas has.
    EXPECT_EQ(textos(*banco,
                     "SELECT \"table\" || '.' || \"to\" FROM "
                     "pragma_foreign_key_list('notas')"),
              (std::vector<std::string>{"clientes.id"}));
    // Looks at the rows that were copied. Enforcement acts on new changes, so the insert below
    // would not reveal a copied item whose nota was lost.
    EXPECT_EQ(texto(*banco, "PRAGMA foreign_key_check"), "(nenhuma linha)");
    // Nota 99 does not exist. The other values are valid, so the reference is what refuses the
    // row.
    auto orfao = recusa(*banco,
                        "INSERT INTO notas_itens (nota_id, numero, descricao, ncm, cfop, valor) "
                        "VALUES (99, 1, 'x', '', '', 1)");
    ASSERT_TRUE(orfao.has_value());
    EXPECT_EQ(orfao->codigo(), SQLITE_CONSTRAINT_FOREIGNKEY);

    // Indexes and trigger came back; the national NFS-e now fits.
    EXPECT_EQ(textos(*banco,
                     "SELECT name FROM sqlite_schema WHERE tbl_name = 'notas' AND type "
                     "IN ('index', 'trigger') AND name NOT LIKE 'sqlite\\_%' ESCAPE '\\' "
                     "ORDER BY name"),
              (std::vector<std::string>{"notas_cliente", "notas_recentes", "notas_sem_delete",
                                        "notas_situacao"}));
    // The name in the list above shows that the trigger exists; this shows that it works on the
    // rebuilt table. Nota 3 has two items, and the sentence tells that the trigger answered before
    // the foreign key.
    auto apagar = recusa(*banco, "DELETE FROM notas WHERE id = 3");
    ASSERT_TRUE(apagar.has_value());
    EXPECT_EQ(apagar->mensagem(), "nota fiscal não pode ser apagada do cofre");
    // A nota with a key of 50 digits and modelo 0, with a fato_gerador that differs from the
    // emission, and an item with nbs of 9 digits and ctribnac of 6. last_insert_rowid() belongs to
    // the connection and gives the id of the nota just inserted, so the two inserts have to stay
    // in one script and in this order.
    EXPECT_NO_THROW(executar(*banco, R"(
INSERT INTO notas (cliente_id, chave, modelo, numero, serie, emitida_em, fato_gerador,
    competencia, papel, uf, municipio, valor_total, sha256, importado_por) VALUES
    (1, )" + repetido(50, '5') + R"(, 0, 1, 0, '2026-03-01T10:00:00-03:00',
     '2026-03-01T00:00:00-03:00', '2026-03', 'emitida', 'SP', '3550308', 5000, )" +
                                         repetido(64, 'c') + R"(, 'ana');
INSERT INTO notas_itens (nota_id, numero, descricao, ncm, cfop, nbs, ctribnac, valor)
    VALUES (last_insert_rowid(), 1, 'Consultoria', '', '', '123456789', '010101', 5000);
)"));
}

// The rebuild of sinc_fila has to keep both the rows and the counter behind seq, so that a number
// already used is not given to another row.
TEST(Esquema, ReconstrucaoDaFilaGuardaLinhasESequencia) {
    base::RelogioFalso relogio;
    // The last version before the rebuild, in which the table still refuses the type
    // 'cancelamento'.
    auto banco = banco_na_versao(relogio, 16);
    // The three rows receive seq 1, 2 and 3, and the last is deleted. The highest number in the
    // table is now 2 while the highest one ever given is 3, and this difference is what the test
    // is about.
    executar(*banco,
             "INSERT INTO sinc_fila (tipo, chave) VALUES ('turno', 't1'), ('venda', 'v1'), "
             "('fiado', 'f1'); DELETE FROM sinc_fila WHERE seq = 3;");
    // Shows that the old table refuses the new type, so its acceptance after version 17 is the
    // work of that migration. The refused insert does not use up a number, as the 4 expected
    // further down confirms.
    auto recusado =
        recusa(*banco, "INSERT INTO sinc_fila (tipo, chave) VALUES ('cancelamento', 'c')");
    ASSERT_TRUE(recusado.has_value());
    EXPECT_EQ(recusado->codigo(), SQLITE_CONSTRAINT_CHECK);

    // Stops right after the rebuild, because the rows do not survive to the last version.
    migrar_ate(*banco, relogio, 17);
    // The rows keep the seq they had, 1 and 2, and the deleted one has not come back.
    EXPECT_EQ(textos(*banco, "SELECT json_array(seq, tipo, chave) FROM sinc_fila ORDER BY seq"),
              (std::vector<std::string>{R"([1,"turno","t1"])", R"([2,"venda","v1"])"}));
    // A rebuilt table that took its counter from the copied rows would give 3 here, the highest
    // seq plus one. With the counter carried over, the new row gets 4.
    executar(*banco, "INSERT INTO sinc_fila (tipo, chave) VALUES ('cancelamento', 'c1')");
    // The key of the row removed before the rebuild is not given again.
    EXPECT_EQ(inteiro(*banco, "SELECT seq FROM sinc_fila WHERE chave = 'c1'"), 4);

    // A later migration, between 18 and 36, empties the queue, so the rows of older types and the
    // one added above are gone at the last version.
    migrar_ate(*banco, relogio, 36);
    EXPECT_EQ(inteiro(*banco, "SELECT count(*) FROM sinc_fila"), 0);
}

// Migration 23 corrects deadlines of built-in models. A row is changed when it is marked padrao
// and still has the deadline it came with; one made or altered by the user has to stay as it is.
TEST(Esquema, AjusteDosPrazosSoTocaModelosDeFabricaIntactos) {
    // One model before the migration and what it has to be afterwards. The values are pasted into
    // the insert as they are, so the texts must not contain a single quote, except
    // periodicidade_e_mes.
    struct Caso {
        std::string codigo;
        std::string nome;
        // 1 marks a built-in model, 0 one created by the user. Several cases differ in this alone,
        // such as dctfweb on day 15, which changes with 1 and stays with 0.
        int padrao;
        std::string periodicidade_e_mes;  // "mensal", NULL or "anual", 9
        std::string regra_tipo;
        int regra_valor;
        std::string ajuste;
        // nome, regra_tipo, regra_valor, ajuste after the migration
        std::string esperado;
    };
    // The name the migration gives to opcao_ibs_cbs. It is kept apart because it is joined into
    // the expected JSON, where it has to match letter by letter.
    const std::string kNomeNovo =
        "Opção do Simples pelo regime regular do IBS/CBS (1º semestre seguinte)";
    // dctfweb on day 15 becomes the last working day, with value 0. reinf and esocial keep day 15
    // and change from antecipa to posterga. opcao_ibs_cbs on day 30 gets the new name and the last
    // working day, whatever its name was. Another day, another rule type or padrao 0 leaves the
    // row alone, and so does a code outside these four, as das shows with the very same deadline.
    const std::vector<Caso> casos = {
        {"dctfweb", "DCTFWeb", 1, "'mensal', NULL", "dia", 15, "antecipa",
         R"(["DCTFWeb","ultimo_dia_util",0,"antecipa"])"},
        {"dctfweb", "DCTFWeb", 0, "'mensal', NULL", "dia", 15, "antecipa",
         R"(["DCTFWeb","dia",15,"antecipa"])"},
        {"dctfweb", "DCTFWeb", 1, "'mensal', NULL", "dia", 20, "antecipa",
         R"(["DCTFWeb","dia",20,"antecipa"])"},
        {"reinf", "EFD-Reinf", 1, "'mensal', NULL", "dia", 15, "antecipa",
         R"(["EFD-Reinf","dia",15,"posterga"])"},
        {"reinf", "EFD-Reinf", 1, "'mensal', NULL", "dia", 10, "antecipa",
         R"(["EFD-Reinf","dia",10,"antecipa"])"},
        {"esocial", "eSocial", 1, "'mensal', NULL", "dia", 15, "antecipa",
         R"(["eSocial","dia",15,"posterga"])"},
        {"esocial", "eSocial", 0, "'mensal', NULL", "dia", 15, "antecipa",
         R"(["eSocial","dia",15,"antecipa"])"},
        {"esocial", "eSocial", 1, "'mensal', NULL", "dia_util", 15, "antecipa",
         R"(["eSocial","dia_util",15,"antecipa"])"},
        {"opcao_ibs_cbs", "Opção antiga", 1, "'anual', 9", "dia", 30, "antecipa",
         R"([")" + kNomeNovo + R"(","ultimo_dia_util",0,"antecipa"])"},
        {"opcao_ibs_cbs", "Opção antiga", 0, "'anual', 9", "dia", 30, "antecipa",
         R"(["Opção antiga","dia",30,"antecipa"])"},
        {"opcao_ibs_cbs", "Minha opção", 1, "'anual', 9", "dia", 29, "antecipa",
         R"(["Minha opção","dia",29,"antecipa"])"},
        {"das", "DAS", 1, "'mensal', NULL", "dia", 15, "antecipa",
         R"(["DAS","dia",15,"antecipa"])"},
    };
    // A new database for each case: the code of a model is unique and several cases share one, and
    // the queries below count on a single row in the table.
    for (const auto& caso : casos) {
        base::RelogioFalso relogio;
        // The version just before the correction, so the insert plays the part of a model that was
        // already in use.
        auto banco = banco_na_versao(relogio, 22);
        // periodicidade_e_mes goes in without added quotes because it is already SQL for two
        // columns: 'mensal' with NULL, or 'anual' with its month. The table accepts no other
        // combination of the two.
        executar(*banco,
                 "INSERT INTO obrigacoes_modelos (codigo, nome, esfera, periodicidade, "
                 "mes_referencia, regra_tipo, regra_valor, meses_depois, ajuste, regimes, padrao) "
                 "VALUES ('" +
                     caso.codigo + "', '" + caso.nome + "', 'federal', " +
                     caso.periodicidade_e_mes + ", '" + caso.regra_tipo + "', " +
                     std::to_string(caso.regra_valor) + ", 1, '" + caso.ajuste +
                     "', 'lucro_real', " + std::to_string(caso.padrao) + ")");
        // Runs migration 23 alone, so the result is not mixed with what later ones may do to the
        // models.
        migrar_ate(*banco, relogio, 23);
        // The four columns the migration may touch, in one text. Code, padrao, rule type and value
        // are added to the message because several cases have the same code.
        EXPECT_EQ(texto(*banco,
                        "SELECT json_array(nome, regra_tipo, regra_valor, ajuste) FROM "
                        "obrigacoes_modelos"),
                  caso.esperado)
            << caso.codigo << " padrao " << caso.padrao << " " << caso.regra_tipo << " "
            << caso.regra_valor;
        // The other columns are not touched.
        EXPECT_EQ(texto(*banco,
                        "SELECT json_array(meses_depois, regimes, padrao) FROM "
                        "obrigacoes_modelos"),
                  "[1,\"lucro_real\"," + std::to_string(caso.padrao) + "]");
    }
}

}  // namespace
}  // namespace quorvel::dados
