#include "dados/backup.hpp"

#include <sqlite3.h>

#include <algorithm>
#include <limits>
#include <set>
#include <utility>

#include "dados/migracoes.hpp"
#include "dados/sqlite.hpp"
#include "dominio/texto.hpp"

namespace quorvel::dados {

namespace {

constexpr std::string_view kObjetosDoEsquema = R"(
SELECT type, name FROM sqlite_schema WHERE name NOT LIKE 'sqlite\_%' ESCAPE '\')";

constexpr std::string_view kMigracoesAplicadas = R"(
SELECT version, success, checksum FROM migracoes_aplicadas ORDER BY version)";

using Objetos = std::set<std::pair<std::string, std::string>>;

std::string coluna_texto(sqlite3_stmt* stmt, int coluna) {
    const auto* texto = reinterpret_cast<const char*>(sqlite3_column_text(stmt, coluna));
    return texto ? texto : "";
}

// Runs a read over a private connection, one call per row; false when it can't be prepared or
// stepped to its end.
template <typename PorLinha>
bool ler_linhas(sqlite3* db, std::string_view sql, PorLinha por_linha) {
    sqlite3_stmt* stmt = nullptr;
    if (sqlite3_prepare_v2(db, sql.data(), static_cast<int>(sql.size()), &stmt, nullptr) !=
        SQLITE_OK) {
        sqlite3_finalize(stmt);
        return false;
    }
    int rc;
    while ((rc = sqlite3_step(stmt)) == SQLITE_ROW)
        por_linha(stmt);
    sqlite3_finalize(stmt);
    return rc == SQLITE_DONE;
}

constexpr std::string_view kLerConfigBackup = R"(
SELECT ativo, intervalo_horas, pasta_extra, chave_id, recuperacao_vista_em
FROM backup_config WHERE id = 1)";

constexpr std::string_view kLerConfigNuvem = R"(
SELECT nuvem_ativa, nuvem_texto, nuvem_por, nuvem_em, nuvem_ultimo_envio_em, nuvem_ultimo_erro
FROM backup_config WHERE id = 1)";

constexpr std::string_view kLerChaveBackup = R"(
SELECT chave_protegida, chave_id FROM backup_config WHERE id = 1)";

constexpr std::string_view kGuardarChaveBackup = R"(
UPDATE backup_config SET chave_protegida = ?1, chave_id = ?2 WHERE id = 1)";

constexpr std::string_view kCriarChaveBackup = R"(
UPDATE backup_config SET chave_protegida = ?1, chave_id = ?2
WHERE id = 1 AND chave_protegida IS NULL)";

constexpr std::string_view kGravarConfigBackup = R"(
UPDATE backup_config SET ativo = ?1, intervalo_horas = ?2, pasta_extra = ?3 WHERE id = 1)";

constexpr std::string_view kRegistrarChaveVista = R"(
UPDATE backup_config SET recuperacao_vista_em = strftime('%Y-%m-%dT%H:%M:%fZ', 'now'),
    recuperacao_vista_por = ?1
WHERE id = 1)";

constexpr std::string_view kRegistrarEnvioNuvem = R"(
UPDATE backup_config SET nuvem_ultimo_envio_em = strftime('%Y-%m-%dT%H:%M:%fZ', 'now'),
    nuvem_ultimo_erro = NULL
WHERE id = 1)";

constexpr std::string_view kRegistrarErroNuvem = R"(
UPDATE backup_config SET nuvem_ultimo_erro = ?1 WHERE id = 1)";

constexpr std::string_view kDefinirNuvem = R"(
UPDATE backup_config SET nuvem_ativa = ?1, nuvem_texto = ?2, nuvem_por = ?3,
    nuvem_em = strftime('%Y-%m-%dT%H:%M:%fZ', 'now'), nuvem_ultimo_erro = NULL
WHERE id = 1)";

constexpr std::string_view kLerVersaoSchema = R"(
SELECT COALESCE(MAX(version), 0) FROM migracoes_aplicadas)";

constexpr std::string_view kCopiarBanco = R"(VACUUM INTO ?1)";

constexpr std::string_view kConferirIntegridade = R"(PRAGMA integrity_check)";

constexpr std::string_view kGatilhos[] = {"configuração do backup não pode ser apagada"};
constexpr MapaErros kErrosBackup{
    {}, kGatilhos, {}, "intervalo de 1 a 24 horas e pasta extra com até 500 letras"};

constexpr const char* kLinhaFaltando = "backup_config sem a linha 1";

}  // namespace

Resultado<ConfigBackup, ErroDados> ler_config_backup(Banco& banco) {
    return consultar(
        [&]() -> Resultado<ConfigBackup, ErroDados> {
            auto con = banco.conexao();
            auto ler = con.preparar(kLerConfigBackup);
            if (!ler.passo()) return falha_de(ErroDados::consulta(kLinhaFaltando));
            const std::int64_t intervalo = ler.inteiro(1);
            const bool cabe =
                intervalo >= 0 && intervalo <= std::numeric_limits<std::uint32_t>::max();
            return ConfigBackup{ler.texto_opcional(2), ler.texto_opcional(3), ler.texto_opcional(4),
                                cabe ? static_cast<std::uint32_t>(intervalo) : 4u,
                                ler.inteiro(0) == 1};
        },
        kErrosBackup);
}

Resultado<ConfigNuvem, ErroDados> ler_config_nuvem(Banco& banco) {
    return consultar(
        [&]() -> Resultado<ConfigNuvem, ErroDados> {
            auto con = banco.conexao();
            auto ler = con.preparar(kLerConfigNuvem);
            if (!ler.passo()) return falha_de(ErroDados::consulta(kLinhaFaltando));
            return ConfigNuvem{ler.inteiro(0) == 1,   ler.texto_opcional(1), ler.texto_opcional(2),
                               ler.texto_opcional(3), ler.texto_opcional(4), ler.texto_opcional(5)};
        },
        kErrosBackup);
}

Resultado<ChaveBackupGuardada, ErroDados> ler_chave_backup(Banco& banco) {
    return consultar(
        [&]() -> Resultado<ChaveBackupGuardada, ErroDados> {
            auto con = banco.conexao();
            auto ler = con.preparar(kLerChaveBackup);
            if (!ler.passo()) return falha_de(ErroDados::consulta(kLinhaFaltando));
            return ChaveBackupGuardada{ler.blob_opcional(0), ler.texto_opcional(1)};
        },
        kErrosBackup);
}

Resultado<void, ErroDados> guardar_chave_backup(Banco& banco,
                                                std::span<const std::uint8_t> protegida,
                                                std::string_view chave_id) {
    return consultar(
        [&] {
            auto con = banco.conexao();
            con.preparar(kGuardarChaveBackup).com(protegida, chave_id).executar();
        },
        kErrosBackup);
}

Resultado<bool, ErroDados> criar_chave_backup(Banco& banco, std::span<const std::uint8_t> protegida,
                                              std::string_view chave_id) {
    return consultar(
        [&] {
            auto con = banco.conexao();
            con.preparar(kCriarChaveBackup).com(protegida, chave_id).executar();
            return con.mudancas() == 1;
        },
        kErrosBackup);
}

Resultado<void, ErroDados> gravar_config_backup(Banco& banco, bool ativo,
                                                std::uint32_t intervalo_horas,
                                                const std::optional<std::string>& pasta_extra) {
    return consultar(
        [&] {
            auto con = banco.conexao();
            con.preparar(kGravarConfigBackup)
                .com(ativo, std::int64_t{intervalo_horas}, pasta_extra)
                .executar();
        },
        kErrosBackup);
}

Resultado<void, ErroDados> registrar_envio_nuvem(Banco& banco) {
    return consultar(
        [&] {
            auto con = banco.conexao();
            con.preparar(kRegistrarEnvioNuvem).executar();
        },
        kErrosBackup);
}

Resultado<void, ErroDados> registrar_chave_vista(Banco& banco, std::string_view login) {
    return consultar(
        [&] {
            auto con = banco.conexao();
            con.preparar(kRegistrarChaveVista).com(login).executar();
        },
        kErrosBackup);
}

Resultado<void, ErroDados> registrar_erro_nuvem(Banco& banco, std::string_view erro) {
    return consultar(
        [&] {
            auto con = banco.conexao();
            con.preparar(kRegistrarErroNuvem).com(erro).executar();
        },
        kErrosBackup);
}

Resultado<void, ErroDados> definir_nuvem(Banco& banco, bool ativa, std::string_view texto,
                                         std::string_view login) {
    return consultar(
        [&] {
            auto con = banco.conexao();
            con.preparar(kDefinirNuvem).com(ativa, texto, login).executar();
        },
        kErrosBackup);
}

Resultado<std::int64_t, ErroDados> ler_versao_schema(Banco& banco) {
    return consultar([&] {
        auto con = banco.conexao();
        auto ler = con.preparar(kLerVersaoSchema);
        ler.passo();
        return ler.inteiro(0);
    });
}

Resultado<void, ErroDados> copiar_banco(Banco& banco, const std::filesystem::path& destino) {
    const std::string caminho = destino.string();
    if (!dominio::utf8_valido(caminho))
        return falha_de(ErroDados::invalido("caminho do backup inválido"));
    return consultar([&] {
        auto con = banco.conexao();
        con.preparar(kCopiarBanco).com(caminho).executar();
    });
}

Resultado<void, ErroDados> conferir_integridade(const std::filesystem::path& arquivo) {
    sqlite3* db = nullptr;
    const int aberto = sqlite3_open_v2(arquivo.c_str(), &db, SQLITE_OPEN_READONLY, nullptr);
    if (aberto != SQLITE_OK) {
        std::string causa = db ? sqlite3_errmsg(db) : sqlite3_errstr(aberto);
        sqlite3_close_v2(db);
        return falha_de(ErroDados::abrir(causa));
    }
    sqlite3_stmt* stmt = nullptr;
    std::optional<std::string> achado;
    int rc = sqlite3_prepare_v2(db, kConferirIntegridade.data(),
                                static_cast<int>(kConferirIntegridade.size()), &stmt, nullptr);
    if (rc == SQLITE_OK) rc = sqlite3_step(stmt);
    if (rc == SQLITE_ROW) {
        const auto* texto = reinterpret_cast<const char*>(sqlite3_column_text(stmt, 0));
        achado = texto ? texto : "";
    }
    std::string causa = sqlite3_errmsg(db);
    sqlite3_finalize(stmt);
    if (!achado) {
        sqlite3_close_v2(db);
        return falha_de(ErroDados::consulta(causa));
    }
    if (sqlite3_close(db) != SQLITE_OK) {
        sqlite3_close_v2(db);
        return falha_de(ErroDados::consulta("não foi possível fechar a cópia"));
    }
    if (*achado != "ok") return falha_de(ErroDados::invalido("banco danificado: " + *achado));
    return {};
}

Resultado<void, ErroDados> conferir_estrutura(const std::filesystem::path& arquivo,
                                              base::Relogio& relogio) {
    const auto outra = [] { return falha_de(ErroDados::invalido("banco de outra estrutura")); };
    const auto migracoes = migracoes_do_programa();

    sqlite3* db = nullptr;
    if (int aberto = sqlite3_open_v2(arquivo.c_str(), &db, SQLITE_OPEN_READONLY, nullptr);
        aberto != SQLITE_OK) {
        std::string causa = db ? sqlite3_errmsg(db) : sqlite3_errstr(aberto);
        sqlite3_close_v2(db);
        return falha_de(ErroDados::abrir(causa));
    }
    Objetos presentes;
    bool lidos = ler_linhas(db, kObjetosDoEsquema, [&](sqlite3_stmt* stmt) {
        presentes.emplace(coluna_texto(stmt, 0), coluna_texto(stmt, 1));
    });
    // Versions 1, 2, … in order, each whole and with this program's text.
    std::int64_t versao = 0;
    bool registro_certo = true;
    lidos = lidos && ler_linhas(db, kMigracoesAplicadas, [&](sqlite3_stmt* stmt) {
                const std::int64_t v = sqlite3_column_int64(stmt, 0);
                if (!registro_certo || v != versao + 1 ||
                    v > static_cast<std::int64_t>(migracoes.size()) ||
                    sqlite3_column_int64(stmt, 1) != 1) {
                    registro_certo = false;
                    return;
                }
                const auto* blob = static_cast<const std::uint8_t*>(sqlite3_column_blob(stmt, 2));
                const auto checksum = checksum_migracao(migracoes[static_cast<std::size_t>(v - 1)]);
                registro_certo =
                    blob != nullptr && std::equal(checksum.begin(), checksum.end(), blob,
                                                  blob + sqlite3_column_bytes(stmt, 2));
                versao = v;
            });
    sqlite3_close_v2(db);
    if (!lidos || !registro_certo || versao < 1) return outra();

    // What this program's migrations up to that version make, in a database of their own.
    auto modelo = abrir_banco_memoria(relogio, migracoes.first(static_cast<std::size_t>(versao)));
    if (!modelo) return modelo.falha();
    auto esperados = consultar([&] {
        Objetos objetos;
        auto con = (*modelo)->conexao();
        auto ler = con.preparar(kObjetosDoEsquema);
        while (ler.passo())
            objetos.emplace(ler.texto(0), ler.texto(1));
        return objetos;
    });
    if (!esperados) return esperados.falha();
    if (!std::includes(presentes.begin(), presentes.end(), esperados->begin(), esperados->end()))
        return outra();
    return {};
}

}  // namespace quorvel::dados
