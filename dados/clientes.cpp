/*
 * Stores, lists, counts and imports the office's clients. A write binds an already validated
 * client to one of three statements that share the same 22 parameters, and refusals by the
 * database are translated through kErrosClientes. The listing and its total are assembled from SQL
 * fragments by the same filter function, so both apply the same conditions. The fragments use
 * unnumbered parameters, which makes the order of appending also the order of binding. Import runs
 * its inserts in one transaction: either all new clients enter or none.
 */
#include "dados/clientes.hpp"

#include <limits>
#include <string_view>
#include <utility>

#include "dominio/busca.hpp"

namespace quorvel::dados {

namespace {

// The parameter order ?1 to ?22 is the same in the insert, the update and the import, since
// vincular_cliente serves all three; a new column must go into each of them and into that
// function.
constexpr std::string_view kInserirCliente = R"(
INSERT INTO clientes (documento, razao_social, nome_fantasia, regime, anexo_simples, cnae,
    inscricao_estadual, inscricao_municipal, cep, logradouro, numero, complemento, bairro,
    municipio, uf, codigo_ibge, email, telefone, contato, responsavel_id, inicio_atendimento,
    observacoes)
VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, ?9, ?10, ?11, ?12, ?13, ?14, ?15, ?16, ?17, ?18, ?19,
    ?20, ?21, ?22)
RETURNING id)";

// RETURNING gives a row only when the id exists, which is how gravar_cliente detects an unknown
// client. The column ativo is left out: it changes only through kDefinirAtivo.
constexpr std::string_view kAlterarCliente = R"(
UPDATE clientes SET documento = ?1, razao_social = ?2, nome_fantasia = ?3, regime = ?4,
    anexo_simples = ?5, cnae = ?6, inscricao_estadual = ?7, inscricao_municipal = ?8, cep = ?9,
    logradouro = ?10, numero = ?11, complemento = ?12, bairro = ?13, municipio = ?14, uf = ?15,
    codigo_ibge = ?16, email = ?17, telefone = ?18, contato = ?19, responsavel_id = ?20,
    inicio_atendimento = ?21, observacoes = ?22,
    atualizado_em = strftime('%Y-%m-%dT%H:%M:%fZ', 'now')
WHERE id = ?23
RETURNING id)";

// A document already registered inserts nothing and returns no row, which importar_clientes takes
// as "already there". Only a conflict on documento is skipped; a violation of another constraint
// still fails the statement.
constexpr std::string_view kImportarCliente = R"(
INSERT INTO clientes (documento, razao_social, nome_fantasia, regime, anexo_simples, cnae,
    inscricao_estadual, inscricao_municipal, cep, logradouro, numero, complemento, bairro,
    municipio, uf, codigo_ibge, email, telefone, contato, responsavel_id, inicio_atendimento,
    observacoes)
VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, ?9, ?10, ?11, ?12, ?13, ?14, ?15, ?16, ?17, ?18, ?19,
    ?20, ?21, ?22)
ON CONFLICT (documento) DO NOTHING
RETURNING id)";

// The left join keeps a client that has nobody responsible, with a NULL name. obter_cliente reads
// by position, so u.nome must stay at index 21, right after responsavel_id.
constexpr std::string_view kObterCliente = R"(
SELECT c.id, c.documento, c.razao_social, c.nome_fantasia, c.regime, c.anexo_simples, c.cnae,
    c.inscricao_estadual, c.inscricao_municipal, c.cep, c.logradouro, c.numero, c.complemento,
    c.bairro, c.municipio, c.uf, c.codigo_ibge, c.email, c.telefone, c.contato,
    c.responsavel_id, u.nome, c.inicio_atendimento, c.observacoes, c.ativo, c.criado_em,
    c.atualizado_em
FROM clientes c LEFT JOIN usuarios u ON u.id = c.responsavel_id
WHERE c.id = ?1)";

constexpr std::string_view kDefinirAtivo = R"(
UPDATE clientes SET ativo = ?2, atualizado_em = strftime('%Y-%m-%dT%H:%M:%fZ', 'now')
WHERE id = ?1)";

// The listing is assembled from these fragments and the filters actually given, so that each
// shape gets its own plan: with the state given, the name index gives the page in order and
// LIMIT stops early; without it, active and inactive clients come as two name-ordered halves
// merged in the page's order (active first), never a sort of the whole register.
constexpr std::string_view kListarClientesColunas = R"(SELECT c.id, c.documento, c.razao_social,
    c.nome_fantasia, c.regime, c.anexo_simples, c.municipio, c.uf, u.nome, c.ativo
FROM clientes c LEFT JOIN usuarios u ON u.id = c.responsavel_id
WHERE 1 = 1)";
// WHERE 1 = 1 lets each condition start with AND, whichever ones are given. The join to usuarios
// is left out because no filter reads it.
constexpr std::string_view kContarClientesCabeca = "SELECT count(*) FROM clientes c WHERE 1 = 1";
// Two parameters take the same pattern, so it must be passed twice. The parentheses keep the OR
// from undoing the other filters, and ESCAPE lets a pattern mark a literal % or _ with a
// backslash.
constexpr std::string_view kCondicaoNome =
    R"( AND (c.razao_social LIKE ? ESCAPE '\' OR c.nome_fantasia LIKE ? ESCAPE '\'))";
// The two raw strings form one condition: the parenthesis opened in the first closes only in the
// second.
constexpr std::string_view kCondicaoNomeOuDocumento =
    R"( AND (c.razao_social LIKE ? ESCAPE '\' OR c.nome_fantasia LIKE ? ESCAPE '\')"
    R"( OR c.documento LIKE ? ESCAPE '\'))";
constexpr std::string_view kCondicaoNenhuma = " AND 0";
constexpr std::string_view kCondicaoRegime = " AND c.regime = ?";
constexpr std::string_view kCondicaoAtivo = " AND c.ativo = ?";
constexpr std::string_view kCondicaoResponsavel = " AND c.responsavel_id = ?";
constexpr std::string_view kOrdemClientes = " ORDER BY c.ativo DESC, c.razao_social COLLATE NOCASE";
constexpr std::string_view kUniaoClientes = " UNION ALL ";
// After a UNION ALL the order is given by column position: 10 is ativo and 3 is razao_social in
// kListarClientesColunas. Inserting a column there shifts these numbers.
constexpr std::string_view kOrdemDaUniao = " ORDER BY 10 DESC, 3 COLLATE NOCASE";
constexpr std::string_view kPagina = " LIMIT ? OFFSET ?";

// Each comparison yields 0 or 1, so the sums count matches. Over an empty table sum gives NULL,
// which coalesce turns into 0.
constexpr std::string_view kResumirClientes = R"(
SELECT coalesce(sum(ativo = 1), 0), coalesce(sum(ativo = 0), 0),
    coalesce(sum(ativo = 1 AND responsavel_id IS NULL), 0)
FROM clientes)";

// The name breaks ties between equal counts, so the order stays the same from one call to the
// next.
constexpr std::string_view kContarPorRegime = R"(
SELECT regime, count(*) AS quantidade FROM clientes WHERE ativo = 1
GROUP BY regime
ORDER BY quantidade DESC, regime COLLATE BINARY)";

// The CASE ranks dono, gerente and fiscal as 0, 1 and 2 and puts every other perfil after them,
// with names in byte order within a rank.
constexpr std::string_view kListarResponsaveis = R"(
SELECT id, nome FROM usuarios WHERE ativo = 1
ORDER BY CASE perfil WHEN 'dono' THEN 0 WHEN 'gerente' THEN 1 WHEN 'fiscal' THEN 2 ELSE 3 END,
    nome COLLATE BINARY)";

constexpr std::string_view kResponsavelAtivo =
    "SELECT EXISTS (SELECT 1 FROM usuarios WHERE id = ?1 AND ativo = 1)";

constexpr std::string_view kProcurarDocumento =
    "SELECT id, ativo = 1 FROM clientes WHERE documento = ?1";

constexpr RegraUnica kUnicasClientes[] = {
    {"clientes.documento", "já existe cliente com este CNPJ/CPF"},
};

constexpr std::string_view kGatilhosClientes[] = {
    "cliente não pode ser apagado",
};

// The 22 columns of a client, ?1 to ?22 in the statements' column order.
void vincular_cliente(Comando& comando, const dominio::ClienteValidado& c) {
    // Widened to the 64-bit integer that the statements bind; a client without an anexo keeps the
    // empty optional.
    std::optional<std::int64_t> anexo;
    if (c.anexo_simples) anexo = *c.anexo_simples;
    comando.com(c.documento.texto(), c.razao_social, c.nome_fantasia,
                dominio::nome_do_regime(c.regime), anexo, c.cnae, c.inscricao_estadual,
                c.inscricao_municipal, c.cep, c.logradouro, c.numero, c.complemento, c.bairro,
                c.municipio, c.uf, c.codigo_ibge, c.email, c.telefone, c.contato, c.responsavel_id,
                c.inicio_atendimento, c.observacoes);
}

// The document pattern of a search: its ASCII letters and digits, upper case, when it holds a
// The document pattern of a search term: its digits and letters, upper case; none when the
// term has no digit (a name search never matches documents).
std::optional<std::string> padrao_documento(std::string_view termo) {
    // Punctuation, spaces and non-ASCII bytes are skipped, so "12.3-a" gives "123A" and finds
    // documents typed with separators. "Loja 24" gives "LOJA24", which hardly matches a document
    // but leaves the name conditions at work.
    std::string documento;
    bool tem_digito = false;
    for (char c : termo) {
        if (c >= '0' && c <= '9') {
            tem_digito = true;
            documento += c;
        } else if (c >= 'A' && c <= 'Z') {
            documento += c;
        } else if (c >= 'a' && c <= 'z') {
            documento += static_cast<char>(c - 'a' + 'A');
        }
    }
    if (!tem_digito) return std::nullopt;
    return dominio::padrao_contem(documento);
}

// The conditions of the filters given, appended to `consulta` with their values.
void acrescentar_filtro(ConsultaMontada& consulta, const FiltroClientes& filtro,
                        std::optional<bool> ativo) {
    // A term that is empty after this preparation adds no condition, so a blank search lists
    // everyone the other filters allow.
    const std::string termo = dominio::texto_de_busca(filtro.busca);
    if (!termo.empty()) {
        const auto padrao_nome = dominio::padrao_contem(termo);
        const auto padrao_doc = padrao_documento(termo);
        if (!padrao_nome) {
            // A NUL, which no stored text holds (see dominio::padrao_contem): nothing matches.
            consulta.acrescentar(kCondicaoNenhuma);
        } else if (padrao_doc) {
            // The values follow the question marks in the text: razao_social, nome_fantasia, then
            // documento.
            consulta.acrescentar(kCondicaoNomeOuDocumento, *padrao_nome, *padrao_nome, *padrao_doc);
        } else {
            consulta.acrescentar(kCondicaoNome, *padrao_nome, *padrao_nome);
        }
    }
    if (filtro.regime) {
        consulta.acrescentar(kCondicaoRegime, std::string(dominio::nome_do_regime(*filtro.regime)));
    }
    // The state comes from the parameter, not from filtro.ativo, because the unfiltered listing
    // calls this once for each state. The bool is bound as 1 or 0.
    if (ativo) consulta.acrescentar(kCondicaoAtivo, std::int64_t{*ativo});
    if (filtro.responsavel_id) consulta.acrescentar(kCondicaoResponsavel, *filtro.responsavel_id);
}

}  // namespace

// gravar_cliente and importar_clientes hand this to consultar, so that a duplicate document, for
// example, comes back as a sentence the user can read.
const MapaErros kErrosClientes{kUnicasClientes, kGatilhosClientes, "responsável não encontrado"};

Resultado<std::int64_t, ErroDados> gravar_cliente(Banco& banco, std::optional<std::int64_t> id,
                                                  const dominio::ClienteValidado& cliente) {
    return consultar(
        [&]() -> Resultado<std::int64_t, ErroDados> {
            auto con = banco.conexao();
            auto comando = con.preparar(id ? kAlterarCliente : kInserirCliente);
            vincular_cliente(comando, cliente);
            // Only the update has a ?23; vincular_cliente has already filled the first 22.
            if (id) comando.vincular(23, *id);
            // An insert either returns its id or throws, so having no row here means the update
            // matched no client.
            if (!comando.passo()) return falha_de(ErroDados::invalido("cliente não encontrado"));
            const std::int64_t escrito = comando.inteiro(0);
            // The id is read first, while the statement still stands on its row. Then the
            // statement is run to its end, because outside a transaction SQLite commits a write
            // only when its statement finishes.
            comando.executar();
            return escrito;
        },
        kErrosClientes);
}

Resultado<std::optional<Cliente>, ErroDados> obter_cliente(Banco& banco, std::int64_t id) {
    return consultar([&]() -> std::optional<Cliente> {
        auto con = banco.conexao();
        auto comando = con.preparar(kObterCliente);
        comando.com(id);
        // An unknown id is an empty optional, not an error.
        if (!comando.passo()) return std::nullopt;
        Cliente c;
        c.id = comando.inteiro(0);
        c.documento = comando.texto(1);
        c.razao_social = comando.texto(2);
        c.nome_fantasia = comando.texto_opcional(3);
        c.regime = comando.texto(4);
        c.anexo_simples = comando.inteiro_opcional(5);
        c.cnae = comando.texto_opcional(6);
        c.inscricao_estadual = comando.texto_opcional(7);
        c.inscricao_municipal = comando.texto_opcional(8);
        c.cep = comando.texto_opcional(9);
        c.logradouro = comando.texto_opcional(10);
        c.numero = comando.texto_opcional(11);
        c.complemento = comando.texto_opcional(12);
        c.bairro = comando.texto_opcional(13);
        c.municipio = comando.texto_opcional(14);
        c.uf = comando.texto_opcional(15);
        c.codigo_ibge = comando.texto_opcional(16);
        c.email = comando.texto_opcional(17);
        c.telefone = comando.texto_opcional(18);
        c.contato = comando.texto_opcional(19);
        c.responsavel_id = comando.inteiro_opcional(20);
        c.responsavel = comando.texto_opcional(21);
        c.inicio_atendimento = comando.texto_opcional(22);
        c.observacoes = comando.texto_opcional(23);
        c.ativo = comando.inteiro(24) == 1;
        c.criado_em = comando.texto(25);
        c.atualizado_em = comando.texto(26);
        return c;
    });
}

Resultado<void, ErroDados> definir_ativo_cliente(Banco& banco, std::int64_t id, bool ativo) {
    return consultar([&] {
        auto con = banco.conexao();
        // An id that doesn't exist changes no row and still succeeds; a caller that must know has
        // to look the client up.
        con.preparar(kDefinirAtivo).com(id, ativo).executar();
    });
}

ConsultaMontada montar_consulta_clientes(const FiltroClientes& filtro) {
    const std::int64_t pagina = filtro.pagina < 0 ? 0 : filtro.pagina;
    constexpr std::int64_t maximo = std::numeric_limits<std::int64_t>::max();
    // The division tests for overflow before multiplying. With 50 clients a page, page 3 would
    // start at offset 150; a page number too large for the product gets the largest offset instead
    // and so lists nothing.
    const std::int64_t deslocamento =
        pagina > maximo / kClientesPorPagina ? maximo : pagina * kClientesPorPagina;
    ConsultaMontada consulta;
    consulta.acrescentar(kListarClientesColunas);
    if (filtro.ativo) {
        acrescentar_filtro(consulta, filtro, filtro.ativo);
        consulta.acrescentar(kOrdemClientes);
    } else {
        // Both halves repeat the whole filter, with its values. For a name search alone the bound
        // values are pattern, pattern, 1, pattern, pattern, 0, page size and offset; the two calls
        // must stay on their own sides of the union.
        acrescentar_filtro(consulta, filtro, true);
        consulta.acrescentar(kUniaoClientes);
        consulta.acrescentar(kListarClientesColunas);
        acrescentar_filtro(consulta, filtro, false);
        consulta.acrescentar(kOrdemDaUniao);
    }
    consulta.acrescentar(kPagina, kClientesPorPagina, deslocamento);
    return consulta;
}

ConsultaMontada montar_contagem_clientes(const FiltroClientes& filtro) {
    ConsultaMontada consulta;
    consulta.acrescentar(kContarClientesCabeca);
    // The count needs no order, so it is never split in two: with no state given the condition is
    // simply absent and both states are counted.
    acrescentar_filtro(consulta, filtro, filtro.ativo);
    return consulta;
}

Resultado<PaginaClientes, ErroDados> listar_clientes(Banco& banco, const FiltroClientes& filtro) {
    const ConsultaMontada pagina = montar_consulta_clientes(filtro);
    const ConsultaMontada contagem = montar_contagem_clientes(filtro);
    return consultar([&] {
        PaginaClientes resultado;
        // The same clamp as in montar_consulta_clientes, so the page number reported is the one
        // actually listed.
        resultado.pagina = filtro.pagina < 0 ? 0 : filtro.pagina;
        auto con = banco.conexao();
        {
            // The inner block ends the listing statement before the count is prepared on the same
            // connection.
            auto comando = preparar_montada(con, pagina);
            while (comando.passo()) {
                LinhaCliente l;
                l.id = comando.inteiro(0);
                l.documento = comando.texto(1);
                l.razao_social = comando.texto(2);
                l.nome_fantasia = comando.texto_opcional(3);
                l.regime = comando.texto(4);
                l.anexo_simples = comando.inteiro_opcional(5);
                l.municipio = comando.texto_opcional(6);
                l.uf = comando.texto_opcional(7);
                l.responsavel = comando.texto_opcional(8);
                l.ativo = comando.inteiro(9) == 1;
                resultado.linhas.push_back(std::move(l));
            }
        }
        auto contar = preparar_montada(con, contagem);
        // count(*) without GROUP BY yields exactly one row, even when nothing matches, so the
        // result of the step needs no check.
        contar.passo();
        resultado.total = contar.inteiro(0);
        return resultado;
    });
}

Resultado<ResumoClientes, ErroDados> resumir_clientes(Banco& banco) {
    return consultar([&] {
        ResumoClientes resumo;
        auto con = banco.conexao();
        {
            auto somas = con.preparar(kResumirClientes);
            // An aggregate without GROUP BY always gives one row.
            somas.passo();
            resumo.ativos = somas.inteiro(0);
            resumo.inativos = somas.inteiro(1);
            resumo.sem_responsavel = somas.inteiro(2);
        }
        // Only active clients are grouped, so a regime with none of them has no entry instead of a
        // zero.
        auto grupos = con.preparar(kContarPorRegime);
        while (grupos.passo())
            resumo.por_regime.push_back({grupos.texto(0), grupos.inteiro(1)});
        return resumo;
    });
}

Resultado<std::vector<Responsavel>, ErroDados> listar_responsaveis(Banco& banco) {
    return consultar([&] {
        std::vector<Responsavel> lista;
        auto con = banco.conexao();
        auto comando = con.preparar(kListarResponsaveis);
        while (comando.passo())
            lista.push_back({comando.inteiro(0), comando.texto(1)});
        return lista;
    });
}

Resultado<bool, ErroDados> responsavel_ativo(Banco& banco, std::int64_t id) {
    return consultar([&] {
        auto con = banco.conexao();
        auto comando = con.preparar(kResponsavelAtivo);
        comando.com(id);
        // SELECT EXISTS always returns one row, so an unknown id and an inactive user both read as
        // 0.
        comando.passo();
        return comando.inteiro(0) == 1;
    });
}

Resultado<std::optional<ClienteDoDocumento>, ErroDados> cliente_por_documento(
    Banco& banco, std::string_view documento) {
    return consultar([&]() -> std::optional<ClienteDoDocumento> {
        auto con = banco.conexao();
        auto comando = con.preparar(kProcurarDocumento);
        comando.com(documento);
        if (!comando.passo()) return std::nullopt;
        return ClienteDoDocumento{comando.inteiro(0), comando.inteiro(1) != 0};
    });
}

Resultado<std::vector<std::string>, ErroDados> documentos_ja_cadastrados(
    Banco& banco, const std::vector<std::string>& documentos) {
    return consultar([&] {
        std::vector<std::string> existentes;
        // With nothing to look up, no connection is taken from the pool.
        if (documentos.empty()) return existentes;
        auto con = banco.conexao();
        auto comando = con.preparar(kProcurarDocumento);
        for (const std::string& documento : documentos) {
            // One prepared statement serves the whole list; SQLite refuses new bindings on a
            // statement that has been stepped until it is reset. The answer keeps the input's
            // order, and a document given twice is reported twice.
            comando.reiniciar();
            comando.com(documento);
            if (comando.passo()) existentes.push_back(documento);
        }
        return existentes;
    });
}

Resultado<ResultadoImportacao, ErroDados> importar_clientes(
    Banco& banco, std::span<const dominio::ClienteValidado> clientes) {
    // Taking the connection, beginning and committing fail as Consulta; the inserts' refusals
    // are translated. Leaving early drops the transaction, which rolls every insert back.
    return consultar([&]() -> Resultado<ResultadoImportacao, ErroDados> {
        ResultadoImportacao resultado;
        auto con = banco.conexao();
        // Declared after the connection, so it is destroyed first: a rollback still has its
        // connection, which then returns to the pool.
        Transacao transacao(con);
        auto inseridos = consultar(
            [&] {
                // The statement lives inside the inner call, so it is gone before the transaction
                // is committed.
                auto comando = con.preparar(kImportarCliente);
                for (std::size_t i = 0; i < clientes.size(); ++i) {
                    comando.reiniciar();
                    vincular_cliente(comando, clientes[i]);
                    // A row means the client was inserted. Importing A, B, A while B is stored
                    // gives incluidos 1 and ja_existiam 1 and 2: the positions count from 0, and a
                    // repeat within the list counts as existing because the earlier insert is
                    // visible in this transaction.
                    if (comando.passo()) {
                        ++resultado.incluidos;
                        comando.executar();
                    } else {
                        resultado.ja_existiam.push_back(i);
                    }
                }
            },
            kErrosClientes);
        // The counts gathered so far are dropped along with the inserts they describe.
        if (!inseridos) return std::move(inseridos).falha();
        transacao.confirmar();
        return resultado;
    });
}

}  // namespace quorvel::dados
