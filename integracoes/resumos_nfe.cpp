/*
 * Reads an NF-e summary or event from its XML into a plain struct. Both readers parse with
 * analisar_xml under a node cap and copy what they keep into strings, because the parsed tree is
 * gone on return. The summary reader gives none as soon as the key, amount, issuer or issue moment
 * is missing; the event reader searches the whole tree and leaves a field it can't find as none.
 */
#include "integracoes/resumos_nfe.hpp"

#include <algorithm>
#include <charconv>
#include <initializer_list>
#include <limits>
#include <pugixml.hpp>

#include "dominio/regras_texto.hpp"
#include "integracoes/distribuicao.hpp"
#include "integracoes/xml.hpp"

namespace quorvel::integracoes {

namespace {

constexpr std::size_t kMaximoNosResumo = 1'000;
constexpr std::size_t kMaximoNosEvento = 5'000;

bool digito(char c) {
    return c >= '0' && c <= '9';
}

bool alfanumerico(char c) {
    return digito(c) || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
}

bool so_digitos(std::string_view t) {
    return !t.empty() && std::all_of(t.begin(), t.end(), digito);
}

// The first element, in document order, whose local name is one of `nomes`.
pugi::xml_node primeiro_com_nome(const pugi::xml_node& raiz,
                                 std::initializer_list<std::string_view> nomes) {
    // Tests a node before its descendants and those before its next sibling, which gives document
    // order; raiz itself is not tested. The recursion goes at most 64 elements deep, the nesting
    // analisar_xml accepts.
    for (pugi::xml_node n = raiz.first_child(); n; n = n.next_sibling()) {
        if (n.type() != pugi::node_element) continue;
        if (std::find(nomes.begin(), nomes.end(), nome_local(n)) != nomes.end()) return n;
        if (auto achado = primeiro_com_nome(n, nomes)) return achado;
    }
    return {};
}

// The text of the first element with one of the names, control characters dropped and cut to
// `maximo` characters; none when empty or, with `alfanumerico_apenas`, holding anything else.
std::optional<std::string> primeiro_texto(const pugi::xml_node& raiz,
                                          std::initializer_list<std::string_view> nomes,
                                          std::size_t maximo, bool alfanumerico_apenas) {
    const pugi::xml_node e = primeiro_com_nome(raiz, nomes);
    if (!e) return std::nullopt;
    // Only the first child counts: an element that opens with a comment or a child element gives
    // none, and so does an empty one, whose null child is of neither type.
    const pugi::xml_node primeiro = e.first_child();
    if (primeiro.type() != pugi::node_pcdata && primeiro.type() != pugi::node_cdata) {
        return std::nullopt;
    }
    std::string texto = dominio::limitar_texto(primeiro.value(), maximo);
    if (texto.empty()) return std::nullopt;
    if (alfanumerico_apenas && !std::all_of(texto.begin(), texto.end(), alfanumerico)) {
        return std::nullopt;
    }
    return texto;
}

}  // namespace

std::optional<std::int64_t> ler_valor_resumo(std::string_view texto) {
    const auto ponto = texto.find('.');
    std::string_view inteiro = texto.substr(0, ponto);
    std::string fracao =
        ponto == std::string_view::npos ? "0" : std::string(texto.substr(ponto + 1));
    bool negativo = false;
    if (!inteiro.empty() && (inteiro.front() == '+' || inteiro.front() == '-')) {
        negativo = inteiro.front() == '-';
        inteiro.remove_prefix(1);
    }
    if (!so_digitos(inteiro)) return std::nullopt;
    // Cuts or pads without rounding: "12.3" gives "30", "12.349" gives "34" and "12." gives "00".
    fracao.resize(2, '0');
    if (!so_digitos(fracao)) return std::nullopt;

    // The magnitude in centavos, checked, then the sign on the whole of it.
    unsigned __int128 magnitude = 0;
    for (char c : inteiro) {
        magnitude = magnitude * 10 + static_cast<unsigned>(c - '0');
        // Testing after each digit keeps magnitude within 64 bits, so neither the next
        // multiplication by 10 nor the one by 100 below can overflow 128 bits.
        if (magnitude > std::numeric_limits<std::uint64_t>::max()) return std::nullopt;
    }
    magnitude = magnitude * 100 + static_cast<unsigned>((fracao[0] - '0') * 10 + (fracao[1] - '0'));
    // The sign is held apart from the digits because the integer part of "-0.50" is 0 and could
    // not carry it: magnitude 50 becomes -50.
    const __int128 valor =
        negativo ? -static_cast<__int128>(magnitude) : static_cast<__int128>(magnitude);
    if (valor < std::numeric_limits<std::int64_t>::min() ||
        valor > std::numeric_limits<std::int64_t>::max()) {
        return std::nullopt;
    }
    return static_cast<std::int64_t>(valor);
}

std::optional<ResumoNfe> ler_resumo_nfe(std::string_view xml) {
    pugi::xml_document documento;
    if (!analisar_xml(documento, xml, kMaximoNosResumo)) return std::nullopt;
    const pugi::xml_node raiz = documento.document_element();
    if (!raiz || nome_local(raiz) != "resNFe") return std::nullopt;

    ResumoNfe r;
    const auto chave = filho_texto(raiz, "chNFe");
    if (!chave || chave->size() != 44 || !std::all_of(chave->begin(), chave->end(), alfanumerico)) {
        return std::nullopt;
    }
    r.chave = *chave;
    const auto valor = filho_texto(raiz, "vNF");
    const auto centavos = valor ? ler_valor_resumo(*valor) : std::nullopt;
    if (!centavos) return std::nullopt;
    r.valor = *centavos;
    auto emitente = filho_texto(raiz, "CNPJ");
    if (!emitente) emitente = filho_texto(raiz, "CPF");
    if (!emitente) return std::nullopt;
    r.emitente_doc = dominio::limitar_texto(*emitente, 14);
    // A missing name does not refuse the summary; it is kept empty.
    r.emitente_nome = dominio::limitar_texto(filho_texto(raiz, "xNome").value_or(""), 150);
    const auto emitida = filho_texto(raiz, "dhEmi");
    if (!emitida) return std::nullopt;
    r.emitida_em = dominio::limitar_texto(*emitida, 25);
    std::string_view situacao = "1";
    const auto lida = filho_texto(raiz, "cSitNFe");
    if (lida) situacao = *lida;
    // std::from_chars takes no leading plus sign, so one is dropped first.
    if (!situacao.empty() && situacao.front() == '+') situacao.remove_prefix(1);
    unsigned valor_situacao = 0;
    auto [fim, erro] =
        std::from_chars(situacao.data(), situacao.data() + situacao.size(), valor_situacao);
    // An unreadable situation falls back to 1 instead of refusing the summary: "+2" gives 2, while
    // "300", "2a" and "-1" give 1. The range test guards the cast, which would turn 300 into 44.
    r.situacao = so_digitos(situacao) && erro == std::errc() &&
                         fim == situacao.data() + situacao.size() && valor_situacao <= 255
                     ? static_cast<std::uint8_t>(valor_situacao)
                     : 1;
    return r;
}

EventoNfe ler_evento_nfe(std::string_view xml) {
    pugi::xml_document documento;
    if (!analisar_xml(documento, xml, kMaximoNosEvento)) return {};
    EventoNfe e;
    // Searching from the document lets the root element be tested too, and finds the fields at
    // whatever depth the event puts them.
    e.chave = primeiro_texto(documento, {"chNFe"}, 44, true);
    // A key of the wrong length is dropped alone; the type and description are still read.
    if (e.chave && e.chave->size() != 44) e.chave.reset();
    e.tp_evento = primeiro_texto(documento, {"tpEvento"}, 6, true);
    // Document order decides between the two names, not their order in this list.
    e.descricao = primeiro_texto(documento, {"xEvento", "descEvento"}, 120, false);
    return e;
}

}  // namespace quorvel::integracoes
