// The copy of each backup to the maker's cloud against a fake platform: what is announced and
// sent, when nothing goes, and every failure recorded as the last error.
#include "app/servicos/backup_nuvem.hpp"

#include <gtest/gtest.h>

#include "testes/apoio/plataforma_teste.hpp"

namespace quorvel::app {
namespace {

using testes::RespostaFalsa;
using EnvioNuvem = testes::PlataformaTeste;

// A send goes in three steps: announce the backup, upload it to the address received, then confirm
// it. Each case breaks one step or none, and the counts of requests show how far the send got.
TEST_F(EnvioNuvem, FalhasDoEnvioFicamRegistradas) {
    ligar();
    const auto arquivo = arquivo_de("conteudo do backup");
    struct Caso {
        std::string iniciar;
        std::uint16_t status_iniciar;
        std::uint16_t status_envio;
        std::string erro;  // empty: success
        bool enviou;
    };
    // One address is on the right server but outside the storage path; the next starts with that
    // path and climbs out of it with "..". Both must be refused before any byte of the backup is
    // uploaded.
    const std::string fora = servidor.endereco() + "/outra/backups/b1";
    const std::string subindo = servidor.endereco() + "/storage/v1/object/../b1";
    const std::string ok_iniciar = R"({"backupId":"b1","url":")" + url_envio + R"("})";
    // In order: an id that is not text, no address, the two bad addresses, a refusal whose own
    // message is kept, an upload refused with 403, and a success with 201.
    for (const Caso& c : {
             Caso{R"({"backupId":7,"url":")" + url_envio + R"("})", 200, 200,
                  std::string(kTextoRespostaBackupInesperada), false},
             Caso{R"({"backupId":"b1"})", 200, 200, std::string(kTextoRespostaBackupInesperada),
                  false},
             Caso{R"({"backupId":"b1","url":")" + fora + R"("})", 200, 200,
                  std::string(plataforma::kTextoRespostaInesperada), false},
             Caso{R"({"backupId":"b1","url":")" + subindo + R"("})", 200, 200,
                  std::string(plataforma::kTextoRespostaInesperada), false},
             Caso{R"({"mensagem":"Cota da nuvem esgotada."})", 402, 200, "Cota da nuvem esgotada.",
                  false},
             Caso{ok_iniciar, 200, 403, std::string(kTextoEnvioFalhou), true},
             Caso{ok_iniciar, 200, 201, "", true},
         }) {
        servidor.esquecer_pedidos();
        iniciar_com(c.iniciar, c.status_iniciar);
        servidor.responder("/storage/v1/object/backups/b1",
                           RespostaFalsa::json(c.status_envio, ""));
        // Leaves an older error in place, so a failure has to replace it and a success has to
        // clear it.
        ASSERT_TRUE(dados::registrar_erro_nuvem(t.banco(), "anterior").ok());
        enviar_backup_nuvem(t.banco(), *t->plataforma, arquivo, MotivoBackup::automatico);
        EXPECT_EQ(pedidos_em("/storage/v1/object/backups/b1").size(), c.enviou ? 1u : 0u)
            << c.iniciar;
        EXPECT_EQ(nuvem().nuvem_ultimo_erro.value_or(""), c.erro) << c.iniciar;
        // The confirmation goes out only after an upload that worked, so a failed one is not
        // announced as complete.
        EXPECT_EQ(pedidos_em("/functions/v1/backup-concluir").size(), c.erro.empty() ? 1u : 0u);
    }
    // The last case succeeded, so a time is recorded here. The failure below must leave it
    // untouched while it changes the error.
    const auto sucesso = nuvem().nuvem_ultimo_envio_em;
    ASSERT_TRUE(sucesso);

    // Without a session, the platform's sentence.
    t->plataforma->trocar_sessao(std::nullopt);
    enviar_backup_nuvem(t.banco(), *t->plataforma, arquivo, MotivoBackup::automatico);
    EXPECT_EQ(nuvem().nuvem_ultimo_erro, plataforma::kTextoSemSessao);
    EXPECT_EQ(nuvem().nuvem_ultimo_envio_em, sucesso);
}

// Switched off, or with a safety backup, the call leaves no trace; a file too large or unreadable
// sends nothing but does record an error.
TEST_F(EnvioNuvem, QuandoNadaSobe) {
    const auto arquivo = arquivo_de("x");
    const auto antes = nuvem();
    // Off: nothing is sent nor recorded.
    enviar_backup_nuvem(t.banco(), *t->plataforma, arquivo, MotivoBackup::manual);
    // Must come after the first call, which relies on the cloud copy still being off.
    ligar();
    // The safety backup before a restore never goes up.
    enviar_backup_nuvem(t.banco(), *t->plataforma, arquivo, MotivoBackup::antes_de_restaurar);
    EXPECT_TRUE(servidor.pedidos().empty());
    EXPECT_FALSE(nuvem().nuvem_ultimo_erro);
    EXPECT_EQ(nuvem().nuvem_ultimo_envio_em, antes.nuvem_ultimo_envio_em);

    // One byte over the cloud's limit is refused before anything is sent.
    const auto grande = t.pasta() / "grande.kxbk";
    std::ofstream(grande).close();
    // Grows the empty file to the size wanted, so the test need not write that much content.
    std::filesystem::resize_file(grande, kMaximoBackupNuvem + 1);
    enviar_backup_nuvem(t.banco(), *t->plataforma, grande, MotivoBackup::manual);
    EXPECT_TRUE(servidor.pedidos().empty());
    EXPECT_EQ(nuvem().nuvem_ultimo_erro, kTextoBackupGrandeDemais);
    // The missing file's error takes the place of the size error recorded just before.
    enviar_backup_nuvem(t.banco(), *t->plataforma, t.pasta() / "nao-existe.kxbk",
                        MotivoBackup::manual);
    EXPECT_EQ(nuvem().nuvem_ultimo_erro, kTextoLerBackupLocal);

    // Before an update: its own name at the platform.
    enviar_backup_nuvem(t.banco(), *t->plataforma, arquivo, MotivoBackup::antes_de_atualizar);
    auto iniciar = pedidos_em("/functions/v1/backup-iniciar");
    // The earlier calls sent nothing, so the single announcement must belong to this one.
    ASSERT_EQ(iniciar.size(), 1u);
    EXPECT_EQ(corpo(iniciar[0])["motivo"], "antes_atualizar");
}

}  // namespace
}  // namespace quorvel::app
