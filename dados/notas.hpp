// The statements of the fiscal-document vault (tables notas, notas_itens, notas_xml): the client
// a document belongs to, storing one document with its items and compressed XML in one
// transaction, the paged listing with its filter and search, the summary by situation, one note
// with its items, what opening a stored XML reads, and the IBS/CBS conference's queue, verdicts
// and reopening. This module is the only writer of the vault's rows.
//
// Contract: every value is bound; the listing's filter is assembled from fixed pieces with
// placeholders. Read-only functions run each statement on its own, outside any transaction.
// Nothing here appends audit entries. Every function takes one pooled connection for its
// duration (never two) and blocks; safe from several threads at once.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "base/resultado.hpp"
#include "dados/banco.hpp"
#include "dados/erro.hpp"
#include "dominio/nota_fiscal.hpp"

namespace quorvel::dados {

inline constexpr std::int64_t kNotasPorPagina = 100;
// zstd level of the stored XML.
inline constexpr int kNivelZstdNotas = 9;

// What the import decided beside the document itself.
struct RegistroNota {
    std::int64_t cliente_id = 0;
    dominio::PapelNota papel = dominio::PapelNota::emitida;
    std::optional<std::string> contraparte_nome;
    std::optional<std::string> contraparte_doc;
    dominio::SituacaoNota situacao = dominio::SituacaoNota::pendente;
    std::string sha256;  // of the XML text, 64 lower-case hex digits
    std::string importado_por;
};

struct GravacaoNota {
    enum class Tipo {
        Gravada,          // note, items and compressed XML committed; `id` is the new note
        JaExistia,        // the key was in the vault: nothing written; `id` and `sha256` are
                          // the stored note's
        XmlNaoComprimido  // zstd failed: nothing written
    };
    Tipo tipo = Tipo::Gravada;
    std::int64_t id = 0;
    std::string sha256;
};

// One note as the listing and the detail show it.
struct LinhaNota {
    std::int64_t id = 0;
    std::int64_t cliente_id = 0;
    std::string cliente;  // the client's current razão social
    std::string chave;
    std::int64_t modelo = 0;
    std::int64_t numero = 0;
    std::int64_t serie = 0;
    std::string emitida_em;
    std::string fato_gerador;
    std::string competencia;
    std::string papel;
    std::optional<std::string> contraparte_nome;
    std::optional<std::string> contraparte_doc;
    std::string uf;
    std::string municipio;
    std::optional<std::int64_t> crt;
    std::int64_t valor_total = 0;
    std::string situacao;
    std::optional<std::string> conferida_em;
    std::optional<std::string> versao_calculadora;
    std::int64_t problemas = 0;  // items whose stored verdict is present and not "ok"
};

// One stored item, as stored.
struct LinhaItemNota {
    std::int64_t numero = 0;
    std::string descricao;
    std::string ncm;
    std::string cfop;
    std::optional<std::string> nbs;
    std::optional<std::string> ctribnac;
    std::int64_t valor = 0;
    std::optional<std::string> cst;
    std::optional<std::string> cclasstrib;
    std::optional<std::int64_t> base;
    std::optional<std::int64_t> p_ibs_uf;
    std::optional<std::int64_t> v_ibs_uf;
    std::optional<std::int64_t> p_ibs_mun;
    std::optional<std::int64_t> v_ibs_mun;
    std::optional<std::int64_t> p_cbs;
    std::optional<std::int64_t> v_cbs;
    std::optional<std::string> conferencia;  // the conference's verdict, JSON text
};

struct NotaComItens {
    LinhaNota nota;
    std::vector<LinhaItemNota> itens;  // ascending item number
};

// The listing's filter; each present value is compared exactly as given. busca is prepared
// here (trimmed, first 80 characters); a page below 0 is page 0.
struct FiltroNotas {
    std::optional<std::int64_t> cliente_id{};
    std::optional<std::string> competencia{};
    std::optional<std::string> situacao{};
    std::optional<std::string> papel{};
    std::string busca{};
    std::int64_t pagina = 0;
};

struct PaginaNotas {
    std::vector<LinhaNota> linhas;  // newest issue first, then the higher id
    std::int64_t total = 0;         // every note that matches, on all pages
};

struct ResumoNotas {
    std::int64_t total = 0;
    std::int64_t pendentes = 0;
    std::int64_t ok = 0;
    std::int64_t divergentes = 0;
    std::int64_t dispensadas = 0;
    std::int64_t nao_suportadas = 0;
    std::int64_t clientes_com_divergencia = 0;
};

// Where a note's XML is: its client's document, month, key and stored digest.
struct LocalXmlNota {
    std::string documento;
    std::string competencia;
    std::string chave;
    std::string sha256;
};

// In one transaction: the note (unless its key is already in the vault), its items in order,
// then the XML compressed at kNivelZstdNotas into notas_xml. A refusal of the tables' rules is
// Consulta and leaves nothing of the document behind.
Resultado<GravacaoNota, ErroDados> gravar_nota(Banco& banco, const dominio::NotaFiscal& nota,
                                               const RegistroNota& registro, std::string_view xml);

// One page of 100 notes and the number of all that match (two statements).
Resultado<PaginaNotas, ErroDados> listar_notas(Banco& banco, const FiltroNotas& filtro);

// Counts by situation of the notes of a client and/or month (none: all).
Resultado<ResumoNotas, ErroDados> resumir_notas(Banco& banco,
                                                std::optional<std::int64_t> cliente_id,
                                                const std::optional<std::string>& competencia);

// The note with that id and its items; none when no note has it.
Resultado<std::optional<NotaComItens>, ErroDados> obter_nota(Banco& banco, std::int64_t id);

// The outcome of one note's conference: each item's verdict (compact JSON text) by item number,
// the note's new situation ("ok" or "divergente") and the calculator's version text.
struct ConferenciaNota {
    std::int64_t nota_id = 0;
    std::vector<std::pair<std::int64_t, std::string>> vereditos{};
    std::string situacao{};
    std::string versao_calculadora{};
};

// The ids of the pending notes of a client and/or month (none: all; the month text is compared
// as given), oldest issue first, at most `limite`.
Resultado<std::vector<std::int64_t>, ErroDados> notas_pendentes(
    Banco& banco, std::optional<std::int64_t> cliente_id,
    const std::optional<std::string>& competencia, std::int64_t limite);

// In one transaction: every item's verdict, then the note's situation, version text and
// conferida_em (now, UTC with milliseconds). A verdict the table refuses leaves nothing written.
Resultado<void, ErroDados> gravar_conferencia(Banco& banco, const ConferenciaNota& conferencia);

// Puts the conferred (ok, divergente) notes of the month, of one client or all, back to
// pendente, leaving their verdicts; the number of notes changed.
Resultado<std::int64_t, ErroDados> reabrir_notas(Banco& banco,
                                                 std::optional<std::int64_t> cliente_id,
                                                 std::string_view competencia);

Resultado<std::optional<LocalXmlNota>, ErroDados> local_xml_nota(Banco& banco, std::int64_t id);

// The compressed XML kept in the database; none when the note has none.
Resultado<std::optional<std::vector<std::uint8_t>>, ErroDados> xml_guardado(Banco& banco,
                                                                            std::int64_t id);

}  // namespace quorvel::dados
