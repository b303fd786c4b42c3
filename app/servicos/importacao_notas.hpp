// The import of one fiscal document into the vault, shared by the user's import (notas_importar)
// and the NF-e capture: the XML is read, the office's client is found among its parties (the
// issuer first; an inactive client refuses it), its situation for the IBS/CBS conference is
// decided, and the note, its items and its compressed XML are stored in one transaction, once per
// access key; then, when there is a data folder, a plain copy of the file is written (a failure
// there is ignored). A key already in the vault stores nothing and reports whether the stored
// document has the same SHA-256; its file copy, when missing or altered, is then written again
// from the database's copy. No audit entry is written here.
//
// Blocking (database and files); takes one pooled connection at a time; safe from several threads
// at once (the key's uniqueness lets only one of two simultaneous imports store it).
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "base/resultado.hpp"
#include "dados/banco.hpp"
#include "dominio/nota_fiscal.hpp"

namespace quorvel::app {

inline constexpr std::string_view kTextoNenhumCliente =
    "Nem o emitente nem o destinatário é cliente cadastrado.";
inline constexpr std::string_view kTextoClienteInativo =
    "O cliente desta nota está inativo. Reative o cliente para guardar as notas dele.";
inline constexpr std::string_view kTextoXmlNaoGuardado =
    "Não foi possível guardar o XML desta nota.";

struct ResultadoImportacao {
    enum class Tipo {
        Importada,  // stored as new: chave, cliente_id
        JaEstava,   // same key, same SHA-256: nothing written; chave
        Diferente,  // same key, another SHA-256: the stored one kept; chave
        Recusada    // not stored: motivo
    };
    Tipo tipo = Tipo::Recusada;
    std::string chave;
    std::int64_t cliente_id = 0;
    std::string motivo;
};

// Reads the XML text and stores it (guardar_nota_lida); a refusal of the reader is Recusada
// with its sentence. The error is a database failure or the failure to compress the text.
Resultado<ResultadoImportacao> importar_nota_xml(
    dados::Banco& banco, const std::optional<std::filesystem::path>& pasta_dados,
    std::string_view xml, std::string_view importado_por);

// Stores a document already read from `xml` (the same text): client, situation, rows, stored
// XML and file copy, as above.
Resultado<ResultadoImportacao> guardar_nota_lida(
    dados::Banco& banco, const std::optional<std::filesystem::path>& pasta_dados,
    std::string_view xml, const dominio::NotaFiscal& nota, std::string_view importado_por);

}  // namespace quorvel::app
