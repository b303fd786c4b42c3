/*
 * Turns the protocol's messages into JSON text and back. For the messages made of strings, an
 * array of member names drives the reading in ler_textos and the writing in escrever_textos, and
 * the position in that array ties a JSON member to a struct field. The messages that carry one
 * integer go through inteiro_do_membro and objeto_de_um_inteiro instead, and their readers
 * tolerate other members. The catalogue reply is joined as text, because its content is already
 * JSON.
 */
#include "rede/mensagens.hpp"

#include <array>
#include <limits>
#include <nlohmann/json.hpp>

#include "dados/erro.hpp"
#include "dominio/json.hpp"
#include "dominio/texto.hpp"

namespace quorvel::rede {

namespace {

constexpr std::string_view kLoteIlegivel = "lote ilegível";
constexpr std::string_view kLoteSemAteSeq = "lote sem ate_seq";
// The status of each failure of ler_pedido_lote, whichever sentence goes with it.
constexpr std::uint16_t kStatusLote = 409;

// The string members of a named message, in its order; exactly these, each a JSON string.
template <std::size_t N>
Resultado<std::array<std::string, N>, MensagemIlegivel> ler_textos(
    std::string_view texto, const std::array<std::string_view, N>& membros) {
    auto valor = dominio::ler_json_estrito(texto);
    if (!valor) return falha_de(MensagemIlegivel::NaoJson);
    // The size test here and the search for each name below together rule out both missing and
    // extra members: {"sessao":"a","msg":"b","x":"c"} has 3 members against 2 and is OutraForma.
    if (!valor->is_object() || valor->size() != N) return falha_de(MensagemIlegivel::OutraForma);
    std::array<std::string, N> textos;
    for (std::size_t i = 0; i < N; ++i) {
        const auto membro = valor->find(std::string(membros[i]));
        if (membro == valor->end() || !membro->is_string())
            return falha_de(MensagemIlegivel::OutraForma);
        textos[i] = membro->template get<std::string>();
    }
    return textos;
}

// `valores` points at the message's own strings instead of copying them, so the message must
// outlive the call. The pointers must follow the order of `membros`.
template <std::size_t N>
std::string escrever_textos(const std::array<std::string_view, N>& membros,
                            const std::array<const std::string*, N>& valores) {
    // ordered_json keeps the order of insertion; the plain json type would sort the keys and put
    // "msg" before "nome_caixa".
    nlohmann::ordered_json objeto = nlohmann::ordered_json::object();
    for (std::size_t i = 0; i < N; ++i)
        objeto[std::string(membros[i])] = *valores[i];
    return dominio::json_compacto(objeto);
}

// The order in these arrays must match the pointers in escrever and the indexes in the readers. As
// the values are all strings, a swap made in one place still compiles and puts them in the wrong
// fields.
constexpr std::array<std::string_view, 2> kPedidoInicio = {"nome_caixa", "msg"};
constexpr std::array<std::string_view, 2> kRespostaInicio = {"sessao", "msg"};
constexpr std::array<std::string_view, 2> kPedidoConfirmar = {"sessao", "prova"};
constexpr std::array<std::string_view, 3> kRespostaConfirmar = {"estacao", "nome_servidor",
                                                                "prova"};
// Here "nome_servidor" comes before "estacao", the reverse of kRespostaConfirmar.
constexpr std::array<std::string_view, 3> kRespostaOla = {"nome_servidor", "estacao", "nome_caixa"};
constexpr std::array<std::string_view, 1> kErro = {"erro"};

// The integer member `nome` of a JSON object, when it fits a signed 64-bit number.
std::optional<std::int64_t> inteiro_do_membro(const nlohmann::json& valor, const char* nome) {
    if (!valor.is_object()) return std::nullopt;
    const auto membro = valor.find(nome);
    if (membro == valor.end()) return std::nullopt;
    // The JSON library reports unsigned numbers as integers too, so both tests are needed. A
    // parsed -5 is taken here; a parsed 5 is unsigned and goes to the next branch.
    if (membro->is_number_integer() && !membro->is_number_unsigned())
        return membro->get<std::int64_t>();
    // The comparison is made in unsigned form, before the cast: 9223372036854775807 passes and
    // 9223372036854775808 gives nullopt. A number with a fraction or exponent, such as 5.0,
    // matches neither branch.
    if (membro->is_number_unsigned() &&
        membro->get<std::uint64_t>() <=
            static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max()))
        return static_cast<std::int64_t>(membro->get<std::uint64_t>());
    return std::nullopt;
}

std::string objeto_de_um_inteiro(const char* nome, std::int64_t valor) {
    // This starts as a JSON null; the first [] with a key turns it into an object.
    nlohmann::ordered_json objeto;
    objeto[nome] = valor;
    return dominio::json_compacto(objeto);
}

}  // namespace

std::string escrever(const PedidoInicio& m) {
    return escrever_textos(kPedidoInicio, {&m.nome_caixa, &m.msg});
}
std::string escrever(const RespostaInicio& m) {
    return escrever_textos(kRespostaInicio, {&m.sessao, &m.msg});
}
std::string escrever(const PedidoConfirmar& m) {
    return escrever_textos(kPedidoConfirmar, {&m.sessao, &m.prova});
}
std::string escrever(const RespostaConfirmar& m) {
    return escrever_textos(kRespostaConfirmar, {&m.estacao, &m.nome_servidor, &m.prova});
}
std::string escrever(const RespostaOla& m) {
    return escrever_textos(kRespostaOla, {&m.nome_servidor, &m.estacao, &m.nome_caixa});
}

Resultado<PedidoInicio, MensagemIlegivel> ler_pedido_inicio(std::string_view texto) {
    auto t = ler_textos(texto, kPedidoInicio);
    if (!t) return t.falha();
    // ler_textos returned exactly two strings in the order of kPedidoInicio. `t` is local and not
    // used again, so they are moved out.
    return PedidoInicio{std::move((*t)[0]), std::move((*t)[1])};
}
Resultado<RespostaInicio, MensagemIlegivel> ler_resposta_inicio(std::string_view texto) {
    auto t = ler_textos(texto, kRespostaInicio);
    if (!t) return t.falha();
    return RespostaInicio{std::move((*t)[0]), std::move((*t)[1])};
}
Resultado<PedidoConfirmar, MensagemIlegivel> ler_pedido_confirmar(std::string_view texto) {
    auto t = ler_textos(texto, kPedidoConfirmar);
    if (!t) return t.falha();
    return PedidoConfirmar{std::move((*t)[0]), std::move((*t)[1])};
}
Resultado<RespostaConfirmar, MensagemIlegivel> ler_resposta_confirmar(std::string_view texto) {
    auto t = ler_textos(texto, kRespostaConfirmar);
    if (!t) return t.falha();
    return RespostaConfirmar{std::move((*t)[0]), std::move((*t)[1]), std::move((*t)[2])};
}
Resultado<RespostaOla, MensagemIlegivel> ler_resposta_ola(std::string_view texto) {
    auto t = ler_textos(texto, kRespostaOla);
    if (!t) return t.falha();
    return RespostaOla{std::move((*t)[0]), std::move((*t)[1]), std::move((*t)[2])};
}
// As strict as the named messages: an error body with a second member beside "erro" is OutraForma,
// and its text is not returned.
Resultado<std::string, MensagemIlegivel> ler_erro(std::string_view texto) {
    auto t = ler_textos(texto, kErro);
    if (!t) return t.falha();
    return std::move((*t)[0]);
}

std::string escrever_pedido_catalogo(std::int64_t versao) {
    return objeto_de_um_inteiro("versao", versao);
}

// The caller can't tell a fallback from a real 0: {"versao":"7"} gives 0, just as {"versao":0}
// does. Negative numbers are returned as they are.
std::int64_t ler_pedido_catalogo(std::string_view texto) {
    const auto valor = dominio::ler_json_estrito(texto);
    if (!valor) return 0;
    return inteiro_do_membro(*valor, "versao").value_or(0);
}

std::string escrever_resposta_catalogo(std::int64_t versao,
                                       const std::optional<std::string>& catalogo) {
    // `catalogo` is not parsed or escaped, so it must already be one valid JSON value, or the
    // whole reply is not JSON. With version 7 and no catalogue the text is
    // {"versao":7,"catalogo":null}.
    return "{\"versao\":" + std::to_string(versao) +
           ",\"catalogo\":" + (catalogo ? *catalogo : std::string("null")) + "}";
}

std::string escrever_pedido_lote(std::int64_t ate_seq) {
    return objeto_de_um_inteiro("ate_seq", ate_seq);
}

Resultado<std::int64_t, RespostaErro> ler_pedido_lote(std::string_view texto) {
    // This must come before the JSON reading: the strict reader also refuses bad UTF-8, and the
    // failure would then carry the other sentence.
    if (!dominio::utf8_valido(texto))
        return falha_de(RespostaErro{kStatusLote, std::string(kLoteIlegivel)});
    const auto valor = dominio::ler_json_estrito(texto);
    if (!valor)
        return falha_de(RespostaErro{
            kStatusLote, dados::ErroDados::invalido(std::string(kLoteIlegivel)).texto()});
    // {"ate_seq":12,"x":1} gives 12 and {"ate_seq":-1} gives -1; {"ate_seq":"12"} and a JSON array
    // are refused.
    const auto ate_seq = inteiro_do_membro(*valor, "ate_seq");
    if (!ate_seq)
        return falha_de(RespostaErro{
            kStatusLote, dados::ErroDados::invalido(std::string(kLoteSemAteSeq)).texto()});
    return *ate_seq;
}

std::string escrever_resposta_lote(std::int64_t ate_seq) {
    return objeto_de_um_inteiro("ate_seq", ate_seq);
}

}  // namespace quorvel::rede
