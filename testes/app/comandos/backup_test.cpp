// The backup commands and the scheduler over a real office database and data folder: status,
// settings, a manual backup, the scheduler's cycles, and runs that ask at the same time.
#include "app/comandos/backup.hpp"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <fstream>
#include <set>
#include <thread>

#include "app/servicos/agendador_backup.hpp"
#include "app/servicos/backup_local.hpp"
#include "backup/fluxo.hpp"
#include "backup/leitura.hpp"
#include "backup/pastas.hpp"
#include "dados/backup.hpp"
#include "dados/loja.hpp"
#include "dominio/calendario.hpp"
#include "testes/apoio/comandos_teste.hpp"
#include "testes/apoio/restauracao_teste.hpp"
#include "testes/apoio/variavel_temporaria.hpp"

namespace quorvel::app {
namespace {

using namespace std::chrono;
using dominio::Perfil;

// Holds the clock and the vault's folder still, so that archive names, due times and the
// protection of the key don't depend on the machine the tests run on.
class Backup : public testes::ComandosTeste {
  protected:
    // The clock stands at 15:00 UTC on 17 December 2026 until a test moves it. Archive names carry
    // this moment, as in "2026-12-17_15-00-00".
    Backup() { t.relogio().definir_utc(testes::momento_utc(2026, 12, 17, 15)); }

    std::filesystem::path backups() const { return t.pasta() / "backups"; }
    std::vector<std::string> arquivos(const std::filesystem::path& pasta) {
        std::vector<std::string> nomes;
        for (const auto& e : backup::listar_pasta_backups(pasta, "padrao"))
            nomes.push_back(e.nome);
        // The names of one office begin alike and go on with date and time, so alphabetical order
        // is also order of time. In the same second the reason decides: "automatico" comes before
        // "fechamento".
        std::sort(nomes.begin(), nomes.end());
        return nomes;
    }
    AgendaBackup agenda() { return agenda_do_estado(t.estado()); }

    // The key that protects the backup key depends on this folder. As a member it stays in force
    // for the whole test, and the real user's configuration isn't touched.
    testes::VariavelTemporaria xdg{"XDG_CONFIG_HOME", (t.pasta() / "config").c_str()};
};

// Makes one backup and follows it from the status entry to the audit, then to the archive itself,
// opened again with the office's key.
TEST_F(Backup, BackupManualGravaUmArquivoQueAbreComAChaveDoEscritorio) {
    ASSERT_TRUE(dados::gravar_nome_loja(t.banco(), "Escritório São Tomé & Cia").ok());
    const auto situacao = ok(backup_fazer_agora);
    ASSERT_EQ(situacao["backups"].size(), 1u);
    const auto& entrada = situacao["backups"][0];
    // Accents are dropped, and a space or "&" becomes a hyphen, one for one: " & " gives "---".
    // The status entry still shows the office's name as it was typed.
    const std::string nome = "Quorvel_Escritorio-Sao-Tome---Cia_2026-12-17_15-00-00_manual.kxbk";
    EXPECT_EQ(entrada["nome"], nome);
    EXPECT_EQ(entrada["local"], "padrao");
    EXPECT_EQ(entrada["motivo"], "manual");
    EXPECT_EQ(entrada["loja"], "Escritório São Tomé & Cia");
    EXPECT_EQ(entrada["computador"], "ESTACAO-TESTE");
    EXPECT_EQ(situacao["chaveId"], entrada["chaveId"]);
    EXPECT_EQ(situacao["emAndamento"], false);
    EXPECT_TRUE(situacao["ultimoErro"].is_null());
    EXPECT_EQ(situacao["pastaPadrao"], backups().string());
    EXPECT_EQ(auditoria().back(), R"(backup_manual {"arquivo":")" + nome + "\"}");

    // The archive holds this database, sealed with the key the office keeps.
    auto chave = obter_chave_backup(t.banco());
    // The status gives just the id of the key, so the key is fetched from the database to open the
    // archive.
    ASSERT_TRUE(chave.ok());
    auto arquivo = so::ArquivoEmLeitura::abrir(backups() / nome);
    ASSERT_TRUE(arquivo.ok());
    backup::FonteArquivo fonte(std::move(*arquivo));
    backup::DestinoMemoria imagem;
    // The manifest comes back as the result, while the decrypted database goes to memory through
    // imagem.
    auto manifesto = backup::abrir_backup(fonte, *chave, imagem);
    ASSERT_TRUE(manifesto.ok());
    EXPECT_EQ(manifesto->schema, dados::ler_versao_schema(t.banco()).valor());
    // A SQLite database starts with this text, 15 characters long. Finding it shows that the image
    // came out decrypted and whole from its first byte.
    EXPECT_EQ(std::string(imagem.bytes.begin(), imagem.bytes.begin() + 15), "SQLite format 3");
    // No temporary copy is left behind.
    for (const auto& e : std::filesystem::directory_iterator(backups()))
        EXPECT_FALSE(e.path().filename().string().starts_with(".copia-")) << e.path();
}

// Other accounts of the computer must not delete or replace the archives: the extra folder is
// made 0700 whatever the umask (as the default folder is), a copy inside it is 0600, and a
// folder that already exists keeps the mode its owner gave it.
TEST_F(Backup, PastaExtraPrivadaMesmoComUmaskAberta) {
    // The mask keeps the nine read, write and execute bits, so special bits a file system may add
    // don't disturb the comparison.
    const auto modo = [](const std::filesystem::path& p) {
        return std::filesystem::status(p).permissions() & std::filesystem::perms::all;
    };
    const std::filesystem::path extra = t.pasta() / "pen" / "Backup Quorvel";
    // A umask of 0 takes nothing away from the modes the program asks for, so a folder made with
    // too open a mode would show it. It belongs to the whole process and is put back before the
    // assertions that can end the test early.
    const mode_t antes = ::umask(0);
    // The result is kept and checked after the umask is back, because a fatal assertion here would
    // leave it at 0 for the tests that follow.
    auto r = chamar(backup_configurar,
                    R"({"ativo":true,"intervaloHoras":4,"pastaExtra":")" + extra.string() + "\"}");
    const auto situacao = ok(backup_fazer_agora);
    ::umask(antes);
    ASSERT_TRUE(r.ok()) << r.erro();
    EXPECT_EQ(modo(extra), std::filesystem::perms::owner_all);
    // One archive in the default folder and one copy in the extra one.
    ASSERT_EQ(situacao["backups"].size(), 2u);
    for (const auto& e : situacao["backups"])
        EXPECT_EQ(modo(e["arquivo"].get<std::string>()),
                  std::filesystem::perms::owner_read | std::filesystem::perms::owner_write)
            << e["arquivo"];

    // The archive copy makes a folder that went missing (a pen drive emptied) private again.
    std::filesystem::remove_all(extra);
    // An hour later the archive gets a name of its own, 16-00-00 instead of 15-00-00.
    t.relogio().definir_utc(testes::momento_utc(2026, 12, 17, 16));
    ::umask(0);
    ok(backup_fazer_agora);
    ::umask(antes);
    EXPECT_EQ(modo(extra), std::filesystem::perms::owner_all);

    const std::filesystem::path aberta = t.pasta() / "aberta";
    std::filesystem::create_directory(aberta);
    // Set explicitly, since the mode given by create_directory depends on the umask.
    std::filesystem::permissions(aberta, std::filesystem::perms::all);
    ASSERT_TRUE(chamar(backup_configurar, R"({"ativo":true,"intervaloHoras":4,"pastaExtra":")" +
                                              aberta.string() + "\"}")
                    .ok());
    EXPECT_EQ(modo(aberta), std::filesystem::perms::all);
}

// Six threads ask for a key that doesn't exist yet. If two of them each made one, archives sealed
// with the losing key could not be opened with the key on record.
TEST_F(Backup, ChaveCriadaUmaVezMesmoComPedidosSimultaneos) {
    std::vector<std::thread> fios;
    // Sized before the threads start, so the vector doesn't move and a thread writes to its own
    // slot without a lock.
    std::vector<backup::Chave> chaves(6);
    for (std::size_t i = 0; i < chaves.size(); ++i)
        fios.emplace_back([&, i] { chaves[i] = obter_chave_backup(t.banco()).valor(); });
    // The slots may be read only after the threads have ended.
    for (auto& f : fios)
        f.join();
    for (const auto& chave : chaves)
        EXPECT_EQ(chave, chaves[0]);
    // The id on record must belong to the key the callers received, not to one that was replaced.
    EXPECT_EQ(texto("SELECT chave_id FROM backup_config"), backup::calcular_chave_id(chaves[0]));

    // Protected for another user (another vault key): it doesn't open here.
    testes::VariavelTemporaria outro{"XDG_CONFIG_HOME", (t.pasta() / "outro").c_str()};
    EXPECT_EQ(obter_chave_backup(t.banco()).erro(),
              "A chave do backup não abre neste computador. Use a chave de recuperação.");
    EXPECT_EQ(erro(backup_fazer_agora),
              "A chave do backup não abre neste computador. Use a chave de recuperação.");
    // The failed backup above is also remembered by the status, where the user sees it without
    // trying again.
    EXPECT_EQ(ok(backup_situacao)["ultimoErro"],
              "A chave do backup não abre neste computador. Use a chave de recuperação.");
}

// Runs the settings through refusals on both sides of the limits, then two accepted rows whose
// effects are checked in the stored settings, the audit and the next backup.
TEST_F(Backup, ConfigurarRecusasELimites) {
    const std::string pasta_ok = (t.pasta() / "pen" / "Backup Quorvel").string();
    struct Caso {
        std::string argumentos;
        std::string esperado;  // refusal, or "" for success
    };
    // The "é" takes two bytes in UTF-8: 1 + 497 + 2 = 500. The row that uses it adds one more "a",
    // which makes 501 and is refused.
    const std::string quinhentos = "/" + std::string(497, 'a') + "é";  // 500 bytes
    // 0 and 25 lie just outside the interval; 1 and 24 are accepted. A folder of blanks counts as
    // none, and blanks around a path are cut off. The order matters: the accepted rows come last,
    // and the final one is the state checked after the loop.
    const Caso casos[] = {
        {R"({"ativo":true,"intervaloHoras":0,"pastaExtra":null})",
         "Escolha um intervalo de 1 a 24 horas."},
        {R"({"ativo":true,"intervaloHoras":25,"pastaExtra":null})",
         "Escolha um intervalo de 1 a 24 horas."},
        {R"({"ativo":true,"intervaloHoras":1,"pastaExtra":"backup"})",
         "Informe a pasta completa, por exemplo /media/backup/Quorvel."},
        {R"({"ativo":true,"intervaloHoras":1,"pastaExtra":")" + quinhentos + "a\"}",
         "Informe a pasta completa, por exemplo /media/backup/Quorvel."},
        {R"({"ativo":true,"intervaloHoras":1,"pastaExtra":"/proc/nao/da"})",
         "Não foi possível gravar em /proc/nao/da. Confira se o disco está ligado."},
        {R"({"ativo":false,"intervaloHoras":24,"pastaExtra":"   "})", ""},
        {R"({"ativo":true,"intervaloHoras":1,"pastaExtra":"  )" + pasta_ok + "  \"}", ""},
    };
    for (const auto& caso : casos) {
        auto r = chamar(backup_configurar, caso.argumentos);
        if (caso.esperado.empty())
            EXPECT_TRUE(r.ok()) << caso.argumentos << ": " << (r ? "" : r.erro());
        else
            EXPECT_EQ(r ? "(sucesso)" : r.erro(), caso.esperado) << caso.argumentos;
    }
    const auto situacao = ok(backup_situacao);
    EXPECT_EQ(situacao["ativo"], true);
    EXPECT_EQ(situacao["intervaloHoras"], 1);
    EXPECT_EQ(situacao["pastaExtra"], pasta_ok);
    EXPECT_TRUE(std::filesystem::is_directory(pasta_ok));
    // Checking that the folder can be written to must not leave its trial file behind.
    EXPECT_FALSE(std::filesystem::exists(std::filesystem::path(pasta_ok) / ".teste-quorvel"));
    const auto linhas = auditoria();
    // The row with the folder of blanks: it is recorded as null, not as an empty text.
    EXPECT_EQ(linhas[linhas.size() - 2],
              R"(backup_configurado {"ativo":false,"intervalo_horas":24,"pasta_extra":null})");
    EXPECT_EQ(linhas.back(),
              R"(backup_configurado {"ativo":true,"intervalo_horas":1,"pasta_extra":")" + pasta_ok +
                  "\"}");

    // The extra folder gets a copy, listed first.
    const auto depois = ok(backup_fazer_agora);
    // One run gives two entries, the copy and the original.
    ASSERT_EQ(depois["backups"].size(), 2u);
    EXPECT_EQ(depois["backups"][0]["local"], "extra");
    EXPECT_EQ(depois["backups"][1]["local"], "padrao");
}

// In demonstration the status still answers, saying that no backup is available, while the actions
// refuse.
TEST_F(Backup, GuardaEDemonstracao) {
    t.estado().pasta_dados.reset();
    const auto situacao = ok(backup_situacao);
    EXPECT_EQ(situacao["disponivel"], false);
    EXPECT_TRUE(situacao["pastaPadrao"].is_null());
    EXPECT_TRUE(situacao["backups"].empty());
    const char* demonstracao = "No modo demonstração não há backup (os dados não ficam gravados).";
    EXPECT_EQ(erro(backup_fazer_agora), demonstracao);
    EXPECT_EQ(erro(backup_configurar, R"({"ativo":true,"intervaloHoras":4,"pastaExtra":null})"),
              demonstracao);

    // This profile may not even see the status, which the partner could read above with the same
    // missing folder.
    t.entrar(Perfil::fiscal, "fabio");
    EXPECT_EQ(erro(backup_situacao), "Seu usuário não tem permissão para esta ação.");
    t.entrar(Perfil::dono);
    // The data folder is still missing here, and yet the answer is the station's. For this command
    // the role is checked before the demonstration.
    t.definir_papel(PapelRede::caixa);
    EXPECT_EQ(erro(backup_fazer_agora),
              "Este computador é uma estação da rede: faça isso no servidor do escritório (os "
              "dados ficam lá).");
}

// Calls the scheduler's cycle directly and moves the clock by hand, so hours pass without waiting.
// The second argument says whether the cycle was woken.
TEST_F(Backup, AgendadorSegueIntervaloPapelEInterruptor) {
    auto a = agenda();
    // An empty folder: due at once.
    EXPECT_EQ(ciclo_backup(a, false), CicloBackup::feito);
    EXPECT_EQ(arquivos(backups()).size(), 1u);
    EXPECT_TRUE(arquivos(backups())[0].ends_with("_automatico.kxbk"));

    // The interval is 4 hours, counted from the archive of 15:00. At 18:59 it isn't due; one
    // minute later, at exactly 4 hours, it is.
    t.relogio().avancar(hours(3) + minutes(59));
    EXPECT_EQ(ciclo_backup(a, false), CicloBackup::nao_devido);
    t.relogio().avancar(minutes(1));
    EXPECT_EQ(ciclo_backup(a, false), CicloBackup::feito);

    // Woken: a closing backup whether due or not.
    EXPECT_EQ(ciclo_backup(a, true), CicloBackup::feito);
    // Two archives now carry 19:00:00, and the closing one sorts last.
    EXPECT_TRUE(arquivos(backups()).back().ends_with("_fechamento.kxbk"));
    // The two or three cycles that ran on the clock don't count here, just the woken one.
    EXPECT_EQ((*t.estado().estado_backup->travar())->ciclos_acordados, 1u);

    ASSERT_TRUE(dados::gravar_config_backup(t.banco(), false, 4, std::nullopt).ok());
    // Five hours make a backup due, so what holds it back is the switch. Being woken doesn't get
    // past it either.
    t.relogio().avancar(hours(5));
    EXPECT_EQ(ciclo_backup(a, false), CicloBackup::desligado);
    EXPECT_EQ(ciclo_backup(a, true), CicloBackup::desligado);

    ASSERT_TRUE(dados::gravar_config_backup(t.banco(), true, 4, std::nullopt).ok());
    // Switched on and still due: the station role alone stops this cycle.
    t.definir_papel(PapelRede::caixa);
    EXPECT_EQ(ciclo_backup(a, false), CicloBackup::estacao);
    // Two automatic archives and a closing one. The cycles refused by the switch or the role wrote
    // nothing.
    EXPECT_EQ(arquivos(backups()).size(), 3u);
}

// The scheduler reads the last backup's moment from the archives. One with a wrong moment must not
// pass for a recent backup, or the automatic ones would stop.
TEST_F(Backup, AgendadorNaoContaArquivosDoFuturoNemMomentosIlegiveis) {
    auto a = agenda();
    const backup::Chave chave{};
    const testes::Bytes imagem(100, 1);
    // Writes a valid archive whose manifest claims the given moment, so that the moment is the one
    // thing wrong with it.
    const auto arquivo_de = [&](const std::string& nome, const std::string& criado_em) {
        auto manifesto = testes::manifesto_para(imagem, chave);
        manifesto.criado_em = criado_em;
        std::filesystem::create_directories(backups());
        testes::gravar_backup(backups() / nome, imagem, chave, manifesto);
    };
    // One moment far in the future, one that isn't a date, and two with the right shape but
    // impossible months, 99 and 13. If the scheduler took one of them as the last backup, the
    // cycle below would not be due.
    arquivo_de("Quorvel_A_2099-01-01_00-00-00_manual.kxbk", "2099-01-01T00:00:00Z");
    arquivo_de("Quorvel_B_manual.kxbk", "amanhã de manhã");
    arquivo_de("Quorvel_C_manual.kxbk", "9999-99-99T99:99:99Z");
    arquivo_de("Quorvel_D_manual.kxbk", "2026-13-01T00:00:00Z");
    EXPECT_EQ(ciclo_backup(a, false), CicloBackup::feito);

    // A clock a few minutes behind an archive's still counts it.
    t.relogio().avancar(hours(5));
    arquivo_de("Quorvel_E_manual.kxbk",
               dominio::texto_data_hora(t.relogio().agora_utc() + minutes(4)));
    EXPECT_EQ(ciclo_backup(a, false), CicloBackup::nao_devido);
}

// A failed cycle leaves its reason in the status, and the next success clears it.
TEST_F(Backup, FalhaFicaNoUltimoErroAteOProximoSucesso) {
    auto a = agenda();
    // A file where the backups folder should be.
    std::ofstream(backups()) << "x";
    // The folder can't be created while a plain file has its name. The cycle reports the failure
    // instead of throwing.
    EXPECT_EQ(ciclo_backup(a, false), CicloBackup::falhou);
    auto situacao = ok(backup_situacao);
    EXPECT_EQ(situacao["ultimoErro"], "Não foi possível criar a pasta de backups.");
    // A failed run must also be marked as ended, or the status would show a backup in progress for
    // good.
    EXPECT_EQ(situacao["emAndamento"], false);
    std::filesystem::remove(backups());
    // No archive was written, so the backup is still due and the cycle tries again without the
    // clock moving.
    EXPECT_EQ(ciclo_backup(a, false), CicloBackup::feito);
    EXPECT_TRUE(ok(backup_situacao)["ultimoErro"].is_null());
}

TEST_F(Backup, ExecucoesSimultaneasDoMesmoNomeNaoSeAtrapalham) {
    // Several runs in the same second: each waits for the one before it and writes an archive of
    // its own; none removes or replaces another's archive or reads a half-written one.
    std::vector<std::thread> fios;
    // Filled with a failure beforehand, so a thread that never stored its result would fail the
    // test.
    std::vector<Resultado<ResultadoBackup>> resultados(4, falha(std::string("não rodou")));
    for (std::size_t i = 0; i < resultados.size(); ++i)
        fios.emplace_back([&, i] {
            // The start is marked before waiting for the turn and the end after the result is
            // known, so the marks of the four runs overlap. The turn, shared through the state, is
            // what keeps the writing itself one at a time.
            backup_comecou(*t.estado().estado_backup);
            resultados[i] = fazer_backup_local(t.banco(), t.pasta(), "PC", MotivoBackup::manual,
                                               t.relogio(), *t.estado().vez_do_backup);
            backup_terminou(*t.estado().estado_backup, resultados[i]);
        });
    for (auto& f : fios)
        f.join();
    for (const auto& r : resultados)
        EXPECT_TRUE(r.ok()) << (r ? "" : r.erro());
    // The clock doesn't move, so the four runs would want the same name. Four archives on disk
    // mean that none replaced another.
    EXPECT_EQ(arquivos(backups()).size(), 4u);
    // A set drops repeated paths, so a size of 4 shows that the runs also reported four different
    // archives.
    std::set<std::filesystem::path> feitos;
    for (const auto& r : resultados)
        if (r) feitos.insert(r->arquivo);
    EXPECT_EQ(feitos.size(), 4u);
    // Once the last run has ended, the overlapping starts and ends must leave nothing marked as in
    // progress.
    EXPECT_FALSE((*t.estado().estado_backup->travar())->em_andamento);
}

}  // namespace
}  // namespace quorvel::app
