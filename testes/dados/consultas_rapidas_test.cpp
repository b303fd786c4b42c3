// The faster forms of the agenda, the obligations summary and the client list return exactly
// the rows of the plain statements they replace, in the same order, page by page, on an office
// with every shape: ties in due dates and names, inactive clients, clients without a
// responsible person, every situation, several competências, and more rows than a page.
#include <gtest/gtest.h>
#include <sqlite3.h>

#include <algorithm>
#include <cstdint>
#include <optional>
#include <stdexcept>
#include <string>
#include <variant>
#include <vector>

#include "dados/clientes.hpp"
#include "dados/notas.hpp"
#include "dados/obrigacoes.hpp"
#include "dados/sqlite.hpp"
#include "dominio/busca.hpp"
#include "dominio/obrigacoes.hpp"
#include "testes/apoio/banco_temporario.hpp"
#include "testes/apoio/obrigacoes_teste.hpp"
#include "testes/dados/consultas_simples.hpp"

namespace quorvel::dados {
namespace {

using Linhas = std::vector<std::vector<std::string>>;
using Valor = std::variant<std::monostate, std::int64_t, std::string>;
using Parametros = std::vector<Valor>;

Parametros de(const ConsultaMontada& consulta) {
    Parametros p;
    for (const auto& v : consulta.parametros)
        std::visit([&](const auto& x) { p.emplace_back(x); }, v);
    return p;
}

// Every row of a statement as text (NULL as "∅"), on a connection of its own.
class Leitor {
  public:
    explicit Leitor(const std::filesystem::path& arquivo) {
        if (sqlite3_open_v2(arquivo.c_str(), &db_, SQLITE_OPEN_READONLY, nullptr) != SQLITE_OK)
            throw std::runtime_error("não abriu");
    }
    ~Leitor() { sqlite3_close(db_); }

    Linhas ler(std::string_view sql, const Parametros& parametros) {
        sqlite3_stmt* stmt = nullptr;
        if (sqlite3_prepare_v2(db_, sql.data(), static_cast<int>(sql.size()), &stmt, nullptr) !=
            SQLITE_OK)
            throw std::runtime_error(sqlite3_errmsg(db_));
        for (std::size_t i = 0; i < parametros.size(); ++i) {
            const int p = static_cast<int>(i + 1);
            if (const auto* n = std::get_if<std::int64_t>(&parametros[i])) {
                sqlite3_bind_int64(stmt, p, *n);
            } else if (std::holds_alternative<std::monostate>(parametros[i])) {
                sqlite3_bind_null(stmt, p);
            } else {
                const auto& t = std::get<std::string>(parametros[i]);
                sqlite3_bind_text(stmt, p, t.data(), static_cast<int>(t.size()), SQLITE_TRANSIENT);
            }
        }
        Linhas linhas;
        while (sqlite3_step(stmt) == SQLITE_ROW) {
            std::vector<std::string> linha;
            for (int c = 0; c < sqlite3_column_count(stmt); ++c) {
                const auto* t = sqlite3_column_text(stmt, c);
                linha.push_back(t ? reinterpret_cast<const char*>(t) : "∅");
            }
            linhas.push_back(std::move(linha));
        }
        sqlite3_finalize(stmt);
        return linhas;
    }

  private:
    sqlite3* db_ = nullptr;
};

// 240 clients over four regimes, names repeating every 70 (same legal name, different trade
// names), one in nine inactive, one in seven without a responsible person; 18 models over five
// competências with due dates that collide, in every situation.
class ConsultasRapidas : public ::testing::Test {
  protected:
    void SetUp() override {
        Banco& banco = base_.banco();
        ASSERT_TRUE(garantir_modelos_padrao(banco));
        testes::executar_sql(banco, "UPDATE obrigacoes_modelos SET ativo = 1");
        std::vector<std::int64_t> usuarios;
        for (int i = 0; i < 3; ++i)
            usuarios.push_back(testes::inserir_usuario(banco, "u" + std::to_string(i),
                                                       "Pessoa " + std::to_string(i)));
        const char* const regimes[] = {"simples_nacional", "lucro_presumido", "mei", "lucro_real"};
        std::vector<testes::ClienteTeste> clientes(240);
        for (int i = 0; i < 240; ++i) {
            clientes[i].regime = regimes[i % 4];
            clientes[i].uf = "SP";
            if (i % 7) clientes[i].responsavel_id = usuarios[i % 3];
            clientes[i].razao_social =
                (i % 2 ? "empresa " : "Empresa ") + std::to_string(i % 70) + " Ltda";
            clientes[i].nome_fantasia = "Loja " + std::to_string(i);
        }
        testes::inserir_clientes(banco, clientes);
        testes::executar_sql(banco, R"(
UPDATE clientes SET ativo = 0 WHERE id % 9 = 0;
WITH RECURSIVE m(n) AS (SELECT 0 UNION ALL SELECT n + 1 FROM m WHERE n < 4)
INSERT INTO obrigacoes (cliente_id, modelo_id, competencia, vencimento, responsavel_id,
                        situacao, entregue_em, baixado_por, observacao)
SELECT c.id, mo.id, printf('2026-%02d', 1 + n),
       printf('2026-%02d-%02d', 2 + n, 5 + (c.id + mo.id) % 3 * 5),
       c.responsavel_id,
       CASE (c.id + mo.id + n) % 5 WHEN 0 THEN 'pendente' WHEN 1 THEN 'em_andamento'
            WHEN 2 THEN 'entregue' WHEN 3 THEN 'dispensada' ELSE 'pendente' END,
       CASE (c.id + mo.id + n) % 5 WHEN 2 THEN printf('2026-%02d-03T10:00:00.000Z', 2 + n) END,
       CASE WHEN (c.id + mo.id + n) % 5 IN (1, 2, 3) THEN 'u1' END,
       CASE (c.id + mo.id + n) % 5 WHEN 3 THEN 'sem movimento' END
FROM clientes c CROSS JOIN obrigacoes_modelos mo CROSS JOIN m;
ANALYZE;
)");
    }

    testes::BancoTemporario base_;
};

TEST_F(ConsultasRapidas, ListaDeClientesIgualPaginaAPagina) {
    Leitor leitor(base_.arquivo());
    struct Caso {
        std::string busca{};
        std::optional<dominio::Regime> regime{};
        std::optional<bool> ativo{};
        std::optional<std::int64_t> responsavel{};
    };
    const Caso casos[] = {
        {},
        {.ativo = true},
        {.ativo = false},
        {.regime = dominio::Regime::mei},
        {.regime = dominio::Regime::lucro_real, .ativo = true, .responsavel = 2},
        {.responsavel = 1},
        {.busca = "empresa 1"},
        {.busca = "loja 2", .ativo = true},
        {.busca = "10000"},
        {.busca = "Nada Assim"},
    };
    for (const Caso& caso : casos) {
        FiltroClientes filtro{caso.busca, caso.regime, caso.ativo, caso.responsavel, 0};
        // The plain statement's values: a search without digits gave a document pattern that
        // matches nothing.
        const std::string termo = dominio::texto_de_busca(caso.busca);
        std::string documento;
        bool tem_digito = false;
        for (char c : termo) {
            if (c >= '0' && c <= '9') tem_digito = true;
            if ((c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z')) documento += c;
            if (c >= 'a' && c <= 'z') documento += static_cast<char>(c - 'a' + 'A');
        }
        Parametros simples{termo, *dominio::padrao_contem(termo),
                           tem_digito ? *dominio::padrao_contem(documento) : std::string(1, '\0')};
        simples.push_back(caso.regime ? Valor(std::string(dominio::nome_do_regime(*caso.regime)))
                                      : Valor());
        simples.push_back(caso.ativo ? Valor(std::int64_t{*caso.ativo}) : Valor());
        simples.push_back(caso.responsavel ? Valor(*caso.responsavel) : Valor());
        const auto contagem = montar_contagem_clientes(filtro);
        EXPECT_EQ(leitor.ler(contagem.sql, de(contagem)),
                  leitor.ler(testes::kContarSimples, simples))
            << "busca '" << caso.busca << "'";
        for (std::int64_t pagina = 0;; ++pagina) {
            filtro.pagina = pagina;
            const auto rapida = montar_consulta_clientes(filtro);
            const Linhas nova = leitor.ler(rapida.sql, de(rapida));
            Parametros p = simples;
            p.emplace_back(kClientesPorPagina);
            p.emplace_back(pagina * kClientesPorPagina);
            ASSERT_EQ(nova, leitor.ler(testes::kListarSimples, p))
                << "busca '" << caso.busca << "' página " << pagina;
            if (nova.empty()) break;
        }
    }
}

TEST_F(ConsultasRapidas, AgendaSemBuscaIgualAJuncaoSimples) {
    Leitor leitor(base_.arquivo());
    using dominio::Situacao;
    std::vector<dominio::FiltroAgenda> filtros(6);
    filtros[1].so_atrasadas = true;
    filtros[2].de = "2026-03-05";
    filtros[2].ate = "2026-03-12";
    filtros[2].situacoes = std::vector{Situacao::pendente, Situacao::em_andamento};
    filtros[3].de = "2026-04-01";
    filtros[3].ate = "2026-04-30";
    filtros[4].situacoes = std::vector{Situacao::pendente, Situacao::em_andamento};
    filtros[5].esfera = dominio::Esfera::federal;
    filtros[5].responsavel_id = 2;
    for (std::size_t i = 0; i < filtros.size(); ++i) {
        const auto rapida = montar_consulta_agenda(filtros[i], "2026-03-10");
        ASSERT_NE(rapida.sql.find("CROSS JOIN"), std::string::npos);
        std::string simples = rapida.sql;
        for (std::size_t at; (at = simples.find("CROSS JOIN")) != std::string::npos;)
            simples.replace(at, 10, "JOIN");
        const Linhas nova = leitor.ler(rapida.sql, de(rapida));
        EXPECT_EQ(nova, leitor.ler(simples, de(rapida))) << "filtro " << i;
        if (i == 0) {
            EXPECT_EQ(nova.size(), static_cast<std::size_t>(kLimiteAgenda));
        }
    }
    // A search or a client keeps the plain joins.
    dominio::FiltroAgenda busca;
    busca.busca = "empresa";
    EXPECT_EQ(montar_consulta_agenda(busca, "2026-03-10").sql.find("CROSS JOIN"),
              std::string::npos);
}

// The late ones, read along the open obligations' index (with a search matched once per client
// and model), against the plain statement: a copy of a model under the same name, with the same
// clients, dates and people, makes rows equal in every ordering key; on the later days more than
// 1,000 rows are late, so the limit cuts through them.
TEST_F(ConsultasRapidas, AgendaDasAtrasadasIgualAoComandoSimples) {
    testes::executar_sql(base_.banco(), R"(
INSERT INTO obrigacoes_modelos (codigo, nome, esfera, periodicidade, mes_referencia, regra_tipo,
    regra_valor, meses_depois, ajuste, regimes)
SELECT 'copia_fgts', nome, esfera, periodicidade, mes_referencia, regra_tipo, regra_valor,
    meses_depois, ajuste, regimes FROM obrigacoes_modelos WHERE codigo = 'fgts';
INSERT INTO obrigacoes (cliente_id, modelo_id, competencia, vencimento, responsavel_id, situacao,
    entregue_em, baixado_por, observacao)
SELECT cliente_id, (SELECT id FROM obrigacoes_modelos WHERE codigo = 'copia_fgts'), competencia,
    vencimento, responsavel_id, situacao, entregue_em, baixado_por, observacao
FROM obrigacoes WHERE modelo_id = (SELECT id FROM obrigacoes_modelos WHERE codigo = 'fgts');
ANALYZE;
)");
    Leitor leitor(base_.arquivo());
    using dominio::Situacao;
    struct Caso {
        std::optional<std::int64_t> responsavel{};
        std::string busca{};
        std::optional<dominio::Esfera> esfera{};
        std::optional<std::string> ate{};
        std::optional<std::vector<Situacao>> situacoes{};
        std::optional<std::int64_t> cliente{};
    };
    const Caso casos[] = {
        {},
        {.responsavel = 2},
        {.responsavel = 1, .esfera = dominio::Esfera::trabalhista},
        {.responsavel = -1},
        {.ate = "2026-03-05", .situacoes = std::vector{Situacao::pendente}},
        {.situacoes = std::vector<Situacao>{}},
        {.busca = "empresa 1"},  // legal names, in either case
        {.busca = "loja 2"},     // trade names
        {.busca = "dctf"},       // model names
        {.busca = "fgts"},       // the model and its copy
        {.busca = "100%"},       // a literal percent sign: nothing
        {.responsavel = 3, .busca = "Empresa"},
        {.busca = "loja 1", .cliente = 15},
    };
    for (const char* hoje : {"2026-03-10", "2026-05-12", "2026-07-31"}) {
        for (std::size_t i = 0; i < std::size(casos); ++i) {
            dominio::FiltroAgenda f;
            f.so_atrasadas = true;
            f.de = "2026-01-01";  // no effect on the late ones
            f.responsavel_id = casos[i].responsavel;
            f.busca = casos[i].busca;
            f.esfera = casos[i].esfera;
            f.ate = casos[i].ate;
            f.situacoes = casos[i].situacoes;
            f.cliente_id = casos[i].cliente;
            const auto rapida = montar_consulta_agenda(f, hoje);
            const auto simples = testes::agenda_simples(f, hoje);
            const Linhas nova = leitor.ler(rapida.sql, de(rapida));
            EXPECT_EQ(nova, leitor.ler(simples.sql, de(simples))) << hoje << " caso " << i;
        }
    }
    // The cases above reach the limit, find nothing, and everything between.
    dominio::FiltroAgenda todas;
    todas.so_atrasadas = true;
    const auto cheia = montar_consulta_agenda(todas, "2026-07-31");
    EXPECT_EQ(leitor.ler(cheia.sql, de(cheia)).size(), static_cast<std::size_t>(kLimiteAgenda));
}

// With the start-up statistics the unassigned count skips along the open obligations' index;
// without them it reads that index through. Both give the six counts.
TEST_F(ConsultasRapidas, ResumoIgualAsSeisContagens) {
    const Parametros casos[] = {
        {std::string("2026-03-10"), std::string("2026-03-17"), std::string("2026-03-01"),
         std::int64_t{2}},
        {std::string("2026-04-15"), std::string("2026-04-22"), std::string("2026-04-01"),
         std::int64_t{1}},
        {std::string("2026-01-01"), std::string("2026-01-08"), std::string("2026-01-01"),
         std::int64_t{99}},
        {std::string("2026-12-31"), std::string("2027-01-07"), std::string("2026-12-01"),
         std::int64_t{3}},
        // Without a signed-in person's id, "mine" counts nothing.
        {std::string("2026-03-10"), std::string("2026-03-17"), std::string("2026-03-01")},
    };
    for (const bool com_estatisticas : {true, false}) {
        if (!com_estatisticas) testes::executar_sql(base_.banco(), "DELETE FROM sqlite_stat1");
        Leitor leitor(base_.arquivo());
        for (const auto& p : casos) {
            const Linhas nova = leitor.ler(kResumirObrigacoes, p);
            EXPECT_EQ(nova, leitor.ler(testes::kResumoSimples, p))
                << std::get<std::string>(p[0]) << (com_estatisticas ? "" : " sem estatísticas");
            ASSERT_EQ(nova.size(), 1u);
        }
    }
}

// A vault of 1,500 notes of 30 clients (names with '%' and '_', some repeated), over three
// months, with issue moments that repeat (40 of them), numbers that repeat (0 and a negative one
// among them), other parties without a name, and every situation and role.
class CofreGrande : public ::testing::Test {
  protected:
    void SetUp() override {
        std::vector<testes::ClienteTeste> clientes(30);
        for (int i = 0; i < 30; ++i) {
            clientes[i].regime = "lucro_presumido";
            clientes[i].razao_social = i % 10 == 3   ? "Padaria 5% e_b Ltda"
                                       : i % 10 == 4 ? "Mercado " + std::to_string(i % 4) + " Ltda"
                                                     : "Comércio " + std::to_string(i) + " S.A.";
        }
        testes::inserir_clientes(base_.banco(), clientes);
        testes::executar_sql(base_.banco(), R"(
WITH RECURSIVE s(i) AS (SELECT 0 UNION ALL SELECT i + 1 FROM s WHERE i < 1499)
INSERT INTO notas (cliente_id, chave, modelo, numero, serie, emitida_em, fato_gerador,
    competencia, papel, contraparte_nome, contraparte_doc, uf, municipio, crt, valor_total,
    situacao, sha256, importado_por)
SELECT 1 + i % 30, printf('35%042d', i), 55, CASE i WHEN 77 THEN -12 ELSE i % 400 END, 1,
    printf('2026-%02d-%02dT10:00:00-03:00', 1 + i % 3, 1 + i % 40 % 28),
    printf('2026-%02d-01', 1 + i % 3), printf('2026-%02d', 1 + i % 3),
    CASE i % 4 WHEN 0 THEN 'recebida' ELSE 'emitida' END,
    CASE WHEN i % 9 = 0 THEN NULL ELSE 'Fornecedor ' || (i % 37) || ' a_b' END, NULL, 'SP',
    '3550308', NULL, 1000 + i,
    CASE i % 5 WHEN 0 THEN 'ok' WHEN 1 THEN 'divergente' WHEN 2 THEN 'dispensada'
        WHEN 3 THEN 'nao_suportada' ELSE 'pendente' END,
    printf('%064d', i), 'ana'
FROM s;
ANALYZE;
)");
    }

    testes::BancoTemporario base_;
};

// Every page of a search (and of a few plain filters), through the data call, against the two
// statements as first written: the same notes in the same order, the same total.
TEST_F(CofreGrande, BuscaIgualAsDuasConsultasSimples) {
    Leitor leitor(base_.arquivo());
    const std::vector<FiltroNotas> filtros{
        {.busca = "12"},     // numbers and names
        {.busca = " -12 "},  // a negative number
        {.busca = "012"},    // not how a number is written
        {.busca = "+12"},
        {.busca = "0"},
        {.busca = "350000000000000000000000000000000000000077"},  // not a whole key
        {.busca = "35000000000000000000000000000000000000000077"},
        {.busca = "padaria"},  // a client's name, in any case
        {.busca = "5%"},       // a literal percent sign
        {.busca = "a_b"},      // a literal underscore: both names
        {.situacao = "ok", .busca = "Fornecedor 1"},
        {.cliente_id = 4, .busca = "Mercado"},
        {.competencia = "2026-02", .papel = "recebida", .busca = "fornecedor"},
        {.busca = "nada assim"},
        {.competencia = "2026-03"},
        {},
    };
    for (const FiltroNotas& base : filtros) {
        const auto contagem = testes::contagem_notas_simples(base);
        const Linhas total = leitor.ler(contagem.sql, de(contagem));
        for (std::int64_t pagina = 0;; ++pagina) {
            FiltroNotas filtro = base;
            filtro.pagina = pagina;
            const auto nova = listar_notas(base_.banco(), filtro);
            ASSERT_TRUE(nova) << nova.erro().depuracao();
            EXPECT_EQ(std::to_string(nova->total), total.at(0).at(0)) << "'" << base.busca << "'";
            const auto simples = testes::pagina_notas_simples(base, pagina * kNotasPorPagina);
            Linhas ids;
            for (const auto& linha : nova->linhas)
                ids.push_back({std::to_string(linha.id)});
            ASSERT_EQ(ids, leitor.ler(simples.sql, de(simples)))
                << "'" << base.busca << "' página " << pagina;
            if (nova->linhas.empty()) break;
        }
    }
    // A page far past the end is empty and still carries the total.
    const auto longe = listar_notas(base_.banco(), {.busca = "fornecedor", .pagina = INT64_MAX});
    ASSERT_TRUE(longe);
    EXPECT_TRUE(longe->linhas.empty());
    EXPECT_GT(longe->total, 0);
}

TEST_F(CofreGrande, ResumoIgualAoSimples) {
    Leitor leitor(base_.arquivo());
    const Parametros casos[] = {
        {Valor(), Valor()},
        {std::int64_t{4}, Valor()},
        {Valor(), std::string("2026-02")},
        {std::int64_t{7}, std::string("2026-01")},
    };
    for (const Parametros& p : casos) {
        const auto r = resumir_notas(
            base_.banco(),
            std::holds_alternative<std::int64_t>(p[0]) ? std::optional(std::get<std::int64_t>(p[0]))
                                                       : std::nullopt,
            std::holds_alternative<std::string>(p[1]) ? std::optional(std::get<std::string>(p[1]))
                                                      : std::nullopt);
        ASSERT_TRUE(r);
        const Linhas nova{{std::to_string(r->total), std::to_string(r->pendentes),
                           std::to_string(r->ok), std::to_string(r->divergentes),
                           std::to_string(r->dispensadas), std::to_string(r->nao_suportadas),
                           std::to_string(r->clientes_com_divergencia)}};
        EXPECT_EQ(nova, leitor.ler(testes::kResumoNotasSimples, p));
    }
}

}  // namespace
}  // namespace quorvel::dados
