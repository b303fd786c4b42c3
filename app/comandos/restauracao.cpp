/*
 * Restores a backup archive or shows the recovery text of the backup key, both behind the same
 * gates: exigir_socio_com_pasta for permission, profile and data folder, then conferir_senha for
 * the password. A restore then picks its key, stages the archive, audits, and only at the end asks
 * for the restart. Showing the key records and audits the viewing before the text is built. A
 * failing step ends the command with its own failure, so later steps rely on the earlier ones.
 */
#include "app/comandos/restauracao.hpp"

#include <sodium.h>

#include <nlohmann/json.hpp>

#include "app/estado/aplicacao.hpp"
#include "app/estado/estado.hpp"
#include "app/servicos/auditar.hpp"
#include "app/servicos/autenticacao.hpp"
#include "app/servicos/autorizar.hpp"
#include "app/servicos/backup_local.hpp"
#include "app/servicos/restauracao.hpp"
#include "backup/formato.hpp"
#include "dados/backup.hpp"
#include "dominio/texto.hpp"
#include "so/arquivos.hpp"

namespace quorvel::app {

namespace {

using dominio::Permissao;

constexpr std::string_view kTextoSenhaIncorreta = "Senha incorreta.";

// The key is wiped whatever way the command leaves.
struct ChaveApagada {
    backup::Chave chave{};
    // sodium_memzero is used because a compiler may drop a plain memset on an object that is about
    // to die.
    ~ChaveApagada() { sodium_memzero(chave.data(), chave.size()); }
};

// The partner, signed in, outside the demonstration.
Resultado<UsuarioSessao> exigir_socio_com_pasta(Estado& estado) {
    // The order decides which refusal the user sees: permission, then profile, then folder. The
    // folder found here is dropped; backup_restaurar dereferences estado.pasta_dados itself, so
    // this check must come before that.
    auto usuario = exigir_permissao(estado, Permissao::configurar_loja);
    if (!usuario) return usuario.falha();
    if (auto socio = exigir_socio(usuario->perfil); !socio) return socio.falha();
    if (auto pasta = pasta_dados_backup(estado); !pasta) return pasta.falha();
    return usuario;
}

// The partner's password typed again (a wrong one counts as a failed attempt).
Resultado<void> conferir_senha(Aplicacao& app, Estado& estado, const UsuarioSessao& usuario,
                               std::string_view senha) {
    // The login comes from the session and not from the arguments, so the password is tested
    // against the user who is signed in. Only success or failure is passed on.
    auto autenticado = autenticar(estado, usuario.login, senha, Permissao::configurar_loja,
                                  kTextoSenhaIncorreta, app.servicos.numero_suporte);
    if (!autenticado) return autenticado.falha();
    return {};
}

// The key that is to open the archive: the office's, or the one the recovery text gives.
Resultado<void> escolher_chave(Estado& estado, const std::optional<std::string>& recuperacao,
                               backup::Chave& chave) {
    // A null argument becomes an empty string and one made of blanks is trimmed to empty, so both
    // select the office's key. Text with anything else in it must parse; there is no falling back
    // to the office's key.
    const std::string texto = recuperacao ? dominio::aparar(*recuperacao) : std::string();
    if (texto.empty()) {
        auto do_escritorio = obter_chave_backup(*estado.banco);
        if (!do_escritorio) return do_escritorio.falha();
        chave = *do_escritorio;
        // The result object still holds its own copy after the assignment and the caller's
        // ChaveApagada covers only `chave`, so this copy is wiped separately.
        sodium_memzero(do_escritorio->data(), do_escritorio->size());
        return {};
    }
    auto lida = backup::ler_chave_recuperacao(texto);
    if (!lida)
        return falha(backup::exibir_erro_backup(backup::ErroBackup::ChaveRecuperacaoInvalida));
    chave = *lida;
    sodium_memzero(lida->data(), lida->size());
    return {};
}

}  // namespace

RespostaComando backup_restaurar(Aplicacao& app, Estado& estado, const Argumentos& argumentos) {
    auto lidos = argumentos.ler(obrigatorio("arquivo", ler_texto()),
                                opcional("chaveRecuperacao", ler_texto()),
                                obrigatorio("senha", ler_texto()));
    if (!lidos) return lidos.falha();
    const auto& [arquivo, recuperacao, senha] = *lidos;

    auto usuario = exigir_socio_com_pasta(estado);
    if (!usuario) return usuario.falha();
    // The role may have changed since the guard read it.
    if (papel_atual(*estado.estado_rede) == PapelRede::caixa)
        return falha(std::string(kTextoRestaurarNaEstacao));
    if (auto conferida = conferir_senha(app, estado, *usuario, senha); !conferida)
        return conferida.falha();

    // Looked at only after the password has passed. The extension is compared with its case, so
    // "a.kxbk" goes on and "a.KXBK" is refused; a folder or an absent path gets the same sentence.
    const std::filesystem::path caminho(arquivo);
    if (caminho.extension() != ".kxbk" || !so::e_arquivo(caminho))
        return falha(std::string(kTextoEscolhaArquivoBackup));
    // escolher_chave fills this member by reference, so the key lands directly in storage that is
    // wiped on each return below.
    ChaveApagada chave;
    if (auto escolhida = escolher_chave(estado, recuperacao, chave.chave); !escolhida)
        return escolhida.falha();

    // The manifest describes the archive, not this computer: the audit detail takes the shop, the
    // computer and the creation time from it.
    auto manifesto =
        preparar_restauracao(estado, app.arquivos, *estado.pasta_dados, caminho, chave.chave);
    if (!manifesto) return manifesto.falha();
    const nlohmann::json detalhe = {{"arquivo", arquivo},
                                    {"computador", manifesto->computador},
                                    {"criado_em", manifesto->criado_em},
                                    {"loja", manifesto->loja}};
    // When the audit fails the restore stays staged for the next start, without a restart now.
    // Also noted for the restored office's own log, which the next start completes.
    if (auto auditado = auditar_restauracao(estado, *estado.pasta_dados, usuario->login,
                                            "backup_restaurado", detalhe);
        !auditado)
        return auditado.falha();
    // Last on purpose: it is reached only with the archive staged and the audit written, and the
    // earlier returns leave the program running.
    app.reinicio.reiniciar();
    return nlohmann::ordered_json(nullptr);
}

RespostaComando backup_chave_recuperacao(Aplicacao& app, Estado& estado,
                                         const Argumentos& argumentos) {
    auto lidos = argumentos.ler(obrigatorio("senha", ler_texto()));
    if (!lidos) return lidos.falha();
    const auto& [senha] = *lidos;

    auto usuario = exigir_socio_com_pasta(estado);
    if (!usuario) return usuario.falha();
    if (auto conferida = conferir_senha(app, estado, *usuario, senha); !conferida)
        return conferida.falha();
    auto do_escritorio = obter_chave_backup(*estado.banco);
    if (!do_escritorio) return do_escritorio.falha();
    ChaveApagada chave{*do_escritorio};
    sodium_memzero(do_escritorio->data(), do_escritorio->size());

    // Recording and auditing come before the text is formatted, so a failure in either one means
    // that the key is not shown.
    if (auto registrado = dados::registrar_chave_vista(*estado.banco, usuario->login); !registrado)
        return falha(registrado.erro().texto());
    // The audit names the key by this id; the key itself goes only into the reply, beside the same
    // id.
    const std::string chave_id = backup::calcular_chave_id(chave.chave);
    if (auto auditado =
            auditar(estado, usuario->login, "backup_chave_vista", {{"chave_id", chave_id}});
        !auditado)
        return auditado.falha();

    nlohmann::ordered_json resposta;
    resposta["chave"] = backup::formatar_chave_recuperacao(chave.chave);
    resposta["id"] = chave_id;
    return resposta;
}

}  // namespace quorvel::app
