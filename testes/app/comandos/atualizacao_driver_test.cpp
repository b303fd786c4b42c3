// Updates from outside: quorvel-driver against a fake platform over HTTPS, with the update key
// of a key pair the test makes and a program folder of its own. The status and a fresh check
// (mandatory updates, notes cut, a failed check keeping the finding), the periodic check a
// minute after the start, and installations: one at a time, the safety backup before the
// download, a bad signature audited with nothing put in place, and a good package swapped in
// before the driver ends for its restart.
#include <gtest/gtest.h>

#include <atomic>
#include <filesystem>
#include <fstream>
#include <thread>

#include "dados/banco.hpp"
#include "so/processos.hpp"
#include "testes/apoio/atualizacao_teste.hpp"
#include "testes/apoio/banco_temporario.hpp"
#include "testes/apoio/driver.hpp"
#include "testes/apoio/servidor_https_falso.hpp"

namespace quorvel::app {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using nlohmann::json;
using testes::Driver;
using testes::RespostaFalsa;

// Compared with `caminho`, which leaves out the query string; the full target with its parameters
// is in `alvo`.
constexpr const char* kCaminho = "/functions/v1/atualizacoes";
// Spelled out in full, so a change of wording in the program's reply makes the comparison fail
// here.
constexpr const char* kTextoNaoInstalada =
    "A atualização não foi instalada (download incompleto ou assinatura que não confere). A "
    "versão atual continua funcionando.";

// The parent folders come first because ofstream doesn't create them. The stream is a temporary
// that closes at the end of its statement, so the file is complete for whoever reads it next.
void escrever(const fs::path& arquivo, const std::string& texto) {
    fs::create_directories(arquivo.parent_path());
    std::ofstream(arquivo, std::ios::binary) << texto;
}

// A file that can't be opened gives an empty string and no error, so a missing program file shows
// up as a failed comparison.
std::string ler(const fs::path& arquivo) {
    std::ifstream entrada(arquivo, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(entrada), {});
}

class AtualizacaoDriver : public ::testing::Test {
  protected:
    // The "program" is a text file that names its version: 1.0.0 in the program folder, 1.1.0
    // inside the package. Reading that one file later tells whether the swap took place.
    AtualizacaoDriver() {
        escrever(programa / "quorvel", "versão 1.0.0");
        const fs::path conteudo = pasta / "conteudo";
        escrever(conteudo / "quorvel", "versão 1.1.0");
        // A file written by ofstream has no execute bit. It is added before packing because tar
        // records the mode.
        fs::permissions(conteudo / "quorvel", fs::perms::owner_exec, fs::perm_options::add);
        const fs::path arquivo = pasta / "pacote.tar.gz";
        // With -C and "." the archive holds names relative to `conteudo`, so `quorvel` sits at its
        // top and not under the temporary path.
        auto tar =
            so::Processo::iniciar("tar", {"-czf", arquivo.string(), "-C", conteudo.string(), "."});
        EXPECT_TRUE(tar.ok());
        // The archive is read back only after tar has ended; reading earlier could sign and serve
        // a cut package.
        EXPECT_EQ(tar->esperar(), 0);
        const std::string bytes = ler(arquivo);
        pacote.assign(bytes.begin(), bytes.end());
        servidor.responder("/pacotes/q.tar.gz", RespostaFalsa::json(200, bytes));
    }

    // The platform address ends in a slash while `kCaminho` begins with one. The first test
    // compares the whole request target, so the two must be joined without a doubled slash.
    std::vector<std::string> ambiente() {
        return testes::ambiente_com({{"KX_QV_PASTA_DADOS", dados.string()},
                                     {"KX_QV_DEMO", std::nullopt},
                                     {"XDG_CONFIG_HOME", (pasta / "config").string()},
                                     {"KX_QV_URL_PLATAFORMA", servidor.endereco() + "/"},
                                     {"KX_QV_CHAVE_PLATAFORMA", "chave-de-teste"},
                                     {"KX_QV_CA_EXTRA", servidor.caminho_ca()},
                                     {"KX_QV_CHAVE_ATUALIZACAO", chave.arquivo_publico()},
                                     {"KX_QV_PASTA_PROGRAMA", programa.string()}});
    }
    // Replaces the platform's answer to the next check, also while a driver is running. `extra` is
    // the text of a JSON object with further manifest fields, such as `notas` or `versaoMinima`.
    void oferecer(const std::string& assinatura, const std::string& extra = "") {
        servidor.responder(
            kCaminho,
            RespostaFalsa::json(
                200, testes::manifesto_com("1.1.0", servidor.endereco() + "/pacotes/q.tar.gz",
                                           assinatura, extra)));
    }
    // A failed ASSERT returns from this helper only; the calling test goes on and fails at its
    // next step.
    void entrar(Driver& d) {
        const json r =
            d.chamar("gestao_entrar", json{{"login", "ana"}, {"senha", "senha-do-socio"}});
        ASSERT_TRUE(r.contains("ok")) << r.dump();
    }
    // "acao detalhe" of the update audit entries, oldest first (read after the driver ended).
    std::vector<std::string> auditoria() {
        base::RelogioFalso relogio;
        // Before `::` the language looks up only namespaces and types, so `dados::` is the
        // namespace although the member `dados`, used in the argument, hides it elsewhere in the
        // class.
        auto banco = dados::abrir_banco(dados / "loja.db", relogio).valor();
        std::vector<std::string> linhas;
        const std::int64_t n = testes::ler_inteiro(
            *banco, "SELECT count(*) FROM auditoria WHERE acao LIKE 'atualizacao%'");
        // One value is read per query, so each row is fetched by its offset in id order.
        for (std::int64_t i = 0; i < n; ++i)
            linhas.push_back(
                testes::ler_texto(*banco,
                                  "SELECT acao || ' ' || detalhe FROM auditoria WHERE acao LIKE "
                                  "'atualizacao%' ORDER BY id LIMIT 1 OFFSET " +
                                      std::to_string(i)));
        return linhas;
    }

    // Must stay the first of these members: `dados` and `programa` are built from it, and it is
    // destroyed after the server and the key.
    testes::PastaTemporaria pasta;
    const fs::path dados = pasta / "dados";
    // One level below `opt`, so that the `quorvel.anterior` folder left beside it by a swap also
    // stays inside the temporary folder.
    const fs::path programa = pasta / "opt" / "quorvel";
    testes::ServidorHttpsFalso servidor;
    testes::ChaveDeTeste chave;
    testes::Bytes pacote;
};

TEST_F(AtualizacaoDriver, SituacaoEProcuraComAchadoGuardado) {
    Driver d({}, ambiente());
    testes::instalar_escritorio(d);
    EXPECT_EQ(d.chamar("atualizacao_situacao")["ok"],
              json::parse(R"({"versaoAtual":"1.0.0","disponivel":null,"instalando":false})"));
    // With the session closed, the check must be refused for lack of a login, before the platform
    // has offered anything.
    ASSERT_TRUE(d.chamar("gestao_sair").contains("ok"));
    EXPECT_EQ(d.chamar("atualizacao_procurar")["erro"], "Entre com seu usuário e senha.");
    entrar(d);

    // The running 1.0.0 is below the minimum 1.0.1, which makes the update mandatory. The notes
    // are 2500 characters long and must come back as the first 2000.
    oferecer(chave.minisig(pacote),
             R"({"versaoMinima":"1.0.1","notas":")" + std::string(2500, 'n') + R"("})");
    json r = d.chamar("atualizacao_procurar");
    ASSERT_TRUE(r.contains("ok")) << r.dump();
    EXPECT_EQ(r["ok"]["disponivel"]["versao"], "1.1.0");
    EXPECT_EQ(r["ok"]["disponivel"]["obrigatoria"], true);
    EXPECT_EQ(r["ok"]["disponivel"]["notas"], std::string(2000, 'n'));
    EXPECT_EQ(servidor.pedidos().back().cabecalho("apikey"), "chave-de-teste");
    EXPECT_EQ(servidor.pedidos().back().alvo, std::string(kCaminho) +
                                                  "?produto=org.telmaris.quorvel&alvo=" +
                                                  testes::alvo_desta_maquina() + "&versao=1.0.0");

    // A gateway error is a failed check, not an answer of "no update": the command reports it, and
    // the status still shows the 1.1.0 found before.
    servidor.responder(kCaminho, RespostaFalsa::json(502, ""));
    EXPECT_EQ(d.chamar("atualizacao_procurar")["erro"],
              "Não foi possível consultar atualizações agora.");
    EXPECT_EQ(d.chamar("atualizacao_situacao")["ok"]["disponivel"]["versao"], "1.1.0");

    // A minimum equal to the running version doesn't make the update mandatory; the running
    // version has to be lower.
    oferecer(chave.minisig(pacote), R"({"versaoMinima":"1.0.0"})");
    EXPECT_EQ(d.chamar("atualizacao_procurar")["ok"]["disponivel"]["obrigatoria"], false);
    // Unlike the 502 above, 204 is a valid answer meaning nothing is offered, so it clears the
    // stored finding.
    servidor.responder(kCaminho, RespostaFalsa::json(204, ""));
    EXPECT_TRUE(d.chamar("atualizacao_procurar")["ok"]["disponivel"].is_null());
    EXPECT_EQ(d.esperar_fim(), 0);
}

TEST_F(AtualizacaoDriver, UmaInstalacaoPorVezAssinaturaConferidaETroca) {
    // Packages are served by this script; the slow one a while after its request. The number
    // of backups present at the first download is noted.
    std::atomic<int> backups_no_primeiro{-1};
    // Set on the server's side while the test thread polls it, hence atomic.
    std::atomic<bool> lento_pedido{false};
    // The handler gives 404 outside /pacotes/, so the manifest has to come from the fixed reply
    // that `oferecer_em` sets for `kCaminho`.
    servidor.responder_com([&](const testes::PedidoRecebido& p) {
        if (!p.caminho.starts_with("/pacotes/")) return RespostaFalsa::json(404, "");
        int n = 0;
        // With the error_code overloads a backup folder that doesn't exist counts as 0 instead of
        // throwing inside the server's callback.
        std::error_code ec;
        for (fs::directory_iterator it(dados / "backups", ec);
             !ec && it != fs::directory_iterator(); it.increment(ec))
            ++n;
        int nenhum = -1;
        // Stores the count only while the value is still -1. The first download therefore fixes
        // it, and the slow one later fails the exchange and changes nothing but the local
        // `nenhum`.
        backups_no_primeiro.compare_exchange_strong(nenhum, n);
        auto resposta = RespostaFalsa::json(200, std::string(pacote.begin(), pacote.end()));
        if (p.caminho == "/pacotes/lento.tar.gz") {
            lento_pedido = true;
            resposta.atraso = 1500ms;
        }
        return resposta;
    });
    const auto oferecer_em = [&](const std::string& caminho, const std::string& assinatura) {
        servidor.responder(
            kCaminho,
            RespostaFalsa::json(
                200, testes::manifesto_com("1.1.0", servidor.endereco() + caminho, assinatura)));
    };
    {
        // The inner block ends the driver before the program folder and the database are examined
        // below.
        Driver d({}, ambiente());
        testes::instalar_escritorio(d);
        entrar(d);

        // A package signed by another key: refused and audited, nothing put in place.
        testes::ChaveDeTeste outra;
        // The signature does match the bytes, but its key isn't the one in the driver's
        // environment, so the refusal comes from the key and not from a damaged package.
        oferecer_em("/pacotes/outra.tar.gz", outra.minisig(pacote));
        EXPECT_EQ(d.chamar("atualizacao_instalar")["erro"], kTextoNaoInstalada);
        EXPECT_EQ(ler(programa / "quorvel"), "versão 1.0.0");
        EXPECT_FALSE(fs::exists(pasta / "opt" / "quorvel.anterior"));
        // The failed attempt must release the flag, or the next installation would be refused as
        // already running.
        EXPECT_EQ(d.chamar("atualizacao_situacao")["ok"]["instalando"], false);

        // Two installations at once: the second is refused while the first downloads.
        oferecer_em("/pacotes/lento.tar.gz", chave.minisig(pacote));
        // Sent without waiting for the reply: `chamar` would block until the download ended, and
        // the two requests below must arrive during it.
        d.enviar(json(101), "atualizacao_instalar");
        // Waits up to 6000 x 10 ms, one minute, for the slow package to be requested. From then on
        // the 1500 ms delay is the time left for requests 102 and 103.
        for (int i = 0; i < 6000 && !lento_pedido; ++i)
            std::this_thread::sleep_for(10ms);
        ASSERT_TRUE(lento_pedido);
        d.enviar(json(102), "atualizacao_situacao");
        // The next reply out belongs to 102, because 101 is still held by its download; replies
        // follow completion, not the order of the requests.
        const json situacao = d.receber();
        EXPECT_EQ(situacao["id"], 102);
        EXPECT_EQ(situacao["ok"]["instalando"], true) << situacao.dump();
        d.enviar(json(103), "atualizacao_instalar");
        const json segunda = d.receber();
        EXPECT_EQ(segunda["id"], 103);
        EXPECT_EQ(segunda["erro"], "A atualização já está em andamento.");
        // The first one's restart ends the driver once its reply is out.
        EXPECT_EQ(d.esperar_fim(), 0);
        // Exactly one line is left: the first installation's own reply, written before the process
        // ended.
        EXPECT_EQ(d.linhas_restantes(), std::vector<std::string>{R"({"id":101,"ok":null})"});
    }
    // The safety backup was made before the first download.
    EXPECT_EQ(backups_no_primeiro, 1);
    EXPECT_EQ(ler(programa / "quorvel"), "versão 1.1.0");
    // The replaced program is kept whole beside the new one.
    EXPECT_EQ(ler(pasta / "opt" / "quorvel.anterior" / "quorvel"), "versão 1.0.0");
    const auto linhas = auditoria();
    // The refused attempt leaves two entries, started and refused, and the successful one leaves
    // its start. Request 103, turned away while another was running, leaves none.
    ASSERT_EQ(linhas.size(), 3u);
    EXPECT_EQ(linhas[0], R"(atualizacao_iniciada {"de":"1.0.0","para":"1.1.0"})");
    EXPECT_TRUE(linhas[1].starts_with(R"(atualizacao_recusada {"motivo":")")) << linhas[1];
    EXPECT_TRUE(linhas[1].ends_with(R"(","versao":"1.1.0"})")) << linhas[1];
    EXPECT_EQ(linhas[2], R"(atualizacao_iniciada {"de":"1.0.0","para":"1.1.0"})");
}

TEST_F(AtualizacaoDriver, VerificacaoPeriodicaUmMinutoDepoisDoInicio) {
    // Offered before the driver starts, so the first periodic check already has something to find.
    oferecer(chave.minisig(pacote));
    Driver d({}, ambiente());
    // Taken after the driver was started, so its minute may have begun a little earlier. If that
    // was 0.4 s before, the finding can appear at 59.6 s, which is why the lower limit below is 59
    // s.
    const auto inicio = std::chrono::steady_clock::now();
    // No finding yet: the start itself doesn't count as a check.
    EXPECT_TRUE(d.chamar("atualizacao_situacao")["ok"]["disponivel"].is_null());
    json situacao;
    // Polls every half second and gives up after 90 s. `situacao` then still holds the last reply,
    // which the failed comparison prints.
    while (std::chrono::steady_clock::now() - inicio < 90s) {
        situacao = d.chamar("atualizacao_situacao");
        if (!situacao["ok"]["disponivel"].is_null()) break;
        std::this_thread::sleep_for(500ms);
    }
    const auto passado = std::chrono::steady_clock::now() - inicio;
    EXPECT_EQ(situacao["ok"]["disponivel"]["versao"], "1.1.0") << situacao.dump();
    EXPECT_GE(passado, 59s);
    // Adds 1 for each request to the manifest path. The total must be 1 although the status was
    // asked many times, so asking for the status doesn't query the platform.
    std::size_t consultas = 0;
    for (const auto& p : servidor.pedidos())
        consultas += p.caminho == kCaminho;
    EXPECT_EQ(consultas, 1u);
    EXPECT_EQ(d.esperar_fim(), 0);
}

}  // namespace
}  // namespace quorvel::app
