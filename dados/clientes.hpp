// The statements on the client table (clientes): writing a validated client, reading one with
// its responsible member's name, (de)activating it, the paged list with its search, the
// summary counts, the users that may be named responsible, and the spreadsheet import (one
// transaction for the whole file). This module is the only writer of clientes.
//
// Contract: writers take records made by dominio::validar_cliente and never validate again; the
// table's own rules are the last barrier, and their refusals are translated through
// kErrosClientes (a second client with the same document reads "já existe cliente com
// este CNPJ/CPF"). Read-only functions run each statement on its own, outside any transaction.
// Nothing here appends audit entries.
//
// Every function takes one pooled connection for its duration (never two) and blocks; safe from
// several threads at once.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "base/resultado.hpp"
#include "dados/banco.hpp"
#include "dados/erro.hpp"
#include "dados/sqlite.hpp"
#include "dominio/clientes.hpp"
#include "dominio/regime.hpp"

namespace quorvel::dados {

// Rows of one page of the client list.
inline constexpr std::int64_t kClientesPorPagina = 50;

// A full client row as stored, with the name of its responsible member (active or not).
struct Cliente {
    std::int64_t id = 0;
    std::string documento;
    std::string razao_social;
    std::optional<std::string> nome_fantasia;
    std::string regime;  // the stored name, passed through
    std::optional<std::int64_t> anexo_simples;
    std::optional<std::string> cnae;
    std::optional<std::string> inscricao_estadual;
    std::optional<std::string> inscricao_municipal;
    std::optional<std::string> cep;
    std::optional<std::string> logradouro;
    std::optional<std::string> numero;
    std::optional<std::string> complemento;
    std::optional<std::string> bairro;
    std::optional<std::string> municipio;
    std::optional<std::string> uf;
    std::optional<std::string> codigo_ibge;
    std::optional<std::string> email;
    std::optional<std::string> telefone;
    std::optional<std::string> contato;
    std::optional<std::int64_t> responsavel_id;
    std::optional<std::string> responsavel;  // the member's nome
    std::optional<std::string> inicio_atendimento;
    std::optional<std::string> observacoes;
    bool ativo = true;
    std::string criado_em;
    std::string atualizado_em;
};

// One row of the client list.
struct LinhaCliente {
    std::int64_t id = 0;
    std::string documento;
    std::string razao_social;
    std::optional<std::string> nome_fantasia;
    std::string regime;
    std::optional<std::int64_t> anexo_simples;
    std::optional<std::string> municipio;
    std::optional<std::string> uf;
    std::optional<std::string> responsavel;
    bool ativo = true;
};

// What the list is asked for. busca is the text as typed (trimmed and cut to 80 characters
// here); every other filter applies when present; a page below 0 is served as page 0.
struct FiltroClientes {
    std::string busca{};
    std::optional<dominio::Regime> regime{};
    std::optional<bool> ativo{};
    std::optional<std::int64_t> responsavel_id{};
    std::int64_t pagina = 0;
};

// The page's statement and the count's, as listar_clientes runs them (for tests and
// benchmarks).
ConsultaMontada montar_consulta_clientes(const FiltroClientes& filtro);
ConsultaMontada montar_contagem_clientes(const FiltroClientes& filtro);

struct PaginaClientes {
    std::vector<LinhaCliente> linhas;
    std::int64_t total = 0;   // rows that meet the search and filters, on every page
    std::int64_t pagina = 0;  // the page served
};

struct QuantidadeRegime {
    std::string regime;
    std::int64_t quantidade = 0;
};

struct ResumoClientes {
    std::int64_t ativos = 0;
    std::int64_t inativos = 0;
    std::vector<QuantidadeRegime> por_regime;  // active clients; most first, then by name
    std::int64_t sem_responsavel = 0;          // active clients without a responsible
};

// A client found by its document.
struct ClienteDoDocumento {
    std::int64_t id = 0;
    bool ativo = false;
};

struct Responsavel {
    std::int64_t id = 0;
    std::string nome;
};

struct ResultadoImportacao {
    std::int64_t incluidos = 0;
    // Positions (in the list given) of the clients not inserted because the document existed.
    std::vector<std::size_t> ja_existiam;
};

// What the database's refusals of a write on clientes read as (see erro_dados): Invalido with
// "já existe cliente com este CNPJ/CPF" (document taken), "responsável não encontrado" (foreign
// key) or the delete trigger's own sentence.
extern const MapaErros kErrosClientes;

// Inserts (no id) or replaces every column of the row `id` with the record, in one statement;
// the id written. An id with no row is Invalido "cliente não encontrado". The caller validated
// the record and checked the responsible member.
Resultado<std::int64_t, ErroDados> gravar_cliente(Banco& banco, std::optional<std::int64_t> id,
                                                  const dominio::ClienteValidado& cliente);

// The client with that id; none when there is no such row.
Resultado<std::optional<Cliente>, ErroDados> obter_cliente(Banco& banco, std::int64_t id);

// Sets ativo and refreshes atualizado_em of the row with that id (the id alone is the condition).
Resultado<void, ErroDados> definir_ativo_cliente(Banco& banco, std::int64_t id, bool ativo);

// One page of the list (active first, then by razão social ignoring ASCII case) and the count of
// every matching client: two statements.
Resultado<PaginaClientes, ErroDados> listar_clientes(Banco& banco, const FiltroClientes& filtro);

Resultado<ResumoClientes, ErroDados> resumir_clientes(Banco& banco);

// The active users, by profile (dono, gerente, fiscal, then the others), then by name in byte
// order; those locked out after failed sign-ins included.
Resultado<std::vector<Responsavel>, ErroDados> listar_responsaveis(Banco& banco);

// Whether an active user has that id.
Resultado<bool, ErroDados> responsavel_ativo(Banco& banco, std::int64_t id);

// The client registered with exactly that document text, and whether it is active.
Resultado<std::optional<ClienteDoDocumento>, ErroDados> cliente_por_documento(
    Banco& banco, std::string_view documento);

// The documents of the list that a client already has, in list order (one lookup each).
Resultado<std::vector<std::string>, ErroDados> documentos_ja_cadastrados(
    Banco& banco, const std::vector<std::string>& documentos);

// Inserts the clients in order in one transaction, skipping those whose document exists (they
// are left untouched): all of them are stored or, on any failure, none.
Resultado<ResultadoImportacao, ErroDados> importar_clientes(
    Banco& banco, std::span<const dominio::ClienteValidado> clientes);

}  // namespace quorvel::dados
