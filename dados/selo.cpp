/*
 * Computes a keyed seal for each user row, stores it and compares it again at start-up.
 * conferir_selo_usuarios takes the key from its file or makes one, caches it in Banco, then either
 * compares the stored seals or, when the database records another key, reseals the whole table.
 * Later writes reach the cached key through selar_na_transacao, which does nothing until a key is
 * cached. Sealing and comparing share ler_linhas_selo and calcular_selo, so both see the same
 * columns in the same form. SQL failures travel as ErroSql up to consultar, which turns them into
 * ErroDados.
 */
#include "dados/selo.hpp"

#include <openssl/crypto.h>
#include <openssl/rand.h>

#include <algorithm>
#include <nlohmann/json.hpp>
#include <utility>

#include "cofre/cofre.hpp"
#include "dados/auditoria.hpp"
#include "dados/sqlite.hpp"
#include "dominio/hash.hpp"
#include "dominio/json.hpp"
#include "dominio/texto.hpp"
#include "so/arquivo_inteiro.hpp"

namespace quorvel::dados {

namespace {

// Names what the seal is for; every stored seal depends on it, so it never changes.
constexpr std::string_view kRotuloSelo = "quorvel-selo-usr";
// Stops the build when an edit changes the label's length; an edit that keeps 16 characters still
// passes, and would invalidate the stored seals.
static_assert(kRotuloSelo.size() == 16);

// A NULL ?1 selects every user, so one statement serves both uses. ler_linhas_selo reads the
// columns by position, so their order here must match its indices.
constexpr std::string_view kLerUsuariosSelo = R"(
SELECT id, login, perfil, senha_hash, ativo, selo, permissoes
FROM usuarios WHERE ?1 IS NULL OR id = ?1 ORDER BY id)";

constexpr std::string_view kGravarSelo = R"(
UPDATE usuarios SET selo = ?2 WHERE id = ?1)";

constexpr std::string_view kLerChaveId = R"(
SELECT chave_id FROM selo_usuarios WHERE id = 1)";

constexpr std::string_view kContarSelados = R"(
SELECT COUNT(*) FROM usuarios WHERE selo IS NOT NULL)";

// The table holds a single row with id 1: the first call inserts it, later ones replace its
// chave_id.
constexpr std::string_view kGravarChaveId = R"(
INSERT INTO selo_usuarios (id, chave_id) VALUES (1, ?1)
ON CONFLICT(id) DO UPDATE SET chave_id = excluded.chave_id)";

// Wipes a buffer that held key material when it goes away.
struct Apagar {
    // Held by reference: declare the guard after the buffer it names, so that it is destroyed
    // first, while the buffer still exists.
    dominio::Bytes& bytes;
    ~Apagar() {
        // OPENSSL_cleanse rather than memset, which the compiler may drop for memory about to be
        // freed.
        if (!bytes.empty()) OPENSSL_cleanse(bytes.data(), bytes.size());
    }
};

// The whole content of the key file when it is a regular file of 1 to the vault's largest
// protected size; none otherwise (missing, unreadable, empty, too large).
std::optional<dominio::Bytes> ler_arquivo_chave(const std::filesystem::path& caminho) {
    auto lido = so::ler_arquivo_inteiro(caminho, cofre::kMaximoProtegido);
    if (!lido || lido->empty()) return std::nullopt;
    return std::move(*lido);
}

// The key the file holds, when it opens as a 32-byte secret.
std::optional<ChaveSelo> abrir_chave(const std::filesystem::path& caminho) {
    auto protegido = ler_arquivo_chave(caminho);
    if (!protegido) return std::nullopt;
    auto aberto = cofre::abrir_do_cofre(*protegido);
    if (!aberto) return std::nullopt;
    // From here on each return wipes the opened secret, including the one for a wrong size.
    Apagar apagar{*aberto};
    if (aberto->size() != ChaveSelo{}.size()) return std::nullopt;
    ChaveSelo chave;
    std::copy(aberto->begin(), aberto->end(), chave.begin());
    return chave;
}

// A new random key, protected and written to the file; none when any step fails.
std::optional<ChaveSelo> criar_chave(const std::filesystem::path& caminho) {
    ChaveSelo chave;
    // RAND_bytes answers 1 only on success; with any other answer the array can't be used as a
    // key.
    if (RAND_bytes(chave.data(), static_cast<int>(chave.size())) != 1) return std::nullopt;
    // The key is protected before it is written, so its plain bytes never go to the file.
    auto protegido = cofre::guardar_no_cofre(chave);
    // Written whole: a reader finds either the old key file or the new one.
    if (!protegido || !so::gravar_arquivo_inteiro(caminho, *protegido)) {
        // A key that was not stored is discarded: seals made with it could not be checked after
        // the next start.
        OPENSSL_cleanse(chave.data(), chave.size());
        return std::nullopt;
    }
    return chave;
}

// An empty id is bound as NULL and selects every user. A NULL in one of the first five columns
// throws ErroSql, while a NULL seal or permission list is a valid state and stays empty.
std::vector<LinhaSelo> ler_linhas_selo(Conexao& con, std::optional<std::int64_t> id) {
    auto ler = con.preparar(kLerUsuariosSelo);
    ler.com(id);
    std::vector<LinhaSelo> linhas;
    while (ler.passo()) {
        LinhaSelo linha;
        linha.id = ler.inteiro(0);
        linha.login = ler.texto(1);
        linha.perfil = ler.texto(2);
        linha.senha_hash = ler.texto(3);
        linha.ativo = ler.inteiro(4) != 0;
        linha.selo = ler.texto_opcional(5);
        linha.permissoes = ler.texto_opcional(6);
        linhas.push_back(std::move(linha));
    }
    return linhas;
}

void auditar_check(Banco& banco, std::string_view computador, const EstadoSelo& estado) {
    nlohmann::json detalhe;
    if (estado.tipo == EstadoSelo::Tipo::Violados) {
        detalhe["selos"] = "violados";
        detalhe["usuarios"] = estado.violados;
    } else {
        detalhe["selos"] = "refeitos";
    }
    // The check never stops the start: when the entry can't be appended, the state the check
    // answers is all that is left of it.
    if (auto registrado = registrar_auditoria(banco, "sistema", computador, "selo_usuarios",
                                              dominio::json_compacto(detalhe));
        !registrado)
        return;
}

// Every seal and the key's identification change together or not at all.
Resultado<void, ErroDados> selar_todos_com_chave(Banco& banco, const ChaveSelo& chave) {
    // Derived from the same key that seals the rows below; if the two differed, the next check
    // would compare the seals with the wrong key.
    const std::string identificacao = identificar_chave_selo(chave);
    return consultar([&] {
        auto con = banco.conexao();
        // Takes the write lock before the rows are read, so no other connection can change a
        // sealed column between the read and the new seal.
        Transacao transacao(con, Transacao::Modo::Imediata);
        selar_linhas(con, chave, std::nullopt);
        con.preparar(kGravarChaveId).com(identificacao).executar();
        transacao.confirmar();
    });
}

// Steps of the check that use the database, with the key in hand.
Resultado<EstadoSelo, ErroDados> comparar_ou_refazer(Banco& banco, const ChaveSelo& chave) {
    const std::string identificacao = identificar_chave_selo(chave);
    // The result has two levels: a failed query is a failure, while a database with no recorded
    // key is a success holding nothing. Each lambda gives its connection back on return, before
    // the next one takes its own.
    auto guardada = consultar([&]() -> std::optional<std::string> {
        auto con = banco.conexao();
        auto ler = con.preparar(kLerChaveId);
        if (!ler.passo()) return std::nullopt;
        return ler.texto(0);
    });
    if (!guardada) return guardada.falha();
    auto selados = consultar([&] {
        auto con = banco.conexao();
        auto contar = con.preparar(kContarSelados);
        // COUNT(*) without grouping gives one row even for an empty table, so the answer of passo
        // needs no test.
        contar.passo();
        return contar.inteiro(0);
    });
    if (!selados) return selados.falha();

    // The recorded key is the one in hand, so a seal that differs means an altered row, not a
    // changed key. Nothing is rewritten here, which keeps the evidence in place.
    if (*guardada && **guardada == identificacao) {
        auto linhas = ler_usuarios_selo(banco, std::nullopt);
        if (!linhas) return linhas.falha();
        EstadoSelo estado;
        for (const auto& linha : *linhas)
            if (!selo_confere(chave, linha)) estado.violados.push_back(linha.id);
        // A table without users has no violations and counts as Intacto.
        estado.tipo =
            estado.violados.empty() ? EstadoSelo::Tipo::Intacto : EstadoSelo::Tipo::Violados;
        return estado;
    }

    // Reached when no key is recorded or another one is: the old seals can't be checked, so they
    // are all replaced.
    if (auto refeitos = selar_todos_com_chave(banco, chave); !refeitos) return refeitos.falha();
    // Uses the count taken before resealing, since afterwards every row has a seal. With 5 users,
    // 3 of them sealed before, the answer is Refeito; with none sealed it is Novo.
    return EstadoSelo{*selados > 0 ? EstadoSelo::Tipo::Refeito : EstadoSelo::Tipo::Novo, {}};
}

}  // namespace

std::optional<ChaveSelo> chave_selo_em_memoria(const Banco& banco) {
    return banco.chave_selo();
}

// Builds one text from the label, a format mark and the columns, then hashes it with the key. Id
// 7, login "Ana", profile "p", hash "h", active and no permission list give
// "quorvel-selo-usr|v1|7|ana|p|h|1". Changing the order, a separator or the case rule invalidates
// every stored seal.
std::string calcular_selo(const ChaveSelo& chave, std::int64_t id, std::string_view login,
                          std::string_view perfil, std::string_view senha_hash, bool ativo,
                          std::optional<std::string_view> permissoes) {
    std::string mensagem(kRotuloSelo);
    mensagem += "|v1|";
    mensagem += std::to_string(id);
    mensagem += '|';
    mensagem += dominio::minusculas(login);
    mensagem += '|';
    mensagem += perfil;
    mensagem += '|';
    mensagem += senha_hash;
    mensagem += ativo ? "|1" : "|0";
    // An absent list adds nothing, while an empty one still adds "|acessos:", so the two states
    // have different seals.
    if (permissoes) {
        mensagem += "|acessos:";
        mensagem += *permissoes;
    }
    return dominio::hex(dominio::hmac_sha256(chave, dominio::bytes_de(mensagem)));
}

bool selo_confere(const ChaveSelo& chave, const LinhaSelo& linha) {
    // A row without a seal counts as altered, so clearing the column does not get round the check.
    if (!linha.selo) return false;
    const std::string esperado = calcular_selo(
        chave, linha.id, linha.login, linha.perfil, linha.senha_hash, linha.ativo,
        linha.permissoes ? std::optional<std::string_view>(*linha.permissoes) : std::nullopt);
    // The lengths are compared first, so the constant-time comparison gets two texts of equal
    // size; the expected one has 64 characters for any row.
    return linha.selo->size() == esperado.size() &&
           dominio::iguais_tempo_constante(dominio::bytes_de(*linha.selo),
                                           dominio::bytes_de(esperado));
}

std::string identificar_chave_selo(const ChaveSelo& chave) {
    const auto resumo = dominio::sha256(chave);
    // Half of the 32-byte digest, giving 32 hexadecimal characters. The digest can't be turned
    // back into the key, so it can be kept beside the rows.
    return dominio::hex(std::span<const std::uint8_t>(resumo.data(), 16));
}

Resultado<std::vector<LinhaSelo>, ErroDados> ler_usuarios_selo(Banco& banco,
                                                               std::optional<std::int64_t> id) {
    return consultar([&] {
        auto con = banco.conexao();
        return ler_linhas_selo(con, id);
    });
}

void selar_linhas(Conexao& con, const ChaveSelo& chave, std::optional<std::int64_t> id) {
    // The rows are copied out and the SELECT is finalized before the first UPDATE, so the table is
    // not modified under an open read.
    std::vector<LinhaSelo> linhas = ler_linhas_selo(con, id);
    for (const auto& linha : linhas) {
        const std::string selo = calcular_selo(
            chave, linha.id, linha.login, linha.perfil, linha.senha_hash, linha.ativo,
            linha.permissoes ? std::optional<std::string_view>(*linha.permissoes) : std::nullopt);
        con.preparar(kGravarSelo).com(linha.id, selo).executar();
    }
}

void selar_na_transacao(const Banco& banco, Conexao& con, std::int64_t id) {
    auto chave = chave_selo_em_memoria(banco);
    if (!chave) return;
    // Runs on the caller's connection, so it reads the columns as just written and not yet
    // committed. Call it after the last change to a sealed column.
    selar_linhas(con, *chave, id);
    OPENSSL_cleanse(chave->data(), chave->size());
}

Resultado<void, ErroDados> refazer_selos(Banco& banco, const ChaveSelo& chave,
                                         std::optional<std::int64_t> id) {
    return consultar([&] {
        auto con = banco.conexao();
        // The key's recorded identification is not touched here, so the key must be the one
        // already recorded; rows sealed with another would be reported as altered by the next
        // check.
        Transacao transacao(con, Transacao::Modo::Imediata);
        selar_linhas(con, chave, id);
        transacao.confirmar();
    });
}

Resultado<void, ErroDados> refazer_selo_usuario(Banco& banco, std::int64_t id) {
    auto chave = chave_selo_em_memoria(banco);
    if (!chave) return {};
    return refazer_selos(banco, *chave, id);
}

std::optional<ChaveSelo> carregar_chave_selo(const std::filesystem::path& pasta_dados) {
    const auto caminho = pasta_dados / kArquivoChaveSelo;
    auto chave = abrir_chave(caminho);
    // The new file replaces one that did not open. Its key has another identification, which makes
    // the check reseal every row.
    if (!chave) chave = criar_chave(caminho);
    return chave;
}

Resultado<void, ErroDados> adotar_chave_selo(Banco& banco, const ChaveSelo& chave) {
    // The key file is not written here. For the next check to find the rows intact, the same key
    // must also be the one in the data folder.
    banco.definir_chave_selo(chave);
    return selar_todos_com_chave(banco, chave);
}

EstadoSelo conferir_selo_usuarios(Banco& banco, const std::filesystem::path& pasta_dados,
                                  std::string_view computador) {
    auto chave = carregar_chave_selo(pasta_dados);
    if (!chave) return {EstadoSelo::Tipo::Refeito, {}};
    // Cached before the comparison, so that later writes can seal their rows even when the
    // comparison fails.
    banco.definir_chave_selo(*chave);

    auto estado = comparar_ou_refazer(banco, *chave);
    // Wiped before the result is examined, so the failure return is covered too; the copy cached
    // in Banco stays.
    OPENSSL_cleanse(chave->data(), chave->size());
    if (!estado) return {EstadoSelo::Tipo::Refeito, {}};
    // Intacto and Novo are ordinary outcomes and leave no audit entry.
    if (estado->tipo == EstadoSelo::Tipo::Violados || estado->tipo == EstadoSelo::Tipo::Refeito)
        auditar_check(banco, computador, *estado);
    return std::move(estado).valor();
}

}  // namespace quorvel::dados
