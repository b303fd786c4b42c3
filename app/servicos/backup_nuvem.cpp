/*
 * Sends a finished local archive to the platform in three steps: announce it, PUT its bytes to the
 * address the reply gives, and report it concluded. A failure at one step stops the later ones,
 * and the outcome is recorded in the database instead of being returned, because an upload must
 * not undo the local backup. The guards for commands are separate: one refuses stations, the other
 * decides in whose name a command acts. The sending function calls neither, so callers must do so
 * where needed.
 */
#include "app/servicos/backup_nuvem.hpp"

#include <nlohmann/json.hpp>

#include "app/servicos/autorizar.hpp"
#include "backup/formato.hpp"
#include "dados/backup.hpp"
#include "dados/usuarios.hpp"
#include "dominio/texto.hpp"
#include "integracoes/http.hpp"
#include "plataforma/sessao.hpp"
#include "so/arquivo_inteiro.hpp"

namespace quorvel::app {

namespace {

// Upper limit, in characters, of the error text stored after a failed upload.
constexpr std::size_t kLimiteErroNuvem = 400;
constexpr std::string_view kAtorInstalacao = "instalacao";

// The kind as the platform names it: the archive's, but "antes_atualizar" before an update.
std::string_view motivo_nuvem(MotivoBackup motivo) {
    return motivo == MotivoBackup::antes_de_atualizar ? "antes_atualizar" : texto_motivo(motivo);
}

// The PUT of the archive to the storage address; nothing of the platform's keys goes with it.
Resultado<void> transferir(const plataforma::ClientePlataforma& cliente, const std::string& url,
                           const std::vector<std::uint8_t>& bytes) {
    integracoes::PedidoHttp pedido;
    pedido.metodo = "PUT";
    pedido.url = url;
    pedido.cabecalhos = {{"content-type", "application/octet-stream"}};
    // The body is a second copy of the archive, so both are in memory during the transfer.
    pedido.corpo.assign(bytes.begin(), bytes.end());
    // Starts from the client's usual options and replaces just the total time, since an archive
    // takes longer than an ordinary call.
    auto opcoes = cliente.opcoes_http();
    opcoes.tempo_total = plataforma::kTempoTransferencia;
    auto resposta = integracoes::executar_http(pedido, opcoes);
    if (!resposta) return falha(std::string(plataforma::kTextoSemConexao));
    // Accepts 200 to 299; a redirect such as 302 counts as a failed upload, with its status kept
    // in the error.
    if (resposta->status < 200 || resposta->status > 299)
        return falha(plataforma::exibir_erro_plataforma(plataforma::ErroPlataforma::servidor(
            "envio", std::string(kTextoEnvioFalhou), resposta->status)));
    return {};
}

Resultado<void> enviar(dados::Banco& banco, plataforma::ClientePlataforma& cliente,
                       const std::filesystem::path& arquivo, std::string_view motivo) {
    // A larger archive is refused by its size, without reading it into memory.
    auto bytes = so::ler_arquivo_inteiro(arquivo, kMaximoBackupNuvem);
    if (!bytes && bytes.erro() == std::errc::file_too_large)
        return falha(std::string(kTextoBackupGrandeDemais));
    if (!bytes) return falha(std::string(kTextoLerBackupLocal));
    // Needed here just for its id, which the announcement carries; the archive is already
    // encrypted and is sent as it stands.
    auto chave = obter_chave_backup(banco);
    if (!chave) return chave.falha();
    auto dispositivo = plataforma::dispositivo_plataforma(cliente);
    if (!dispositivo) return dispositivo.falha();
    auto versao_schema = dados::ler_versao_schema(banco);
    if (!versao_schema) return falha(versao_schema.erro().texto());

    // Size and hash describe the archive's own bytes, as they will be transferred. They differ in
    // meaning from those in the archive's header, which describe the database copy inside it.
    const nlohmann::json inicio = {
        {"dispositivoId", *dispositivo},
        {"tamanho", static_cast<std::uint64_t>(bytes->size())},
        {"sha256", backup::sha256_hex(*bytes)},
        {"kid", backup::calcular_chave_id(*chave)},
        {"versaoApp", kVersaoAplicacao},
        {"versaoSchema", *versao_schema},
        {"motivo", motivo},
    };
    auto iniciado = plataforma::chamar_funcao_plataforma(cliente, "backup-iniciar", inicio);
    if (!iniciado) return iniciado.falha();
    // Both fields are taken before the transfer, so a reply that lacks either ends the upload with
    // no archive bytes sent.
    auto backup_id = campo_texto_resposta(*iniciado, "backupId");
    if (!backup_id) return backup_id.falha();
    auto url = campo_texto_resposta(*iniciado, "url");
    if (!url) return url.falha();
    // The address comes from the reply, so it is checked against the client's base before the
    // archive goes there.
    if (!plataforma::url_armazenamento_valida(cliente.base(), *url))
        return falha(std::string(plataforma::kTextoRespostaInesperada));

    if (auto enviado = transferir(cliente, *url, *bytes); !enviado) return enviado;

    // Sent after the transfer succeeded; the id from the first reply ties the two calls together.
    const nlohmann::json conclusao = {{"backupId", *backup_id}, {"dispositivoId", *dispositivo}};
    auto concluido = plataforma::chamar_funcao_plataforma(cliente, "backup-concluir", conclusao);
    if (!concluido) return concluido.falha();
    return {};
}

}  // namespace

Resultado<void> exigir_servidor_nuvem(Estado& estado) {
    if (papel_atual(*estado.estado_rede) == PapelRede::caixa)
        return falha(std::string(kTextoNuvemSoNoServidor));
    return {};
}

Resultado<std::string> ator_backup_nuvem(Estado& estado) {
    auto ha_usuarios = dados::contar_usuarios(*estado.banco);
    if (!ha_usuarios) return falha(ha_usuarios.erro().texto());
    // Before the first user exists nobody can sign in, so the installation itself is the actor and
    // no session is asked for.
    if (!*ha_usuarios) return std::string(kAtorInstalacao);
    // Once there are users, this permission and the partner profile are both required. The
    // permission is also on the list reserved to the server, so a station is refused here too.
    auto usuario = exigir_permissao(estado, dominio::Permissao::configurar_loja);
    if (!usuario) return usuario.falha();
    if (auto socio = exigir_socio(usuario->perfil); !socio) return socio.falha();
    return usuario->login;
}

Resultado<std::string> campo_texto_resposta(const nlohmann::json& resposta, std::string_view nome) {
    if (resposta.is_object()) {
        auto it = resposta.find(nome);
        // A missing, null or numeric field is refused with the general sentence, while an empty
        // string is accepted as text.
        if (it != resposta.end() && it->is_string()) return it->get<std::string>();
    }
    return falha(std::string(kTextoRespostaBackupInesperada));
}

void enviar_backup_nuvem(dados::Banco& banco, ClientePlataforma& plataforma,
                         const std::filesystem::path& arquivo, MotivoBackup motivo) {
    // The copy made just before a restore stays local, whatever the cloud setting.
    if (motivo == MotivoBackup::antes_de_restaurar) return;
    auto config = dados::ler_config_nuvem(banco);
    // A setting that cannot be read is treated as switched off: nothing is sent and no error is
    // recorded.
    if (!config || !config->nuvem_ativa) return;
    auto enviado = enviar(banco, plataforma, arquivo, motivo_nuvem(motivo));
    // A failure to record the outcome is dropped on purpose, since this function returns nothing
    // and the local archive already exists.
    if (enviado)
        (void)dados::registrar_envio_nuvem(banco);
    else
        (void)dados::registrar_erro_nuvem(
            banco, dominio::primeiros_caracteres(enviado.erro(), kLimiteErroNuvem));
}

}  // namespace quorvel::app
