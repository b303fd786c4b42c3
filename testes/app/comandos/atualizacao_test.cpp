// The update commands against a fake platform: a fresh check and its status, and the
// installation's start conditions, safety backup, audit entries, signature check and restart,
// with `instalando` back to false on every way out.
#include "app/comandos/atualizacao.hpp"

#include <gtest/gtest.h>

#include <atomic>
#include <filesystem>
#include <fstream>
#include <functional>

#include "app/estado/estado_atualizacao.hpp"
#include "app/servicos/atualizacao.hpp"
#include "app/servicos/autorizar.hpp"
#include "app/servicos/backup_local.hpp"
#include "testes/apoio/atualizacao_teste.hpp"
#include "testes/apoio/plataforma_teste.hpp"

namespace quorvel::app {
namespace {

using testes::RespostaFalsa;

constexpr const char* kCaminho = "/functions/v1/atualizacoes";
constexpr const char* kCaminhoPacote = "/pacotes/q.tar.gz";

// Calls the command functions directly in this process, with a recording updater and a counted
// restart, so that no program folder is swapped and no process ends.
class AtualizacaoComandos : public testes::PlataformaTeste {
  protected:
    // Leaves a good offer in place, so a test that changes nothing starts from an installation
    // that would succeed. The body runs after all members are built, so it can use `pacote`,
    // declared last.
    AtualizacaoComandos() {
        app_com_chave.app.atualizador = &atualizador;
        servidor.responder(kCaminhoPacote,
                           RespostaFalsa::json(200, std::string(pacote.begin(), pacote.end())));
        oferecer(chave.minisig(pacote));
    }
    // Runs during the construction of `app_com_chave`, so it may use only the base class and
    // members declared before that one.
    integracoes::ConfiguracaoServicos servicos() {
        auto s = integracoes::configuracao_compilada();
        s.chave_atualizacao = chave.arquivo_publico();
        s.pasta_programa = (t.pasta() / "programa").string();
        return s;
    }
    void oferecer(const std::string& assinatura, const std::string& extra = "") {
        servidor.responder(
            kCaminho, RespostaFalsa::json(
                          200, testes::manifesto_com("1.1.0", servidor.endereco() + kCaminhoPacote,
                                                     assinatura, extra)));
    }
    // Both commands are given an empty argument object, with the session and state of `t` but the
    // services of `app_com_chave`.
    RespostaComando chamar_com_chave(const Manipulador& comando) {
        return comando(app_com_chave.app, t.estado(), Argumentos::de_texto("comando", "{}"));
    }
    // A success comes back with its own prefix and the result, so it can't pass for an expected
    // error sentence and the failure message shows what was returned.
    std::string erro_de(const Manipulador& comando) {
        auto r = chamar_com_chave(comando);
        return r ? "(sucesso) " + r->dump() : r.erro();
    }
    // The lock is a temporary released at the end of this statement, so a command called next can
    // take it.
    bool instalando() { return t->estado_atualizacao->travar().value()->instalando; }
    // Before the first backup the folder may not exist; the error code then gives an empty list
    // instead of an exception.
    std::vector<std::string> backups() {
        std::vector<std::string> nomes;
        std::error_code ec;
        for (const auto& e : std::filesystem::directory_iterator(pasta_backups(t.pasta()), ec))
            nomes.push_back(e.path().filename().string());
        return nomes;
    }
    // Counts from the start of the test, so a test with several attempts has to compare
    // differences.
    std::size_t downloads() { return pedidos_em(kCaminhoPacote).size(); }

    // Must stay above `app_com_chave`, whose initializer calls `servicos()` and reads the public
    // key file from here.
    testes::ChaveDeTeste chave;
    testes::AplicacaoTeste app_com_chave{servicos()};
    testes::AtualizadorGravado atualizador;
    // Any bytes will do, no real archive is needed: they are only signed, served and recorded.
    const testes::Bytes pacote = testes::bytes_de("pacote da versão 1.1.0");
};

TEST_F(AtualizacaoComandos, ProcurarDevolveASituacaoDepoisDaConsulta) {
    // In the raw string the \n and \" are JSON escapes, not characters of the test. The reply
    // escapes them again, so the same text appears in the expected output.
    oferecer(chave.minisig(pacote), R"({"notas":"linha 1\n\"aspas\"","versaoMinima":"1.0.1"})");
    auto r = chamar_com_chave(atualizacao_procurar);
    ASSERT_TRUE(r.ok()) << r.erro();
    // The whole text is compared, so the order of the fields is checked too.
    EXPECT_EQ(
        r->dump(),
        R"({"versaoAtual":"1.0.0","disponivel":{"versao":"1.1.0","notas":"linha 1\n\"aspas\"",)"
        R"("obrigatoria":true},"instalando":false})");

    servidor.responder(kCaminho, RespostaFalsa::json(503, ""));
    EXPECT_EQ(erro_de(atualizacao_procurar), kTextoConsultaAtualizacaoFalhou);
    // The failed check leaves the earlier finding in the shared state.
    EXPECT_TRUE(t->estado_atualizacao->travar().value()->encontrada.has_value());

    t->demonstracao = true;
    EXPECT_EQ(erro_de(atualizacao_procurar), kTextoProcurarNaDemonstracao);
    // Set back before the logout, so the last refusal can come only from the missing session.
    t->demonstracao = false;
    t.sair();
    EXPECT_EQ(erro_de(atualizacao_procurar), kTextoEntreComUsuario);
}

TEST_F(AtualizacaoComandos, InstalaDepoisDoBackupEReinicia) {
    // The package is served only after the safety backup exists.
    std::atomic<bool> backup_antes{false};
    servidor.responder_com([&](const testes::PedidoRecebido& p) {
        // Noted at the moment of the download. It stays false if the package is never requested,
        // so the check below also covers that.
        if (p.caminho == "/pacotes/outro.tar.gz") backup_antes = !backups().empty();
        return RespostaFalsa::json(200, std::string(pacote.begin(), pacote.end()));
    });
    // This path has no fixed reply of its own, unlike `kCaminhoPacote`, so the handler above
    // answers the download.
    servidor.responder(
        kCaminho,
        RespostaFalsa::json(
            200, testes::manifesto_com("1.1.0", servidor.endereco() + "/pacotes/outro.tar.gz",
                                       chave.minisig(pacote))));
    auto r = chamar_com_chave(atualizacao_instalar);
    ASSERT_TRUE(r.ok()) << r.erro();
    EXPECT_TRUE(r->is_null());
    EXPECT_TRUE(backup_antes);
    ASSERT_EQ(backups().size(), 1u);
    EXPECT_NE(backups()[0].find("antes-de-atualizar"), std::string::npos) << backups()[0];
    // The updater is called once, with the very bytes that were signed and the folder set in
    // `servicos()`.
    ASSERT_EQ(atualizador.pacotes.size(), 1u);
    EXPECT_EQ(atualizador.pacotes[0], pacote);
    EXPECT_EQ(atualizador.pastas[0], t.pasta() / "programa");
    // One restart is asked for, and the flag is already false by then instead of waiting for a new
    // process to clear it.
    EXPECT_EQ(app_com_chave.reinicio.pedidos.load(), 1);
    EXPECT_FALSE(instalando());
    EXPECT_EQ(auditoria(),
              (std::vector<std::string>{R"(atualizacao_iniciada {"de":"1.0.0","para":"1.1.0"})"}));
}

TEST_F(AtualizacaoComandos, CadaSaidaDevolveInstalandoAFalso) {
    // `downloads` also tells how far the attempt gets: with 0 it stops before the start is
    // audited, with 1 it leaves a started and a refused entry.
    struct Caso {
        const char* nome;
        std::function<void()> preparar;
        std::string erro;
        std::size_t downloads;
    };
    testes::ChaveDeTeste outra;
    // The lambdas run inside the loop, not while the table is built, so each one changes the offer
    // just before its own case. In "download falha" the 404 still counts as one download, since
    // requests are counted and not successes.
    const Caso casos[] = {
        {"nada oferecido", [&] { servidor.responder(kCaminho, RespostaFalsa::json(204, "")); },
         std::string(kTextoNadaParaInstalar), 0},
        {"consulta falha", [&] { servidor.responder(kCaminho, RespostaFalsa::json(500, "")); },
         std::string(kTextoConsultaAtualizacaoFalhou), 0},
        {"outra chave", [&] { oferecer(outra.minisig(pacote)); },
         std::string(kTextoAtualizacaoNaoInstalada), 1},
        {"pasta recusada",
         [&] { atualizador.recusa = "Sem permissão para gravar na pasta do programa (/p)."; },
         std::string(kTextoAtualizacaoNaoInstalada), 1},
        {"download falha",
         [&] { servidor.responder(kCaminhoPacote, RespostaFalsa::json(404, "")); },
         std::string(kTextoAtualizacaoNaoInstalada), 1},
    };
    for (const auto& caso : casos) {
        SCOPED_TRACE(caso.nome);
        caso.preparar();
        // Entries and requests pile up over the cases of this one fixture, so each case is
        // measured from its own starting point.
        const auto antes = auditoria().size();
        const auto downloads_antes = downloads();
        EXPECT_EQ(erro_de(atualizacao_instalar), caso.erro);
        EXPECT_FALSE(instalando());
        EXPECT_EQ(downloads() - downloads_antes, caso.downloads);
        EXPECT_EQ(app_com_chave.reinicio.pedidos.load(), 0);
        // Back to the offer of a good package for the next case.
        atualizador.recusa.reset();
        servidor.responder(kCaminhoPacote,
                           RespostaFalsa::json(200, std::string(pacote.begin(), pacote.end())));
        oferecer(chave.minisig(pacote));
        const auto linhas = auditoria();
        if (caso.downloads == 0) {
            EXPECT_EQ(linhas.size(), antes);
        } else {
            // The third case goes from 0 to 2 entries and the fourth from 2 to 4, so its own are
            // at positions 2 and 3.
            ASSERT_EQ(linhas.size(), antes + 2);
            EXPECT_EQ(linhas[antes], R"(atualizacao_iniciada {"de":"1.0.0","para":"1.1.0"})");
            EXPECT_TRUE(linhas[antes + 1].starts_with(R"(atualizacao_recusada {"motivo":")"))
                << linhas[antes + 1];
        }
    }
    // Only the package with a good signature reached the updater.
    EXPECT_EQ(atualizador.pacotes.size(), 1u);
}

TEST_F(AtualizacaoComandos, MotivoDaRecusaCortadoEm200Caracteres) {
    // 250 characters in two letters, so the cut shows where it falls: the 150 a's and the first 50
    // b's remain, 200 in all.
    atualizador.recusa = std::string(150, 'a') + std::string(100, 'b');
    EXPECT_EQ(erro_de(atualizacao_instalar), kTextoAtualizacaoNaoInstalada);
    const auto linhas = auditoria();
    ASSERT_EQ(linhas.size(), 2u);
    EXPECT_EQ(linhas[1], R"(atualizacao_recusada {"motivo":")" + std::string(150, 'a') +
                             std::string(50, 'b') + R"(","versao":"1.1.0"})");
}

TEST_F(AtualizacaoComandos, RecusasAntesDeComecar) {
    // Another installation running: refused, and the flag stays with it.
    t->estado_atualizacao->travar().value()->instalando = true;
    EXPECT_EQ(erro_de(atualizacao_instalar), kTextoAtualizacaoEmAndamento);
    // A refused call must not clear a flag it didn't set, or a third call could start beside the
    // running installation.
    EXPECT_TRUE(instalando());
    t->estado_atualizacao->travar().value()->instalando = false;

    // A safety backup that fails: its sentence, nothing downloaded, no audit entry.
    std::filesystem::create_directories(t.pasta());
    // A regular file where the backup folder belongs makes the backup fail. The data folder is
    // created first because ofstream can't open a file in a folder that doesn't exist.
    std::ofstream(pasta_backups(t.pasta())) << "um arquivo no lugar da pasta";
    const std::string falha_backup = erro_de(atualizacao_instalar);
    EXPECT_FALSE(falha_backup.starts_with("(sucesso)"));
    // The sentence must be the backup's own, not the general one for a download or signature that
    // failed.
    EXPECT_NE(falha_backup, kTextoAtualizacaoNaoInstalada);
    EXPECT_EQ(downloads(), 0u);
    EXPECT_TRUE(auditoria().empty());
    EXPECT_FALSE(instalando());
    // Removed so that the refusals below can't come from the blocked backup folder.
    std::filesystem::remove(pasta_backups(t.pasta()));

    t->demonstracao = true;
    auto pasta = t->pasta_dados;
    // The data folder is taken away together with the flag and put back afterwards, so the later
    // refusals meet the normal state.
    t->pasta_dados.reset();
    EXPECT_EQ(erro_de(atualizacao_instalar), kTextoBackupDemonstracao);
    t->pasta_dados = pasta;
    t->demonstracao = false;

    t.entrar(dominio::Perfil::operador, "bia");
    EXPECT_EQ(erro_de(atualizacao_instalar), kTextoSemPermissao);

    // Permission is restored first, so the refusal below comes from the shared state and not from
    // the user's profile.
    t.entrar(dominio::Perfil::dono);
    // Kept for last, as nothing in this test undoes it.
    t->estado_atualizacao->envenenar();
    EXPECT_EQ(erro_de(atualizacao_instalar), kTextoAtualizacaoIndisponivel);
    // None of the refusals above requested the package.
    EXPECT_EQ(downloads(), 0u);
}

}  // namespace
}  // namespace quorvel::app
