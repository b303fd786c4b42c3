// The statements on the obligation tables: the models (obrigacoes_modelos) and their built-in
// catalogue, the generation of one competência's obligations (obrigacoes), the per-client
// exceptions (obrigacoes_excecoes), the completion of an obligation, the agenda and the summary.
//
// Contract: every function returns its value or an ErroDados (Consulta for a failed statement;
// Invalido for a stored value outside its enumeration). Reads run each statement on its own,
// outside any transaction. Generation only adds rows and is safe to run for the same
// competência from several threads or processes at once: the unique key (client, model,
// competência) with ON CONFLICT DO NOTHING makes an overlapping insert a no-op, counted as
// already existing, so concurrent runs create no duplicate and their counts add up. Queries over
// open obligations repeat the condition of the partial index obrigacoes_abertas word for word.
//
// Implemented by concern: obrigacoes_modelos.cpp (models and catalogue), obrigacoes_geracao.cpp
// (generation and the per-client exceptions), obrigacoes_agenda.cpp (completion, agenda,
// summary).
//
// Every function may be called from several threads at once; each blocks on the database.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "base/resultado.hpp"
#include "dados/banco.hpp"
#include "dados/erro.hpp"
#include "dados/geracao.hpp"
#include "dados/sqlite.hpp"
#include "dominio/calendario.hpp"
#include "dominio/obrigacoes.hpp"

namespace quorvel::dados {

// ---- Models ----

// Every model, active first, then by sphere (federal, trabalhista, estadual, other), then by
// name without regard to ASCII case.
Resultado<std::vector<dominio::ModeloObrigacao>, ErroDados> listar_modelos(Banco& banco);

// Inserts the built-in models whose code is missing (one statement each, no transaction) and
// returns how many it inserted; existing rows, adjusted by the office or not, stay as they are.
Resultado<std::int64_t, ErroDados> garantir_modelos_padrao(Banco& banco);

// Writes a validated model in one statement: a new row with `codigo` when `id` is none, else
// the ten fields of row `id` (code, ativo and padrao untouched). The row's id; Invalido
// "modelo não encontrado" when no row has that id.
Resultado<std::int64_t, ErroDados> gravar_modelo(Banco& banco, std::optional<std::int64_t> id,
                                                 std::string_view codigo,
                                                 const dominio::ModeloEntrada& modelo);

// Sets a model's ativo flag; false when no row (or more than one) changed.
Resultado<bool, ErroDados> definir_modelo_ativo(Banco& banco, std::int64_t id, bool ativo);

// ---- Generation ----

// Generates the obligations of one competência for the active clients and the active models
// that apply to it, honouring regimes, UFs and exceptions; new rows are written in one
// transaction, in statements of at most 500 rows.
Resultado<ResultadoGeracao, ErroDados> gerar_competencia(Banco& banco,
                                                         const dominio::Competencia& competencia);

// The built-in catalogue completed, then the previous and the current competência of `hoje`
// generated; the counts added up. The first failure is returned (what ran before it stays).
// A competência found complete by an earlier run, with nothing changed since in what decides the
// pairs due (active clients' regimes and UFs, exceptions, applicable models), is counted from
// the record that run kept (chave_valor "obrigacoes_completas") without reading its obligations.
Resultado<ResultadoGeracao, ErroDados> gerar_obrigacoes_atuais(Banco& banco,
                                                               const dominio::Data& hoje);

// ---- Exceptions ----

struct ExcecaoCliente {
    std::int64_t modelo_id = 0;
    std::string modelo;  // the model's name
    std::string motivo;
};

// A client's exceptions ordered by the model's name in byte order (the client is not checked).
Resultado<std::vector<ExcecaoCliente>, ErroDados> listar_excecoes(Banco& banco,
                                                                  std::int64_t cliente_id);

// Deletes the pair's exception; a pair without one is no error.
Resultado<void, ErroDados> remover_excecao(Banco& banco, std::int64_t cliente_id,
                                           std::int64_t modelo_id);

// ---- Completion ----

struct ObrigacaoLida {
    std::int64_t cliente_id = 0;
    std::int64_t modelo_id = 0;
    std::string competencia;
    std::string situacao;  // as stored
};

Resultado<std::optional<ObrigacaoLida>, ErroDados> buscar_obrigacao(Banco& banco, std::int64_t id);

// Sets the obligation's state columns from a validated Baixa in one transaction; with
// nao_gerar_mais also writes the pair's exception (a new reason for an existing one) and
// dispenses the pair's open obligations of later competências. Invalido "obrigação não
// encontrada" for an unknown id.
Resultado<void, ErroDados> gravar_baixa(Banco& banco, std::int64_t id, const dominio::Baixa& baixa,
                                        std::string_view login);

// ---- Agenda and summary ----

struct LinhaAgenda {
    std::int64_t id = 0;
    std::int64_t cliente_id = 0;
    std::string cliente;
    std::string documento;
    std::int64_t modelo_id = 0;
    std::string obrigacao;
    std::string esfera;
    std::string competencia;
    std::string vencimento;
    std::optional<std::int64_t> responsavel_id;
    std::optional<std::string> responsavel;
    std::string situacao;
    std::optional<std::string> entregue_em;
    std::optional<std::string> baixado_por;
    std::optional<std::string> protocolo;
    std::optional<std::string> observacao;
    bool atrasada = false;
};

// The most rows the agenda returns.
inline constexpr std::int64_t kLimiteAgenda = 1000;

// The agenda's statement for a filter (its responsavel_id already resolved) and today's text.
ConsultaMontada montar_consulta_agenda(const dominio::FiltroAgenda& filtro, std::string_view hoje);

// At most 1000 obligations matching the filter, by due date, client name (ASCII case folded)
// and model name; `atrasada` is computed against `hoje`.
Resultado<std::vector<LinhaAgenda>, ErroDados> listar_agenda(Banco& banco,
                                                             const dominio::FiltroAgenda& filtro,
                                                             const dominio::Data& hoje);

struct ResumoObrigacoes {
    std::int64_t atrasadas = 0;
    std::int64_t vencem_hoje = 0;
    std::int64_t proximos_7_dias = 0;
    std::int64_t entregues_no_mes = 0;
    std::int64_t minhas_atrasadas = 0;
    std::int64_t sem_responsavel = 0;
    bool operator==(const ResumoObrigacoes&) const = default;
};

// The summary's one statement; its parameters are today and today + 7 ("AAAA-MM-DD"), the UTC
// moment the office's month began (dominio::inicio_do_dia_utc of its first day) and the
// signed-in member's id or NULL.
extern const std::string_view kResumirObrigacoes;

// The six counters for `hoje`; `usuario_id` none makes minhas_atrasadas 0.
Resultado<ResumoObrigacoes, ErroDados> resumo_obrigacoes(Banco& banco, const dominio::Data& hoje,
                                                         std::optional<std::int64_t> usuario_id);

}  // namespace quorvel::dados
