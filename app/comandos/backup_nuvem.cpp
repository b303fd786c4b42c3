/*
 * Brings an office's data back from its cloud copy in steps: a code is sent to the phone,
 * confirming it returns the list of copies, and one of them is then restored. The restore reads
 * size, key and address from the platform's reply, downloads the archive into memory, checks its
 * size and hash, and stages it through a temporary file. The restart comes last, after the audit
 * entry. A separate command cancels the human confirmation that precedes the code.
 */
#include "app/comandos/backup_nuvem.hpp"

#include <sodium.h>

#include <filesystem>
#include <nlohmann/json.hpp>
#include <system_error>

#include "app/estado/aplicacao.hpp"
#include "app/estado/estado.hpp"
#include "app/servicos/auditar.hpp"
#include "app/servicos/backup_local.hpp"
#include "app/servicos/backup_nuvem.hpp"
#include "app/servicos/captcha.hpp"
#include "app/servicos/restauracao.hpp"
#include "backup/formato.hpp"
#include "dominio/base64.hpp"
#include "dominio/texto.hpp"
#include "dominio/uuid.hpp"
#include "integracoes/http.hpp"
#include "plataforma/celular.hpp"
#include "plataforma/codigos.hpp"
#include "plataforma/sessao.hpp"
#include "so/arquivo_inteiro.hpp"
#include "so/arquivos_privados.hpp"

namespace quorvel::app {

namespace {

using nlohmann::ordered_json;

// The refusals every cloud command makes first, in this order; the actor.
Resultado<std::string> exigir_nuvem(Estado& estado) {
    if (auto pasta = pasta_dados_backup(estado); !pasta) return pasta.falha();
    if (auto servidor = exigir_servidor_nuvem(estado); !servidor) return servidor.falha();
    // Gives the name under which the restore is later audited; the other commands use it only as a
    // check.
    return ator_backup_nuvem(estado);
}

// Bytes that are wiped whatever way the command leaves.
struct BytesApagados {
    std::vector<std::uint8_t> bytes;
    // sodium_memzero is used because a plain memset on memory about to be freed may be dropped by
    // the optimiser.
    ~BytesApagados() { sodium_memzero(bytes.data(), bytes.size()); }
};

// Holds the archive key for the length of a restore and wipes it on every return. Pass the inner
// key by reference: a copy would not be wiped.
struct ChaveApagada {
    backup::Chave chave{};
    ~ChaveApagada() { sodium_memzero(chave.data(), chave.size()); }
};

// What backup-restaurar gives before the download.
struct CopiaAnunciada {
    std::uint64_t tamanho = 0;
    std::string url;
};

// Reads the reply's size, key, key id and address, in this order; the key goes to `chave`.
Resultado<CopiaAnunciada> ler_copia(const nlohmann::json& r, backup::Chave& chave) {
    const std::string inesperada(kTextoRespostaBackupInesperada);
    CopiaAnunciada copia;
    if (!r.is_object()) return falha(inesperada);
    // Whole and not negative (nlohmann reads those as unsigned), at most the cloud's limit.
    auto tamanho = r.find("tamanho");
    // The type is tested before the value is read. A JSON 12 passes, while -1, 12.0 and "12" are
    // refused. The limit matters because the whole archive is held in memory.
    if (tamanho == r.end() || !tamanho->is_number_unsigned() ||
        tamanho->get<std::uint64_t>() > kMaximoBackupNuvem)
        return falha(inesperada);
    copia.tamanho = tamanho->get<std::uint64_t>();

    auto texto_chave = campo_texto_resposta(r, "chave");
    if (!texto_chave) return texto_chave.falha();
    auto decodificada = dominio::ler_base64_estrito(*texto_chave);
    if (!decodificada) return falha(inesperada);
    // Takes over the decoded buffer by move, so there is no second copy of the key left unwiped.
    BytesApagados bytes{std::move(*decodificada)};
    // Must come before the copy: `chave` has a fixed size, and a longer value would be written
    // past its end.
    if (bytes.bytes.size() != chave.size())
        return falha(backup::exibir_erro_backup(backup::ErroBackup::ChaveRecuperacaoInvalida));
    std::copy(bytes.bytes.begin(), bytes.bytes.end(), chave.begin());

    auto kid = campo_texto_resposta(r, "kid");
    if (!kid) return kid.falha();
    // The id is recomputed from the key received, so a key that does not belong to the announced
    // `kid` is refused before anything is downloaded.
    if (*kid != backup::calcular_chave_id(chave)) return falha(std::string(kTextoChaveNaoConfere));
    auto url = campo_texto_resposta(r, "url");
    if (!url) return url.falha();
    copia.url = std::move(*url);
    return copia;
}

// The archive from the storage address, at most `tamanho` bytes, in memory.
Resultado<std::string> baixar(const plataforma::ClientePlataforma& cliente,
                              const CopiaAnunciada& copia) {
    integracoes::PedidoHttp pedido;
    pedido.url = copia.url;
    // Starts from the client's own options and changes only the total time and the body limit,
    // which is the size announced for this copy. The cast follows the check against
    // kMaximoBackupNuvem in ler_copia.
    auto opcoes = cliente.opcoes_http();
    opcoes.tempo_total = plataforma::kTempoTransferencia;
    opcoes.limite_corpo = static_cast<std::size_t>(copia.tamanho);
    auto resposta = integracoes::executar_http(pedido, opcoes);
    if (!resposta) {
        // A server that declares more than the announced size did answer, so it is reported as an
        // unexpected reply and not as a lack of connection.
        if (resposta.erro() == integracoes::FalhaHttp::TamanhoDeclaradoExcessivo)
            return falha(std::string(plataforma::kTextoRespostaInesperada));
        return falha(std::string(plataforma::kTextoSemConexao));
    }
    if (resposta->status < 200 || resposta->status > 299)
        return falha(plataforma::exibir_erro_plataforma(plataforma::ErroPlataforma::servidor(
            "download", std::string(kTextoDownloadFalhou), resposta->status)));
    // Only too much is refused here. A shorter body passes and is caught by the caller, which
    // compares the sizes exactly.
    if (resposta->corpo_excessivo || resposta->corpo.size() > copia.tamanho)
        return falha(std::string(plataforma::kTextoRespostaInesperada));
    return std::move(resposta->corpo);
}

}  // namespace

RespostaComando backup_nuvem_pedir_codigo(Aplicacao& app, Estado& estado,
                                          const Argumentos& argumentos) {
    auto lidos = argumentos.ler(opcional("celular", ler_texto()));
    if (!lidos) return lidos.falha();
    const auto& [digitado] = *lidos;
    if (auto ator = exigir_nuvem(estado); !ator) return ator.falha();

    // Null and blank text both end as an empty string, which means the phone of the account is to
    // be used.
    std::string celular = digitado ? dominio::aparar(*digitado) : std::string();
    if (celular.empty()) {
        auto da_conta = plataforma::celular_da_conta(*estado.plataforma);
        // The lookup's own error is replaced by a request to type the number, which is what the
        // user can do about it.
        if (!da_conta) return falha(std::string(kTextoDigiteCelularConta));
        celular = *da_conta;
    }
    // The token goes into the request for the code, so the confirmation has to finish first; if it
    // fails, no code is asked for.
    auto token = confirmar_humano(app);
    if (!token) return token.falha();
    if (auto pedido = plataforma::pedir_codigo_plataforma(*estado.plataforma, celular, *token);
        !pedido)
        return pedido.falha();
    // The reply shows which phone was used, also when it came from the account. If the number
    // cannot be normalised, it is formatted as it stands.
    const auto normalizado = plataforma::normalizar_celular(celular);
    return ordered_json(plataforma::formatar_celular(normalizado ? *normalizado : celular));
}

// The counterpart of the confirmar_humano call in backup_nuvem_pedir_codigo; it works through the
// shared Aplicacao and needs nothing from Estado.
RespostaComando confirmacao_cancelar(Aplicacao& app, Estado&, const Argumentos& argumentos) {
    if (auto lidos = argumentos.ler(); !lidos) return lidos.falha();
    cancelar_confirmacao_humana(app);
    return nlohmann::ordered_json(nullptr);
}

RespostaComando backup_nuvem_confirmar(Aplicacao&, Estado& estado, const Argumentos& argumentos) {
    auto lidos =
        argumentos.ler(obrigatorio("celular", ler_texto()), obrigatorio("codigo", ler_texto()));
    if (!lidos) return lidos.falha();
    const auto& [celular, codigo] = *lidos;
    if (auto ator = exigir_nuvem(estado); !ator) return ator.falha();

    if (auto confirmado = plataforma::confirmar_codigo_plataforma(*estado.plataforma, *estado.banco,
                                                                  celular, codigo);
        !confirmado)
        return confirmado.falha();
    // Asked for only after the code is confirmed, and needed to request the list.
    auto dispositivo = plataforma::dispositivo_plataforma(*estado.plataforma);
    if (!dispositivo) return dispositivo.falha();
    auto lista = plataforma::chamar_funcao_plataforma(*estado.plataforma, "backup-listar",
                                                      {{"dispositivoId", *dispositivo}});
    if (!lista) return lista.falha();
    // The platform's reply is plain json and the answer must be ordered_json, so it passes through
    // text. Plain json sorts its keys, so they come out alphabetically and not in the order the
    // platform sent.
    return ordered_json::parse(lista->dump());
}

RespostaComando backup_nuvem_restaurar(Aplicacao& app, Estado& estado,
                                       const Argumentos& argumentos) {
    auto lidos = argumentos.ler(obrigatorio("backupId", ler_texto()));
    if (!lidos) return lidos.falha();
    const auto& [backup_id] = *lidos;
    auto ator = exigir_nuvem(estado);
    if (!ator) return ator.falha();
    // A malformed id is refused here, before the platform is called.
    if (!dominio::ler_uuid(backup_id)) return falha(std::string(kTextoEscolhaPontoRestauracao));
    auto dispositivo = plataforma::dispositivo_plataforma(*estado.plataforma);
    if (!dispositivo) return dispositivo.falha();

    auto resposta = plataforma::chamar_funcao_plataforma(
        *estado.plataforma, "backup-restaurar",
        {{"backupId", backup_id}, {"dispositivoId", *dispositivo}});
    if (!resposta) return resposta.falha();
    // Declared before the reply is read, so the key is wiped even when ler_copia fails halfway.
    ChaveApagada chave;
    auto copia = ler_copia(*resposta, chave.chave);
    if (!copia) return copia.falha();
    // Nothing is asked of an address outside the platform's storage.
    if (!plataforma::url_armazenamento_valida(estado.plataforma->base(), copia->url))
        return falha(std::string(plataforma::kTextoRespostaInesperada));

    auto corpo = baixar(*estado.plataforma, *copia);
    if (!corpo) return corpo.falha();
    // A view of the downloaded text, not a copy: `corpo` must stay alive and unchanged while it is
    // used.
    const std::span bytes(reinterpret_cast<const std::uint8_t*>(corpo->data()), corpo->size());
    // Catches a download that ended early, which the upper limit in baixar lets through.
    if (corpo->size() != copia->tamanho) return falha(std::string(kTextoBackupBaixadoNaoConfere));
    auto sha256 = campo_texto_resposta(*resposta, "sha256");
    if (!sha256) return sha256.falha();
    // The size alone would not notice changed bytes. Nothing is written to disk until this hash
    // agrees.
    if (backup::sha256_hex(bytes) != *sha256)
        return falha(std::string(kTextoBackupBaixadoNaoConfere));

    auto pasta_dados = pasta_dados_backup(estado);
    if (!pasta_dados) return pasta_dados.falha();
    const std::filesystem::path pasta = pasta_backups(*pasta_dados);
    // Private, as the scheduler's own backups make it.
    if (!so::criar_pasta_privada(pasta)) return falha(std::string(kTextoCriarPastaBackups));
    // The new UUID gives each restore its own file, so two of them do not write over each other.
    const std::filesystem::path temporario =
        pasta / (".nuvem-" + dominio::texto_uuid(dominio::novo_uuid_v7(app.relogio)) + ".kxbk");
    if (!so::gravar_arquivo_inteiro(temporario, bytes)) {
        // A failed write may leave part of the file behind, so it is removed before answering.
        so::remover_arquivo(temporario);
        return falha(std::string(kTextoGravarBackupBaixado));
    }
    auto manifesto =
        preparar_restauracao(estado, app.arquivos, *pasta_dados, temporario, chave.chave);
    // Removed before the result is looked at, so the temporary copy goes away whether or not the
    // staging worked.
    so::remover_arquivo(temporario);
    if (!manifesto) return manifesto.falha();

    const nlohmann::json detalhe = {{"backup_id", backup_id},
                                    {"computador", manifesto->computador},
                                    {"criado_em", manifesto->criado_em},
                                    {"loja", manifesto->loja}};
    // When the audit fails the restore stays staged for the next start, without a restart now.
    if (auto auditado = auditar_restauracao(estado, *estado.pasta_dados, *ator,
                                            "backup_nuvem_restaurado", detalhe);
        !auditado)
        return auditado.falha();
    // Reached only with the restore staged and audited; the staged data takes effect at the next
    // start.
    app.reinicio.reiniciar();
    return ordered_json(nullptr);
}

}  // namespace quorvel::app
