// Test fixtures for the obligations feature: rows of users, clients and obligations written with
// plain SQL (so the tests don't depend on the client registry's own code), one statement each or
// many in one transaction. Failures throw std::runtime_error with the database's message.
// Safe from several threads when each uses its own Banco connection (the Banco is shared).
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "dados/banco.hpp"

namespace quorvel::testes {

struct ClienteTeste {
    std::string regime = "simples_nacional";
    std::optional<std::string> uf{};
    std::optional<std::int64_t> responsavel_id{};
    bool ativo = true;
    std::string razao_social{};  // empty: "Cliente N"
    std::optional<std::string> nome_fantasia{};
    std::optional<std::string> documento{};  // none: a new one of the regime's length
};

struct ObrigacaoTeste {
    std::int64_t cliente_id = 0;
    std::int64_t modelo_id = 0;
    std::string competencia = "2026-03";
    std::string vencimento = "2026-04-20";
    std::string situacao = "pendente";
    std::optional<std::int64_t> responsavel_id;
    std::optional<std::string> entregue_em;  // required for "entregue"
    std::optional<std::string> baixado_por;
    std::optional<std::string> protocolo;
    std::optional<std::string> observacao;  // required for "dispensada"
};

// Runs a fixed script.
void executar_sql(dados::Banco& banco, std::string_view sql);

std::int64_t inserir_usuario(dados::Banco& banco, std::string_view login, std::string_view nome);

std::int64_t inserir_cliente(dados::Banco& banco, const ClienteTeste& cliente);
// Many clients in one transaction; their ids in order.
std::vector<std::int64_t> inserir_clientes(dados::Banco& banco,
                                           std::span<const ClienteTeste> clientes);

std::int64_t inserir_obrigacao(dados::Banco& banco, const ObrigacaoTeste& obrigacao);
// Many obligations in one transaction.
void inserir_obrigacoes(dados::Banco& banco, std::span<const ObrigacaoTeste> obrigacoes);

}  // namespace quorvel::testes
