/*
 * Checks the ready-made database of the demonstration mode: the sample rows it opens with, its
 * independence from other openings, how it outlives the pool's limits, and the rules that move
 * obligations to states fitting today's date. The fixture opens a new database under a fake clock,
 * so the day is fixed and time passes only when a test advances it. Tests read plain SQL rows as
 * text and compare them with tables of expected values. The date tests need obligation models in
 * place before they insert obligations, then run the update and read the same rows back.
 */
#include "dados/demonstracao.hpp"

#include <gtest/gtest.h>

#include <chrono>
#include <map>
#include <optional>
#include <regex>
#include <string>
#include <vector>

#include "dados/obrigacoes.hpp"
#include "dados/sqlite.hpp"
#include "dominio/documento.hpp"
#include "dominio/senha.hpp"
#include "testes/apoio/banco_temporario.hpp"

namespace quorvel::dados {
namespace {

using std::chrono::minutes;
using testes::ler_inteiro;
using testes::ler_texto;

// 2026-03-27T15:00:00Z: the office's day is 2026-03-27.
constexpr std::chrono::seconds kMeioDaTarde{1774623600};

// Throws instead of using an assertion because it runs in a fixture's member initialiser, where a
// fatal assertion could not return; GoogleTest reports the exception as a failed test.
std::shared_ptr<Banco> abrir(base::Relogio& relogio) {
    auto banco = abrir_banco_demonstracao(relogio);
    if (!banco) throw std::runtime_error(banco.erro().depuracao());
    return *banco;
}

using Linha = std::vector<std::optional<std::string>>;

// Every row of a fixed query with `colunas` columns, each as text (none for NULL).
std::vector<Linha> linhas(Banco& banco, std::string_view sql, int colunas) {
    // `colunas` must equal the number of columns in the SELECT, since indexes 0 to `colunas` - 1
    // are read from every row. The connection is declared before the statement, so the statement
    // is destroyed first and the connection is given up when the function returns.
    std::vector<Linha> todas;
    auto con = banco.conexao();
    auto comando = con.preparar(sql);
    while (comando.passo()) {
        Linha linha;
        for (int coluna = 0; coluna < colunas; ++coluna)
            linha.push_back(comando.texto_opcional(coluna));
        todas.push_back(std::move(linha));
    }
    return todas;
}

// The members are initialised in the order they are declared: the clock must exist before the
// database that takes a reference to it, and before today's date is read from it. `hoje` is
// computed once, so advancing the clock later does not change it.
class Demonstracao : public ::testing::Test {
  protected:
    base::RelogioFalso relogio{std::chrono::system_clock::time_point(kMeioDaTarde)};
    std::shared_ptr<Banco> banco = abrir(relogio);
    dominio::Data hoje = dominio::data_de_hoje(relogio);

    std::int64_t inteiro(std::string_view sql) { return ler_inteiro(*banco, sql); }
    std::string texto(std::string_view sql) { return ler_texto(*banco, sql); }
};

TEST_F(Demonstracao, Escritorio) {
    auto loja = linhas(*banco, "SELECT nome, razao_social, cnpj, telefone, cep FROM loja", 5);
    // The size is checked with ASSERT because the lines below index the row and would read past
    // the end of an empty result.
    ASSERT_EQ(loja.size(), 1u);
    EXPECT_EQ(inteiro("SELECT id FROM loja"), 1);
    const auto& l = loja[0];
    ASSERT_EQ(l.size(), 5u);
    EXPECT_EQ(*l[0], "Contabilidade Horizonte");
    // The legal name must end in "(fictícia)", preceded by a space and at least one visible
    // character, so the marker alone would not pass.
    EXPECT_TRUE(std::regex_search(*l[1], std::regex(R"(\S \(fictícia\)$)"))) << *l[1];
    EXPECT_TRUE(std::regex_match(*l[2], std::regex(R"(\d\d\.\d{3}\.\d{3}/\d{4}-\d\d)"))) << *l[2];
    // The pattern above only proves the punctuation; this also puts the formatted number through
    // the document validation.
    EXPECT_TRUE(dominio::validar_documento(*l[2]).ok());
    EXPECT_TRUE(std::regex_match(*l[3], std::regex(R"(\(\d\d\) \d{4}-\d{4})"))) << *l[3];
    EXPECT_TRUE(std::regex_match(*l[4], std::regex(R"(\d{5}-\d{3})"))) << *l[4];
    EXPECT_EQ(inteiro("SELECT sessao_minutos FROM loja"), 0);
}

TEST_F(Demonstracao, EquipeSemSocioComAsSenhasDoConjunto) {
    auto equipe =
        linhas(*banco,
               "SELECT login, nome, perfil, senha_hash, ativo, tentativas_falhas, bloqueado_ate, "
               "selo, permissoes FROM usuarios ORDER BY id",
               9);
    struct Esperado {
        const char* login;
        const char* perfil;
        const char* senha;
    };
    // In the order of the rows' ids, because the query sorts by id and the loop pairs both lists
    // by position.
    const Esperado esperados[] = {{"rafael", "operador", "6159"},
                                  {"juliana", "fiscal", "9361"},
                                  {"marcos", "gerente", "5724"}};
    ASSERT_EQ(equipe.size(), 3u);
    for (std::size_t i = 0; i < 3; ++i) {
        const auto& u = equipe[i];
        SCOPED_TRACE(esperados[i].login);
        EXPECT_EQ(*u[0], esperados[i].login);
        // A first name and a surname; the login is the first name in lower case.
        std::smatch partes;
        // The two groups split the first name into its capital and the rest; `partes` points into
        // the row's text, which stays alive in `equipe`.
        ASSERT_TRUE(std::regex_match(*u[1], partes, std::regex(R"(([A-Z])([a-z]+) [A-Z][a-z]+)")));
        // Rebuilds the login from the name: for "Rafael", 'R' - 'A' + 'a' gives 'r', and adding
        // "afael" gives "rafael". The pattern above admits only the letters A to Z, which this
        // arithmetic relies on.
        EXPECT_EQ(
            std::string(1, static_cast<char>(partes[1].str()[0] - 'A' + 'a')) + partes[2].str(),
            *u[0]);
        EXPECT_EQ(*u[2], esperados[i].perfil);
        EXPECT_TRUE(dominio::verificar_senha(esperados[i].senha, *u[3]));
        // A wrong password must be refused too, otherwise a check that accepts everything would
        // pass the line above.
        EXPECT_FALSE(dominio::verificar_senha("0000", *u[3]));
        EXPECT_EQ(*u[4], "1");
        EXPECT_EQ(*u[5], "0");
        EXPECT_EQ(u[6], std::nullopt);
        EXPECT_EQ(u[7], std::nullopt) << "no seal key in demonstration mode";
        EXPECT_EQ(u[8], std::nullopt) << "the profile's defaults";
    }
}

TEST_F(Demonstracao, QuinzeClientesPelasRegrasDoCadastro) {
    // The LEFT JOIN keeps clients without a responsible person, whose profile then comes back as
    // NULL. The final coalesce folds eleven optional fields into one column that is NULL only when
    // all of them are, so an empty string in one of them would also show up.
    auto clientes = linhas(*banco, R"(
SELECT c.documento, c.regime, c.anexo_simples, c.nome_fantasia IS NOT NULL, u.perfil, c.cnae,
    c.ativo, c.uf, c.telefone, c.inicio_atendimento, c.municipio,
    coalesce(c.email, c.cep, c.logradouro, c.numero, c.complemento, c.bairro, c.codigo_ibge,
             c.inscricao_estadual, c.inscricao_municipal, c.contato, c.observacoes)
FROM clientes c LEFT JOIN usuarios u ON u.id = c.responsavel_id ORDER BY c.id)",
                           12);
    struct Esperado {
        const char* regime;
        std::optional<std::string> anexo;
        bool fantasia;
        std::optional<std::string> responsavel;  // profile
    };
    // Kept as text because `linhas` returns every column as text, numbers included.
    const std::string um = "1", tres = "3";
    const std::optional<std::string> nada;
    // One entry per client in id order. Clients 9 and 13 have no responsible person, and an annex
    // is expected only for the two "simples" regimes.
    const Esperado esperados[] = {
        {"simples_nacional", um, true, "gerente"},   {"lucro_presumido", nada, true, "fiscal"},
        {"simples_nacional", um, true, "fiscal"},    {"simples_hibrido", tres, true, "gerente"},
        {"lucro_real", nada, true, "fiscal"},        {"simples_nacional", um, true, "operador"},
        {"lucro_presumido", nada, true, "gerente"},  {"mei", nada, true, "operador"},
        {"simples_nacional", um, true, nada},        {"imune_isenta", nada, false, "operador"},
        {"simples_nacional", tres, true, "gerente"}, {"lucro_presumido", nada, true, "fiscal"},
        {"simples_nacional", tres, true, nada},      {"lucro_real", nada, true, "fiscal"},
        {"pessoa_fisica", nada, false, "operador"},
    };
    ASSERT_EQ(clientes.size(), 15u);
    std::map<std::string, int> cidades;
    for (std::size_t i = 0; i < 15; ++i) {
        const auto& c = clientes[i];
        SCOPED_TRACE("cliente " + std::to_string(i + 1));
        auto documento = dominio::validar_documento(*c[0]);
        ASSERT_TRUE(documento.ok());
        EXPECT_EQ(documento->texto(), *c[0]) << "stored in clean form";
        // Index 14 is client 15, the one natural person: it has a CPF instead of a CNPJ and no
        // CNAE.
        const bool pessoa = i == 14;
        EXPECT_EQ(documento->tipo(),
                  pessoa ? dominio::TipoDocumento::Cpf : dominio::TipoDocumento::Cnpj);
        // Only the importer's CNPJ has letters.
        EXPECT_EQ(std::regex_search(*c[0], std::regex("[A-Z]")), i == 13);
        EXPECT_EQ(*c[1], esperados[i].regime);
        EXPECT_EQ(c[2], esperados[i].anexo);
        EXPECT_EQ(*c[3], esperados[i].fantasia ? "1" : "0");
        EXPECT_EQ(c[4], esperados[i].responsavel);
        if (pessoa)
            EXPECT_EQ(c[5], std::nullopt);
        else
            EXPECT_TRUE(c[5] && std::regex_match(*c[5], std::regex(R"(\d{7})")));
        EXPECT_EQ(*c[6], "1");
        EXPECT_EQ(*c[7], "SP");
        // Eleven digits without punctuation: a two-digit area code, the 9 that starts a mobile
        // number, and eight more.
        EXPECT_TRUE(std::regex_match(*c[8], std::regex(R"(\d\d9\d{8})"))) << *c[8];
        EXPECT_EQ(*c[9], "2023-01-02");
        ASSERT_TRUE(c[10].has_value());
        ++cidades[*c[10]];
        EXPECT_EQ(c[11], std::nullopt) << "the other fields are empty";
    }
    // The office's city, the state capital and neighbouring cities.
    EXPECT_EQ(cidades["São Paulo"], 2);
    EXPECT_GE(cidades.size(), 4u);
    EXPECT_EQ(inteiro("SELECT count(DISTINCT documento) FROM clientes"), 15);
}

TEST_F(Demonstracao, NenhumaOutraTabelaPreenchida) {
    base::RelogioFalso outro;
    // A database opened without the demonstration set gives the baseline, so rows that opening a
    // database inserts by itself do not count as demonstration data.
    auto vazio = abrir_banco_memoria(outro);
    ASSERT_TRUE(vazio.ok());
    auto tabelas = linhas(*banco,
                          "SELECT name FROM sqlite_master WHERE type = 'table' AND name NOT LIKE "
                          "'sqlite_%' ORDER BY name",
                          1);
    // Guards the loop below, which would pass without checking anything if the table list came
    // back empty.
    ASSERT_GT(tabelas.size(), 30u);
    const std::map<std::string, std::int64_t> preenchidas = {
        {"loja", 1}, {"usuarios", 3}, {"clientes", 15}};
    for (const auto& linha : tabelas) {
        const std::string& tabela = *linha[0];
        const std::string contar = "SELECT count(*) FROM \"" + tabela + "\"";
        auto achou = preenchidas.find(tabela);
        // The three filled tables have fixed counts; any other must hold as many rows as its twin
        // in the plain database, which need not be zero.
        const std::int64_t esperado =
            achou != preenchidas.end() ? achou->second : ler_inteiro(**vazio, contar);
        EXPECT_EQ(inteiro(contar), esperado) << tabela;
    }
}

TEST_F(Demonstracao, CadaPartidaRecomecaDoMesmoConjunto) {
    // Changes the first database before opening the second: if they shared storage, the second
    // would count 0 active clients instead of 15.
    banco->conexao().executar("UPDATE clientes SET ativo = 0");
    auto segundo = abrir(relogio);
    EXPECT_EQ(ler_inteiro(*segundo, "SELECT count(*) FROM clientes WHERE ativo = 1"), 15);
    EXPECT_EQ(ler_texto(*segundo, "SELECT group_concat(documento) FROM clientes"),
              texto("SELECT group_concat(documento) FROM clientes"));
}

// An in-memory SQLite database disappears with its last connection, so the pool must keep its
// connection where its time limits would otherwise close it. The rows still being there after each
// jump of the clock shows that it does.
TEST_F(Demonstracao, OsDadosFicamAlemDosLimitesDoPool) {
    ASSERT_TRUE(banco->em_memoria());
    relogio.avancar(minutes(11));  // past the idle limit
    EXPECT_EQ(inteiro("SELECT count(*) FROM clientes"), 15);
    relogio.avancar(minutes(31));  // past the age limit
    EXPECT_EQ(inteiro("SELECT count(*) FROM usuarios"), 3);
    {
        // The inner block holds the connection while the clock moves, so its return to the pool
        // happens when it is already too old. The following jump then leaves it idle beyond the
        // limit as well.
        auto con = banco->conexao();
        relogio.avancar(minutes(45));  // returned after both limits
    }
    relogio.avancar(minutes(45));
    EXPECT_EQ(inteiro("SELECT count(*) FROM clientes"), 15);
    const auto situacao = banco->situacao();
    // One connection, open and free, means the reads above gave theirs back and opened no extra
    // one.
    EXPECT_EQ(situacao.abertas, 1);
    EXPECT_EQ(situacao.livres, 1);
}

// ---- States relative to today ----

struct Caso {
    // The id is an input as well as a key: the update rules choose rows by its multiples of 4 and
    // 5. `antes` is the state inserted, and the fields from `situacao` on are what the row must
    // hold after the update, with none standing for NULL.
    std::int64_t id;
    std::string vencimento;
    std::string antes;  // pendente, em_andamento, entregue (by marcos), dispensada
    std::string situacao;
    std::optional<std::string> entregue_em;
    std::optional<std::string> baixado_por;
    std::optional<std::string> protocolo;
};

class DemonstracaoDatas : public Demonstracao {
  protected:
    // Runs after the fixture's members are built. `inserir` takes the lowest model id for its
    // rows, so the standard models must exist first.
    void SetUp() override { ASSERT_TRUE(garantir_modelos_padrao(*banco).ok()); }

    // Fills the delivery fields only for rows that start as "entregue", and a note only for
    // "dispensada". The month comes from the id, so cases that share a client and model still
    // differ: ids 5, 20 and 35 all go to client 6, with months 2015-01, 2030-01 and 2045-01. Ids
    // must stay below 90 for the year to keep four digits.
    void inserir(const std::vector<Caso>& casos) {
        const std::int64_t modelo = inteiro("SELECT min(id) FROM obrigacoes_modelos");
        auto con = banco->conexao();
        auto inserir = con.preparar(R"(
INSERT INTO obrigacoes (id, cliente_id, modelo_id, competencia, vencimento, situacao, entregue_em,
    baixado_por, protocolo, observacao)
VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, ?9, ?10))");
        for (const Caso& c : casos) {
            const bool entregue = c.antes == "entregue";
            const std::optional<std::string> nada;
            // A SQLite statement that has been stepped must be reset before new values can be
            // bound to it, hence the reset at the top of every round.
            inserir.reiniciar();
            inserir
                .com(c.id, 1 + c.id % 15, modelo, "20" + std::to_string(10 + c.id) + "-01",
                     c.vencimento, c.antes,
                     entregue ? std::optional<std::string>("2026-01-05T09:00:00.000Z") : nada,
                     entregue ? std::optional<std::string>("marcos") : nada,
                     entregue ? std::optional<std::string>("P-1") : nada,
                     c.antes == "dispensada" ? std::optional<std::string>("sem movimento") : nada)
                .executar();
        }
    }

    // Reads each row back by id and compares the four columns as a whole, so a leftover delivery
    // date or receipt fails as much as a wrong state. A failed ASSERT here leaves only this
    // helper, not the test that called it.
    void conferir(const std::vector<Caso>& casos) {
        for (const Caso& c : casos) {
            auto r = linhas(*banco,
                            "SELECT situacao, entregue_em, baixado_por, protocolo FROM "
                            "obrigacoes WHERE id = " +
                                std::to_string(c.id),
                            4);
            ASSERT_EQ(r.size(), 1u);
            EXPECT_EQ(r[0], (Linha{c.situacao, c.entregue_em, c.baixado_por, c.protocolo}))
                << "obrigação " << c.id << " (" << c.antes << ", vence " << c.vencimento << ")";
        }
    }
};

TEST_F(DemonstracaoDatas, DiasDeFronteiraEMultiplos) {
    // The literal dates below are placed around this day, so a different one would make the
    // expected values meaningless.
    ASSERT_EQ(dominio::exibir_data(hoje), "2026-03-27");
    const std::string ontem = "2026-03-26", amanha = "2026-03-28";
    const std::optional<std::string> nada;
    // The due date picks the rule and the id decides whether it applies. Id 20 is a multiple of
    // both 4 and 5 but was due yesterday, so it stays pending; id 15 is overdue and no multiple of
    // 4, so it is delivered. Id 30 moves from delivered to in progress: its delivery date is
    // cleared while who closed it and the receipt remain.
    const std::vector<Caso> casos = {
        // Due before today: delivered at noon UTC of the due day, unless the id is a multiple of 4.
        {3, ontem, "pendente", "entregue", "2026-03-26T12:00:00.000Z", "juliana", "Recibo 3"},
        {4, ontem, "pendente", "pendente", nada, nada, nada},
        {8, "2025-11-20", "pendente", "pendente", nada, nada, nada},
        {15, ontem, "pendente", "entregue", "2026-03-26T12:00:00.000Z", "juliana", "Recibo 15"},
        {20, ontem, "pendente", "pendente", nada, nada, nada},
        // Whatever the state it had.
        {25, "2025-12-31", "em_andamento", "entregue", "2025-12-31T12:00:00.000Z", "juliana",
         "Recibo 25"},
        {7, ontem, "dispensada", "entregue", "2026-03-26T12:00:00.000Z", "juliana", "Recibo 7"},
        {9, ontem, "entregue", "entregue", "2026-03-26T12:00:00.000Z", "juliana", "Recibo 9"},
        {12, ontem, "dispensada", "dispensada", nada, nada, nada},
        // Due today counts as not yet due: in progress only for multiples of 5.
        {5, "2026-03-27", "pendente", "em_andamento", nada, nada, nada},
        {6, "2026-03-27", "pendente", "pendente", nada, nada, nada},
        {10, amanha, "pendente", "em_andamento", nada, nada, nada},
        {11, amanha, "pendente", "pendente", nada, nada, nada},
        {30, "2026-03-27", "entregue", "em_andamento", nada, "marcos", "P-1"},
        {35, "2026-04-20", "dispensada", "em_andamento", nada, nada, nada},
    };
    inserir(casos);
    ASSERT_TRUE(atualizar_datas_demonstracao(*banco, hoje).ok());
    conferir(casos);
}

TEST_F(DemonstracaoDatas, FalhaDaPrimeiraRegraNaoRodaASegunda) {
    const std::optional<std::string> nada;
    // Without the trigger both rows would change: 3 is overdue and no multiple of 4, and 5 is due
    // today and a multiple of 5.
    const std::vector<Caso> casos = {
        {3, "2026-03-26", "pendente", "pendente", nada, nada, nada},
        {5, "2026-03-27", "pendente", "pendente", nada, nada, nada},
    };
    inserir(casos);
    // The trigger aborts only updates that set "entregue", so it stops the first rule and would
    // let the second one through. Row 5 still being pending is therefore what shows that the
    // second rule had no effect.
    banco->conexao().executar(R"(
CREATE TRIGGER recusar_entrega BEFORE UPDATE OF situacao ON obrigacoes
WHEN NEW.situacao = 'entregue'
BEGIN
    SELECT RAISE(ABORT, 'recusada');
END)");
    auto r = atualizar_datas_demonstracao(*banco, hoje);
    ASSERT_FALSE(r.ok());
    EXPECT_EQ(r.erro().tipo(), ErroDados::Tipo::Consulta);
    conferir(casos);
}

TEST_F(Demonstracao, ObrigacoesGeradasEMovidasParaHoje) {
    ASSERT_TRUE(gerar_obrigacoes_atuais(*banco, hoje).ok());
    ASSERT_GT(inteiro("SELECT count(*) FROM obrigacoes"), 0);
    // All obligations must start as pending, so that any other state found later can only come
    // from the update.
    EXPECT_EQ(inteiro("SELECT count(*) FROM obrigacoes WHERE situacao <> 'pendente'"), 0);
    ASSERT_TRUE(atualizar_datas_demonstracao(*banco, hoje).ok());

    const std::string dia = dominio::exibir_data(hoje);
    std::map<std::string, int> vistos;
    for (const auto& o : linhas(*banco,
                                "SELECT id, vencimento, situacao, entregue_em, "
                                "baixado_por, protocolo FROM obrigacoes",
                                6)) {
        const std::int64_t id = std::stoll(*o[0]);
        const std::string& vencimento = *o[1];
        SCOPED_TRACE("obrigação " + *o[0] + " vence " + vencimento);
        // Dates written as YYYY-MM-DD sort as text in calendar order, so a string comparison is
        // enough. An obligation due today falls on the not-yet-due side, as in the boundary test.
        if (vencimento < dia && id % 4 != 0) {
            EXPECT_EQ(o[2], "entregue");
            EXPECT_EQ(o[3], vencimento + "T12:00:00.000Z");
            EXPECT_EQ(o[4], "juliana");
            EXPECT_EQ(o[5], "Recibo " + *o[0]);
            ++vistos["entregue"];
        } else if (vencimento >= dia && id % 5 == 0) {
            EXPECT_EQ(o[2], "em_andamento");
            ++vistos["em_andamento"];
        } else {
            // Reached by overdue rows whose id is a multiple of 4 and by rows not yet due whose id
            // is no multiple of 5. Both stay pending, but they are counted apart as late and
            // upcoming work.
            EXPECT_EQ(o[2], "pendente");
            ++vistos[vencimento < dia ? "atrasada" : "a vencer"];
        }
    }
    // The day chosen shows every kind of work.
    EXPECT_EQ(vistos.size(), 4u);
    for (const auto& [tipo, quantas] : vistos)
        EXPECT_GT(quantas, 0) << tipo;
}

}  // namespace
}  // namespace quorvel::dados
