#include <pugixml.hpp>

#include "integracoes/xml.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace quorvel::integracoes {
namespace {

bool analisa(const std::string& texto, std::size_t limite = 1000) {
    pugi::xml_document documento;
    return analisar_xml(documento, texto, limite);
}

TEST(Xml, RecusasDoQuePugixmlAceita) {
    struct Caso {
        std::string texto;
        bool aceito;
    };
    const std::vector<Caso> casos = {
        {"<a/>", true},
        {"<?xml version=\"1.0\"?>\n<!-- c --><a/>\n<?pi x?>\n", true},
        {"<a/><b/>", false},   // two roots
        {"texto<a/>", false},  // stray top-level text
        {"<a/>fim", false},
        {"<a/><?xml version=\"1.0\"?>", false},  // a declaration only first
        {"", false},
        {"<![CDATA[x]]><a/>", false},
        {"<!DOCTYPE a><a/>", false},  // document type declaration
        {"<!DOCTYPE a [<!ENTITY e \"x\">]><a>&e;</a>", false},
        {"<p:a/>", false},  // unbound prefix
        {"<a p:x=\"1\"/>", false},
        {"<p:a xmlns:p=\"urn:p\"/>", true},
        {"<a xmlns:p=\"urn:p\"><p:b/></a>", true},
        {"<a xmlns:p=\"urn:p\"/><!-- --><p:b xmlns:p=\"urn:q\"/>", false},
        {"<a><b xmlns:p=\"urn:p\"/><p:c/></a>", false},  // the binding ended with b
        {"<a x=\"1\" x=\"2\"/>", false},                 // repeated attribute
        {"<a xmlns:p=\"urn:u\" xmlns:q=\"urn:u\" p:x=\"1\" q:x=\"2\"/>", false},
        {"<a>&amp;&lt;&gt;&quot;&apos;&#233;&#xE9;</a>", true},
        {"<a>&nbsp;</a>", false},  // undeclared entity
        {"<a>a & b</a>", false},
        {"<a>&#0;</a>", false},
        {"<a x=\"&e;\"/>", false},
        {"<a:b:c xmlns:a=\"urn:a\"/>", false},
        {"<a>\xC3</a>", false},  // not UTF-8
        {"<a>", false},
    };
    for (const auto& c : casos)
        EXPECT_EQ(analisa(c.texto), c.aceito) << c.texto;
}

TEST(Xml, LimiteContaTodosOsNos) {
    // document, a, comment, b, text: five nodes.
    const std::string texto = "<a><!--c--><b>t</b></a>";
    EXPECT_TRUE(analisa(texto, 5));
    EXPECT_FALSE(analisa(texto, 4));
    EXPECT_FALSE(analisa("<a> <b/> </a>", 4));  // white-space text counts
}

// Elements nest at most kProfundidadeMaximaXml levels, the root counting as the first.
TEST(Xml, ProfundidadeLimitada) {
    auto aninhado = [](std::size_t niveis) {
        std::string texto;
        for (std::size_t i = 0; i < niveis; ++i)
            texto += "<a>";
        for (std::size_t i = 0; i < niveis; ++i)
            texto += "</a>";
        return texto;
    };
    EXPECT_TRUE(analisa(aninhado(kProfundidadeMaximaXml)));
    EXPECT_FALSE(analisa(aninhado(kProfundidadeMaximaXml + 1)));
    EXPECT_FALSE(analisa(aninhado(200'000), 1'000'000));
    // Text, comments and empty elements at the last level don't count as deeper.
    const std::string mais = aninhado(kProfundidadeMaximaXml - 1);
    const std::size_t meio = mais.find("</a>");
    EXPECT_TRUE(analisa(mais.substr(0, meio) + "<b/>t<!--c--><b></b>" + mais.substr(meio)));
    EXPECT_FALSE(analisa(mais.substr(0, meio) + "<b><c/></b>" + mais.substr(meio)));
}

// A search resolves each element's namespace from the bindings open where it stands: a prefix
// rebound in one branch is back to its outer binding in the next, and a search that starts
// below the root sees the bindings of the elements above it.
TEST(Xml, BuscaComEscoposQueMudam) {
    pugi::xml_document d;
    ASSERT_TRUE(analisar_xml(d,
                             "<r xmlns:p=\"urn:1\" xmlns=\"urn:d\">"
                             "<g xmlns:p=\"urn:2\"><p:x Id=\"a\"/><x xmlns=\"\" Id=\"b\"/></g>"
                             "<p:x Id=\"c\"/><h><x Id=\"d\"/><p:y/></h></r>",
                             100));
    EXPECT_EQ(atributo(buscar_elemento(d, "x", "urn:2"), "Id"), "a");
    EXPECT_EQ(atributo(buscar_elemento(d, "x", ""), "Id"), "b");
    EXPECT_EQ(atributo(buscar_elemento(d, "x", "urn:1"), "Id"), "c");
    EXPECT_EQ(atributo(buscar_elemento(d, "x", "urn:d"), "Id"), "d");
    const pugi::xml_node h = filho(d.first_child(), "h");
    EXPECT_EQ(atributo(buscar_elemento(h, "x", "urn:d"), "Id"), "d");
    EXPECT_TRUE(buscar_elemento(h, "y", "urn:1"));
    EXPECT_FALSE(buscar_elemento(h, "x", "urn:1"));  // "c" is outside the subtree
    EXPECT_FALSE(buscar_elemento(filho(d.first_child(), "g"), "y", "urn:1"));
}

TEST(Xml, EspacosDeNomesEBuscas) {
    pugi::xml_document d;
    ASSERT_TRUE(analisar_xml(d,
                             "<r xmlns=\"urn:a\" xmlns:q=\"urn:q\"><q:x Id=\"1\"/>"
                             "<y xmlns=\"\"><x q:Id=\"2\"/></y><x id=\"3\">"
                             "<!--c--><t><![CDATA[ em cdata ]]></t><u>&#x20;</u><v>a&amp;b</v>"
                             "</x></r>",
                             100));
    EXPECT_EQ(espaco_de_nomes(d.first_child()), "urn:a");
    const pugi::xml_node em_q = buscar_elemento(d, "x", "urn:q");
    EXPECT_EQ(atributo(em_q, "Id"), "1");
    const pugi::xml_node sem = buscar_elemento(d, "x", "");
    EXPECT_EQ(atributo(sem, "Id"), "2");  // attributes by local name
    const pugi::xml_node em_a = buscar_elemento(d, "x", "urn:a");
    EXPECT_EQ(atributo(em_a, "id"), "3");
    EXPECT_FALSE(atributo(em_a, "Id"));
    EXPECT_EQ(texto_do_filho(em_a, "t"), "em cdata");
    EXPECT_FALSE(texto_do_filho(em_a, "u"));  // white space only
    EXPECT_EQ(texto_do_filho(em_a, "v"), "a&b");
    EXPECT_FALSE(buscar_elemento(d, "x", "urn:z"));
    EXPECT_EQ(nome_local(filho(d.first_child(), "x")), "x");
    EXPECT_FALSE(texto_do_filho(d.first_child(), "nada"));
    // A first child that is not text counts as missing.
    pugi::xml_document c;
    ASSERT_TRUE(analisar_xml(c, "<a><b><!--c-->texto</b></a>", 100));
    EXPECT_FALSE(texto_do_filho(c.first_child(), "b"));
}

}  // namespace
}  // namespace quorvel::integracoes
