/*
 * Runs the fixed SQL statements behind the office network: configuration and identity, the station
 * register, the outgoing queue's count and the catalogue exchange. A call borrows a pooled
 * connection inside a lambda, and consultar turns a thrown ErroSql into an ErroDados, mostly with
 * the messages of kErrosRede. The office server builds its catalogue as one JSON text in
 * montar_catalogo. On the station, aplicar_catalogo lets SQLite take the reply apart again, so the
 * JSON paths of the two sides must agree. That function alone groups several statements in a
 * transaction, because its check of the paired server must still hold when it writes.
 */
#include "dados/rede.hpp"

#include <limits>
#include <nlohmann/json.hpp>

#include "dados/sqlite.hpp"

namespace quorvel::dados {

namespace {

// The column order is the contract with ler_config_rede, which reads by position from 0 (papel) to
// 6 (pareado_em).
constexpr std::string_view kLerConfigRede = R"(
SELECT papel, porta, servidor_endereco, servidor_impressao, servidor_nome, estacao_id, pareado_em
FROM rede_config WHERE id = 1)";

constexpr std::string_view kLerChaveRede = R"(
SELECT cert_der, chave_protegida FROM rede_config WHERE id = 1)";

// The first sort key is 0 for an active station and 1 for a removed one, which puts the active
// ones first.
constexpr std::string_view kListarEstacoes = R"(
SELECT id, nome, impressao, pareada_em, ultimo_ip, ultimo_contato, removida_em
FROM estacoes ORDER BY removida_em IS NOT NULL, nome)";

constexpr std::string_view kContarPendentes = R"(
SELECT COUNT(*) FROM sinc_fila)";

constexpr std::string_view kLerUltimaSinc = R"(
SELECT ultima_sinc FROM rede_config WHERE id = 1)";

// SQLite evaluates every right-hand side against the row as it was before the update, so both CASE
// expressions test the old role even though the same statement sets papel to 'sozinho'.
constexpr std::string_view kVoltarASozinho = R"(
UPDATE rede_config SET
    cert_der = CASE WHEN papel = 'caixa' THEN NULL ELSE cert_der END,
    chave_protegida = CASE WHEN papel = 'caixa' THEN NULL ELSE chave_protegida END,
    papel = 'sozinho', servidor_endereco = NULL, servidor_impressao = NULL, servidor_nome = NULL,
    estacao_id = NULL, pareado_em = NULL
WHERE id = 1)";

constexpr std::string_view kEsquecerIdentidade = R"(
UPDATE rede_config SET papel = 'sozinho', cert_der = NULL, chave_protegida = NULL,
    servidor_endereco = NULL, servidor_impressao = NULL, servidor_nome = NULL, estacao_id = NULL,
    pareado_em = NULL
WHERE id = 1)";

// COALESCE keeps a stored value over the offered one. On a row without identity ?2 and ?3 are
// stored; a later call with another key and a new port changes the port but not the identity.
constexpr std::string_view kGravarServidor = R"(
UPDATE rede_config SET papel = 'servidor', porta = ?1, cert_der = COALESCE(cert_der, ?2),
    chave_protegida = COALESCE(chave_protegida, ?3), servidor_endereco = NULL,
    servidor_impressao = NULL, servidor_nome = NULL, estacao_id = NULL, pareado_em = NULL
WHERE id = 1)";

// The test on removida_em keeps the date and author of the first removal: a second call matches no
// row and returns none. RETURNING gives the name without a separate read that could see another
// state. The time is the database's, in UTC with milliseconds.
constexpr std::string_view kRemoverEstacao = R"(
UPDATE estacoes SET removida_em = strftime('%Y-%m-%dT%H:%M:%fZ', 'now'), removida_por = ?2
WHERE id = ?1 AND removida_em IS NULL
RETURNING nome)";

constexpr std::string_view kLerVersaoCatalogo = R"(
SELECT versao FROM sinc_versao WHERE id = 1)";

// Without a row in loja the subquery is NULL and becomes JSON null, which kCatalogoLoja skips.
// Without users json_group_array still gives an empty array. A key renamed here must also change
// in the kCatalogo statements that read it.
constexpr std::string_view kLerCatalogo = R"(
SELECT json_object(
    'loja', (SELECT json_object('nome', nome, 'razao_social', razao_social, 'cnpj', cnpj,
                                'telefone', telefone, 'cep', cep) FROM loja WHERE id = 1),
    'usuarios', (SELECT json_group_array(json_object('login', login, 'nome', nome,
                                                     'perfil', perfil, 'senha_hash', senha_hash,
                                                     'ativo', ativo, 'permissoes', permissoes))
                 FROM usuarios)))";

constexpr std::string_view kBuscarEstacaoAtiva = R"(
SELECT id, nome FROM estacoes WHERE impressao = ?1 AND removida_em IS NULL)";

constexpr std::string_view kRegistrarContato = R"(
UPDATE estacoes SET ultimo_ip = ?2, ultimo_contato = strftime('%Y-%m-%dT%H:%M:%fZ', 'now')
WHERE id = ?1)";

constexpr std::string_view kInserirEstacao = R"(
INSERT INTO estacoes (id, nome, impressao, ultimo_ip, ultimo_contato)
VALUES (?1, ?2, ?3, ?4, strftime('%Y-%m-%dT%H:%M:%fZ', 'now')))";

// Unlike kGravarServidor this replaces any stored identity, since the certificate must be the one
// the new server paired with. The port is left alone.
constexpr std::string_view kGravarPareamento = R"(
UPDATE rede_config SET papel = 'caixa', cert_der = ?1, chave_protegida = ?2,
    servidor_endereco = ?3, servidor_impressao = ?4, servidor_nome = ?5, estacao_id = ?6,
    pareado_em = strftime('%Y-%m-%dT%H:%M:%fZ', 'now'), catalogo_versao = 0, ultima_sinc = NULL
WHERE id = 1)";

constexpr std::string_view kContarClientes = R"(
SELECT COUNT(*) FROM clientes)";

constexpr std::string_view kVersaoCatalogoEstacao = R"(
SELECT catalogo_versao FROM rede_config WHERE id = 1)";

// The answer is whether a row comes back: none means another role or another server.
constexpr std::string_view kEstacaoDoServidor = R"(
SELECT 1 FROM rede_config WHERE id = 1 AND papel = 'caixa' AND servidor_impressao = ?1)";

// When the catalogue has no office name the WHERE removes the only row, so nothing is inserted and
// the local office row stays as it was.
constexpr std::string_view kCatalogoLoja = R"(
INSERT INTO loja (id, nome, razao_social, cnpj, telefone, cep)
SELECT 1, json_extract(?1, '$.catalogo.loja.nome'), json_extract(?1, '$.catalogo.loja.razao_social'),
    json_extract(?1, '$.catalogo.loja.cnpj'), json_extract(?1, '$.catalogo.loja.telefone'),
    json_extract(?1, '$.catalogo.loja.cep')
WHERE json_extract(?1, '$.catalogo.loja.nome') IS NOT NULL
ON CONFLICT (id) DO UPDATE SET nome = excluded.nome, razao_social = excluded.razao_social,
    cnpj = excluded.cnpj, telefone = excluded.telefone, cep = excluded.cep,
    atualizado_em = strftime('%Y-%m-%dT%H:%M:%fZ', 'now'))";

// WHERE true is needed by SQLite's grammar: without it the ON of ON CONFLICT could be read as a
// join condition. The comparisons sort as 1 before 0, so active partners are written first. If A
// stops being 'dono' and B becomes an active one, B is in place before A is changed. Columns
// missing from the DO UPDATE list keep their local values.
constexpr std::string_view kCatalogoUsuarios = R"(
INSERT INTO usuarios (login, nome, perfil, senha_hash, ativo, permissoes)
SELECT json_extract(value, '$.login'), json_extract(value, '$.nome'),
    json_extract(value, '$.perfil'), json_extract(value, '$.senha_hash'),
    json_extract(value, '$.ativo'), json_extract(value, '$.permissoes')
FROM json_each(?1, '$.catalogo.usuarios') WHERE true
ORDER BY json_extract(value, '$.perfil') = 'dono' DESC, json_extract(value, '$.ativo') DESC
ON CONFLICT (login) DO UPDATE SET nome = excluded.nome, perfil = excluded.perfil,
    senha_hash = excluded.senha_hash, ativo = excluded.ativo, permissoes = excluded.permissoes)";

// Users are matched by login, the same key as the upsert. With an empty list NOT IN is true for
// every row, so the statement targets all active users.
constexpr std::string_view kCatalogoDesativar = R"(
UPDATE usuarios SET ativo = 0
WHERE ativo = 1 AND login NOT IN (
    SELECT json_extract(value, '$.login') FROM json_each(?1, '$.catalogo.usuarios')))";

// The version sits at the top of the reply, beside the catalogue and not inside it.
constexpr std::string_view kCatalogoVersao = R"(
UPDATE rede_config SET catalogo_versao = json_extract(?1, '$.versao') WHERE id = 1)";

constexpr std::string_view kGravarUltimaSinc = R"(
UPDATE rede_config SET ultima_sinc = strftime('%Y-%m-%dT%H:%M:%fZ', 'now') WHERE id = 1)";

constexpr std::string_view kPacoteIlegivel = "pacote do servidor ilegível";
constexpr std::string_view kDadosRecusados = "dados do servidor recusados: ";

// A second station with the same certificate fingerprint breaks this unique column, and the caller
// gets this sentence in place of SQLite's own.
constexpr RegraUnica kUnicas[] = {{"estacoes.impressao", "esta estação já foi pareada"}};
// These texts must stay in step with the wording of the database's triggers, whose sentences are
// passed on unchanged.
constexpr std::string_view kGatilhos[] = {"caixa pareado não pode",
                                          "configuração da rede não pode"};
constexpr MapaErros kErrosRede{kUnicas, kGatilhos};

constexpr const char* kLinhaFaltando = "rede_config sem a linha 1";

}  // namespace

// For code that catches an ErroSql itself and wants the same messages the functions here give
// through consultar.
ErroDados erro_banco_rede(const ErroSql& erro) {
    return erro_dados(erro, kErrosRede);
}

Resultado<ConfigRede, ErroDados> ler_config_rede(Banco& banco) {
    return consultar(
        [&]() -> Resultado<ConfigRede, ErroDados> {
            // Declared before the statement so that it is destroyed after it: the statement is
            // gone before the connection goes back to the pool. The other functions keep the same
            // order.
            auto con = banco.conexao();
            auto ler = con.preparar(kLerConfigRede);
            if (!ler.passo()) return falha_de(ErroDados::consulta(kLinhaFaltando));
            const std::string papel_lido = ler.texto(0);
            const auto papel = dominio::papel_do_texto(papel_lido);
            if (!papel) return falha_de(ErroDados::invalido("papel de rede: " + papel_lido));
            // Read as 64 bits and checked before narrowing, because the cast would wrap silently:
            // 70000 would become port 4464.
            const std::int64_t porta = ler.inteiro(1);
            if (porta < 0 || porta > std::numeric_limits<std::uint16_t>::max())
                return falha_de(ErroDados::invalido("porta da rede"));
            return ConfigRede{*papel,
                              static_cast<std::uint16_t>(porta),
                              ler.texto_opcional(2),
                              ler.texto_opcional(3),
                              ler.texto_opcional(4),
                              ler.texto_opcional(5),
                              ler.texto_opcional(6)};
        },
        kErrosRede);
}

Resultado<std::optional<ChaveRede>, ErroDados> ler_chave_rede(Banco& banco) {
    return consultar(
        [&]() -> std::optional<ChaveRede> {
            auto con = banco.conexao();
            auto ler = con.preparar(kLerChaveRede);
            // A missing row counts as no identity here, whereas ler_config_rede reports it as an
            // error.
            if (!ler.passo()) return std::nullopt;
            auto cert = ler.blob_opcional(0);
            auto chave = ler.blob_opcional(1);
            if (!cert || !chave) return std::nullopt;
            return ChaveRede{std::move(*cert), std::move(*chave)};
        },
        kErrosRede);
}

Resultado<std::vector<Estacao>, ErroDados> listar_estacoes(Banco& banco) {
    return consultar(
        [&] {
            auto con = banco.conexao();
            auto ler = con.preparar(kListarEstacoes);
            std::vector<Estacao> estacoes;
            while (ler.passo())
                estacoes.push_back({ler.texto(0), ler.texto(1), ler.texto(2), ler.texto(3),
                                    ler.texto_opcional(4), ler.texto_opcional(5),
                                    ler.texto_opcional(6)});
            return estacoes;
        },
        kErrosRede);
}

Resultado<std::int64_t, ErroDados> contar_pendentes(Banco& banco) {
    return consultar(
        [&]() -> Resultado<std::int64_t, ErroDados> {
            auto con = banco.conexao();
            auto ler = con.preparar(kContarPendentes);
            // COUNT without GROUP BY gives one row even for an empty table, so an empty queue is 0
            // and not this error.
            if (!ler.passo()) return falha_de(ErroDados::consulta("contagem sem linha"));
            return ler.inteiro(0);
        },
        kErrosRede);
}

Resultado<std::optional<std::string>, ErroDados> ler_ultima_sinc(Banco& banco) {
    return consultar(
        [&]() -> Resultado<std::optional<std::string>, ErroDados> {
            auto con = banco.conexao();
            auto ler = con.preparar(kLerUltimaSinc);
            // No row is an error, but a NULL in the row is a normal answer: the station has not
            // synchronised yet.
            if (!ler.passo()) return falha_de(ErroDados::consulta(kLinhaFaltando));
            return ler.texto_opcional(0);
        },
        kErrosRede);
}

Resultado<std::int64_t, ErroDados> ler_versao_catalogo(Banco& banco) {
    return consultar(
        [&]() -> Resultado<std::int64_t, ErroDados> {
            auto con = banco.conexao();
            auto ler = con.preparar(kLerVersaoCatalogo);
            if (!ler.passo()) return falha_de(ErroDados::consulta("sinc_versao sem a linha 1"));
            return ler.inteiro(0);
        },
        kErrosRede);
}

// Office and users come from a single statement, so they show the same state of the database. The
// version is read apart, by ler_versao_catalogo, and may belong to another moment.
Resultado<std::string, ErroDados> montar_catalogo(Banco& banco) {
    return consultar(
        [&]() -> Resultado<std::string, ErroDados> {
            auto con = banco.conexao();
            auto ler = con.preparar(kLerCatalogo);
            if (!ler.passo()) return falha_de(ErroDados::consulta("catálogo sem linha"));
            return ler.texto(0);
        },
        kErrosRede);
}

Resultado<void, ErroDados> voltar_a_sozinho(Banco& banco) {
    return consultar([&] { banco.conexao().executar(kVoltarASozinho); }, kErrosRede);
}

Resultado<void, ErroDados> esquecer_identidade_rede(Banco& banco) {
    return consultar([&] { banco.conexao().executar(kEsquecerIdentidade); }, kErrosRede);
}

Resultado<void, ErroDados> gravar_servidor(Banco& banco, std::uint16_t porta,
                                           const ChaveRede& chave) {
    return consultar(
        [&] {
            auto con = banco.conexao();
            con.preparar(kGravarServidor)
                .com(static_cast<std::int64_t>(porta), chave.cert_der, chave.chave_protegida)
                .executar();
        },
        kErrosRede);
}

Resultado<std::optional<std::string>, ErroDados> remover_estacao(Banco& banco, std::string_view id,
                                                                 std::string_view login) {
    return consultar(
        [&]() -> std::optional<std::string> {
            auto con = banco.conexao();
            auto remover = con.preparar(kRemoverEstacao);
            remover.com(id, login);
            if (!remover.passo()) return std::nullopt;
            // Copied before the next step, which leaves the row.
            std::string nome = remover.texto(0);
            // Steps on until SQLite reports the end. Outside a transaction the change is committed
            // when the statement completes, so a failure at that point surfaces here as an error
            // and the name is not returned.
            while (remover.passo()) {
            }
            return nome;
        },
        kErrosRede);
}

Resultado<std::optional<EstacaoAtiva>, ErroDados> buscar_estacao_ativa(Banco& banco,
                                                                       std::string_view impressao) {
    return consultar(
        [&]() -> std::optional<EstacaoAtiva> {
            auto con = banco.conexao();
            auto ler = con.preparar(kBuscarEstacaoAtiva);
            ler.com(impressao);
            if (!ler.passo()) return std::nullopt;
            return EstacaoAtiva{ler.texto(0), ler.texto(1)};
        },
        kErrosRede);
}

// An unknown id updates no row and still counts as success.
Resultado<void, ErroDados> registrar_contato_estacao(Banco& banco, std::string_view id,
                                                     std::string_view ip) {
    return consultar([&] { banco.conexao().preparar(kRegistrarContato).com(id, ip).executar(); },
                     kErrosRede);
}

Resultado<void, ErroDados> inserir_estacao(Banco& banco, std::string_view id, std::string_view nome,
                                           std::string_view impressao, std::string_view ip) {
    return consultar(
        [&] {
            auto con = banco.conexao();
            con.preparar(kInserirEstacao).com(id, nome, impressao, ip).executar();
        },
        kErrosRede);
}

Resultado<void, ErroDados> gravar_pareamento(Banco& banco, const PareamentoEstacao& p) {
    return consultar(
        [&] {
            auto con = banco.conexao();
            con.preparar(kGravarPareamento)
                .com(p.chave.cert_der, p.chave.chave_protegida, p.servidor_endereco,
                     p.servidor_impressao, p.servidor_nome, p.estacao_id)
                .executar();
        },
        kErrosRede);
}

// Uses consultar without kErrosRede, as clientes is not one of the network's tables. The result of
// passo needs no test because COUNT gives a row even when there are no clients.
Resultado<std::int64_t, ErroDados> contar_clientes(Banco& banco) {
    return consultar([&] {
        auto con = banco.conexao();
        auto contar = con.preparar(kContarClientes);
        contar.passo();
        return contar.inteiro(0);
    });
}

// This is the station's side, from rede_config; ler_versao_catalogo reads the office server's own
// version from sinc_versao.
Resultado<std::int64_t, ErroDados> versao_catalogo(Banco& banco) {
    return consultar([&]() -> Resultado<std::int64_t, ErroDados> {
        auto con = banco.conexao();
        auto ler = con.preparar(kVersaoCatalogoEstacao);
        if (!ler.passo()) return falha_de(ErroDados::consulta(kLinhaFaltando));
        return ler.inteiro(0);
    });
}

Resultado<bool, ErroDados> aplicar_catalogo(Banco& banco, std::string_view resposta,
                                            std::string_view impressao_servidor) {
    // The false argument makes the parser return a discarded value instead of throwing. Parsing
    // comes before the connection is taken, so an unreadable reply never holds the write lock.
    const auto valor = nlohmann::json::parse(resposta, nullptr, false);
    if (valor.is_discarded()) return falha_de(ErroDados::invalido(std::string(kPacoteIlegivel)));
    // The order of the tests matters: contains guards the [] after it, which on a const object
    // requires the key to exist. A missing or null catalogue is valid and leads only to the new
    // synchronisation time.
    const bool com_catalogo =
        valor.is_object() && valor.contains("catalogo") && !valor["catalogo"].is_null();
    return consultar([&]() -> Resultado<bool, ErroDados> {
        auto con = banco.conexao();
        // Immediate mode takes the write lock at once, so no other connection can change the role
        // or the server between the check below and the commit.
        Transacao transacao(con, Transacao::Modo::Imediata);
        // A pairing with another server, or leaving the network, may have landed since the pull
        // was sent: the reply then belongs to no office this computer serves.
        auto nossa = con.preparar(kEstacaoDoServidor);
        nossa.com(impressao_servidor);
        // Returning false is a success value, not an error. It leaves without confirmar, so the
        // transaction ends with nothing written.
        if (!nossa.passo()) return false;
        if (com_catalogo) {
            try {
                // The order counts: incoming users are written before missing ones are
                // deactivated, so a new active partner exists before a local one is switched off.
                // Each statement binds the whole reply as ?1 and picks its own part.
                for (std::string_view sql :
                     {kCatalogoLoja, kCatalogoUsuarios, kCatalogoDesativar, kCatalogoVersao})
                    con.preparar(sql).com(resposta).executar();
            } catch (const ErroSql& erro) {
                // Caught here so that a refusal of the catalogue's contents reads as Invalido;
                // errors from statements outside this try reach consultar and become its usual
                // ones. Returning skips confirmar, which also undoes the statements that had
                // already run.
                return falha_de(
                    ErroDados::invalido(std::string(kDadosRecusados) + erro.mensagem()));
            }
        }
        // Runs with or without a catalogue, so a station that is already up to date still records
        // the contact.
        con.preparar(kGravarUltimaSinc).executar();
        transacao.confirmar();
        return true;
    });
}

}  // namespace quorvel::dados
