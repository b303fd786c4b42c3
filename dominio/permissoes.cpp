/*
 * Translates profiles and permissions to and from their stored names, and works out which
 * permissions a user holds. Two constant tables are indexed by the enums' numeric codes, so a
 * lookup by code is an array read and a lookup by name is a linear search whose index is cast back
 * to the enum. A stored list goes through ler_lista_permissoes, and the result joins the profile
 * in resolver_permissoes. There nullopt means the profile's defaults, while an empty list means
 * that nothing was granted by choice.
 */
#include "dominio/permissoes.hpp"

#include <algorithm>
#include <nlohmann/json.hpp>

namespace quorvel::dominio {

namespace {

struct DadosPerfil {
    std::string_view nome;
    std::string_view rotulo;
    std::string_view descricao;
};

// A row's position is its Perfil code: dados() indexes by it and perfil_do_nome casts the index
// back, so the rows must keep the enum's order.
constexpr std::array<DadosPerfil, 4> kPerfis = {{
    {"operador", "Assistente",
     "Consulta clientes, prazos e notas; cria e conclui as próprias tarefas."},
    {"fiscal", "Analista",
     "Tudo do assistente e cadastra clientes, importa notas e faz a conferência."},
    {"gerente", "Coordenador",
     "Tudo do analista e cuida de honorários, certificados e rede; cadastra assistentes e "
     "analistas."},
    {"dono", "Sócio", "Tudo, inclusive cadastrar coordenadores e outros sócios."},
}};

struct DadosPermissao {
    std::string_view nome;
    // The lowest profile whose defaults include it (acessar_gerencia: every profile).
    Perfil padrao_desde;
};

// Rows follow the Permissao codes in the same way. The array size is fixed, so leaving a row out
// still compiles: later codes shift to their neighbour's data and the last element is zeroed, with
// an empty name and operador as its default.
constexpr std::array<DadosPermissao, kQuantasPermissoes> kPermissoes = {{
    {"configurar_loja", Perfil::gerente},        {"acessar_gerencia", Perfil::operador},
    {"gerenciar_usuarios", Perfil::gerente},     {"configurar_rede", Perfil::gerente},
    {"ver_clientes", Perfil::operador},          {"cadastrar_clientes", Perfil::fiscal},
    {"ver_obrigacoes", Perfil::operador},        {"baixar_obrigacoes", Perfil::operador},
    {"gerar_obrigacoes", Perfil::fiscal},        {"gerenciar_modelos", Perfil::gerente},
    {"simular_reforma", Perfil::fiscal},         {"ver_notas", Perfil::operador},
    {"importar_notas", Perfil::fiscal},          {"conferir_notas", Perfil::fiscal},
    {"ver_tarefas", Perfil::operador},           {"criar_tarefas", Perfil::operador},
    {"gerenciar_tarefas", Perfil::fiscal},       {"ver_honorarios", Perfil::gerente},
    {"gerenciar_honorarios", Perfil::gerente},   {"ver_atendimento", Perfil::operador},
    {"registrar_atendimento", Perfil::operador}, {"configurar_atendimento", Perfil::gerente},
    {"gerenciar_certificados", Perfil::gerente}, {"capturar_notas", Perfil::fiscal},
}};

constexpr std::array<Permissao, kQuantasPermissoes> fazer_ordem() {
    std::array<Permissao, kQuantasPermissoes> ordem{};
    std::size_t i = 0;
    ordem[i++] = Permissao::configurar_loja;
    // Slot 0 is taken, so codes 2 to 23 land in slots 1 to 22 and acessar_gerencia in slot 23,
    // which fills the 24 exactly.
    for (std::uint8_t codigo = 2; codigo < kQuantasPermissoes; ++codigo)
        ordem[i++] = static_cast<Permissao>(codigo);
    ordem[i++] = Permissao::acessar_gerencia;
    return ordem;
}

const DadosPerfil& dados(Perfil perfil) {
    // at() throws std::out_of_range for a value cast from outside the enum instead of reading past
    // the table.
    return kPerfis.at(static_cast<std::size_t>(perfil));
}

const DadosPermissao& dados(Permissao permissao) {
    return kPermissoes.at(static_cast<std::size_t>(permissao));
}

bool espaco_json(char c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\r';
}

// The code an element of a stored list names: a string, or an object {"nome": null}.
std::optional<Permissao> permissao_do_elemento(const nlohmann::json& elemento) {
    if (elemento.is_string()) return permissao_do_nome(elemento.get_ref<const std::string&>());
    // The size is tested before begin() is dereferenced, because an empty object has no first
    // member.
    if (elemento.is_object() && elemento.size() == 1 && elemento.begin().value().is_null())
        return permissao_do_nome(elemento.begin().key());
    return std::nullopt;
}

}  // namespace

// Built by a constexpr function, so it is ready before any dynamic initialiser in another unit
// could read it.
const std::array<Permissao, kQuantasPermissoes> kOrdemPermissoes = fazer_ordem();

std::string_view nome_do_perfil(Perfil perfil) {
    return dados(perfil).nome;
}

std::optional<Perfil> perfil_do_nome(std::string_view nome) {
    for (std::size_t i = 0; i < kPerfis.size(); ++i)
        if (kPerfis[i].nome == nome) return static_cast<Perfil>(i);
    return std::nullopt;
}

std::string_view rotulo_do_perfil(Perfil perfil) {
    return dados(perfil).rotulo;
}

std::string_view descricao_do_perfil(Perfil perfil) {
    return dados(perfil).descricao;
}

std::string_view nome_da_permissao(Permissao permissao) {
    return dados(permissao).nome;
}

std::optional<Permissao> permissao_do_nome(std::string_view nome) {
    for (std::size_t i = 0; i < kPermissoes.size(); ++i)
        if (kPermissoes[i].nome == nome) return static_cast<Permissao>(i);
    return std::nullopt;
}

std::optional<ListaPermissoes> ler_lista_permissoes(std::optional<std::string_view> texto) {
    if (!texto) return std::nullopt;
    // Only blanks may precede the array (the parser would also skip a byte-order mark).
    auto inicio = std::find_if_not(texto->begin(), texto->end(), espaco_json);
    if (inicio == texto->end() || *inicio != '[') return std::nullopt;
    auto valor = nlohmann::json::parse(texto->begin(), texto->end(), nullptr, false);
    // With exceptions turned off, a syntax error or text after the closing bracket yields a
    // discarded value, which is not an array and so ends here.
    if (!valor.is_array()) return std::nullopt;
    ListaPermissoes lista;
    // Unknown names and other element types are skipped, not refused: ["ver_notas", 7] gives
    // ver_notas alone, and [7] gives an empty list rather than nullopt.
    for (const auto& elemento : valor)
        if (auto permissao = permissao_do_elemento(elemento)) lista.push_back(*permissao);
    return lista;
}

std::optional<std::string> texto_lista_permissoes(const std::optional<ListaPermissoes>& lista) {
    if (!lista) return std::nullopt;
    std::string texto = "[";
    for (std::size_t i = 0; i < lista->size(); ++i) {
        if (i > 0) texto += ',';
        texto += '"';
        // The names in the table hold just lower-case letters and underscores, so they need no
        // JSON escaping.
        texto += nome_da_permissao((*lista)[i]);
        texto += '"';
    }
    texto += ']';
    return texto;
}

ListaPermissoes resolver_permissoes(Perfil perfil, const std::optional<ListaPermissoes>& lista) {
    if (perfil == Perfil::dono) return {kOrdemPermissoes.begin(), kOrdemPermissoes.end()};
    ListaPermissoes resolvidas;
    // Walking the fixed order, not the list, is what sorts the result and drops duplicates: a
    // fiscal with {ver_notas, ver_clientes, ver_notas} gets ver_clientes, ver_notas,
    // acessar_gerencia. With no list the ranks are compared: fiscal (1) reaches importar_notas (1)
    // but not ver_honorarios (2).
    for (Permissao permissao : kOrdemPermissoes) {
        bool tem;
        if (permissao == Permissao::acessar_gerencia)
            tem = true;
        else if (lista)
            tem = std::find(lista->begin(), lista->end(), permissao) != lista->end();
        else
            tem = perfil >= dados(permissao).padrao_desde;
        if (tem) resolvidas.push_back(permissao);
    }
    return resolvidas;
}

}  // namespace quorvel::dominio
