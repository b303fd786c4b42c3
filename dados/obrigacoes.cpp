/*
 * Turns a catalogue of obligation models into one dated row per client, model and month, and then
 * serves and updates those rows. Generation makes sure the standard models exist, picks the active
 * ones due in a month, matches them against active clients, drops the pairs with an exception and
 * inserts the rest in batches. Closing an obligation can also record such an exception, which is
 * what later generations read to skip the pair. The agenda and the summary read the same rows and
 * compare due dates and months as text, so the stored text must sort in calendar order. Column
 * numbers in the readers follow the SELECT lists at the top, and the two must change together.
 */
#include "dados/obrigacoes.hpp"

#include <algorithm>
#include <cstddef>
#include <limits>
#include <unordered_set>
#include <utility>

#include "dados/sqlite.hpp"
#include "dominio/busca.hpp"

namespace quorvel::dados {

namespace {

using dominio::Ajuste;
using dominio::Competencia;
using dominio::Data;
using dominio::Esfera;
using dominio::ModeloEntrada;
using dominio::ModeloObrigacao;
using dominio::Periodicidade;
using dominio::Regime;
using dominio::Regra;
using dominio::TipoRegra;

// ler_modelo reads these columns by position, 0 to 14. The comparisons with 1 give 0 or 1 for the
// two flags. Active models come first, then the spheres in the CASE order, then the name with
// ASCII letters folded.
constexpr std::string_view kListarModelos = R"(
SELECT id, ativo = 1, padrao = 1, codigo, nome, esfera, periodicidade, mes_referencia,
       regra_tipo, regra_valor, meses_depois, ajuste, regimes, dias_alerta, ufs
FROM obrigacoes_modelos
ORDER BY ativo DESC,
         CASE esfera WHEN 'federal' THEN 1 WHEN 'trabalhista' THEN 2 WHEN 'estadual' THEN 3
                     ELSE 4 END,
         nome COLLATE NOCASE)";

// DO NOTHING on a known code keeps a stored model as it is, so running the catalogue again never
// overwrites edits. The final literal 1 marks the row as standard; ufs is left to the column's
// default.
constexpr std::string_view kInserirModeloPadrao = R"(
INSERT INTO obrigacoes_modelos (codigo, nome, esfera, periodicidade, mes_referencia, regra_tipo,
                                regra_valor, meses_depois, ajuste, regimes, dias_alerta, ativo,
                                padrao)
VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, ?9, ?10, ?11, ?12, 1)
ON CONFLICT (codigo) DO NOTHING)";

// Unlike the standard insert, this one has no conflict clause, so a repeated code is refused by
// the database instead of being skipped. RETURNING gives gravar_modelo the new id.
constexpr std::string_view kInserirModelo = R"(
INSERT INTO obrigacoes_modelos (codigo, nome, esfera, periodicidade, mes_referencia,
    regra_tipo, regra_valor, meses_depois, ajuste, regimes, dias_alerta, ufs)
    VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, ?9, ?10, ?11, ?12) RETURNING id)";

// The code cannot be changed here: ?1 does not appear, though gravar_modelo still binds it, which
// SQLite accepts because parameters are numbered up to the highest one used. RETURNING yields no
// row when the id does not exist.
constexpr std::string_view kAlterarModelo = R"(
UPDATE obrigacoes_modelos SET nome = ?2, esfera = ?3, periodicidade = ?4,
    mes_referencia = ?5, regra_tipo = ?6, regra_valor = ?7, meses_depois = ?8,
    ajuste = ?9, regimes = ?10, dias_alerta = ?11, ufs = ?12
    WHERE id = ?13 RETURNING id)";

constexpr std::string_view kDefinirModeloAtivo =
    "UPDATE obrigacoes_modelos SET ativo = ?2 WHERE id = ?1";

constexpr std::string_view kClientesAtivos =
    "SELECT id, regime, responsavel_id, uf FROM clientes WHERE ativo = 1";

constexpr std::string_view kTodasExcecoes = "SELECT cliente_id, modelo_id FROM obrigacoes_excecoes";

constexpr std::string_view kExistentesDaCompetencia =
    "SELECT cliente_id, modelo_id FROM obrigacoes WHERE competencia = ?1";

// The statement in three pieces: the head, the group repeated for each row, and the tail. The
// group's five placeholders must match, in order, the five values bound in gerar_competencia. The
// conflict clause lets a batch succeed even if some of its rows were inserted meanwhile.
constexpr FormaLote kInserirObrigacoes{
    "INSERT INTO obrigacoes (cliente_id, modelo_id, competencia, vencimento, responsavel_id) "
    "VALUES ",
    "(?, ?, ?, ?, ?)", " ON CONFLICT (cliente_id, modelo_id, competencia) DO NOTHING"};

constexpr std::string_view kListarExcecoes = R"(
SELECT e.modelo_id, m.nome, e.motivo FROM obrigacoes_excecoes e
JOIN obrigacoes_modelos m ON m.id = e.modelo_id WHERE e.cliente_id = ?1 ORDER BY m.nome)";

constexpr std::string_view kRemoverExcecao =
    "DELETE FROM obrigacoes_excecoes WHERE cliente_id = ?1 AND modelo_id = ?2";

constexpr std::string_view kBuscarObrigacao =
    "SELECT cliente_id, modelo_id, competencia, situacao FROM obrigacoes WHERE id = ?1";

// Both CASE expressions clear what no longer applies: any situation but 'entregue' sets
// entregue_em to NULL, and going back to 'pendente' also clears baixado_por. Protocol and note are
// replaced on each call, so an absent value is not a request to keep the old one.
constexpr std::string_view kGravarBaixa = R"(
UPDATE obrigacoes SET situacao = ?2,
    entregue_em = CASE WHEN ?2 = 'entregue' THEN strftime('%Y-%m-%dT%H:%M:%fZ', 'now') END,
    baixado_por = CASE WHEN ?2 = 'pendente' THEN NULL ELSE ?3 END,
    protocolo = ?4, observacao = ?5, atualizado_em = strftime('%Y-%m-%dT%H:%M:%fZ', 'now')
WHERE id = ?1)";

// A second exception for the same pair replaces the reason alone; criado_por keeps the first
// login.
constexpr std::string_view kGravarExcecao = R"(
INSERT INTO obrigacoes_excecoes (cliente_id, modelo_id, motivo, criado_por) VALUES (?1, ?2, ?3, ?4)
ON CONFLICT (cliente_id, modelo_id) DO UPDATE SET motivo = excluded.motivo)";

// The comparison with ?5 is strict, so the month being closed keeps the situation kGravarBaixa has
// just given it. Later months already delivered or dismissed are left alone, as only the two open
// situations match.
constexpr std::string_view kDispensarSeguintes = R"(
UPDATE obrigacoes SET situacao = 'dispensada', observacao = ?3, baixado_por = ?4,
    atualizado_em = strftime('%Y-%m-%dT%H:%M:%fZ', 'now')
WHERE cliente_id = ?1 AND modelo_id = ?2 AND competencia > ?5
    AND situacao IN ('pendente', 'em_andamento'))";

constexpr std::string_view kIdDoLogin = "SELECT id FROM usuarios WHERE login = ?1";

// The agenda's columns and joins; kAgendaPeloVencimento (and kAgendaJuncoes) or
// kAgendaJuncoes alone follow.
constexpr std::string_view kAgendaColunas =
    R"(SELECT o.id, o.cliente_id, c.razao_social AS cliente, c.documento, o.modelo_id,
m.nome AS obrigacao, m.esfera, o.competencia, o.vencimento, o.responsavel_id,
u.nome AS responsavel, o.situacao, o.entregue_em, o.baixado_por, o.protocolo,
o.observacao,
(o.situacao IN ('pendente', 'em_andamento') AND o.vencimento < ?
) AS atrasada
FROM obrigacoes o)";

// The LEFT JOIN keeps obligations that have no responsible person. WHERE 1 = 1 lets
// montar_consulta_agenda append each condition with a leading AND, whichever comes first.
constexpr std::string_view kAgendaJuncoes = R"(
JOIN clientes c ON c.id = o.cliente_id
JOIN obrigacoes_modelos m ON m.id = o.modelo_id
LEFT JOIN usuarios u ON u.id = o.responsavel_id
WHERE 1 = 1)";

// The same rows when neither a client nor a search text narrows them: CROSS JOIN keeps the
// obligations as the outer loop, read in due-date order from their index, so that LIMIT stops
// the reading early; left to itself the planner walks every client by name and sorts the whole
// range first.
constexpr std::string_view kAgendaPeloVencimento = R"(
CROSS JOIN clientes c ON c.id = o.cliente_id
CROSS JOIN obrigacoes_modelos m ON m.id = o.modelo_id
LEFT JOIN usuarios u ON u.id = o.responsavel_id
WHERE 1 = 1)";

// A stored integer as an unsigned 32-bit value; `padrao` when out of that range.
std::uint32_t sem_sinal(std::int64_t valor, std::uint32_t padrao) {
    // The range is tested before the cast, which would otherwise wrap: -1 would become 4294967295.
    // With a default of 5, both -1 and 4294967296 give 5, while 4294967295 passes unchanged.
    if (valor < 0 || valor > std::numeric_limits<std::uint32_t>::max()) return padrao;
    return static_cast<std::uint32_t>(valor);
}

// Reads the current row of kListarModelos. Unknown text in esfera, periodicidade, ajuste or
// regimes is a failure, and listar_modelos then returns that failure instead of the list;
// out-of-range numbers fall back to a default.
Resultado<ModeloObrigacao, ErroDados> ler_modelo(const Comando& linha) {
    ModeloObrigacao modelo;
    modelo.id = linha.inteiro(0);
    modelo.ativo = linha.inteiro(1) != 0;
    modelo.padrao = linha.inteiro(2) != 0;
    modelo.codigo = linha.texto(3);
    ModeloEntrada& campos = modelo.campos;
    campos.nome = linha.texto(4);

    auto esfera = dominio::esfera_de_texto(linha.texto(5));
    if (!esfera) return falha_de(ErroDados::invalido(esfera.erro()));
    campos.esfera = *esfera;
    auto periodicidade = dominio::periodicidade_de_texto(linha.texto(6));
    if (!periodicidade) return falha_de(ErroDados::invalido(periodicidade.erro()));
    campos.periodicidade = *periodicidade;

    // A month that is NULL or does not fit 32 unsigned bits leaves mes_referencia empty. Whether
    // the number is a real month is not checked here.
    if (auto mes = linha.inteiro_opcional(7);
        mes && *mes >= 0 && *mes <= std::numeric_limits<std::uint32_t>::max())
        campos.mes_referencia = static_cast<std::uint32_t>(*mes);

    // The rule type has no failure path: text other than "dia" and "dia_util" is read as the last
    // working day.
    const std::string tipo = linha.texto(8);
    const std::uint32_t valor = sem_sinal(linha.inteiro(9), 0);
    if (tipo == "dia")
        campos.regra = Regra{TipoRegra::dia, valor};
    else if (tipo == "dia_util")
        campos.regra = Regra{TipoRegra::dia_util, valor};
    else
        campos.regra = Regra{TipoRegra::ultimo_dia_util, valor};
    campos.meses_depois = sem_sinal(linha.inteiro(10), 1);

    auto ajuste = dominio::ajuste_de_texto(linha.texto(11));
    if (!ajuste) return falha_de(ErroDados::invalido(ajuste.erro()));
    campos.ajuste = *ajuste;

    auto regimes = dominio::ler_regimes(linha.texto(12));
    if (!regimes) return falha_de(ErroDados::invalido(regimes.erro()));
    campos.regimes = std::move(*regimes);
    campos.dias_alerta = sem_sinal(linha.inteiro(13), 5);
    campos.ufs = dominio::ler_ufs(linha.texto(14));

    // These two texts are derived from the fields on every read and are not columns, so they
    // follow a change of the rule at once.
    modelo.descricao_regra =
        dominio::descricao_regra(campos.regra, campos.meses_depois, campos.ajuste);
    modelo.base_legal = dominio::base_legal(modelo.padrao, modelo.codigo);
    return modelo;
}

// Binds ?2 to ?12 of the model statements (the fields after the code).
void vincular_campos(Comando& comando, const ModeloEntrada& modelo) {
    // Stops at ?11. Parameter 12 means something different in each statement, the active flag in
    // kInserirModeloPadrao and the states in the other two, so the caller binds it. A
    // last-working-day rule stores 0 as its value, whatever number the model carries.
    comando.vincular(2, modelo.nome)
        .vincular(3, dominio::texto_de_esfera(modelo.esfera))
        .vincular(4, dominio::texto_de_periodicidade(modelo.periodicidade))
        .vincular(5, modelo.mes_referencia ? std::optional<std::int64_t>(*modelo.mes_referencia)
                                           : std::nullopt)
        .vincular(6, dominio::texto_de_tipo_regra(modelo.regra.tipo))
        .vincular(
            7,
            std::int64_t{modelo.regra.tipo == TipoRegra::ultimo_dia_util ? 0 : modelo.regra.valor})
        .vincular(8, std::int64_t{modelo.meses_depois})
        .vincular(9, dominio::texto_de_ajuste(modelo.ajuste))
        .vincular(10, dominio::escrever_regimes(modelo.regimes))
        .vincular(11, std::int64_t{modelo.dias_alerta});
}

// Mixes both ids so that the order of the pair counts. The casts to unsigned make the
// multiplication and shifts wrap in a defined way; a collision costs time only, since the set
// still compares the pairs themselves.
struct HashPar {
    std::size_t operator()(const std::pair<std::int64_t, std::int64_t>& par) const {
        const auto a = static_cast<std::uint64_t>(par.first);
        const auto b = static_cast<std::uint64_t>(par.second);
        return std::hash<std::uint64_t>{}(a * 0x9E3779B97F4A7C15ull ^ (b + (a << 6) + (a >> 2)));
    }
};
using ConjuntoPares = std::unordered_set<std::pair<std::int64_t, std::int64_t>, HashPar>;

// Expects the client id in column 0 and the model id in column 1. Lookups in gerar_competencia
// build their pair in that same order; swapping either side would make them miss without an error.
ConjuntoPares ler_pares(Comando& comando) {
    ConjuntoPares pares;
    while (comando.passo())
        pares.emplace(comando.inteiro(0), comando.inteiro(1));
    return pares;
}

// What generation needs of a client. An empty regime stands for stored text that regime_do_nome
// did not recognise.
struct ClienteAtivo {
    std::int64_t id;
    std::optional<Regime> regime;
    std::optional<std::int64_t> responsavel_id;
    std::optional<std::string> uf;
};

// One row waiting to be inserted. The due date is kept as an index because all clients of a model
// share it, and an index stays valid while the vector of dates grows, where a pointer or reference
// would not.
struct NovaObrigacao {
    std::int64_t cliente_id;
    std::int64_t modelo_id;
    std::size_t vencimento;  // position in the list of due dates
    std::optional<std::int64_t> responsavel_id;
};

// The regime must be known and listed by the model, so a model with no regimes applies to nobody.
// States work the other way: an empty list means everywhere, while a non-empty one excludes a
// client with no state.
bool aplica_ao_cliente(const ModeloEntrada& modelo, const ClienteAtivo& cliente) {
    if (!cliente.regime) return false;
    if (std::find(modelo.regimes.begin(), modelo.regimes.end(), *cliente.regime) ==
        modelo.regimes.end())
        return false;
    if (modelo.ufs.empty()) return true;
    if (!cliente.uf) return false;
    return std::find(modelo.ufs.begin(), modelo.ufs.end(), *cliente.uf) != modelo.ufs.end();
}

}  // namespace

// The six counts in four passes, each over the index that answers it: the overdue count and
// "mine" among them in one pass over the open obligations' index (the responsible person's
// index would make every row of that person be read to check its situation); today's and the
// next seven days' in another.
const std::string_view sql_resumo_obrigacoes = R"(SELECT a.atrasadas, b.hoje, b.semana,
    e.entregues, a.minhas, s.sem
FROM (SELECT count(*) AS atrasadas, count(CASE WHEN responsavel_id = ?4 THEN 1 END) AS minhas
FROM obrigacoes
 WHERE situacao IN ('pendente', 'em_andamento') AND vencimento < ?1) a,
(SELECT count(CASE WHEN vencimento = ?1 THEN 1 END) AS hoje,
        count(CASE WHEN vencimento > ?1 THEN 1 END) AS semana
FROM obrigacoes
 WHERE situacao IN ('pendente', 'em_andamento') AND vencimento >= ?1 AND vencimento <= ?2) b,
(SELECT count(*) AS entregues FROM obrigacoes
 WHERE situacao = 'entregue' AND entregue_em >= ?3) e,
(SELECT count(*) AS sem FROM obrigacoes
 WHERE situacao IN ('pendente', 'em_andamento') AND responsavel_id IS NULL) s)";

Resultado<std::vector<ModeloObrigacao>, ErroDados> listar_modelos(Banco& banco) {
    // The lambda's return type is spelled out because it returns both a failure and a vector, from
    // which no single type could be deduced.
    return consultar([&]() -> Resultado<std::vector<ModeloObrigacao>, ErroDados> {
        auto con = banco.conexao();
        auto comando = con.preparar(kListarModelos);
        std::vector<ModeloObrigacao> modelos;
        while (comando.passo()) {
            auto modelo = ler_modelo(comando);
            if (!modelo) return modelo.falha();
            modelos.push_back(std::move(*modelo));
        }
        return modelos;
    });
}

// Returns how many standard models were new. Each insert stands on its own, with no transaction
// around the loop; after a failure midway, another run skips those already stored and adds the
// remaining ones.
Resultado<std::int64_t, ErroDados> garantir_modelos_padrao(Banco& banco) {
    return consultar([&] {
        auto con = banco.conexao();
        auto comando = con.preparar(kInserirModeloPadrao);
        std::int64_t inseridos = 0;
        for (const dominio::ModeloPadrao& padrao : dominio::catalogo_padrao()) {
            // SQLite refuses new bindings on a statement that has run until it is reset, so this
            // comes before the bindings on each turn.
            comando.reiniciar();
            comando.vincular(1, padrao.codigo);
            vincular_campos(comando, padrao.campos);
            comando.vincular(12, padrao.ativo);
            comando.executar();
            // A model skipped by the conflict clause counts as 0 changes, so the sum holds new
            // rows only.
            inseridos += con.mudancas();
        }
        return inseridos;
    });
}

Resultado<std::int64_t, ErroDados> gravar_modelo(Banco& banco, std::optional<std::int64_t> id,
                                                 std::string_view codigo,
                                                 const ModeloEntrada& modelo) {
    return consultar([&]() -> Resultado<std::int64_t, ErroDados> {
        auto con = banco.conexao();
        // Both statements take the same parameters 1 to 12 and return the id, which lets one path
        // serve insert and update; only the update has a ?13.
        auto comando = con.preparar(id ? kAlterarModelo : kInserirModelo);
        comando.vincular(1, codigo);
        vincular_campos(comando, modelo);
        comando.vincular(12, dominio::escrever_ufs(modelo.ufs));
        if (id) comando.vincular(13, *id);
        // An insert that succeeds always returns its row, so having none means the update found no
        // model with that id.
        if (!comando.passo()) return falha_de(ErroDados::invalido("modelo não encontrado"));
        // The id is read before the statement runs on, because the row is gone afterwards. Running
        // it to the end matters: outside a transaction SQLite commits a write only once its
        // statement has finished.
        const std::int64_t gravado = comando.inteiro(0);
        comando.executar();
        return gravado;
    });
}

Resultado<bool, ErroDados> definir_modelo_ativo(Banco& banco, std::int64_t id, bool ativo) {
    return consultar([&] {
        auto con = banco.conexao();
        con.preparar(kDefinirModeloAtivo).com(id, ativo).executar();
        // SQLite counts the rows matched, even if the value was already the same, so false means
        // that no model has this id.
        return con.mudancas() == 1;
    });
}

// Creates the missing obligations of one month. Everything is read and decided in memory first,
// and the transaction opens only for the inserts, which keeps the write lock short. Calling it
// again for the same month creates nothing for pairs that already have a row.
Resultado<ResultadoGeracao, ErroDados> gerar_competencia(Banco& banco,
                                                         const Competencia& competencia) {
    // This call takes and gives back its own connection before the one below is taken, so the
    // function does not hold two at once.
    auto modelos = listar_modelos(banco);
    if (!modelos) return modelos.falha();
    std::vector<const ModeloObrigacao*> aplicaveis;
    for (const ModeloObrigacao& modelo : *modelos)
        if (modelo.ativo && dominio::gera_na_competencia(modelo.campos.periodicidade,
                                                         modelo.campos.mes_referencia, competencia))
            aplicaveis.push_back(&modelo);

    // The same text is used to look up the existing rows and to write the new ones; a different
    // format in either place would defeat the duplicate check.
    const std::string texto_competencia = dominio::exibir_competencia(competencia);
    return consultar([&] {
        auto con = banco.conexao();

        std::vector<ClienteAtivo> clientes;
        {
            auto comando = con.preparar(kClientesAtivos);
            while (comando.passo()) {
                ClienteAtivo cliente{comando.inteiro(0), std::nullopt, comando.inteiro_opcional(2),
                                     comando.texto_opcional(3)};
                // Unrecognised text leaves the regime empty, so the client stays in the list but
                // aplica_ao_cliente rejects it for every model.
                if (auto regime = dominio::regime_do_nome(comando.texto(1)))
                    cliente.regime = *regime;
                clientes.push_back(std::move(cliente));
            }
        }
        ConjuntoPares excecoes;
        {
            auto comando = con.preparar(kTodasExcecoes);
            excecoes = ler_pares(comando);
        }
        ConjuntoPares existentes;
        {
            auto comando = con.preparar(kExistentesDaCompetencia);
            comando.com(texto_competencia);
            existentes = ler_pares(comando);
        }

        ResultadoGeracao resultado;
        std::vector<std::string> vencimentos;
        std::vector<NovaObrigacao> fila;
        for (const ModeloObrigacao* modelo : aplicaveis) {
            const ModeloEntrada& campos = modelo->campos;
            // Computed once per model, before the client loop, so that size() - 1 below is the
            // index of this model's date. With two models already handled, the third date gets
            // index 2.
            vencimentos.push_back(dominio::exibir_data(dominio::calcular_vencimento(
                campos.regra, campos.meses_depois, campos.ajuste, competencia)));
            for (const ClienteAtivo& cliente : clientes) {
                if (!aplica_ao_cliente(campos, cliente)) continue;
                const std::pair par{cliente.id, modelo->id};
                // Exceptions are tested before existing rows, so a pair that has both is counted
                // in neither total.
                if (excecoes.contains(par)) continue;
                if (existentes.contains(par)) {
                    ++resultado.ja_existiam;
                    continue;
                }
                fila.push_back(
                    {cliente.id, modelo->id, vencimentos.size() - 1, cliente.responsavel_id});
            }
        }

        Transacao transacao(con);
        const std::int64_t inseridas =
            inserir_em_lotes(con, kInserirObrigacoes, fila.size(),
                             [&](Comando& comando, int posicao, std::size_t i) {
                                 const NovaObrigacao& nova = fila[i];
                                 comando.vincular(posicao++, nova.cliente_id);
                                 comando.vincular(posicao++, nova.modelo_id);
                                 comando.vincular(posicao++, texto_competencia);
                                 comando.vincular(posicao++, vencimentos[nova.vencimento]);
                                 comando.vincular(posicao++, nova.responsavel_id);
                                 return posicao;
                             });
        resultado.criadas += inseridas;
        // Rows inserted by someone else after the existing pairs were read are skipped by the
        // conflict clause and counted here. With 10 queued and 8 inserted, 2 are added to
        // ja_existiam.
        resultado.ja_existiam += static_cast<std::int64_t>(fila.size()) - inseridas;
        transacao.confirmar();
        return resultado;
    });
}

// Covers the previous month and the current one, in that order, after making sure the standard
// models exist. Each month commits separately, so if the second fails the first stays generated,
// and a later call counts its rows as existing.
Resultado<ResultadoGeracao, ErroDados> gerar_obrigacoes_atuais(Banco& banco, const Data& hoje) {
    auto garantidos = garantir_modelos_padrao(banco);
    if (!garantidos) return garantidos.falha();
    const Competencia atual{hoje.ano, hoje.mes};
    // Done with month arithmetic rather than hoje.mes - 1, which would give month 0 in January.
    const Competencia anterior = dominio::somar_meses(hoje.ano, hoje.mes, -1);
    ResultadoGeracao total;
    for (const Competencia& competencia : {anterior, atual}) {
        auto gerado = gerar_competencia(banco, competencia);
        if (!gerado) return gerado.falha();
        total.criadas += gerado->criadas;
        total.ja_existiam += gerado->ja_existiam;
    }
    return total;
}

Resultado<std::vector<ExcecaoCliente>, ErroDados> listar_excecoes(Banco& banco,
                                                                  std::int64_t cliente_id) {
    return consultar([&] {
        auto con = banco.conexao();
        auto comando = con.preparar(kListarExcecoes);
        comando.com(cliente_id);
        std::vector<ExcecaoCliente> excecoes;
        while (comando.passo())
            excecoes.push_back({comando.inteiro(0), comando.texto(1), comando.texto(2)});
        return excecoes;
    });
}

// Removing an exception that does not exist also succeeds. Obligations already dismissed are not
// reopened; the pair simply becomes eligible again the next time a month is generated.
Resultado<void, ErroDados> remover_excecao(Banco& banco, std::int64_t cliente_id,
                                           std::int64_t modelo_id) {
    return consultar([&] {
        auto con = banco.conexao();
        con.preparar(kRemoverExcecao).com(cliente_id, modelo_id).executar();
    });
}

namespace {

// Takes the caller's connection, so that gravar_baixa can use it without drawing a second one from
// the pool. The column order of kBuscarObrigacao is the field order of the struct built here.
std::optional<ObrigacaoLida> ler_obrigacao(Conexao& con, std::int64_t id) {
    auto comando = con.preparar(kBuscarObrigacao);
    comando.com(id);
    if (!comando.passo()) return std::nullopt;
    return ObrigacaoLida{comando.inteiro(0), comando.inteiro(1), comando.texto(2),
                         comando.texto(3)};
}

}  // namespace

Resultado<std::optional<ObrigacaoLida>, ErroDados> buscar_obrigacao(Banco& banco, std::int64_t id) {
    return consultar([&] {
        auto con = banco.conexao();
        return ler_obrigacao(con, id);
    });
}

// Records the new situation and, when nao_gerar_mais is set, also stores an exception for the
// client and model and dismisses their later open months. The exception stops future generation,
// the dismissal handles rows already generated; the one transaction keeps the two in step.
Resultado<void, ErroDados> gravar_baixa(Banco& banco, std::int64_t id, const dominio::Baixa& baixa,
                                        std::string_view login) {
    return consultar([&]() -> Resultado<void, ErroDados> {
        auto con = banco.conexao();
        const auto obrigacao = ler_obrigacao(con, id);
        if (!obrigacao) return falha_de(ErroDados::invalido("obrigação não encontrada"));

        Transacao transacao(con);
        con.preparar(kGravarBaixa)
            .com(id, dominio::texto_de_situacao(baixa.situacao), login, baixa.protocolo,
                 baixa.observacao)
            .executar();
        if (baixa.nao_gerar_mais) {
            // Without a note the reason is empty text, not NULL, and the same text becomes the
            // observation of the later months dismissed below.
            const std::string motivo = baixa.observacao.value_or("");
            con.preparar(kGravarExcecao)
                .com(obrigacao->cliente_id, obrigacao->modelo_id, motivo, login)
                .executar();
            con.preparar(kDispensarSeguintes)
                .com(obrigacao->cliente_id, obrigacao->modelo_id, motivo, login,
                     obrigacao->competencia)
                .executar();
        }
        transacao.confirmar();
        return {};
    });
}

Resultado<std::optional<std::int64_t>, ErroDados> id_do_login(Banco& banco,
                                                              std::string_view login) {
    return consultar([&] {
        auto con = banco.conexao();
        auto comando = con.preparar(kIdDoLogin);
        comando.com(login);
        std::optional<std::int64_t> id;
        if (comando.passo()) id = comando.inteiro(0);
        return id;
    });
}

// Builds the agenda's SQL and its values side by side. The placeholders are unnumbered, so each
// value must be appended in the order its ? appears in the text; adding a condition without its
// value shifts all the following ones.
ConsultaMontada montar_consulta_agenda(const dominio::FiltroAgenda& filtro, std::string_view hoje) {
    ConsultaMontada consulta;
    std::string& sql = consulta.sql;
    auto& parametros = consulta.parametros;
    const std::string busca = dominio::texto_de_busca(filtro.busca);
    sql = kAgendaColunas;
    // The due-date variant is chosen only when there is neither a client nor a search text. The
    // first value, today, belongs to the placeholder inside the column list that computes
    // atrasada.
    sql += busca.empty() && !filtro.cliente_id ? kAgendaPeloVencimento : kAgendaJuncoes;
    parametros.emplace_back(std::string(hoje));

    // The overdue filter takes the place of the start date: when both are given, filtro.de is
    // ignored. The end date below still applies in either case.
    if (filtro.so_atrasadas) {
        sql += " AND o.situacao IN ('pendente', 'em_andamento') AND o.vencimento < ?";
        parametros.emplace_back(std::string(hoje));
    } else if (filtro.de) {
        sql += " AND o.vencimento >= ?";
        parametros.emplace_back(*filtro.de);
    }
    if (filtro.ate) {
        sql += " AND o.vencimento <= ?";
        parametros.emplace_back(*filtro.ate);
    }
    if (filtro.situacoes) {
        // An absent list means no filter, but a present and empty one means that no situation is
        // accepted, so the query must return nothing.
        if (filtro.situacoes->empty()) {
            sql += " AND 0";
        } else {
            sql += " AND o.situacao IN (";
            for (std::size_t i = 0; i < filtro.situacoes->size(); ++i) {
                if (i > 0) sql += ", ";
                sql += '?';
                parametros.emplace_back(
                    std::string(dominio::texto_de_situacao((*filtro.situacoes)[i])));
            }
            sql += ')';
        }
    }
    if (filtro.responsavel_id) {
        sql += " AND o.responsavel_id = ?";
        parametros.emplace_back(*filtro.responsavel_id);
    }
    if (filtro.esfera) {
        sql += " AND m.esfera = ?";
        parametros.emplace_back(std::string(dominio::texto_de_esfera(*filtro.esfera)));
    }
    if (filtro.cliente_id) {
        sql += " AND o.cliente_id = ?";
        parametros.emplace_back(*filtro.cliente_id);
    }
    if (!busca.empty()) {
        if (auto padrao = dominio::padrao_contem(busca)) {
            sql +=
                " AND (c.razao_social LIKE ? ESCAPE '\\' OR c.nome_fantasia LIKE ? ESCAPE '\\' OR "
                "m.nome LIKE ? ESCAPE '\\')";
            // The one pattern is bound three times, once for each LIKE above. The doubled
            // backslash in the literal reaches SQLite as a single escape character.
            for (int i = 0; i < 3; ++i)
                parametros.emplace_back(*padrao);
        } else {
            sql += " AND 0";  // a search no stored text can match (see dominio::padrao_contem)
        }
    }
    // Ties on the due date are ordered by client and then by model, which also decides which rows
    // survive the limit.
    sql += " ORDER BY o.vencimento, c.razao_social COLLATE NOCASE, m.nome LIMIT ?";
    parametros.emplace_back(limite_agenda);
    return consulta;
}

Resultado<std::vector<LinhaAgenda>, ErroDados> listar_agenda(Banco& banco,
                                                             const dominio::FiltroAgenda& filtro,
                                                             const Data& hoje) {
    // Built before a connection is taken, so none is held while the text is assembled. The column
    // numbers below follow kAgendaColunas, which is shared by both join variants.
    const ConsultaMontada consulta = montar_consulta_agenda(filtro, dominio::exibir_data(hoje));
    return consultar([&] {
        auto con = banco.conexao();
        auto comando = preparar_montada(con, consulta);
        std::vector<LinhaAgenda> linhas;
        while (comando.passo()) {
            LinhaAgenda l;
            l.id = comando.inteiro(0);
            l.cliente_id = comando.inteiro(1);
            l.cliente = comando.texto(2);
            l.documento = comando.texto(3);
            l.modelo_id = comando.inteiro(4);
            l.obrigacao = comando.texto(5);
            l.esfera = comando.texto(6);
            l.competencia = comando.texto(7);
            l.vencimento = comando.texto(8);
            l.responsavel_id = comando.inteiro_opcional(9);
            l.responsavel = comando.texto_opcional(10);
            l.situacao = comando.texto(11);
            l.entregue_em = comando.texto_opcional(12);
            l.baixado_por = comando.texto_opcional(13);
            l.protocolo = comando.texto_opcional(14);
            l.observacao = comando.texto_opcional(15);
            l.atrasada = comando.inteiro(16) != 0;
            linhas.push_back(std::move(l));
        }
        return linhas;
    });
}

Resultado<ResumoObrigacoes, ErroDados> resumo_obrigacoes(Banco& banco, const Data& hoje,
                                                         std::optional<std::int64_t> usuario_id) {
    const std::string texto_hoje = dominio::exibir_data(hoje);
    // Goes through a day count so that month and year ends need no special case. From the 10th
    // this gives the 17th, and the query's upper bound is inclusive, so the week holds the 7 days
    // after today.
    const std::string daqui_7 =
        dominio::exibir_data(dominio::dias_para_data(dominio::data_para_dias(hoje) + 7));
    const std::string inicio_do_mes = dominio::exibir_data(Data{hoje.ano, hoje.mes, 1});
    return consultar([&]() -> Resultado<ResumoObrigacoes, ErroDados> {
        auto con = banco.conexao();
        auto comando = con.preparar(sql_resumo_obrigacoes);
        // Bound as ?1 to ?4. When the user is NULL the comparison with responsavel_id is never
        // true, so the count of that person's overdue items is 0.
        comando.com(texto_hoje, daqui_7, inicio_do_mes, usuario_id);
        // Each subquery is a bare count and yields exactly one row, so their join does too; having
        // none is therefore reported as a query failure and not as zeros.
        if (!comando.passo()) return falha_de(ErroDados::consulta("o resumo não trouxe linha"));
        return ResumoObrigacoes{comando.inteiro(0), comando.inteiro(1), comando.inteiro(2),
                                comando.inteiro(3), comando.inteiro(4), comando.inteiro(5)};
    });
}

}  // namespace quorvel::dados
