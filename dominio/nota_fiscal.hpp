// The vault's model of a fiscal document (NF-e, NFC-e or national NFS-e) as read from its XML:
// the note, its items and an item's IBS/CBS group, plus the rules on its texts that need no XML
// (the NF-e access key and its check digit, the year of a date text). Money is in centavos,
// rates in parts per million. The reader (integracoes/nota_fiscal) fills these records; the
// vault's tables (dados/notas) store them.
//
// Plain values and pure functions; safe from several threads at once.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/resultado.hpp"

namespace quorvel::dominio {

// An item's IBS/CBS group as the document writes it; a value missing from it reads as 0.
struct GrupoIbsCbs {
    std::string cst;         // exactly 3 digits
    std::string cclasstrib;  // exactly 6 digits
    std::int64_t base = 0;
    std::int64_t p_ibs_uf = 0;
    std::int64_t v_ibs_uf = 0;
    std::int64_t p_ibs_mun = 0;
    std::int64_t v_ibs_mun = 0;
    std::int64_t p_cbs = 0;
    std::int64_t v_cbs = 0;
    bool operator==(const GrupoIbsCbs&) const = default;
};

struct ItemNotaFiscal {
    std::uint32_t numero = 0;             // 1 for an NFS-e
    std::string descricao;                // at most 120 characters
    std::string ncm;                      // at most 8; empty when absent and for NFS-e
    std::string cfop;                     // at most 4; empty when absent and for NFS-e
    std::optional<std::string> nbs;       // 9 digits, NFS-e only
    std::optional<std::string> ctribnac;  // 6 digits, NFS-e only
    std::int64_t valor = 0;
    std::optional<GrupoIbsCbs> ibscbs;
    bool operator==(const ItemNotaFiscal&) const = default;
};

struct NotaFiscal {
    std::string chave;        // 44 characters (NF-e, NFC-e) or 50 (NFS-e)
    std::uint8_t modelo = 0;  // 55, 65, or 0 for an NFS-e
    std::uint64_t numero = 0;
    std::uint32_t serie = 0;
    std::string emitida_em;    // as written, normalised, at most 25 characters
    std::string fato_gerador;  // NF-e: emitida_em; NFS-e: competência date + "T00:00:00-03:00"
    std::string competencia;   // "AAAA-MM"
    std::string emitente_doc;  // may be empty for an NFS-e
    std::string emitente_nome;
    std::optional<std::string> destinatario_doc;
    std::optional<std::string> destinatario_nome;
    std::string uf;         // at most 2 characters, may be empty
    std::string municipio;  // 7 digits
    std::optional<std::uint8_t> crt;
    bool ibscbs_regular =
        false;  // NFS-e provider in the Simples Nacional under the regular IBS/CBS
    std::int64_t valor_total = 0;
    std::vector<ItemNotaFiscal> itens;
    bool operator==(const NotaFiscal&) const = default;
};

// Where a stored note stands in the IBS/CBS conference; stored by these names.
enum class SituacaoNota { pendente, ok, divergente, dispensada, nao_suportada };
// Whether the client issued (NFS-e: rendered) or received (NFS-e: took) the document.
enum class PapelNota { emitida, recebida };

std::string_view nome_da_situacao(SituacaoNota situacao);
std::string_view nome_do_papel(PapelNota papel);

// The situation a document is stored in: an issuer in the Simples Nacional (CRT 1, 2 or 4)
// whose IBS/CBS is not under the regular regime is dispensada when the year of its taxable
// event is before 2027 (an unreadable year counts as before) and nao_suportada from 2027 on;
// every other document is pendente. Only the document is read.
SituacaoNota situacao_na_importacao(const NotaFiscal& nota);

inline constexpr std::string_view kTextoChaveTamanho = "precisa ter 44 posições";
inline constexpr std::string_view kTextoChaveCaractere = "caractere inválido";
inline constexpr std::string_view kTextoChaveDigito = "dígito verificador não confere";

// The cleaned 44-character NF-e/NFC-e access key: leading and trailing white space removed,
// then every leading "NFe", then every white-space character; positions 1-6 and 21-44 ASCII
// digits, 7-20 digits or capital letters (alphanumeric CNPJ), and the modulo-11 check digit at
// position 44. Otherwise one of the three texts above.
Resultado<std::string> validar_chave_nfe(std::string_view texto);

// The modulo-11 check digit (0 to 9) of the first 43 characters of a key, each worth its ASCII
// code minus 48, weighted 2 to 9 from the right.
int digito_chave_nfe(std::string_view primeiras_43);

// The year in the first four characters of a date or moment text; 0 when they are not an
// unsigned number (digits with an optional leading "+") or the text is shorter.
std::uint32_t ano_de_texto(std::string_view texto);

// An unsigned number of at most `maximo`: one or more ASCII digits, optionally after a single
// "+", leading zeros allowed; none for anything else.
std::optional<std::uint64_t> ler_sem_sinal(std::string_view texto, std::uint64_t maximo);

}  // namespace quorvel::dominio
