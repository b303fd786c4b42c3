/*
 * Stores fiscal notes with their items and compressed XML, lists and sums them up, and records the
 * outcome of checking them. gravar_nota writes a note, its items and its XML in one transaction;
 * notas_pendentes then hands out the ids still to be checked, gravar_conferencia stores the
 * verdicts, and reabrir_notas puts checked notes back in the queue. The column situacao is the
 * state these steps share. Listing takes one of two paths: without a search SQLite cuts the page,
 * with one buscar_pagina picks it in memory during a single pass. Both build their conditions in
 * montar_filtro_notas.
 */
#include "dados/notas.hpp"

#include <charconv>
#include <limits>
#include <queue>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "dados/sqlite.hpp"
#include "dominio/busca.hpp"
#include "dominio/compressao.hpp"
#include "dominio/hash.hpp"

namespace quorvel::dados {

namespace {

// RETURNING gives a row when the note was inserted and none when the key already exists;
// gravar_nota tells the two cases apart by that.
constexpr std::string_view kInserirNota = R"(
INSERT INTO notas (cliente_id, chave, modelo, numero, serie, emitida_em, competencia, papel,
    contraparte_nome, contraparte_doc, uf, municipio, crt, valor_total, situacao, sha256,
    importado_por, fato_gerador)
VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, ?9, ?10, ?11, ?12, ?13, ?14, ?15, ?16, ?17, ?18)
ON CONFLICT (chave) DO NOTHING RETURNING id)";

// nbs and ctribnac come last, as ?16 and ?17, and the tax group fills ?7 to ?15; vincular_item
// binds by these numbers.
constexpr std::string_view kInserirItem = R"(
INSERT INTO notas_itens (nota_id, numero, descricao, ncm, cfop, valor, cst, cclasstrib, base,
    p_ibs_uf, v_ibs_uf, p_ibs_mun, v_ibs_mun, p_cbs, v_cbs, nbs, ctribnac)
VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, ?9, ?10, ?11, ?12, ?13, ?14, ?15, ?16, ?17))";

constexpr std::string_view kNotaDaChave = "SELECT id, sha256 FROM notas WHERE chave = ?1";

constexpr std::string_view kGuardarXml = R"(
INSERT INTO notas_xml (nota_id, zstd) VALUES (?1, ?2)
ON CONFLICT (nota_id) DO UPDATE SET zstd = excluded.zstd)";

// The columns of a LinhaNota, in its field order.
constexpr std::string_view kColunasLinhaNota = R"(
SELECT n.id, n.cliente_id, c.razao_social AS cliente, n.chave, n.modelo, n.numero, n.serie,
    n.emitida_em, n.fato_gerador, n.competencia, n.papel, n.contraparte_nome, n.contraparte_doc,
    n.uf, n.municipio, n.crt, n.valor_total, n.situacao, n.conferida_em, n.versao_calculadora,
    (SELECT COUNT(*) FROM notas_itens i WHERE i.nota_id = n.id AND i.conferencia IS NOT NULL
        AND i.conferencia NOT LIKE '%"situacao":"ok"%') AS problemas
)";

// The parenthesis stays open: the filter, the order and kPaginaNotasLimite, which closes it,
// follow. The inner query picks the page's ids, so the client join and the count of problems are
// worked out for those rows and not for the ones skipped by the offset.
constexpr std::string_view kPaginaDe =
    "FROM notas n JOIN clientes c ON c.id = n.cliente_id WHERE n.id IN (SELECT n.id";
// The id settles ties between notes issued at the same moment, so a note can't drift between
// pages. vem_antes_de repeats this order in C++ and has to change with it.
constexpr std::string_view kOrdemNotas = " ORDER BY n.emitida_em DESC, n.id DESC";

constexpr std::string_view kNotaPorId =
    "FROM notas n JOIN clientes c ON c.id = n.cliente_id WHERE n.id = ?1";

constexpr std::string_view kItensDaNota = R"(
SELECT numero, descricao, ncm, cfop, nbs, ctribnac, valor, cst, cclasstrib, base, p_ibs_uf,
    v_ibs_uf, p_ibs_mun, v_ibs_mun, p_cbs, v_cbs, conferencia
FROM notas_itens WHERE nota_id = ?1 ORDER BY numero)";

// A null parameter switches its condition off. SUM over no rows is NULL, hence the COALESCE to 0.
// The CASE has no ELSE, so notes that aren't divergent give NULL, which COUNT(DISTINCT) skips.
constexpr std::string_view kResumirNotas = R"(
SELECT COUNT(*), COALESCE(SUM(situacao = 'pendente'), 0), COALESCE(SUM(situacao = 'ok'), 0),
    COALESCE(SUM(situacao = 'divergente'), 0), COALESCE(SUM(situacao = 'dispensada'), 0),
    COALESCE(SUM(situacao = 'nao_suportada'), 0),
    COUNT(DISTINCT CASE WHEN situacao = 'divergente' THEN cliente_id END)
FROM notas WHERE (?1 IS NULL OR cliente_id = ?1) AND (?2 IS NULL OR competencia = ?2))";

// The same counts over the whole vault: the counts by situation each over their range of the
// situation's index (one pass over that index, narrower than the table), the notes' count from
// the table's own b-tree, and the clients with a divergent note from the divergent ones only,
// instead of reading every note's row.
constexpr std::string_view kResumirTodasNotas = R"(SELECT
(SELECT COUNT(*) FROM notas),
(SELECT COUNT(*) FROM notas WHERE situacao = 'pendente'),
(SELECT COUNT(*) FROM notas WHERE situacao = 'ok'),
(SELECT COUNT(*) FROM notas WHERE situacao = 'divergente'),
(SELECT COUNT(*) FROM notas WHERE situacao = 'dispensada'),
(SELECT COUNT(*) FROM notas WHERE situacao = 'nao_suportada'),
(SELECT COUNT(DISTINCT cliente_id) FROM notas WHERE situacao = 'divergente'))";

constexpr std::string_view kLocalXml = R"(SELECT c.documento, n.competencia, n.chave, n.sha256
             FROM notas n JOIN clientes c ON c.id = n.cliente_id WHERE n.id = ?1)";

constexpr std::string_view kXmlGuardado = "SELECT zstd FROM notas_xml WHERE nota_id = ?1";

// The pieces of the list's statements: the filter's FROM and WHERE part (a condition per field
// of the filter, each with its placeholders), the count, and the page's limits.
constexpr std::string_view kFiltroNotasDe = " FROM notas n ";
// Always true, so each condition that follows can start with AND whether or not others come before
// it.
constexpr std::string_view kFiltroNotasOnde = "WHERE 1 = 1";
constexpr std::string_view kFiltroNotasCliente = " AND n.cliente_id = ?";
constexpr std::string_view kFiltroNotasCompetencia = " AND n.competencia = ?";
constexpr std::string_view kFiltroNotasSituacao = " AND n.situacao = ?";
constexpr std::string_view kFiltroNotasPapel = " AND n.papel = ?";
// The search: the key, the number written in decimal, the client's legal name or the other
// party's name. Each client's name is matched once, not once per note; the number is compared
// as an integer (see numero_da_busca).
constexpr std::string_view kFiltroNotasBuscaChave = " AND (n.chave = ?";
// Optional piece inside the parenthesis that the key's condition opens and the names' condition
// closes; those two must therefore be added together, with this one between them.
constexpr std::string_view kFiltroNotasBuscaNumero = " OR n.numero = ?";
constexpr std::string_view kFiltroNotasBuscaNomes =
    R"( OR n.cliente_id IN (SELECT id FROM clientes WHERE razao_social LIKE ? ESCAPE '\') )"
    R"(OR n.contraparte_nome LIKE ? ESCAPE '\'))";
constexpr std::string_view kFiltroNotasNenhuma = " AND 0";
constexpr std::string_view kContarNotas = "SELECT COUNT(*)";
// The closing parenthesis ends the subquery opened in kPaginaDe.
constexpr std::string_view kPaginaNotasLimite = " LIMIT ? OFFSET ?)";

// A search's one pass: the id and issue moment of every note that matches.
constexpr std::string_view kNotasAchadas = "SELECT n.id, n.emitida_em";
// Then the page's rows by their ids (a JSON array); kOrdemNotas follows.
constexpr std::string_view kNotasDosIds =
    "FROM notas n JOIN clientes c ON c.id = n.cliente_id "
    "WHERE n.id IN (SELECT value FROM json_each(?))";

// The number a search text names. A number's decimal text (CAST(numero AS TEXT)) equals the
// text only when the text is an integer written the way SQLite writes one (digits, an optional
// leading '-', no leading zero, no '+'); for any other text no note's number matches.
std::optional<std::int64_t> numero_da_busca(const std::string& busca) {
    // from_chars reports an error for an empty text or a number beyond 64 bits, and stops early at
    // a stray character, as in "12a". Comparing the number written back with the text rejects the
    // rest: "007" reads as 7, and "7" differs from "007".
    std::int64_t numero = 0;
    const char* fim = busca.data() + busca.size();
    const auto [lido, erro] = std::from_chars(busca.data(), fim, numero);
    if (erro != std::errc() || lido != fim || std::to_string(numero) != busca) return std::nullopt;
    return numero;
}

// The FROM and WHERE part that selects the notes of the filter and the prepared search.
void montar_filtro_notas(ConsultaMontada& consulta, const FiltroNotas& filtro,
                         const std::string& busca) {
    // Each piece is added along with its values, so the order of the calls is also the order in
    // which the plain "?" placeholders are filled.
    consulta.acrescentar(kFiltroNotasDe);
    consulta.acrescentar(kFiltroNotasOnde);
    if (filtro.cliente_id) consulta.acrescentar(kFiltroNotasCliente, *filtro.cliente_id);
    if (filtro.competencia) consulta.acrescentar(kFiltroNotasCompetencia, *filtro.competencia);
    if (filtro.situacao) consulta.acrescentar(kFiltroNotasSituacao, *filtro.situacao);
    if (filtro.papel) consulta.acrescentar(kFiltroNotasPapel, *filtro.papel);
    // An empty search adds no condition, so it selects by the filter's fields alone.
    if (!busca.empty()) {
        const auto padrao = dominio::padrao_contem(busca);
        if (!padrao) {
            // A NUL, which no stored text holds (see dominio::padrao_contem): nothing matches.
            consulta.acrescentar(kFiltroNotasNenhuma);
            return;
        }
        consulta.acrescentar(kFiltroNotasBuscaChave, busca);
        // When the text isn't a number the comparison is left out, and the key and the names are
        // still searched.
        if (const auto numero = numero_da_busca(busca))
            consulta.acrescentar(kFiltroNotasBuscaNumero, *numero);
        // The pattern is passed twice: once for the client's name, once for the other party's.
        consulta.acrescentar(kFiltroNotasBuscaNomes, *padrao, *padrao);
    }
}

// Reads by position, so the numbers must follow the SELECT list of kColunasLinhaNota; a column
// added in the middle shifts all those after it. Columns that may be NULL go through the optional
// readers.
LinhaNota ler_linha_nota(const Comando& c) {
    LinhaNota l;
    l.id = c.inteiro(0);
    l.cliente_id = c.inteiro(1);
    l.cliente = c.texto(2);
    l.chave = c.texto(3);
    l.modelo = c.inteiro(4);
    l.numero = c.inteiro(5);
    l.serie = c.inteiro(6);
    l.emitida_em = c.texto(7);
    l.fato_gerador = c.texto(8);
    l.competencia = c.texto(9);
    l.papel = c.texto(10);
    l.contraparte_nome = c.texto_opcional(11);
    l.contraparte_doc = c.texto_opcional(12);
    l.uf = c.texto(13);
    l.municipio = c.texto(14);
    l.crt = c.inteiro_opcional(15);
    l.valor_total = c.inteiro(16);
    l.situacao = c.texto(17);
    l.conferida_em = c.texto_opcional(18);
    l.versao_calculadora = c.texto_opcional(19);
    l.problemas = c.inteiro(20);
    return l;
}

// Positions follow kItensDaNota, whose order differs from kInserirItem: nbs and ctribnac are
// columns 4 and 5 here but the last two parameters there.
LinhaItemNota ler_linha_item(const Comando& c) {
    LinhaItemNota i;
    i.numero = c.inteiro(0);
    i.descricao = c.texto(1);
    i.ncm = c.texto(2);
    i.cfop = c.texto(3);
    i.nbs = c.texto_opcional(4);
    i.ctribnac = c.texto_opcional(5);
    i.valor = c.inteiro(6);
    i.cst = c.texto_opcional(7);
    i.cclasstrib = c.texto_opcional(8);
    i.base = c.inteiro_opcional(9);
    i.p_ibs_uf = c.inteiro_opcional(10);
    i.v_ibs_uf = c.inteiro_opcional(11);
    i.p_ibs_mun = c.inteiro_opcional(12);
    i.v_ibs_mun = c.inteiro_opcional(13);
    i.p_cbs = c.inteiro_opcional(14);
    i.v_cbs = c.inteiro_opcional(15);
    i.conferencia = c.texto_opcional(16);
    return i;
}

void vincular_nota(Comando& comando, const dominio::NotaFiscal& nota, const RegistroNota& r) {
    constexpr auto kMaior = static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max());
    // SQLite integers are signed 64-bit. A number above 9223372036854775807 is stored as 0 instead
    // of wrapping to a negative one.
    const std::int64_t numero = nota.numero > kMaior ? 0 : static_cast<std::int64_t>(nota.numero);
    std::optional<std::int64_t> crt;
    if (nota.crt) crt = *nota.crt;
    // The arguments fill ?1 to ?18 in order, so they must keep the column order of kInserirNota,
    // where fato_gerador comes last.
    comando.com(r.cliente_id, nota.chave, std::int64_t{nota.modelo}, numero,
                std::int64_t{nota.serie}, nota.emitida_em, nota.competencia,
                dominio::nome_do_papel(r.papel), r.contraparte_nome, r.contraparte_doc, nota.uf,
                nota.municipio, crt, nota.valor_total, dominio::nome_da_situacao(r.situacao),
                r.sha256, r.importado_por, nota.fato_gerador);
}

// Binds by explicit position because the tax group sits in the middle of the parameters and may be
// absent.
void vincular_item(Comando& comando, std::int64_t nota_id, const dominio::ItemNotaFiscal& item) {
    comando.vincular(1, nota_id)
        .vincular(2, std::int64_t{item.numero})
        .vincular(3, item.descricao)
        .vincular(4, item.ncm)
        .vincular(5, item.cfop)
        .vincular(6, item.valor)
        .vincular(16, item.nbs)
        .vincular(17, item.ctribnac);
    // The statement is reused from item to item, and an SQLite reset by itself keeps earlier
    // bindings. The explicit nulls stop an item without the group from inheriting the tax values
    // of the item before it.
    if (!item.ibscbs) {
        for (int posicao = 7; posicao <= 15; ++posicao)
            comando.vincular_nulo(posicao);
        return;
    }
    const dominio::GrupoIbsCbs& g = *item.ibscbs;
    comando.vincular(7, g.cst)
        .vincular(8, g.cclasstrib)
        .vincular(9, g.base)
        .vincular(10, g.p_ibs_uf)
        .vincular(11, g.v_ibs_uf)
        .vincular(12, g.p_ibs_mun)
        .vincular(13, g.v_ibs_mun)
        .vincular(14, g.p_cbs)
        .vincular(15, g.v_cbs);
}

// Oldest issue first, with the id as tie-break, so a limited batch takes the notes in a fixed
// order.
constexpr std::string_view kNotasPendentes = R"(
SELECT id FROM notas WHERE situacao = 'pendente' AND (?1 IS NULL OR cliente_id = ?1)
               AND (?2 IS NULL OR competencia = ?2) ORDER BY emitida_em, id LIMIT ?3)";

constexpr std::string_view kGravarVeredito =
    "UPDATE notas_itens SET conferencia = ?3 WHERE nota_id = ?1 AND numero = ?2";

// Stamps the time of the check from the database's clock, in UTC with milliseconds.
constexpr std::string_view kGravarConferencia = R"(
UPDATE notas SET situacao = ?2, versao_calculadora = ?3,
               conferida_em = strftime('%Y-%m-%dT%H:%M:%fZ', 'now') WHERE id = ?1)";

// Touches notes whose check ended in 'ok' or 'divergente'; 'dispensada' and 'nao_suportada' stay
// as they are. The version, the time of the last check and the items' verdicts remain until a new
// check overwrites them.
constexpr std::string_view kReabrirNotas = R"(
UPDATE notas SET situacao = 'pendente' WHERE situacao IN ('ok', 'divergente')
               AND competencia = ?2 AND (?1 IS NULL OR cliente_id = ?1))";

// A note that matched a search, as the list orders it: the later issue first, then the higher id.
struct NotaAchada {
    std::string emitida_em;
    std::int64_t id = 0;
};

// Takes the fields separately so that a row just read can be compared without first copying its
// text into a NotaAchada. Moments compare as text, later first; with equal moments id 12 comes
// before id 9.
bool vem_antes_de(std::string_view emitida_em, std::int64_t id, const NotaAchada& outra) {
    const std::string_view a_outra = outra.emitida_em;
    return emitida_em != a_outra ? emitida_em > a_outra : id > outra.id;
}

bool vem_antes(const NotaAchada& a, const NotaAchada& b) {
    return vem_antes_de(a.emitida_em, a.id, b);
}

// A search's page and total in one pass over the notes: every match is counted and only the
// first `deslocamento` + 100 in the list's order are kept (a heap whose top is the last of them);
// then the page's rows are read by id, in the list's order. The statement as first written read
// every note twice, once for the page and once for the count.
PaginaNotas buscar_pagina(Conexao& con, const FiltroNotas& filtro, const std::string& busca,
                          std::int64_t deslocamento) {
    ConsultaMontada achadas;
    achadas.acrescentar(kNotasAchadas);
    montar_filtro_notas(achadas, filtro, busca);
    // How many notes to keep: everything up to the end of the wanted page. Page 2 starts at 200
    // and keeps 300. The test comes before the sum, which would overflow for an offset near the
    // 64-bit maximum.
    const std::size_t guardar =
        deslocamento > std::numeric_limits<std::int64_t>::max() - kNotasPorPagina
            ? std::numeric_limits<std::size_t>::max()
            : static_cast<std::size_t>(deslocamento + kNotasPorPagina);
    PaginaNotas resposta;
    // priority_queue puts on top the element that sorts last under its comparison. With vem_antes
    // that is the kept note furthest down the list, the one to drop when a better one arrives.
    std::priority_queue<NotaAchada, std::vector<NotaAchada>, decltype(&vem_antes)> primeiras(
        &vem_antes);
    {
        auto ler = preparar_montada(con, achadas);
        while (ler.passo()) {
            // Counted before the heap decides, so the total includes matches that aren't kept.
            ++resposta.total;
            const std::int64_t id = ler.inteiro_nao_nulo(0);
            // A view of the row's text; a string is made just for the notes that enter the heap.
            const std::string_view emitida_em = ler.texto_nao_nulo(1);
            // Until the heap is full each match goes in; after that a match has to come before the
            // current last one, which it replaces. Memory thus grows with the page's position and
            // not with the number of matches.
            if (primeiras.size() < guardar) {
                primeiras.push({std::string(emitida_em), id});
            } else if (vem_antes_de(emitida_em, id, primeiras.top())) {
                primeiras.pop();
                primeiras.push({std::string(emitida_em), id});
            }
        }
    }
    // The heap gives the kept ones last first: the page is what lies past `deslocamento`.
    std::string ids;
    // With 250 matches and an offset of 200 the heap holds 250, and the 50 popped first are the
    // page. With 150 matches the difference is -50 and the loop doesn't run; the signed cast is
    // what lets it go negative.
    for (auto na_pagina = static_cast<std::int64_t>(primeiras.size()) - deslocamento; na_pagina > 0;
         --na_pagina, primeiras.pop()) {
        // Writes a JSON array such as [7,12,9]. Its order doesn't matter, since kOrdemNotas sorts
        // the rows afterwards.
        ids += ids.empty() ? '[' : ',';
        ids += std::to_string(primeiras.top().id);
    }
    // A page past the end has no rows but still carries the total.
    if (ids.empty()) return resposta;
    ids += ']';
    ConsultaMontada pagina;
    pagina.acrescentar(kColunasLinhaNota);
    // The whole page travels as one bound text, so the statement is the same however many ids it
    // has.
    pagina.acrescentar(kNotasDosIds, std::move(ids));
    pagina.acrescentar(kOrdemNotas);
    auto ler = preparar_montada(con, pagina);
    while (ler.passo())
        resposta.linhas.push_back(ler_linha_nota(ler));
    return resposta;
}

}  // namespace

// A failure at any step leaves nothing behind, because the note, its items and its XML are
// confirmed together at the end. The result says which of three things happened: stored, key
// already present, or XML that couldn't be compressed.
Resultado<GravacaoNota, ErroDados> gravar_nota(Banco& banco, const dominio::NotaFiscal& nota,
                                               const RegistroNota& registro, std::string_view xml) {
    return consultar([&]() -> GravacaoNota {
        auto con = banco.conexao();
        Transacao transacao(con);
        auto inserir = con.preparar(kInserirNota);
        vincular_nota(inserir, nota, registro);
        if (!inserir.passo()) {
            // The key is in the vault already: nothing is written (the transaction rolls back).
            auto ler = con.preparar(kNotaDaChave);
            ler.com(nota.chave);
            // Returns the stored note's id and hash, so the caller can compare its own file with
            // the one already kept. They stay 0 and empty if the lookup finds no row.
            GravacaoNota existente{GravacaoNota::Tipo::JaExistia, 0, {}};
            if (ler.passo()) {
                existente.id = ler.inteiro(0);
                existente.sha256 = ler.texto(1);
            }
            return existente;
        }
        // The id is read while the returned row is still current. The statement is then run to its
        // end, since SQLite refuses a COMMIT while a writing statement is unfinished.
        const std::int64_t id = inserir.inteiro(0);
        inserir.executar();

        auto item = con.preparar(kInserirItem);
        for (const auto& i : nota.itens) {
            // The reset has to come before the bindings, which SQLite rejects on a statement that
            // has already been stepped.
            item.reiniciar();
            vincular_item(item, id, i);
            item.executar();
        }
        // Compressed inside the transaction: a note is never left without its stored XML.
        auto comprimido = dominio::comprimir_zstd(dominio::bytes_de(xml), kNivelZstdNotas);
        // Leaving without confirmar also undoes the note and the items inserted above.
        if (!comprimido) return GravacaoNota{GravacaoNota::Tipo::XmlNaoComprimido, 0, {}};
        con.preparar(kGuardarXml).com(id, *comprimido).executar();
        transacao.confirmar();
        return GravacaoNota{GravacaoNota::Tipo::Gravada, id, {}};
    });
}

// Returns one page and the total of all matches. A negative page counts as the first, and a page
// past the end gives no rows.
Resultado<PaginaNotas, ErroDados> listar_notas(Banco& banco, const FiltroNotas& filtro) {
    return consultar([&]() -> PaginaNotas {
        const std::string busca = dominio::texto_de_busca(filtro.busca);
        const std::int64_t pagina = filtro.pagina < 0 ? 0 : filtro.pagina;
        // Page 3 starts at 300. A page whose product would overflow gets the largest offset
        // instead, which simply lies past the last note.
        const std::int64_t deslocamento =
            pagina > std::numeric_limits<std::int64_t>::max() / kNotasPorPagina
                ? std::numeric_limits<std::int64_t>::max()
                : pagina * kNotasPorPagina;

        auto con = banco.conexao();
        if (!busca.empty()) return buscar_pagina(con, filtro, busca, deslocamento);

        ConsultaMontada pagina_sql;
        pagina_sql.acrescentar(kColunasLinhaNota);
        pagina_sql.acrescentar(kPaginaDe);
        montar_filtro_notas(pagina_sql, filtro, busca);
        // The order is given twice: here it decides which ids fall in the page, and after the
        // limit it sorts the outer rows, since IN (...) promises no order.
        pagina_sql.acrescentar(kOrdemNotas);
        pagina_sql.acrescentar(kPaginaNotasLimite, kNotasPorPagina, deslocamento);
        pagina_sql.acrescentar(kOrdemNotas);

        ConsultaMontada contagem;
        contagem.acrescentar(kContarNotas);
        // The same filter as the page, without limit or order, so the total covers all pages.
        montar_filtro_notas(contagem, filtro, busca);

        PaginaNotas resposta;
        auto ler = preparar_montada(con, pagina_sql);
        while (ler.passo())
            resposta.linhas.push_back(ler_linha_nota(ler));
        auto contar = preparar_montada(con, contagem);
        if (contar.passo()) resposta.total = contar.inteiro(0);
        return resposta;
    });
}

Resultado<ResumoNotas, ErroDados> resumir_notas(Banco& banco,
                                                std::optional<std::int64_t> cliente_id,
                                                const std::optional<std::string>& competencia) {
    return consultar([&]() -> ResumoNotas {
        auto con = banco.conexao();
        // With neither restriction the whole-vault statement is used. It returns the same seven
        // columns in the same order, so one reading serves both, but it has no placeholders and
        // nothing may be bound to it.
        const bool tudo = !cliente_id && !competencia;
        auto ler = con.preparar(tudo ? kResumirTodasNotas : kResumirNotas);
        if (!tudo) ler.com(cliente_id, competencia);
        ResumoNotas r;
        if (!ler.passo()) return r;
        r.total = ler.inteiro(0);
        r.pendentes = ler.inteiro(1);
        r.ok = ler.inteiro(2);
        r.divergentes = ler.inteiro(3);
        r.dispensadas = ler.inteiro(4);
        r.nao_suportadas = ler.inteiro(5);
        r.clientes_com_divergencia = ler.inteiro(6);
        return r;
    });
}

// Reads the note first and its items in a second query on the same connection. An unknown id gives
// nullopt, while a note without items gives an empty list.
Resultado<std::optional<NotaComItens>, ErroDados> obter_nota(Banco& banco, std::int64_t id) {
    return consultar([&]() -> std::optional<NotaComItens> {
        auto con = banco.conexao();
        // Both pieces are views, so they are copied into strings to be joined; the line break that
        // ends the first keeps the two apart.
        auto ler = con.preparar(std::string(kColunasLinhaNota) + std::string(kNotaPorId));
        ler.com(id);
        if (!ler.passo()) return std::nullopt;
        NotaComItens lida{ler_linha_nota(ler), {}};
        auto itens = con.preparar(kItensDaNota);
        itens.com(id);
        while (itens.passo())
            lida.itens.push_back(ler_linha_item(itens));
        return lida;
    });
}

// Gathers the client's document, the period, the key and the hash in one joined read; nullopt when
// no note has this id.
Resultado<std::optional<LocalXmlNota>, ErroDados> local_xml_nota(Banco& banco, std::int64_t id) {
    return consultar([&]() -> std::optional<LocalXmlNota> {
        auto con = banco.conexao();
        auto ler = con.preparar(kLocalXml);
        ler.com(id);
        if (!ler.passo()) return std::nullopt;
        return LocalXmlNota{ler.texto(0), ler.texto(1), ler.texto(2), ler.texto(3)};
    });
}

// Gives the bytes as stored, still zstd-compressed, so the caller has to decompress them. A note
// with no row in notas_xml gives nullopt.
Resultado<std::optional<std::vector<std::uint8_t>>, ErroDados> xml_guardado(Banco& banco,
                                                                            std::int64_t id) {
    return consultar([&]() -> std::optional<std::vector<std::uint8_t>> {
        auto con = banco.conexao();
        auto ler = con.preparar(kXmlGuardado);
        ler.com(id);
        if (!ler.passo()) return std::nullopt;
        return ler.blob(0);
    });
}

Resultado<std::vector<std::int64_t>, ErroDados> notas_pendentes(
    Banco& banco, std::optional<std::int64_t> cliente_id,
    const std::optional<std::string>& competencia, std::int64_t limite) {
    return consultar([&] {
        auto con = banco.conexao();
        auto ler = con.preparar(kNotasPendentes);
        // An empty client or period is bound as NULL, which lifts that condition. SQLite takes a
        // negative limit as no limit.
        ler.com(cliente_id, competencia, limite);
        std::vector<std::int64_t> ids;
        while (ler.passo())
            ids.push_back(ler.inteiro(0));
        return ids;
    });
}

// The items' verdicts and the note's new situation are confirmed together, so a failure midway
// can't leave a note marked as checked with part of its verdicts.
Resultado<void, ErroDados> gravar_conferencia(Banco& banco, const ConferenciaNota& conferencia) {
    return consultar([&] {
        auto con = banco.conexao();
        Transacao transacao(con);
        auto veredito = con.preparar(kGravarVeredito);
        // Each verdict finds its item by note and item number. A number the note doesn't have
        // updates nothing and raises no error, and an item missing from the list keeps its earlier
        // verdict.
        for (const auto& [numero, texto] : conferencia.vereditos) {
            veredito.reiniciar();
            veredito.com(conferencia.nota_id, numero, texto).executar();
        }
        con.preparar(kGravarConferencia)
            .com(conferencia.nota_id, conferencia.situacao, conferencia.versao_calculadora)
            .executar();
        transacao.confirmar();
    });
}

// Makes the checked notes of one period pending again, for one client or, with no client given,
// for all of them. The result is how many notes changed; from then on notas_pendentes returns them
// again.
Resultado<std::int64_t, ErroDados> reabrir_notas(Banco& banco,
                                                 std::optional<std::int64_t> cliente_id,
                                                 std::string_view competencia) {
    return consultar([&] {
        auto con = banco.conexao();
        con.preparar(kReabrirNotas).com(cliente_id, competencia).executar();
        return con.mudancas();
    });
}

}  // namespace quorvel::dados
