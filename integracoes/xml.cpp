#include <pugixml.hpp>

#include "integracoes/xml.hpp"

#include <algorithm>
#include <cstdint>
#include <unordered_map>
#include <utility>
#include <vector>

#include "dominio/texto.hpp"

namespace quorvel::integracoes {

namespace {

constexpr std::string_view kEspacoXml = "http://www.w3.org/XML/1998/namespace";

struct NomeQualificado {
    std::string_view prefixo;  // empty when the name has none
    std::string_view local;
};

// Splits "p:l"; none for an empty part or a second colon.
std::optional<NomeQualificado> separar_nome(std::string_view nome) {
    const auto dois_pontos = nome.find(':');
    if (dois_pontos == std::string_view::npos) {
        if (nome.empty()) return std::nullopt;
        return NomeQualificado{{}, nome};
    }
    NomeQualificado partes{nome.substr(0, dois_pontos), nome.substr(dois_pontos + 1)};
    if (partes.prefixo.empty() || partes.local.empty() ||
        partes.local.find(':') != std::string_view::npos)
        return std::nullopt;
    return partes;
}

bool e_declaracao(std::string_view nome) {
    return nome == "xmlns" || nome.starts_with("xmlns:");
}

bool espaco_xml(char c) {
    return c == ' ' || c == '\t' || c == '\r' || c == '\n';
}

// An XML Char: #x9 | #xA | #xD | [#x20-#xD7FF] | [#xE000-#xFFFD] | [#x10000-#x10FFFF].
bool caractere_xml(std::uint32_t c) {
    return c == 0x9 || c == 0xA || c == 0xD || (c >= 0x20 && c <= 0xD7FF) ||
           (c >= 0xE000 && c <= 0xFFFD) || (c >= 0x10000 && c <= 0x10FFFF);
}

void acrescentar_utf8(std::string& saida, std::uint32_t c) {
    saida += dominio::para_utf8(std::u32string(1, static_cast<char32_t>(c)));
}

// The value of a character reference's digits; none when malformed or not an XML Char.
std::optional<std::uint32_t> ler_referencia(std::string_view digitos) {
    int base = 10;
    if (digitos.starts_with('x')) {
        base = 16;
        digitos.remove_prefix(1);
    }
    if (digitos.empty() || digitos.size() > 8) return std::nullopt;
    std::uint32_t valor = 0;
    for (char c : digitos) {
        int d;
        if (c >= '0' && c <= '9') {
            d = c - '0';
        } else if (base == 16 && c >= 'a' && c <= 'f') {
            d = c - 'a' + 10;
        } else if (base == 16 && c >= 'A' && c <= 'F') {
            d = c - 'A' + 10;
        } else {
            return std::nullopt;
        }
        valor = valor * static_cast<std::uint32_t>(base) + static_cast<std::uint32_t>(d);
    }
    if (!caractere_xml(valor)) return std::nullopt;
    return valor;
}

// Decodes the predefined entities and character references of a text or attribute value; none
// when a reference is malformed or names an entity nobody declared.
std::optional<std::string> decodificar(std::string_view texto) {
    std::string saida;
    saida.reserve(texto.size());
    while (!texto.empty()) {
        const auto e = texto.find('&');
        saida += texto.substr(0, e);
        if (e == std::string_view::npos) break;
        texto.remove_prefix(e + 1);
        const auto fim = texto.find(';');
        if (fim == std::string_view::npos) return std::nullopt;
        const std::string_view nome = texto.substr(0, fim);
        texto.remove_prefix(fim + 1);
        if (nome == "lt") {
            saida += '<';
        } else if (nome == "gt") {
            saida += '>';
        } else if (nome == "amp") {
            saida += '&';
        } else if (nome == "apos") {
            saida += '\'';
        } else if (nome == "quot") {
            saida += '"';
        } else if (nome.starts_with('#')) {
            auto codigo = ler_referencia(nome.substr(1));
            if (!codigo) return std::nullopt;
            acrescentar_utf8(saida, *codigo);
        } else {
            return std::nullopt;
        }
    }
    return saida;
}

// The namespace bindings in scope while a tree is walked down from its root: each prefix's
// current namespace, and what each open element changed, so that leaving it puts back what was
// bound before. Resolving a prefix is one lookup, whatever the depth or the number of bindings.
class Escopo {
  public:
    // Opens an element: its namespace declarations bind their prefixes until fechar(). False
    // (with the element still open) for a declaration that binds nothing valid.
    bool abrir(const pugi::xml_node& elemento) {
        marcas_.push_back(desfazer_.size());
        bool valido = true;
        for (pugi::xml_attribute a = elemento.first_attribute(); a; a = a.next_attribute()) {
            const std::string_view nome = a.name();
            if (!e_declaracao(nome)) continue;
            const std::string_view uri = a.value();
            if (nome == "xmlns") {
                vincular({}, uri);
                continue;
            }
            const std::string_view prefixo = nome.substr(6);
            if (prefixo.empty() || prefixo == "xmlns" || uri.empty() ||
                prefixo.find(':') != std::string_view::npos) {
                valido = false;
                continue;
            }
            vincular(prefixo, uri);
        }
        return valido;
    }

    // Leaves the innermost open element.
    void fechar() {
        for (std::size_t marca = marcas_.back(); desfazer_.size() > marca; desfazer_.pop_back()) {
            const auto& [prefixo, anterior] = desfazer_.back();
            if (anterior)
                vinculos_[prefixo] = *anterior;
            else
                vinculos_.erase(prefixo);
        }
        marcas_.pop_back();
    }

    // Elements open now: the depth of the innermost one.
    std::size_t profundidade() const { return marcas_.size(); }

    // The namespace bound to `prefixo`; none when unbound. The empty prefix without a
    // declaration is bound to no namespace.
    std::optional<std::string_view> resolver(std::string_view prefixo) const {
        if (prefixo == "xml") return kEspacoXml;
        if (auto v = vinculos_.find(prefixo); v != vinculos_.end()) return v->second;
        if (prefixo.empty()) return std::string_view{};
        return std::nullopt;
    }

  private:
    void vincular(std::string_view prefixo, std::string_view uri) {
        auto [v, novo] = vinculos_.try_emplace(prefixo, uri);
        desfazer_.push_back(
            {prefixo, novo ? std::nullopt : std::optional<std::string_view>(v->second)});
        v->second = uri;
    }

    struct Desfazer {
        std::string_view prefixo;
        std::optional<std::string_view> anterior;  // none: the prefix was unbound
    };
    std::unordered_map<std::string_view, std::string_view> vinculos_;
    std::vector<Desfazer> desfazer_;
    std::vector<std::size_t> marcas_;  // size of desfazer_ when each open element was opened
};

// The prefix of a qualified name; empty when it has none.
std::string_view prefixo_de(std::string_view nome) {
    const auto dois_pontos = nome.find(':');
    return dois_pontos == std::string_view::npos ? std::string_view{} : nome.substr(0, dois_pontos);
}

// Checks one element's names and attributes, decodes its attribute values and opens it in
// `escopo` (which the caller closes when the element's subtree is done).
bool conferir_elemento(pugi::xml_node elemento, Escopo& escopo) {
    for (pugi::xml_attribute a = elemento.first_attribute(); a; a = a.next_attribute()) {
        const std::string_view valor = a.value();
        if (valor.find('&') == std::string_view::npos) continue;
        auto decodificado = decodificar(valor);
        if (!decodificado) return false;
        a.set_value(decodificado->c_str());
    }
    // Declarations next: they apply to the element's own name and attributes.
    if (!escopo.abrir(elemento)) return false;
    const auto nome = separar_nome(elemento.name());
    if (!nome || nome->prefixo == "xmlns" || !escopo.resolver(nome->prefixo)) return false;

    std::vector<std::string_view> nomes;
    std::vector<std::pair<std::string_view, std::string_view>> expandidos;
    for (pugi::xml_attribute a = elemento.first_attribute(); a; a = a.next_attribute()) {
        const std::string_view qualificado = a.name();
        nomes.push_back(qualificado);
        if (e_declaracao(qualificado)) continue;
        const auto partes = separar_nome(qualificado);
        if (!partes) return false;
        if (partes->prefixo.empty()) continue;
        const auto uri = escopo.resolver(partes->prefixo);
        if (!uri) return false;
        expandidos.emplace_back(*uri, partes->local);
    }
    std::sort(nomes.begin(), nomes.end());
    if (std::adjacent_find(nomes.begin(), nomes.end()) != nomes.end()) return false;
    std::sort(expandidos.begin(), expandidos.end());
    return std::adjacent_find(expandidos.begin(), expandidos.end()) == expandidos.end();
}

// Only white space, comments, processing instructions and the XML declaration beside exactly
// one root element.
bool nivel_superior_valido(const pugi::xml_document& documento) {
    int raizes = 0;
    for (pugi::xml_node no = documento.first_child(); no; no = no.next_sibling()) {
        switch (no.type()) {
            case pugi::node_element:
                ++raizes;
                break;
            case pugi::node_pcdata: {
                const std::string_view texto = no.value();
                if (!std::all_of(texto.begin(), texto.end(), espaco_xml)) return false;
                break;
            }
            case pugi::node_comment:
            case pugi::node_pi:
                break;
            case pugi::node_declaration:
                if (no != documento.first_child()) return false;
                break;
            default:
                return false;  // CDATA, a document type declaration
        }
    }
    return raizes == 1;
}

}  // namespace

bool analisar_xml(pugi::xml_document& documento, std::string_view texto, std::size_t limite_nos) {
    if (!dominio::utf8_valido(texto)) return false;
    // As a fragment, pugixml keeps what it would drop silently at the top level (stray text), so
    // the check below sees it.
    constexpr unsigned kOpcoes = (pugi::parse_default & ~pugi::parse_escapes) |
                                 pugi::parse_comments | pugi::parse_pi | pugi::parse_declaration |
                                 pugi::parse_doctype | pugi::parse_ws_pcdata | pugi::parse_fragment;
    const pugi::xml_parse_result lido =
        documento.load_buffer(texto.data(), texto.size(), kOpcoes, pugi::encoding_utf8);
    if (lido.status != pugi::status_ok) return false;
    if (!nivel_superior_valido(documento)) return false;

    // Every node in document order, the document itself counted as the first; the namespace
    // scope grows at each element and shrinks when its subtree is done.
    std::size_t nos = 1;
    Escopo escopo;
    pugi::xml_node no = documento.first_child();
    while (no) {
        if (++nos > limite_nos) return false;
        const bool elemento = no.type() == pugi::node_element;
        if (elemento) {
            if (!conferir_elemento(no, escopo)) return false;
            if (escopo.profundidade() > kProfundidadeMaximaXml) return false;
        } else if (no.type() == pugi::node_pcdata) {
            const std::string_view valor = no.value();
            if (valor.find('&') != std::string_view::npos) {
                auto decodificado = decodificar(valor);
                if (!decodificado) return false;
                no.set_value(decodificado->c_str());
            }
        }
        if (elemento && no.first_child()) {
            no = no.first_child();
            continue;
        }
        if (elemento) escopo.fechar();
        while (!no.next_sibling()) {
            no = no.parent();
            if (!no || no == documento) return true;
            escopo.fechar();
        }
        no = no.next_sibling();
    }
    return true;
}

std::string_view nome_local(const pugi::xml_node& elemento) {
    const std::string_view nome = elemento.name();
    const auto dois_pontos = nome.find(':');
    return dois_pontos == std::string_view::npos ? nome : nome.substr(dois_pontos + 1);
}

std::string_view espaco_de_nomes(const pugi::xml_node& elemento) {
    const std::string_view prefixo = prefixo_de(elemento.name());
    if (prefixo == "xml") return kEspacoXml;
    const std::string declaracao = prefixo.empty() ? "xmlns" : "xmlns:" + std::string(prefixo);
    for (pugi::xml_node no = elemento; no && no.type() == pugi::node_element; no = no.parent()) {
        const pugi::xml_attribute a = no.attribute(declaracao.c_str());
        if (a) return a.value();
    }
    return {};
}

pugi::xml_node buscar_elemento(const pugi::xml_node& raiz, std::string_view local,
                               std::string_view espaco) {
    // The bindings above `raiz` first, outermost first; then each element's own on the way down.
    Escopo escopo;
    std::vector<pugi::xml_node> acima;
    for (pugi::xml_node no = raiz.parent(); no && no.type() == pugi::node_element; no = no.parent())
        acima.push_back(no);
    for (auto no = acima.rbegin(); no != acima.rend(); ++no)
        escopo.abrir(*no);

    pugi::xml_node no = raiz;
    while (no) {
        const bool elemento = no.type() == pugi::node_element;
        if (elemento) {
            escopo.abrir(no);
            if (nome_local(no) == local && escopo.resolver(prefixo_de(no.name())) == espaco)
                return no;
        }
        if (no.first_child()) {
            no = no.first_child();
            continue;
        }
        if (elemento) escopo.fechar();
        while (no != raiz && !no.next_sibling()) {
            no = no.parent();
            if (no.type() == pugi::node_element) escopo.fechar();
        }
        if (no == raiz) break;
        no = no.next_sibling();
    }
    return {};
}

pugi::xml_node filho(const pugi::xml_node& elemento, std::string_view local) {
    if (!elemento) return {};
    for (pugi::xml_node no = elemento.first_child(); no; no = no.next_sibling())
        if (no.type() == pugi::node_element && nome_local(no) == local) return no;
    return {};
}

std::optional<std::string> texto_do_filho(const pugi::xml_node& elemento, std::string_view local) {
    const pugi::xml_node encontrado = filho(elemento, local);
    if (!encontrado) return std::nullopt;
    const pugi::xml_node primeiro = encontrado.first_child();
    if (primeiro.type() != pugi::node_pcdata && primeiro.type() != pugi::node_cdata)
        return std::nullopt;
    std::string texto = dominio::aparar(primeiro.value());
    if (texto.empty()) return std::nullopt;
    return texto;
}

std::optional<std::string_view> atributo(const pugi::xml_node& elemento, std::string_view local) {
    for (pugi::xml_attribute a = elemento.first_attribute(); a; a = a.next_attribute()) {
        const std::string_view nome = a.name();
        if (e_declaracao(nome)) continue;
        const auto dois_pontos = nome.find(':');
        const std::string_view nome_local_atributo =
            dois_pontos == std::string_view::npos ? nome : nome.substr(dois_pontos + 1);
        if (nome_local_atributo == local) return std::string_view(a.value());
    }
    return std::nullopt;
}

}  // namespace quorvel::integracoes
