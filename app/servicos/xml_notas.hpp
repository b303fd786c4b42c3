// The file copy of each imported fiscal XML in the data folder, and the reading of a note's XML
// for the user: data folder / notas / client's document / competência / key + ".xml", where the
// three variable components must be non-empty ASCII letters, digits and "-" (anything else, a
// point or a slash included, builds no path). The file holds the imported bytes exactly, so
// their SHA-256 is the note's stored digest; a copy handed out is always checked against it.
// The copies are private to the account: files 0600 and their folders (notas, the client's,
// the month's) 0700, whatever the umask; each file is written whole (a temporary file, flushed,
// then renamed into place), so a reader or a crash never meets a half-written copy.
//
// Blocking file input and output; no state; safe from several threads at once.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/resultado.hpp"

namespace quorvel::app {

inline constexpr std::string_view kTextoXmlForaDaPasta =
    "O arquivo XML desta nota não está na pasta de dados do servidor.";
inline constexpr std::string_view kTextoXmlGrandeDemais = "O arquivo XML guardado é grande demais.";
inline constexpr std::string_view kTextoXmlAlterado =
    "O arquivo XML guardado foi alterado depois da importação. Importe a nota de novo a partir do "
    "original.";

struct XmlDaNota {
    std::string nome;      // the key followed by ".xml"
    std::string conteudo;  // the XML text
};

// The file copy's path, or "caminho inválido" when a component breaks the rule.
Resultado<std::filesystem::path> caminho_xml_nota(const std::filesystem::path& pasta_dados,
                                                  std::string_view documento,
                                                  std::string_view competencia,
                                                  std::string_view chave);

// Writes the text to the note's path (private folders created, an existing file replaced
// whole); false on any failure, which the import ignores.
bool gravar_copia_xml(const std::filesystem::path& pasta_dados, std::string_view documento,
                      std::string_view competencia, std::string_view chave, std::string_view xml);

// The file copy when it is there, at most 5 MiB, UTF-8 and has the stored digest; otherwise the
// sentence of what is wrong with it.
Resultado<XmlDaNota> ler_copia_xml(const std::filesystem::path& pasta_dados,
                                   std::string_view documento, std::string_view competencia,
                                   std::string_view chave, std::string_view sha256);

// The XML kept compressed in the database, when it decompresses within the size limit to UTF-8
// text with the note's digest.
std::optional<std::string> xml_do_banco(const std::vector<std::uint8_t>& comprimido,
                                        std::string_view sha256);

}  // namespace quorvel::app
