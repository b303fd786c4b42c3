// The statements on the service desk's tables: the standard documents (documentos_padrao), the
// monthly requests and their items (solicitacoes, solicitacoes_itens), the deliveries to clients
// (entregas) and the contact log (comunicacoes), with the desk panel's counts.
//
// Contract: every function returns its value or an ErroDados (Consulta for a failed statement,
// a table rule, a foreign key or a trigger; the desk maps no refusal to a sentence of its own).
// Changes of one row are single conditional statements whose count of changed rows tells the
// caller whether the condition held. The month generation writes all its requests and items in
// one transaction: any failure, a concurrent run's request for the same client and month among
// them, rolls the whole run back. Months and dates are passed as their canonical texts.
//
// Every function may be called from several threads at once; each blocks on the database.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/resultado.hpp"
#include "dados/banco.hpp"
#include "dados/erro.hpp"
#include "dominio/atendimento.hpp"

namespace quorvel::dados {

// ---- Standard documents ----

struct DocumentoPadrao {
    std::int64_t id = 0;
    std::string nome;
    bool ativo = true;
};

// The six names an empty list starts with, in their order.
extern const std::vector<std::string_view> kDocumentosPadraoIniciais;

// When the list has no row at all (active or not), inserts the six starting names one statement
// at a time (a name already there is skipped); the first failure ends it, earlier names stay.
Resultado<void, ErroDados> semear_documentos_padrao(Banco& banco);

// Every name, active ones first, each group in id order.
Resultado<std::vector<DocumentoPadrao>, ErroDados> listar_documentos_padrao(Banco& banco);

// Adds a cleaned name, or switches on the row holding it without regard to ASCII case.
Resultado<void, ErroDados> adicionar_documento_padrao(Banco& banco, std::string_view nome);

// Rows changed (0 when no row has the id; a row already in that state counts as changed).
Resultado<std::int64_t, ErroDados> definir_documento_padrao_ativo(Banco& banco, std::int64_t id,
                                                                  bool ativo);

// ---- Requests ----

// Creates the month's request for every active client that lacks one, in client id order, each
// with the names of its latest earlier request that were not dispensed or, when that gives none,
// the active standard names; the number created.
Resultado<std::int64_t, ErroDados> gerar_solicitacoes(Banco& banco, std::string_view competencia,
                                                      std::string_view login);

struct ResumoAtendimento {
    std::int64_t clientes_com_pendencia = 0;
    std::int64_t documentos_pendentes = 0;
    std::int64_t clientes_em_dia = 0;
    std::int64_t entregas_sem_confirmacao = 0;  // of every month
    bool operator==(const ResumoAtendimento&) const = default;
};

Resultado<ResumoAtendimento, ErroDados> resumo_atendimento(Banco& banco,
                                                           std::string_view competencia);

struct SolicitacaoResumo {
    std::int64_t id = 0;
    std::int64_t cliente_id = 0;
    std::string cliente;
    std::optional<std::string> telefone;
    std::optional<std::string> email;
    std::optional<std::string> contato;
    std::string competencia;
    std::int64_t itens_total = 0;  // not dispensed
    std::int64_t itens_recebidos = 0;
    std::int64_t itens_pendentes = 0;
    std::int64_t contatos = 0;
    std::optional<std::string> ultimo_contato_em;
};

struct ItemSolicitacao {
    std::int64_t id = 0;
    std::string nome;
    std::string situacao;  // as stored
    std::optional<std::string> recebido_em;
    std::optional<std::string> observacao;
};

// The month's requests, those with pending documents first, then by client name in byte order;
// `padrao` (a LIKE pattern, backslash as escape; none matches no name) filters the client's name
// unless `busca` is empty; at most `limite` rows.
Resultado<std::vector<SolicitacaoResumo>, ErroDados> listar_solicitacoes(
    Banco& banco, std::string_view competencia, std::string_view busca,
    const std::optional<std::string>& padrao, bool so_pendentes, std::int64_t limite);

Resultado<std::optional<SolicitacaoResumo>, ErroDados> obter_solicitacao(Banco& banco,
                                                                         std::int64_t id);

// Every item of the request, dispensed ones included, in id order.
Resultado<std::vector<ItemSolicitacao>, ErroDados> listar_itens(Banco& banco,
                                                                std::int64_t solicitacao_id);

// Inserts a pending item when the request exists, holds fewer than `limite` items and has no
// item of that name (ASCII case folded); rows inserted (0 or 1).
Resultado<std::int64_t, ErroDados> adicionar_item(Banco& banco, std::int64_t solicitacao_id,
                                                  std::string_view nome, std::string_view login,
                                                  std::int64_t limite);

// Sets the item's state, its received day (`hoje` when received, else none), note and author;
// rows changed (0 or 1).
Resultado<std::int64_t, ErroDados> marcar_item(Banco& banco, std::int64_t item_id,
                                               dominio::SituacaoItem situacao,
                                               std::string_view hoje,
                                               const std::optional<std::string>& observacao,
                                               std::string_view login);

// ---- Deliveries ----

// Inserts the delivery sent `hoje` by `login`; its id.
Resultado<std::int64_t, ErroDados> registrar_entrega(Banco& banco,
                                                     const dominio::EntregaValida& entrega,
                                                     std::string_view hoje, std::string_view login);

struct Entrega {
    std::int64_t id = 0;
    std::int64_t cliente_id = 0;
    std::string cliente;
    std::optional<std::string> telefone;
    std::optional<std::string> email;
    std::optional<std::string> contato;
    std::string titulo;
    std::optional<std::string> competencia;
    std::optional<std::string> vencimento;
    std::optional<std::int64_t> valor;
    std::string canal;
    std::string enviado_em;
    std::string enviado_por;
    std::optional<std::string> confirmado_em;
    std::optional<std::string> confirmado_por;
    std::optional<std::string> observacao;
};

// Unconfirmed deliveries first, then by day sent and id, latest first; at most `limite` rows.
Resultado<std::vector<Entrega>, ErroDados> listar_entregas(Banco& banco,
                                                           std::optional<std::int64_t> cliente_id,
                                                           bool sem_confirmacao,
                                                           std::int64_t limite);
// The same deliveries handed to `cada` one by one as they are read, for a caller that writes
// them out without keeping the list. `cada` runs while the connection is held.
Resultado<void, ErroDados> percorrer_entregas(Banco& banco, std::optional<std::int64_t> cliente_id,
                                              bool sem_confirmacao, std::int64_t limite,
                                              const std::function<void(Entrega&&)>& cada);

// Confirms (on `hoje`, by `login`) a delivery that is unconfirmed, or clears the confirmation of
// one that is confirmed; rows changed (0 or 1).
Resultado<std::int64_t, ErroDados> confirmar_entrega(Banco& banco, std::int64_t id, bool confirmada,
                                                     std::string_view hoje, std::string_view login);

// ---- Contacts ----

struct ContatoInserido {
    std::int64_t inseridos = 0;  // 0 when the client, request or delivery did not match
    std::int64_t id = 0;
};

// Inserts the contact only when the client exists and the request and delivery, when given,
// are that client's.
Resultado<ContatoInserido, ErroDados> registrar_contato(Banco& banco,
                                                        const dominio::ContatoValido& contato,
                                                        std::string_view login);

struct ContatoRegistrado {
    std::int64_t id = 0;
    std::int64_t cliente_id = 0;
    std::string cliente;
    std::string canal;
    std::string assunto;
    std::optional<std::string> texto;
    std::string registrado_por;
    std::string registrado_em;
};

// The latest recorded first; at most `limite` rows.
Resultado<std::vector<ContatoRegistrado>, ErroDados> listar_contatos(
    Banco& banco, std::optional<std::int64_t> cliente_id, std::int64_t limite);

}  // namespace quorvel::dados
