/*
 * Shows the backup settings and archives as one status object, changes those settings, makes a
 * backup on request and switches the cloud copy on or off. The changing commands share a path:
 * read the arguments, check the user, do the work, append the audit entry, then build the status
 * afresh through situacao_backup. Settings are kept in the database, while the progress of a
 * running backup sits in a state shared through Estado. The cloud switches speak to the platform
 * before they write the local setting.
 */
#include "app/comandos/backup.hpp"

#include <nlohmann/json.hpp>

#include "app/estado/estado.hpp"
#include "app/servicos/auditar.hpp"
#include "app/servicos/autorizar.hpp"
#include "app/servicos/backup_local.hpp"
#include "app/servicos/backup_nuvem.hpp"
#include "backup/formato.hpp"
#include "backup/pastas.hpp"
#include "dados/backup.hpp"
#include "dominio/base64.hpp"
#include "dominio/json.hpp"
#include "dominio/texto.hpp"
#include "plataforma/sessao.hpp"
#include "so/arquivo_inteiro.hpp"
#include "so/arquivos_privados.hpp"

namespace quorvel::app {

namespace {

using dominio::ou_nulo;
using nlohmann::ordered_json;

// Compared with size(), so it counts bytes and not characters: a path of 500 bytes passes, one of
// 501 is refused.
constexpr std::size_t kMaximoBytesPastaExtra = 500;
constexpr const char* kArquivoTeste = ".teste-quorvel";

// The keys are what the screen reads, and ordered_json keeps them in the order they are set here.
ordered_json serializar_entrada(const backup::EntradaBackup& e) {
    ordered_json j;
    j["arquivo"] = e.caminho;
    j["nome"] = e.nome;
    j["local"] = e.local;
    j["criadoEm"] = e.criado_em;
    j["motivo"] = e.motivo;
    j["tamanho"] = e.tamanho;
    j["loja"] = e.loja;
    j["computador"] = e.computador;
    j["app"] = e.app;
    j["chaveId"] = e.chave_id;
    return j;
}

// Apart from the switch itself, each value goes through ou_nulo, so one that was never set still
// has its key in the answer.
ordered_json serializar_nuvem(const dados::ConfigNuvem& n) {
    ordered_json j;
    j["ativa"] = n.nuvem_ativa;
    j["texto"] = ou_nulo(n.nuvem_texto);
    j["por"] = ou_nulo(n.nuvem_por);
    j["em"] = ou_nulo(n.nuvem_em);
    j["ultimoEnvioEm"] = ou_nulo(n.nuvem_ultimo_envio_em);
    j["ultimoErro"] = ou_nulo(n.nuvem_ultimo_erro);
    return j;
}

// The extra folder made (private, 0700, like the default one: other accounts of the computer
// must not replace or delete the archives) and written to (a probe file, then removed): none, or
// the sentence. A folder that already exists keeps its mode.
Resultado<void> conferir_pasta_extra(const std::string& pasta) {
    const std::filesystem::path caminho(pasta);
    const std::vector<std::uint8_t> ok{'o', 'k'};
    // The probe is tried only once the folder is there. Creating a folder does not prove that it
    // can be written to, for it may have existed already on a disk mounted read-only.
    if (!so::criar_pasta_privada(caminho) ||
        !so::gravar_arquivo_inteiro(caminho / kArquivoTeste, ok))
        return falha("Não foi possível gravar em " + pasta + ". Confira se o disco está ligado.");
    // The write has already proved the point, so the result of the removal does not change the
    // answer.
    so::remover_arquivo(caminho / kArquivoTeste);
    return {};
}

}  // namespace

// Checks no permission itself: each command here passes its guard before calling it. A failed read
// of either settings row fails the whole status.
Resultado<ordered_json> situacao_backup(Estado& estado) {
    auto config = dados::ler_config_backup(*estado.banco);
    if (!config) return config.falha();
    auto nuvem = dados::ler_config_nuvem(*estado.banco);
    if (!nuvem) return nuvem.falha();
    EstadoBackup execucao;
    // If the run state cannot be read, the status goes out with a default EstadoBackup instead of
    // failing.
    if (auto lido = estado.estado_backup->ler()) execucao = *lido;

    ordered_json backups = ordered_json::array();
    ordered_json pasta_padrao = nullptr;
    // Without a data folder the archive list stays empty and `pastaPadrao` null, and `disponivel`
    // tells the screen why. The extra folder is not looked at either in that case.
    if (estado.pasta_dados) {
        const auto pasta = pasta_backups(*estado.pasta_dados);
        std::optional<std::filesystem::path> extra;
        if (config->pasta_extra) extra = std::filesystem::path(*config->pasta_extra);
        for (const auto& entrada : backup::listar_backups(pasta, extra))
            backups.push_back(serializar_entrada(entrada));
        pasta_padrao = backup::texto_do_caminho(pasta);
    }

    ordered_json j;
    j["disponivel"] = estado.pasta_dados.has_value();
    j["ativo"] = config->ativo;
    j["intervaloHoras"] = config->intervalo_horas;
    j["pastaPadrao"] = std::move(pasta_padrao);
    j["pastaExtra"] = ou_nulo(config->pasta_extra);
    j["chaveId"] = ou_nulo(config->chave_id);
    j["recuperacaoVistaEm"] = ou_nulo(config->recuperacao_vista_em);
    j["emAndamento"] = execucao.em_andamento;
    j["ultimoErro"] = ou_nulo(execucao.ultimo_erro);
    j["ultimoAviso"] = ou_nulo(execucao.ultimo_aviso);
    j["caixaDaRede"] = papel_atual(*estado.estado_rede) == PapelRede::caixa;
    j["backups"] = std::move(backups);
    j["nuvem"] = serializar_nuvem(*nuvem);
    return j;
}

RespostaComando backup_situacao(Aplicacao&, Estado& estado, const Argumentos& argumentos) {
    if (auto lidos = argumentos.ler(); !lidos) return lidos.falha();
    if (auto usuario = exigir_permissao(estado, dominio::Permissao::configurar_loja); !usuario)
        return usuario.falha();
    return situacao_backup(estado);
}

// The checks run from the cheapest to the one that touches the disk, and nothing is stored until
// all have passed.
RespostaComando backup_configurar(Aplicacao&, Estado& estado, const Argumentos& argumentos) {
    auto lidos = argumentos.ler(obrigatorio("ativo", ler_booleano()),
                                obrigatorio("intervaloHoras", ler_inteiro<std::uint32_t>()),
                                opcional("pastaExtra", ler_texto()));
    if (!lidos) return lidos.falha();
    const auto& [ativo, intervalo, pasta_digitada] = *lidos;

    auto usuario = exigir_escrita(estado, dominio::Permissao::configurar_loja);
    if (!usuario) return usuario.falha();
    // Only the refusal matters here: the folder itself is not used, but settings make no sense
    // where backups cannot be made.
    if (auto pasta_dados = pasta_dados_backup(estado); !pasta_dados) return pasta_dados.falha();
    // Both ends are allowed: 1 and 24 pass, 0 and 25 are refused.
    if (intervalo < 1 || intervalo > 24) return falha(std::string(kTextoIntervaloBackup));

    // Stays empty for null and for text that is blank once trimmed, which stores "no extra
    // folder". Typing "  /mnt/copia " stores "/mnt/copia".
    std::optional<std::string> pasta_extra;
    if (pasta_digitada) {
        std::string aparada = dominio::aparar(*pasta_digitada);
        if (!aparada.empty()) pasta_extra = std::move(aparada);
    }
    if (pasta_extra) {
        // A relative path such as "copia" would depend on the directory the program was started
        // from, so the first byte must be a slash.
        if (!pasta_extra->starts_with('/') || pasta_extra->size() > kMaximoBytesPastaExtra)
            return falha(std::string(kTextoPastaExtraIncompleta));
        // Tried before the settings are stored, so a disk that is unplugged leaves the earlier
        // settings in force.
        if (auto conferida = conferir_pasta_extra(*pasta_extra); !conferida)
            return conferida.falha();
    }
    if (auto gravado = dados::gravar_config_backup(*estado.banco, ativo, intervalo, pasta_extra);
        !gravado)
        return gravado.falha();

    nlohmann::json detalhe;
    detalhe["ativo"] = ativo;
    detalhe["intervalo_horas"] = intervalo;
    detalhe["pasta_extra"] = pasta_extra ? nlohmann::json(*pasta_extra) : nlohmann::json(nullptr);
    // The settings are already stored by now: a failure here is answered as an error but does not
    // undo them.
    if (auto auditado = auditar(estado, usuario->login, "backup_configurado", detalhe); !auditado)
        return auditado.falha();
    return situacao_backup(estado);
}

RespostaComando backup_fazer_agora(Aplicacao&, Estado& estado, const Argumentos& argumentos) {
    if (auto lidos = argumentos.ler(); !lidos) return lidos.falha();
    auto usuario = exigir_escrita(estado, dominio::Permissao::configurar_loja);
    if (!usuario) return usuario.falha();
    auto pasta_dados = pasta_dados_backup(estado);
    if (!pasta_dados) return pasta_dados.falha();

    // Marks the run for the status screen. The matching backup_terminou must follow on success and
    // on failure alike, so no return may be placed between the two.
    backup_comecou(*estado.estado_backup);
    auto feito = fazer_backup_local(*estado.banco, *pasta_dados, estado.computador,
                                    MotivoBackup::manual, estado.relogio, *estado.vez_do_backup);
    // Takes the whole result and comes before the failure check; otherwise a failed backup would
    // leave `emAndamento` true.
    backup_terminou(*estado.estado_backup, feito);
    if (!feito) return feito.falha();
    // Runs only after the local archive exists, since it sends that file. No result is checked, so
    // the command still succeeds on the strength of the local copy.
    enviar_backup_nuvem(*estado.banco, *estado.plataforma, feito->arquivo, MotivoBackup::manual);

    nlohmann::json detalhe;
    // Only the file name is audited, without its folder.
    detalhe["arquivo"] = feito->arquivo.filename().string();
    if (auto auditado = auditar(estado, usuario->login, "backup_manual", detalhe); !auditado)
        return auditado.falha();
    return situacao_backup(estado);
}

namespace {

// The partner, signed in, on a computer that holds the office's data.
Resultado<UsuarioSessao> exigir_socio_no_servidor(Estado& estado) {
    // Two separate checks: the permission comes first and yields the user, whose profile must then
    // be the partner's. Holding `configurar_loja` alone is not enough.
    auto usuario = exigir_escrita(estado, dominio::Permissao::configurar_loja);
    if (!usuario) return usuario.falha();
    if (auto socio = exigir_socio(usuario->perfil); !socio) return socio.falha();
    return usuario;
}

}  // namespace

// The local refusals come first, so the key is not even read for a user or computer that may not
// switch the cloud on.
RespostaComando backup_nuvem_ativar(Aplicacao&, Estado& estado, const Argumentos& argumentos) {
    if (auto lidos = argumentos.ler(); !lidos) return lidos.falha();
    auto usuario = exigir_socio_no_servidor(estado);
    if (!usuario) return usuario.falha();
    if (auto pasta = pasta_dados_backup(estado); !pasta) return pasta.falha();
    if (auto servidor = exigir_servidor_nuvem(estado); !servidor) return servidor.falha();

    auto chave = obter_chave_backup(*estado.banco);
    if (!chave) return chave.falha();
    auto dispositivo = plataforma::dispositivo_plataforma(*estado.plataforma);
    if (!dispositivo) return dispositivo.falha();
    // Computed from the very key being sent, so the `kid` and `chave` of the request agree; a
    // restore later checks the same pair.
    const std::string chave_id = backup::calcular_chave_id(*chave);
    // The body carries the backup key: it is never logged.
    const nlohmann::json pedido = {
        {"dispositivoId", *dispositivo},    {"versaoTexto", kVersaoTextoNuvem},
        {"usuarioApp", usuario->login},     {"kid", chave_id},
        {"chave", dominio::base64(*chave)},
    };
    // The platform is asked before the database is written: if it refuses or cannot be reached,
    // the local setting stays as it was.
    if (auto ativado =
            plataforma::chamar_funcao_plataforma(*estado.plataforma, "backup-ativar", pedido);
        !ativado)
        return ativado.falha();

    if (auto definido =
            dados::definir_nuvem(*estado.banco, true, kVersaoTextoNuvem, usuario->login);
        !definido)
        return definido.falha();
    // Records the key's id, which tells which key was handed over, and never the key itself.
    const nlohmann::json detalhe = {{"texto", kVersaoTextoNuvem}, {"chave_id", chave_id}};
    if (auto auditado = auditar(estado, usuario->login, "backup_nuvem_ativado", detalhe); !auditado)
        return auditado.falha();
    return situacao_backup(estado);
}

// Needs neither the data folder nor the backup key, unlike the activation: it only tells the
// platform to stop.
RespostaComando backup_nuvem_desativar(Aplicacao&, Estado& estado, const Argumentos& argumentos) {
    auto lidos = argumentos.ler(obrigatorio("excluir", ler_booleano()));
    if (!lidos) return lidos.falha();
    const auto& [excluir] = *lidos;
    auto usuario = exigir_socio_no_servidor(estado);
    if (!usuario) return usuario.falha();
    if (auto servidor = exigir_servidor_nuvem(estado); !servidor) return servidor.falha();

    auto dispositivo = plataforma::dispositivo_plataforma(*estado.plataforma);
    if (!dispositivo) return dispositivo.falha();
    // `excluir` travels with the request, as deleting the cloud copies is the platform's work; no
    // local archive is touched here.
    const nlohmann::json pedido = {{"dispositivoId", *dispositivo},
                                   {"versaoTexto", kVersaoTextoNuvem},
                                   {"usuarioApp", usuario->login},
                                   {"excluir", excluir}};
    if (auto desativado =
            plataforma::chamar_funcao_plataforma(*estado.plataforma, "backup-desativar", pedido);
        !desativado)
        return desativado.falha();

    // Writes the consent text's version and the login along with the false, so the row also tells
    // who switched it off.
    if (auto definido =
            dados::definir_nuvem(*estado.banco, false, kVersaoTextoNuvem, usuario->login);
        !definido)
        return definido.falha();
    const nlohmann::json detalhe = {{"texto", kVersaoTextoNuvem}};
    // The action's name keeps the two cases apart: true gives backup_nuvem_excluido, false gives
    // backup_nuvem_desativado.
    if (auto auditado =
            auditar(estado, usuario->login,
                    excluir ? "backup_nuvem_excluido" : "backup_nuvem_desativado", detalhe);
        !auditado)
        return auditado.falha();
    return situacao_backup(estado);
}

}  // namespace quorvel::app
