#include "dados/obrigacoes.hpp"

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstring>
#include <unordered_set>
#include <utility>

#include "dados/chave_valor.hpp"
#include "dados/lotes.hpp"
#include "dados/sqlite.hpp"
#include "dominio/hash.hpp"

namespace quorvel::dados {

namespace {

using dominio::Competencia;
using dominio::Data;
using dominio::ModeloEntrada;
using dominio::ModeloObrigacao;
using dominio::Regime;

constexpr std::string_view kClientesAtivos =
    "SELECT id, regime, responsavel_id, uf FROM clientes WHERE ativo = 1";

// Bounds the number of active clients (ids are never reused: clients are never deleted), so the
// list is sized once.
constexpr std::string_view kMaiorCliente = "SELECT ifnull(max(id), 0) FROM clientes";

constexpr std::string_view kTodasExcecoes = "SELECT cliente_id, modelo_id FROM obrigacoes_excecoes";

// In the order of the index obrigacoes_competencia (competencia, modelo_id, cliente_id), which
// answers it without sorting: each model's clients come in ascending id order.
constexpr std::string_view kExistentesDaCompetencia =
    "SELECT modelo_id, cliente_id FROM obrigacoes WHERE competencia = ?1 "
    "ORDER BY modelo_id, cliente_id";

constexpr FormaLote kInserirObrigacoes{
    "INSERT INTO obrigacoes (cliente_id, modelo_id, competencia, vencimento, responsavel_id) "
    "VALUES ",
    "(?, ?, ?, ?, ?)", " ON CONFLICT (cliente_id, modelo_id, competencia) DO NOTHING"};

constexpr std::string_view kListarExcecoes = R"(
SELECT e.modelo_id, m.nome, e.motivo FROM obrigacoes_excecoes e
JOIN obrigacoes_modelos m ON m.id = e.modelo_id WHERE e.cliente_id = ?1 ORDER BY m.nome)";

constexpr std::string_view kRemoverExcecao =
    "DELETE FROM obrigacoes_excecoes WHERE cliente_id = ?1 AND modelo_id = ?2";

struct HashPar {
    std::size_t operator()(const std::pair<std::int64_t, std::int64_t>& par) const {
        const auto a = static_cast<std::uint64_t>(par.first);
        const auto b = static_cast<std::uint64_t>(par.second);
        return std::hash<std::uint64_t>{}(a * 0x9E3779B97F4A7C15ull ^ (b + (a << 6) + (a >> 2)));
    }
};
using ConjuntoPares = std::unordered_set<std::pair<std::int64_t, std::int64_t>, HashPar>;

struct ClienteAtivo {
    std::int64_t id;
    std::optional<Regime> regime;
    std::optional<std::int64_t> responsavel_id;
    std::optional<std::string> uf;
};

// The active clients in the order the database returns them, with their positions sorted by
// id, so a stream of ids in ascending order finds its clients by walking forward.
struct ClientesAtivos {
    std::vector<ClienteAtivo> lista;
    std::vector<std::uint32_t> por_id;  // positions in `lista`, by ascending id
};

ClientesAtivos ler_clientes_ativos(Conexao& con) {
    ClientesAtivos clientes;
    {
        auto maior = con.preparar(kMaiorCliente);
        if (maior.passo() && maior.inteiro(0) > 0)
            clientes.lista.reserve(static_cast<std::size_t>(
                std::min<std::int64_t>(maior.inteiro(0), std::int64_t{1} << 22)));
    }
    auto comando = con.preparar(kClientesAtivos);
    while (comando.passo()) {
        ClienteAtivo cliente{comando.inteiro(0), std::nullopt, comando.inteiro_opcional(2),
                             comando.texto_opcional(3)};
        if (auto regime = dominio::regime_do_nome(comando.texto(1))) cliente.regime = *regime;
        clientes.lista.push_back(std::move(cliente));
    }
    clientes.por_id.resize(clientes.lista.size());
    for (std::uint32_t i = 0; i < clientes.por_id.size(); ++i)
        clientes.por_id[i] = i;
    const auto& lista = clientes.lista;
    // The table is read in id order, so this is a check that costs one pass.
    if (!std::is_sorted(
            clientes.por_id.begin(), clientes.por_id.end(),
            [&](std::uint32_t a, std::uint32_t b) { return lista[a].id < lista[b].id; }))
        std::sort(clientes.por_id.begin(), clientes.por_id.end(),
                  [&](std::uint32_t a, std::uint32_t b) { return lista[a].id < lista[b].id; });
    return clientes;
}

ConjuntoPares ler_excecoes(Conexao& con) {
    ConjuntoPares pares;
    auto comando = con.preparar(kTodasExcecoes);
    while (comando.passo())
        pares.emplace(comando.inteiro(0), comando.inteiro(1));
    return pares;
}

struct NovaObrigacao {
    std::int64_t cliente_id;
    std::int64_t modelo_id;
    std::size_t vencimento;  // position in the list of due dates
    std::optional<std::int64_t> responsavel_id;
};

// A model's regimes as a set of bits, one per regime code.
std::uint32_t mascara_de_regimes(const ModeloEntrada& modelo) {
    std::uint32_t mascara = 0;
    for (Regime regime : modelo.regimes)
        mascara |= std::uint32_t{1} << static_cast<unsigned>(regime);
    return mascara;
}

bool aplica_ao_cliente(const ModeloEntrada& modelo, std::uint32_t regimes,
                       const ClienteAtivo& cliente) {
    if (!cliente.regime) return false;
    if ((regimes & (std::uint32_t{1} << static_cast<unsigned>(*cliente.regime))) == 0) return false;
    if (modelo.ufs.empty()) return true;
    if (!cliente.uf) return false;
    return std::find(modelo.ufs.begin(), modelo.ufs.end(), *cliente.uf) != modelo.ufs.end();
}

// Which (applicable model, active client) pairs the competência already has: one flag per pair,
// row `m` for the m-th applicable model, column `c` for the c-th client of the list. Each
// model's existing clients arrive in ascending id order and are matched by walking the clients
// sorted by id, so the whole read costs one pass with no look-up per pair.
class ParesExistentes {
  public:
    ParesExistentes(Conexao& con, const std::string& competencia,
                    const std::vector<const ModeloObrigacao*>& modelos,
                    const ClientesAtivos& clientes)
        : colunas_(clientes.lista.size()), marcas_(modelos.size() * colunas_, 0) {
        auto comando = con.preparar(kExistentesDaCompetencia);
        comando.com(competencia);
        std::optional<std::int64_t> modelo_atual;
        std::size_t linha = 0;
        bool aplicavel = false;
        std::size_t posicao = 0;  // in clientes.por_id
        std::int64_t ultimo_cliente = 0;
        while (comando.passo()) {
            // Both columns are NOT NULL in the table.
            const std::int64_t modelo_id = comando.inteiro_nao_nulo(0);
            const std::int64_t cliente_id = comando.inteiro_nao_nulo(1);
            if (modelo_id != modelo_atual || cliente_id < ultimo_cliente) {
                modelo_atual = modelo_id;
                const auto achado =
                    std::find_if(modelos.begin(), modelos.end(),
                                 [&](const ModeloObrigacao* m) { return m->id == modelo_id; });
                aplicavel = achado != modelos.end();
                linha = static_cast<std::size_t>(achado - modelos.begin());
                posicao = 0;
            }
            ultimo_cliente = cliente_id;
            if (!aplicavel) continue;
            const auto& por_id = clientes.por_id;
            while (posicao < por_id.size() && clientes.lista[por_id[posicao]].id < cliente_id)
                ++posicao;
            if (posicao < por_id.size() && clientes.lista[por_id[posicao]].id == cliente_id)
                marcas_[linha * colunas_ + por_id[posicao]] = 1;
        }
    }

    bool existe(std::size_t modelo, std::size_t cliente) const {
        return marcas_[modelo * colunas_ + cliente] != 0;
    }

  private:
    std::size_t colunas_;
    std::vector<std::uint8_t> marcas_;
};

std::vector<const ModeloObrigacao*> aplicaveis_na(const std::vector<ModeloObrigacao>& modelos,
                                                  const Competencia& competencia) {
    std::vector<const ModeloObrigacao*> aplicaveis;
    for (const ModeloObrigacao& modelo : modelos)
        if (modelo.ativo && dominio::gera_na_competencia(modelo.campos.periodicidade,
                                                         modelo.campos.mes_referencia, competencia))
            aplicaveis.push_back(&modelo);
    return aplicaveis;
}

// One competência's run over sets already read: the existing pairs read, the queue built in the
// models' order and then the clients', and the queue inserted in one transaction.
ResultadoGeracao gerar_com(Conexao& con, const Competencia& competencia,
                           const std::vector<const ModeloObrigacao*>& aplicaveis,
                           const ClientesAtivos& clientes, const ConjuntoPares& excecoes) {
    const std::string texto_competencia = dominio::exibir_competencia(competencia);
    const ParesExistentes existentes(con, texto_competencia, aplicaveis, clientes);

    ResultadoGeracao resultado;
    std::vector<std::string> vencimentos;
    std::vector<NovaObrigacao> fila;
    for (std::size_t m = 0; m < aplicaveis.size(); ++m) {
        const ModeloObrigacao* modelo = aplicaveis[m];
        const ModeloEntrada& campos = modelo->campos;
        vencimentos.push_back(dominio::exibir_data(dominio::calcular_vencimento(
            campos.regra, campos.meses_depois, campos.ajuste, competencia)));
        const std::uint32_t regimes = mascara_de_regimes(campos);
        for (std::size_t c = 0; c < clientes.lista.size(); ++c) {
            const ClienteAtivo& cliente = clientes.lista[c];
            if (!aplica_ao_cliente(campos, regimes, cliente)) continue;
            if (!excecoes.empty() && excecoes.contains(std::pair{cliente.id, modelo->id})) continue;
            if (existentes.existe(m, c)) {
                ++resultado.ja_existiam;
                continue;
            }
            fila.push_back(
                {cliente.id, modelo->id, vencimentos.size() - 1, cliente.responsavel_id});
        }
    }

    Transacao transacao(con);
    const std::int64_t inseridas = inserir_em_lotes(
        con, kInserirObrigacoes, fila.size(), [&](Comando& comando, int posicao, std::size_t i) {
            const NovaObrigacao& nova = fila[i];
            comando.vincular(posicao++, nova.cliente_id);
            comando.vincular(posicao++, nova.modelo_id);
            comando.vincular(posicao++, texto_competencia);
            comando.vincular(posicao++, vencimentos[nova.vencimento]);
            comando.vincular(posicao++, nova.responsavel_id);
            return posicao;
        });
    resultado.criadas += inseridas;
    resultado.ja_existiam += static_cast<std::int64_t>(fila.size()) - inseridas;
    transacao.confirmar();
    return resultado;
}

// ---- Competências found complete ----
//
// After a full pass over a competência the program writes down what decided which (model,
// client) pairs were due: a digest of the active clients' regimes and UFs, the exceptions and
// the applicable models, with how many pairs that made. Obligations are never deleted (the table
// refuses it) nor moved to another client, model or competência, so every pair found or created
// then still exists; while the digest is the same the same pairs are due, and the refresh answers
// without reading them or writing anything.
constexpr std::string_view kChaveCompletas = "obrigacoes_completas";

using Resumo = std::array<std::uint8_t, 32>;

struct Completa {
    std::string competencia;  // "AAAA-MM"
    Resumo resumo{};
    std::int64_t pares = 0;  // the pairs due, all of them existing
};

constexpr std::size_t kTamanhoCompetencia = 7;
constexpr std::size_t kTamanhoCompleta = kTamanhoCompetencia + 32 + 8;

void acrescentar_inteiro(std::vector<std::uint8_t>& bytes, std::int64_t valor) {
    for (int i = 0; i < 8; ++i)
        bytes.push_back(static_cast<std::uint8_t>(static_cast<std::uint64_t>(valor) >> (8 * i)));
}

std::int64_t ler_inteiro(const std::uint8_t* bytes) {
    std::uint64_t valor = 0;
    for (int i = 0; i < 8; ++i)
        valor |= std::uint64_t{bytes[i]} << (8 * i);
    return static_cast<std::int64_t>(valor);
}

// The stored record: each competência, its digest and its pairs. A record of another shape
// reads as none (the next refresh makes full passes and writes it again).
std::vector<Completa> ler_completas(Conexao& con) {
    std::vector<Completa> completas;
    const auto valor = ler_chave_valor(con, kChaveCompletas);
    if (!valor || valor->size() % kTamanhoCompleta != 0) return completas;
    for (const std::uint8_t* p = valor->data(); p != valor->data() + valor->size();
         p += kTamanhoCompleta) {
        Completa completa;
        completa.competencia.assign(reinterpret_cast<const char*>(p), kTamanhoCompetencia);
        std::memcpy(completa.resumo.data(), p + kTamanhoCompetencia, completa.resumo.size());
        completa.pares = ler_inteiro(p + kTamanhoCompetencia + completa.resumo.size());
        completas.push_back(std::move(completa));
    }
    return completas;
}

void gravar_completas(Conexao& con, const std::vector<Completa>& completas) {
    std::vector<std::uint8_t> valor;
    for (const Completa& completa : completas) {
        if (completa.competencia.size() != kTamanhoCompetencia) continue;
        valor.insert(valor.end(), completa.competencia.begin(), completa.competencia.end());
        valor.insert(valor.end(), completa.resumo.begin(), completa.resumo.end());
        acrescentar_inteiro(valor, completa.pares);
    }
    gravar_chave_valor(con, kChaveCompletas, valor);
}

// What the competências share of what decides the pairs due: the active clients (id, regime, UF)
// in id order and the exceptions in order.
Resumo resumo_das_entradas(const ClientesAtivos& clientes, const ConjuntoPares& excecoes) {
    std::vector<std::uint8_t> bytes;
    bytes.reserve(clientes.lista.size() * 26 + excecoes.size() * 16 + 16);
    acrescentar_inteiro(bytes, static_cast<std::int64_t>(clientes.lista.size()));
    for (std::uint32_t posicao : clientes.por_id) {
        const ClienteAtivo& cliente = clientes.lista[posicao];
        acrescentar_inteiro(bytes, cliente.id);
        bytes.push_back(cliente.regime ? static_cast<std::uint8_t>(*cliente.regime) : 0xFF);
        acrescentar_inteiro(bytes, cliente.uf ? static_cast<std::int64_t>(cliente.uf->size()) : -1);
        if (cliente.uf) bytes.insert(bytes.end(), cliente.uf->begin(), cliente.uf->end());
    }
    std::vector<std::pair<std::int64_t, std::int64_t>> ordenadas(excecoes.begin(), excecoes.end());
    std::sort(ordenadas.begin(), ordenadas.end());
    acrescentar_inteiro(bytes, static_cast<std::int64_t>(ordenadas.size()));
    for (const auto& [cliente, modelo] : ordenadas) {
        acrescentar_inteiro(bytes, cliente);
        acrescentar_inteiro(bytes, modelo);
    }
    return dominio::sha256(bytes);
}

// One competência's digest: the shared one, the competência and its applicable models (id,
// regimes, UFs) in order.
Resumo resumo_da_competencia(const Resumo& entradas, const std::string& competencia,
                             const std::vector<const ModeloObrigacao*>& aplicaveis) {
    std::vector<std::uint8_t> bytes(entradas.begin(), entradas.end());
    bytes.insert(bytes.end(), competencia.begin(), competencia.end());
    acrescentar_inteiro(bytes, static_cast<std::int64_t>(aplicaveis.size()));
    for (const ModeloObrigacao* modelo : aplicaveis) {
        acrescentar_inteiro(bytes, modelo->id);
        acrescentar_inteiro(bytes, mascara_de_regimes(modelo->campos));
        acrescentar_inteiro(bytes, static_cast<std::int64_t>(modelo->campos.ufs.size()));
        for (const std::string& uf : modelo->campos.ufs) {
            acrescentar_inteiro(bytes, static_cast<std::int64_t>(uf.size()));
            bytes.insert(bytes.end(), uf.begin(), uf.end());
        }
    }
    return dominio::sha256(bytes);
}

}  // namespace

Resultado<ResultadoGeracao, ErroDados> gerar_competencia(Banco& banco,
                                                         const Competencia& competencia) {
    auto modelos = listar_modelos(banco);
    if (!modelos) return modelos.falha();
    const auto aplicaveis = aplicaveis_na(*modelos, competencia);
    return consultar([&] {
        auto con = banco.conexao();
        const ClientesAtivos clientes = ler_clientes_ativos(con);
        const ConjuntoPares excecoes = ler_excecoes(con);
        return gerar_com(con, competencia, aplicaveis, clientes, excecoes);
    });
}

// The two competências share one read of the models, the active clients and the exceptions: a
// change made between the two runs would reach only the later one anyway.
Resultado<ResultadoGeracao, ErroDados> gerar_obrigacoes_atuais(Banco& banco, const Data& hoje) {
    auto garantidos = garantir_modelos_padrao(banco);
    if (!garantidos) return garantidos.falha();
    auto modelos = listar_modelos(banco);
    if (!modelos) return modelos.falha();
    const Competencia atual{hoje.ano, hoje.mes};
    const Competencia anterior = dominio::somar_meses(hoje.ano, hoje.mes, -1);
    return consultar([&] {
        auto con = banco.conexao();
        const ClientesAtivos clientes = ler_clientes_ativos(con);
        const ConjuntoPares excecoes = ler_excecoes(con);
        const Resumo entradas = resumo_das_entradas(clientes, excecoes);
        const std::vector<Completa> anteriores = ler_completas(con);

        ResultadoGeracao total;
        std::vector<Completa> completas;
        bool passou = false;  // a full pass ran: the record is written again
        for (const Competencia& competencia : {anterior, atual}) {
            const auto aplicaveis = aplicaveis_na(*modelos, competencia);
            Completa completa{dominio::exibir_competencia(competencia), {}, 0};
            completa.resumo = resumo_da_competencia(entradas, completa.competencia, aplicaveis);
            const auto achada =
                std::find_if(anteriores.begin(), anteriores.end(), [&](const Completa& c) {
                    return c.competencia == completa.competencia && c.resumo == completa.resumo;
                });
            if (achada != anteriores.end()) {
                completa.pares = achada->pares;
                total.ja_existiam += achada->pares;
            } else {
                const auto gerado = gerar_com(con, competencia, aplicaveis, clientes, excecoes);
                completa.pares = gerado.criadas + gerado.ja_existiam;
                total.criadas += gerado.criadas;
                total.ja_existiam += gerado.ja_existiam;
                passou = true;
            }
            completas.push_back(std::move(completa));
        }
        // The record only spares later refreshes a pass: failing to write it (a busy or full
        // disk) leaves the next refresh to read the pairs again, and this one stands.
        if (passou) {
            try {
                gravar_completas(con, completas);
            } catch (const ErroSql&) {
            }
        }
        return total;
    });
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

Resultado<void, ErroDados> remover_excecao(Banco& banco, std::int64_t cliente_id,
                                           std::int64_t modelo_id) {
    return consultar([&] {
        auto con = banco.conexao();
        con.preparar(kRemoverExcecao).com(cliente_id, modelo_id).executar();
    });
}

}  // namespace quorvel::dados
