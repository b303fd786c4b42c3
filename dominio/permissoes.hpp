// Profiles and permissions of the office's users: the four ranks (`Perfil`), the 24 actions
// (`Permissao`) with their names, the defaults of each profile, the stored form of a custom
// list and the resolution into the set a user holds, always given in the order of
// kOrdemPermissoes: `configurar_loja`, codes 2 to 23 ascending, `acessar_gerencia` last.
//
// Pure functions on values: no input or output, no shared state; safe from any thread.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace quorvel::dominio {

// Ranks: a higher code includes what the lower ones may do by default.
enum class Perfil : std::uint8_t { operador = 0, fiscal = 1, gerente = 2, dono = 3 };

enum class Permissao : std::uint8_t {
    configurar_loja = 0,
    acessar_gerencia = 1,
    gerenciar_usuarios = 2,
    configurar_rede = 3,
    ver_clientes = 4,
    cadastrar_clientes = 5,
    ver_obrigacoes = 6,
    baixar_obrigacoes = 7,
    gerar_obrigacoes = 8,
    gerenciar_modelos = 9,
    simular_reforma = 10,
    ver_notas = 11,
    importar_notas = 12,
    conferir_notas = 13,
    ver_tarefas = 14,
    criar_tarefas = 15,
    gerenciar_tarefas = 16,
    ver_honorarios = 17,
    gerenciar_honorarios = 18,
    ver_atendimento = 19,
    registrar_atendimento = 20,
    configurar_atendimento = 21,
    gerenciar_certificados = 22,
    capturar_notas = 23,
};

inline constexpr std::size_t kQuantasPermissoes = 24;

// A user's custom list, in the order chosen, duplicates allowed.
using ListaPermissoes = std::vector<Permissao>;

// The order in which every resolved set is given.
extern const std::array<Permissao, kQuantasPermissoes> kOrdemPermissoes;

// The stored name: "operador", "fiscal", "gerente", "dono".
std::string_view nome_do_perfil(Perfil perfil);
// Exact, case-sensitive match of a stored name; nothing trimmed.
std::optional<Perfil> perfil_do_nome(std::string_view nome);
// What the screens show: label ("Assistente", …) and description.
std::string_view rotulo_do_perfil(Perfil perfil);
std::string_view descricao_do_perfil(Perfil perfil);

std::string_view nome_da_permissao(Permissao permissao);
// Exact, case-sensitive match of one of the 24 names; nullopt for anything else.
std::optional<Permissao> permissao_do_nome(std::string_view nome);

// Reads the stored `permissoes` column: nullopt (the profile's defaults apply) for NULL and for
// any text that is not one JSON array; otherwise the known names found in it, in order.
std::optional<ListaPermissoes> ler_lista_permissoes(std::optional<std::string_view> texto);
// The text to store for a custom list ("[\"ver_notas\",\"ver_clientes\"]"); nullopt is NULL.
std::optional<std::string> texto_lista_permissoes(const std::optional<ListaPermissoes>& lista);

// The codes the user holds, each once, in the order of kOrdemPermissoes: all of them for
// `dono`; else exactly the listed ones when there is a custom list, or the profile's defaults;
// `acessar_gerencia` always.
ListaPermissoes resolver_permissoes(Perfil perfil, const std::optional<ListaPermissoes>& lista);

}  // namespace quorvel::dominio
