// The XML layer of the fiscal readers: a strict parse over pugixml and our own namespace
// resolution. Only .cpp files that read XML include this header, after <pugixml.hpp>.
//
// analisar_xml parses UTF-8 text (always UTF-8, whatever the declaration says) keeping every
// node (comments, processing instructions, white-space text, a document type declaration) so the
// rules below see the document as written, and refuses, as one failure: text that is not UTF-8
// or not well-formed for pugixml; a document type declaration; more nodes than the cap (every
// node of the tree counts, the document's own included); elements nested deeper than
// kProfundidadeMaximaXml (the root is at depth 1); anything but exactly one root element
// with only white space, comments and processing instructions beside it; an element or
// attribute whose prefix is not bound (or a name with an empty part or two colons); a repeated
// attribute (same name, or same local name in the same namespace); an entity reference other
// than the five predefined ones and character references (which are decoded here, as pugixml
// is asked not to). CDATA sections read as text.
//
// Lookups follow the fiscal readers' rules: names compared exactly, letter case included;
// elements found by local name and resolved namespace, or by local name alone; attributes by
// local name without namespace. Namespaces are resolved on the way down the tree, so a search
// costs time linear in the size of what it walks. Pure functions; safe from several threads at
// once (a document belongs to one thread).
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace pugi {
class xml_document;
class xml_node;
}  // namespace pugi

namespace quorvel::integracoes {

// No fiscal document, distribution reply or event nests elements deeper than a few dozen levels.
inline constexpr std::size_t kProfundidadeMaximaXml = 64;

// Parses `texto` into `documento` under the rules above; false when it is refused.
bool analisar_xml(pugi::xml_document& documento, std::string_view texto, std::size_t limite_nos);

// The part of an element's name after its prefix.
std::string_view nome_local(const pugi::xml_node& elemento);

// The namespace an element's prefix (or the default namespace) is bound to; empty for none.
std::string_view espaco_de_nomes(const pugi::xml_node& elemento);

// The first element, in document order at any depth below `raiz` (itself included), with that
// local name in that namespace; an empty node when none.
pugi::xml_node buscar_elemento(const pugi::xml_node& raiz, std::string_view local,
                               std::string_view espaco);

// The first child element with that local name, whatever its namespace; an empty node when the
// element is empty or has no such child.
pugi::xml_node filho(const pugi::xml_node& elemento, std::string_view local);

// The text of `filho`: its first child node when that is text (CDATA included), trimmed of
// Unicode white space; none when the child is missing, its first node is not text, or nothing
// is left.
std::optional<std::string> texto_do_filho(const pugi::xml_node& elemento, std::string_view local);

// The value of the first attribute with that local name (a namespace declaration never counts);
// none when absent.
std::optional<std::string_view> atributo(const pugi::xml_node& elemento, std::string_view local);

}  // namespace quorvel::integracoes
