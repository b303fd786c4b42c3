/*
 * Stores a note's XML as a file, reads that copy back, and unpacks the XML kept compressed in the
 * database. Writer and file reader take their path from the same function, so components refused
 * on writing are refused on reading too. Both readers return text only after it passes the UTF-8
 * test and matches the digest the caller gives. The file reader explains a failure with a
 * sentence, while the database reader just returns nothing.
 */
#include "app/servicos/xml_notas.hpp"

#include <system_error>

#include "dominio/compressao.hpp"
#include "dominio/hash.hpp"
#include "dominio/texto.hpp"
#include "integracoes/nota_fiscal.hpp"
#include "so/arquivo_inteiro.hpp"
#include "so/arquivos_privados.hpp"

namespace quorvel::app {

namespace {

// The allow list keeps separators, points and colons out, so a component can't lead outside its
// folder: "2024-05" passes, "2024/05" and ".." don't. Accented letters fail too, as their bytes
// lie outside the three ranges.
bool componente_valido(std::string_view componente) {
    if (componente.empty()) return false;
    for (char c : componente)
        if (!((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') ||
              c == '-'))
            return false;
    return true;
}

}  // namespace

Resultado<std::filesystem::path> caminho_xml_nota(const std::filesystem::path& pasta_dados,
                                                  std::string_view documento,
                                                  std::string_view competencia,
                                                  std::string_view chave) {
    if (!componente_valido(documento) || !componente_valido(competencia) ||
        !componente_valido(chave))
        return falha("caminho inválido");
    // The extension is added after the check, which would refuse its point.
    return pasta_dados / "notas" / documento / competencia / (std::string(chave) + ".xml");
}

bool gravar_copia_xml(const std::filesystem::path& pasta_dados, std::string_view documento,
                      std::string_view competencia, std::string_view chave, std::string_view xml) {
    auto caminho = caminho_xml_nota(pasta_dados, documento, competencia, chave);
    if (!caminho) return false;
    // notas, the client's folder and the month's, each made private when it is made.
    const std::filesystem::path cliente = pasta_dados / "notas" / documento;
    // Outermost first, so each folder's parent is there before it; the first failure returns
    // before the file is touched.
    for (const auto& pasta : {cliente.parent_path(), cliente, caminho->parent_path()})
        if (!so::criar_pasta_privada(pasta)) return false;
    return static_cast<bool>(so::gravar_arquivo_inteiro(*caminho, dominio::bytes_de(xml)));
}

Resultado<XmlDaNota> ler_copia_xml(const std::filesystem::path& pasta_dados,
                                   std::string_view documento, std::string_view competencia,
                                   std::string_view chave, std::string_view sha256) {
    // Shared by a refused path, a failed read other than an oversized file, and content that isn't
    // UTF-8.
    const auto fora = [] { return falha(std::string(kTextoXmlForaDaPasta)); };
    auto caminho = caminho_xml_nota(pasta_dados, documento, competencia, chave);
    if (!caminho) return fora();
    auto lido = so::ler_arquivo_inteiro(*caminho, integracoes::kTamanhoMaximoXml);
    if (!lido) {
        if (lido.erro() == std::errc::file_too_large)
            return falha(std::string(kTextoXmlGrandeDemais));
        return fora();
    }
    std::string conteudo(lido->begin(), lido->end());
    if (!dominio::utf8_valido(conteudo)) return fora();
    // Compared as text, so the stored digest must use the same letter case as dominio::hex.
    if (dominio::hex(dominio::sha256(dominio::bytes_de(conteudo))) != sha256)
        return falha(std::string(kTextoXmlAlterado));
    return XmlDaNota{std::string(chave) + ".xml", std::move(conteudo)};
}

std::optional<std::string> xml_do_banco(const std::vector<std::uint8_t>& comprimido,
                                        std::string_view sha256) {
    // The limit applies to the decompressed size, so a small blob can't expand without bound.
    auto bytes = dominio::descomprimir_zstd(comprimido, integracoes::kTamanhoMaximoXml);
    if (!bytes) return std::nullopt;
    // The digest covers the decompressed bytes, not the stored blob.
    if (dominio::hex(dominio::sha256(*bytes)) != sha256) return std::nullopt;
    std::string texto(bytes->begin(), bytes->end());
    if (!dominio::utf8_valido(texto)) return std::nullopt;
    return texto;
}

}  // namespace quorvel::app
