// Switching cloud backup on and off against a fake platform: partner only, consent, audit,
// and nothing recorded when the platform refuses.
#include "app/comandos/backup.hpp"

#include <gtest/gtest.h>

#include "app/servicos/backup_nuvem.hpp"
#include "backup/formato.hpp"
#include "so/arquivo_inteiro.hpp"
#include "testes/apoio/plataforma_teste.hpp"

namespace quorvel::app {
namespace {

using dominio::Perfil;
using testes::RespostaFalsa;
using BackupNuvem = testes::PlataformaTeste;

// Switches the cloud on and follows the next manual backup through its three requests: the
// announcement, the upload and the conclusion. What is sent is compared with the archive on disk.
TEST_F(BackupNuvem, AtivarEntregaAChaveEOBackupSobe) {
    const auto situacao = ok(backup_nuvem_ativar);
    EXPECT_EQ(situacao["nuvem"]["ativa"], true);
    EXPECT_EQ(situacao["nuvem"]["texto"], "1.0");
    EXPECT_EQ(situacao["nuvem"]["por"], "ana");
    EXPECT_TRUE(situacao["nuvem"]["ultimoErro"].is_null());

    // Read after switching on, this gives the key the office already keeps, so its id can be
    // compared with the one the platform received.
    const auto chave = obter_chave_backup(t.banco()).valor();
    const std::string kid = backup::calcular_chave_id(chave);
    auto ativar = pedidos_em("/functions/v1/backup-ativar");
    ASSERT_EQ(ativar.size(), 1u);
    EXPECT_EQ(ativar[0].cabecalho("authorization"), "Bearer tok");
    const auto pedido = corpo(ativar[0]);
    // 32 bytes in base64: ten groups of three bytes give 40 characters, and the two bytes left
    // over give three more and one "=", 44 in total.
    EXPECT_EQ(pedido["chave"].get<std::string>().size(), 44u);
    EXPECT_EQ(pedido["chave"].get<std::string>().back(), '=');
    // Compared as whole text, so an extra field would fail the test. The fields are in
    // alphabetical order because the JSON library sorts them.
    EXPECT_EQ(ativar[0].corpo, R"({"chave":")" + pedido["chave"].get<std::string>() +
                                   R"(","dispositivoId":")" + t->plataforma->dispositivo() +
                                   R"(","kid":")" + kid +
                                   R"(","usuarioApp":"ana","versaoTexto":"1.0"})");
    // The audit keeps the id of the key and the version of the accepted text. The key itself must
    // not be there.
    EXPECT_EQ(auditoria().back(),
              R"(backup_nuvem_ativado {"chave_id":")" + kid + R"(","texto":"1.0"})");

    // The manual backup that follows goes up whole, announced with its hash and key id.
    const auto depois = ok(backup_fazer_agora);
    const std::string nome = depois["backups"][0]["nome"];
    // Taken from the disk, so that the announced digest and size and the uploaded body are all
    // measured against the archive the user has.
    const auto bytes = so::ler_arquivo_inteiro(t.pasta() / "backups" / nome, 1 << 30).valor();
    auto iniciar = pedidos_em("/functions/v1/backup-iniciar");
    ASSERT_EQ(iniciar.size(), 1u);
    const auto anuncio = corpo(iniciar[0]);
    EXPECT_EQ(anuncio["dispositivoId"], t->plataforma->dispositivo());
    EXPECT_EQ(anuncio["kid"], kid);
    EXPECT_EQ(anuncio["motivo"], "manual");
    EXPECT_EQ(anuncio["sha256"], backup::sha256_hex(bytes));
    EXPECT_EQ(anuncio["tamanho"], bytes.size());
    EXPECT_EQ(anuncio["versaoApp"], "1.0.0");
    EXPECT_EQ(anuncio["versaoSchema"], dados::ler_versao_schema(t.banco()).valor());
    auto envio = pedidos_em("/storage/v1/object/backups/b1");
    ASSERT_EQ(envio.size(), 1u);
    EXPECT_EQ(envio[0].metodo, "PUT");
    EXPECT_EQ(envio[0].corpo, std::string(bytes.begin(), bytes.end()));
    EXPECT_EQ(envio[0].cabecalho("content-type"), "application/octet-stream");
    // The upload goes to the address the platform gave for it, without the account's token or the
    // API key. Both headers must be absent, not just empty.
    EXPECT_FALSE(envio[0].cabecalho("apikey"));
    EXPECT_FALSE(envio[0].cabecalho("authorization"));
    auto concluir = pedidos_em("/functions/v1/backup-concluir");
    ASSERT_EQ(concluir.size(), 1u);
    EXPECT_EQ(concluir[0].corpo,
              R"({"backupId":"b1","dispositivoId":")" + t->plataforma->dispositivo() + "\"}");
    // A completed upload leaves its moment recorded and no error.
    EXPECT_TRUE(nuvem().nuvem_ultimo_envio_em);
    EXPECT_FALSE(nuvem().nuvem_ultimo_erro);
}

// Switching off with and without deleting, then the refusals: by the platform, by profile, by the
// computer's role and in demonstration.
TEST_F(BackupNuvem, DesativarEGuardas) {
    ligar();
    // Records an upload, so there is a moment that switching off could wrongly erase.
    ASSERT_TRUE(dados::registrar_envio_nuvem(t.banco()).ok());
    const auto enviado = nuvem().nuvem_ultimo_envio_em;
    ok(backup_nuvem_desativar, R"({"excluir":true})");
    EXPECT_EQ(auditoria().back(), R"(backup_nuvem_excluido {"texto":"1.0"})");
    // The cloud is already off here. The command still goes to the platform and leaves an audit
    // entry, and the two entries tell deleting from merely switching off.
    ok(backup_nuvem_desativar, R"({"excluir":false})");
    EXPECT_EQ(auditoria().back(), R"(backup_nuvem_desativado {"texto":"1.0"})");
    EXPECT_FALSE(nuvem().nuvem_ativa);
    // Switching off keeps the moment of the last upload, even after the deletion.
    EXPECT_EQ(nuvem().nuvem_ultimo_envio_em, enviado);
    auto desativar = pedidos_em("/functions/v1/backup-desativar");
    ASSERT_EQ(desativar.size(), 2u);
    EXPECT_EQ(desativar[1].corpo,
              R"({"dispositivoId":")" + t->plataforma->dispositivo() +
                  R"(","excluir":false,"usuarioApp":"ana","versaoTexto":"1.0"})");

    // A refusal of the platform changes nothing.
    const auto linhas = auditoria().size();
    // The platform's own message reaches the user word for word. The local record and the audit
    // must stay as they were, or the program would show a backup the platform never accepted.
    servidor.responder("/functions/v1/backup-ativar",
                       RespostaFalsa::json(403, R"({"mensagem":"Conta suspensa."})"));
    EXPECT_EQ(erro(backup_nuvem_ativar), "Conta suspensa.");
    EXPECT_FALSE(nuvem().nuvem_ativa);
    EXPECT_EQ(auditoria().size(), linhas);

    // Clears the requests made so far, so the empty list at the end speaks for the profile and
    // role refusals alone.
    servidor.esquecer_pedidos();
    t.entrar(Perfil::gerente, "gil");
    EXPECT_EQ(erro(backup_nuvem_ativar), "Só o sócio pode fazer isso.");
    EXPECT_EQ(erro(backup_nuvem_desativar, R"({"excluir":false})"), "Só o sócio pode fazer isso.");
    // Back to the partner, so that the station role is what refuses.
    t.entrar(Perfil::dono);
    t.definir_papel(PapelRede::caixa);
    const char* estacao =
        "Este computador é uma estação da rede: faça isso no servidor do escritório (os dados "
        "ficam lá).";
    EXPECT_EQ(erro(backup_nuvem_ativar), estacao);
    EXPECT_EQ(erro(backup_nuvem_desativar, R"({"excluir":true})"), estacao);
    EXPECT_TRUE(servidor.pedidos().empty());

    // Demonstration: no backup to switch on, no account to switch off.
    t.definir_papel(PapelRede::sozinho);
    t->pasta_dados.reset();
    // A client built with nothing but the clock has no account behind it. The two commands refuse
    // with different texts: one is about the backup, the other about the account.
    t->plataforma = std::make_shared<ClientePlataforma>(t.relogio());
    EXPECT_EQ(erro(backup_nuvem_ativar), kTextoBackupDemonstracao);
    EXPECT_EQ(erro(backup_nuvem_desativar, R"({"excluir":true})"),
              plataforma::kTextoDemonstracaoSemConta);
}

}  // namespace
}  // namespace quorvel::app
