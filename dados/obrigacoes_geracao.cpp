#include "dados/obrigacoes.hpp"

#include <algorithm>
#include <cstddef>
#include <unordered_set>
#include <utility>

#include "dados/lotes.hpp"
#include "dados/sqlite.hpp"

namespace quorvel::dados {

namespace {

using dominio::Competencia;
using dominio::Data;
using dominio::ModeloEntrada;
using dominio::ModeloObrigacao;
using dominio::Regime;

constexpr std::string_view kClientesAtivos =
    "SELECT id, regime, responsavel_id, uf FROM clientes WHERE ativo = 1";

constexpr std::string_view kTodasExcecoes = "SELECT cliente_id, modelo_id FROM obrigacoes_excecoes";

constexpr std::string_view kExistentesDaCompetencia =
    "SELECT cliente_id, modelo_id FROM obrigacoes WHERE competencia = ?1";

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

ConjuntoPares ler_pares(Comando& comando) {
    ConjuntoPares pares;
    while (comando.passo())
        pares.emplace(comando.inteiro(0), comando.inteiro(1));
    return pares;
}

struct ClienteAtivo {
    std::int64_t id;
    std::optional<Regime> regime;
    std::optional<std::int64_t> responsavel_id;
    std::optional<std::string> uf;
};

struct NovaObrigacao {
    std::int64_t cliente_id;
    std::int64_t modelo_id;
    std::size_t vencimento;  // position in the list of due dates
    std::optional<std::int64_t> responsavel_id;
};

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

Resultado<ResultadoGeracao, ErroDados> gerar_competencia(Banco& banco,
                                                         const Competencia& competencia) {
    auto modelos = listar_modelos(banco);
    if (!modelos) return modelos.falha();
    std::vector<const ModeloObrigacao*> aplicaveis;
    for (const ModeloObrigacao& modelo : *modelos)
        if (modelo.ativo && dominio::gera_na_competencia(modelo.campos.periodicidade,
                                                         modelo.campos.mes_referencia, competencia))
            aplicaveis.push_back(&modelo);

    const std::string texto_competencia = dominio::exibir_competencia(competencia);
    return consultar([&] {
        auto con = banco.conexao();

        std::vector<ClienteAtivo> clientes;
        {
            auto comando = con.preparar(kClientesAtivos);
            while (comando.passo()) {
                ClienteAtivo cliente{comando.inteiro(0), std::nullopt, comando.inteiro_opcional(2),
                                     comando.texto_opcional(3)};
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
            vencimentos.push_back(dominio::exibir_data(dominio::calcular_vencimento(
                campos.regra, campos.meses_depois, campos.ajuste, competencia)));
            for (const ClienteAtivo& cliente : clientes) {
                if (!aplica_ao_cliente(campos, cliente)) continue;
                const std::pair par{cliente.id, modelo->id};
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
        resultado.ja_existiam += static_cast<std::int64_t>(fila.size()) - inseridas;
        transacao.confirmar();
        return resultado;
    });
}

Resultado<ResultadoGeracao, ErroDados> gerar_obrigacoes_atuais(Banco& banco, const Data& hoje) {
    auto garantidos = garantir_modelos_padrao(banco);
    if (!garantidos) return garantidos.falha();
    const Competencia atual{hoje.ano, hoje.mes};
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

Resultado<void, ErroDados> remover_excecao(Banco& banco, std::int64_t cliente_id,
                                           std::int64_t modelo_id) {
    return consultar([&] {
        auto con = banco.conexao();
        con.preparar(kRemoverExcecao).com(cliente_id, modelo_id).executar();
    });
}

}  // namespace quorvel::dados
