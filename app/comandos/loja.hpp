// The commands of the office's name: read the office (obter_loja), name it at the first run
// before any user exists (configurar_nome_loja), and rename it later (alterar_nome_escritorio,
// guarded by `configurar_loja`, which a network station refuses, and audited as
// "nome_escritorio_alterado"). The first setting only ever creates the row: of two racing first
// settings exactly one succeeds, and the other answers that the office is already configured.
//
// All of them block on the database: the dispatcher runs them as tasks. They keep nothing
// between calls; safe from several threads at once.
#pragma once

#include <nlohmann/json_fwd.hpp>
#include <string_view>

#include "app/comandos/manipulador.hpp"
#include "dados/loja.hpp"

namespace quorvel::app {

inline constexpr std::string_view kTextoEscritorioJaConfigurado =
    "O escritório já foi configurado. Para trocar o nome, entre como sócio ou coordenador em "
    "Configurações › Escritório.";
inline constexpr std::string_view kTextoLojaIlegivel =
    "Não foi possível ler os dados do escritório.";

// {"nome":…,"razao_social":…,"cnpj":…,"telefone":…,"cep":…}, absent values as null.
nlohmann::ordered_json serializar_loja(const dados::Loja& loja);

// The office, or null before the first setting. No session needed.
RespostaComando obter_loja(Aplicacao& app, Estado& estado, const Argumentos& argumentos);

// Argument `nome`: names the office when it has no name yet; the office as written. No session
// needed; no audit entry.
RespostaComando configurar_nome_loja(Aplicacao& app, Estado& estado, const Argumentos& argumentos);

// Argument `nome`: renames the office; the office as read after the change.
RespostaComando alterar_nome_escritorio(Aplicacao& app, Estado& estado,
                                        const Argumentos& argumentos);

}  // namespace quorvel::app
