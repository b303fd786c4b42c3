/*
 * Exercises the calculator's launch and the two commands that report on it, all meeting in one
 * locked registry that holds the situation, the process, the port and the kept list. The launch
 * tests run a fake calculator from a temporary folder and read the outcome from the registry. The
 * command tests launch nothing: they write the situation into the registry themselves and, where a
 * query is needed, mark it ready with the port of a fake HTTP server. Demonstration mode is
 * answered before the registry is consulted, and a kept list is served only while the situation is
 * ready.
 */
#include "app/comandos/calculadora.hpp"

#include <gtest/gtest.h>
#include <signal.h>

#include <fstream>
#include <nlohmann/json.hpp>

#include "app/estado/estado.hpp"
#include "app/servicos/classificacoes.hpp"
#include "testes/apoio/banco_temporario.hpp"
#include "testes/apoio/calculadora_teste.hpp"
#include "testes/apoio/comandos_teste.hpp"
#include "testes/apoio/servidor_https_falso.hpp"

namespace quorvel::app {
namespace {

using dominio::Perfil;
using dominio::Permissao;
using nlohmann::json;
using testes::RespostaFalsa;
using testes::ServidorHttpsFalso;
using Fase = EstadoCalculadora::Fase;

constexpr const char* kCaminhoClassificacoes =
    "/api/calculadora/dados-abertos/classificacoes-tributarias/cbs-ibs";
constexpr const char* kCaminhoVersao = "/api/calculadora/dados-abertos/versao";

// Returns a copy, made while the temporary guard still holds the lock, so the caller can compare
// it without locking.
EstadoCalculadora situacao(base::Trava<RegistroCalculadora>& registro) {
    return (*registro.travar())->situacao;
}

// A script whose version route answers `corpo`.
std::string roteiro_versao(const std::string& corpo) {
    // The body goes in as a JSON string, not as a nested object, so a test can give any text,
    // including one with the wrong types or with padding.
    return json{{"rotas", {{kCaminhoVersao, {{"status", 200}, {"corpo", corpo}}}}}}.dump();
}

class InicioCalculadora : public ::testing::Test {
  protected:
    testes::PastaTemporaria pasta;
    // Shared ownership is what iniciar_calculadora takes. A test that needs a clean record
    // replaces the pointer with a new registry.
    std::shared_ptr<base::Trava<RegistroCalculadora>> registro =
        std::make_shared<base::Trava<RegistroCalculadora>>();

    // Reads the situation as soon as iniciar_calculadora returns, with no waiting, so these tests
    // rely on the call having reached its final phase by then. The default launch settings leave
    // the launch off.
    EstadoCalculadora iniciar(const std::filesystem::path& raiz, LancamentoCalculadora l = {}) {
        iniciar_calculadora(raiz, registro, l);
        return situacao(*registro);
    }
    // The first field turns the launch on. The number of tries is a parameter so that cases bound
    // to fail can give up early.
    static LancamentoCalculadora ligado(int tentativas = 60) {
        return {true, tentativas, std::chrono::milliseconds(50)};
    }
};

// Fixes the order of the checks: the installed files are examined first and the launch switch
// last. With the launch off throughout, a missing piece still gives its own message, and only a
// complete installation gets the "não vem nesta versão" text.
TEST_F(InicioCalculadora, ConfereAInstalacaoEComOLancamentoDesligadoNaoVemNestaVersao) {
    const auto raiz = testes::instalar_calculadora_falsa(pasta.caminho());
    EXPECT_EQ(iniciar(raiz),
              (EstadoCalculadora{Fase::ausente,
                                 "A calculadora da Receita não vem nesta versão do programa."}));
    EXPECT_FALSE((*registro->travar())->processo.has_value());

    std::filesystem::remove(raiz / "jre" / "bin" / "java");
    EXPECT_EQ(iniciar(raiz).texto, "Java 21 não encontrado para rodar a calculadora da Receita.");
    // Either name of the Java program is enough. The content "x" cannot run, so with the launch
    // off only the file's presence counts.
    std::ofstream(raiz / "jre" / "bin" / "java.exe") << "x";
    EXPECT_EQ(iniciar(raiz).texto, "A calculadora da Receita não vem nesta versão do programa.");

    std::filesystem::remove(raiz / "calculadora" / "db" / "calculadora-pro.db");
    EXPECT_EQ(iniciar(raiz).texto, "A calculadora da Receita não está instalada neste computador.");
    // A folder with the database's name exists as a path but is still refused, so the check must
    // ask for a regular file and not just for existence.
    std::filesystem::create_directory(raiz / "calculadora" / "db" / "calculadora-pro.db");
    EXPECT_EQ(iniciar(raiz).texto, "A calculadora da Receita não está instalada neste computador.");
    // A root that does not exist is reported as absent, not as a failed start.
    EXPECT_EQ(iniciar(pasta / "outra").fase, Fase::ausente);
}

TEST_F(InicioCalculadora, LancadaFicaProntaComAVersaoEParaNaSaida) {
    const auto raiz = testes::instalar_calculadora_falsa(pasta.caminho());
    EXPECT_EQ(iniciar(raiz, ligado()), (EstadoCalculadora{Fase::pronta, "1.2 / 2025.10"}));
    pid_t id = 0;
    {
        // The guard lives only in this block, because parar_calculadora needs the same registry
        // afterwards. The process id is copied out since stopping clears the record.
        auto guarda = registro->travar();
        ASSERT_TRUE((*guarda)->processo.has_value());
        EXPECT_GT((*guarda)->porta, 0);
        id = (*guarda)->processo->id();
    }
    parar_calculadora(*registro);
    EXPECT_FALSE((*registro->travar())->processo.has_value());
    // Signal 0 delivers nothing and only asks whether the process exists. A child that ended but
    // was not waited for would still exist, so this also demands that stopping collects it.
    EXPECT_NE(kill(id, 0), 0);
    parar_calculadora(*registro);  // nothing recorded: nothing to do
}

// Only the application version is required, and it is trimmed: " 1.2\n" becomes "1.2". The other
// key is not a substitute for versaoDb, so the part after the slash stays empty.
TEST_F(InicioCalculadora, VersaoSemBancoTerminaNaBarra) {
    const auto raiz = testes::instalar_calculadora_falsa(
        pasta.caminho(), roteiro_versao(R"({"versaoApp":" 1.2\n","dataVersaoDb":"x"})"));
    EXPECT_EQ(iniciar(raiz, ligado()).texto, "1.2 / ");
    // The registry still holds a running process here, so the test has to stop it itself.
    parar_calculadora(*registro);
}

TEST_F(InicioCalculadora, DesisteQuandoOProcessoAcabaOuAsTentativasSeEsgotam) {
    {
        // This script makes the calculator leave by itself, so there is never a version to read.
        // The dead process must not remain in the record.
        const auto raiz = testes::instalar_calculadora_falsa(pasta / "sai", R"({"sair":true})");
        EXPECT_EQ(iniciar(raiz, ligado()),
                  (EstadoCalculadora{Fase::falhou,
                                     "A calculadora da Receita não iniciou. Feche e abra o "
                                     "programa."}));
        EXPECT_FALSE((*registro->travar())->processo.has_value());
    }
    // The JSON takes 19 characters and the spaces bring it to 65,537, one more than 64 KiB.
    // Trailing spaces are valid JSON and the version is good, so size is the only reason to refuse
    // it.
    const std::string longa = R"({"versaoApp":"1.2"})" + std::string(65'537 - 19, ' ');
    ASSERT_EQ(longa.size(), 65'537u);
    for (const std::string& corpo :
         {longa, std::string(R"({"versaoApp":"  "})"), std::string(R"({"versaoApp":1.2})")}) {
        // The body's length names the folder, which works because the three differ: 65537, 18 and
        // 17. Another body of an equal length would share an installation.
        const auto raiz = testes::instalar_calculadora_falsa(pasta / std::to_string(corpo.size()),
                                                             roteiro_versao(corpo));
        // A new registry each round keeps the phase and process of the previous body from being
        // mistaken for this one's result.
        registro = std::make_shared<base::Trava<RegistroCalculadora>>();
        // Three tries are enough, as these bodies never become acceptable: one too long, one blank
        // after trimming, one with a number for a version. The message is cut to 30 characters to
        // keep the long body out of the output.
        EXPECT_EQ(iniciar(raiz, ligado(3)).fase, Fase::falhou) << corpo.substr(0, 30);
        EXPECT_FALSE((*registro->travar())->processo.has_value()) << "stopped when given up";
    }
}

// The command fixture (a signed-in partner over a fresh office) with a fake calculator to answer.
class CalculadoraApp : public testes::ComandosTeste {
  protected:
    // The reply as compact JSON text.
    std::string resposta(const Manipulador& comando) { return ok(comando).dump(); }
    // Calling it again replaces the previous answer, which lets a test change the server between
    // two commands.
    void responder(std::string corpo) {
        servidor.responder(kCaminhoClassificacoes, RespostaFalsa::json(200, std::move(corpo)));
    }

    // Plain HTTP, since the calculator is reached by its port alone, with no certificate involved.
    ServidorHttpsFalso servidor{ServidorHttpsFalso::Protocolo::Http};
};

// The phase decides the keys of the reply: the same stored text leaves as "versao" when ready and
// as "motivo" when absent or failed, while starting carries neither.
TEST_F(CalculadoraApp, SituacaoEmCadaEstado) {
    auto& registro = *t->estado_calculadora;
    EXPECT_EQ(resposta(calculadora_situacao),
              R"({"estado":"ausente","motivo":"A calculadora da Receita não foi iniciada."})");
    definir_situacao_calculadora(registro, {Fase::iniciando, {}});
    EXPECT_EQ(resposta(calculadora_situacao), R"({"estado":"iniciando"})");
    definir_situacao_calculadora(registro, {Fase::pronta, "1.2 / 2025.10"});
    EXPECT_EQ(resposta(calculadora_situacao), R"({"estado":"pronta","versao":"1.2 / 2025.10"})");
    definir_situacao_calculadora(registro, {Fase::falhou, "x"});
    EXPECT_EQ(resposta(calculadora_situacao), R"({"estado":"falhou","motivo":"x"})");
    // Demonstration mode wins over the record, which at this point says the start failed.
    t->demonstracao = true;
    EXPECT_EQ(resposta(calculadora_situacao), R"({"estado":"pronta","versao":"demonstração"})");
    t->demonstracao = false;
    // With the lock poisoned, reading reports a failure instead of throwing, and the attempt to
    // write a ready state below changes nothing. Demonstration mode had to be turned off first, as
    // it would hide this.
    registro.envenenar();
    EXPECT_EQ(resposta(calculadora_situacao), R"({"estado":"falhou","motivo":"Indisponível."})");
    definir_situacao_calculadora(registro, {Fase::pronta, "y"});  // dropped
    EXPECT_EQ(erro(calculadora_classificacoes), "Calculadora da Receita indisponível.");
}

// The two commands ask for different permissions: ver_clientes opens the situation but not the
// list, and simular_reforma opens the list but not the situation. Being signed out has a message
// of its own.
TEST_F(CalculadoraApp, Guardas) {
    t.entrar(Perfil::operador, "ana", "Ana Souza", std::vector<Permissao>{Permissao::ver_clientes});
    EXPECT_EQ(erro(calculadora_classificacoes), "Seu usuário não tem permissão para esta ação.");
    // The first 19 characters end right after the state's value, which leaves the reason out of
    // the comparison.
    EXPECT_EQ(resposta(calculadora_situacao).substr(0, 19), R"({"estado":"ausente")");
    t.sair();
    EXPECT_EQ(erro(calculadora_situacao), "Entre com seu usuário e senha.");
    t.entrar(Perfil::operador, "ana", "Ana Souza",
             std::vector<Permissao>{Permissao::simular_reforma});
    EXPECT_EQ(erro(calculadora_situacao), "Seu usuário não tem permissão para esta ação.");
    t.definir_papel(PapelRede::caixa);
    // Demonstration mode gives the list without a calculator, so the success below depends only on
    // the guards.
    t->demonstracao = true;
    EXPECT_TRUE(chamar(calculadora_classificacoes).ok()) << "no station rule";
}

// Reductions are integers in which 1000000 stands for 100 percent, so a zero rate shows 1000000
// and a 60 percent cut 600000.
TEST_F(CalculadoraApp, ClassificacoesDaDemonstracao) {
    t->demonstracao = true;
    EXPECT_EQ(
        resposta(calculadora_classificacoes),
        R"x([{"codigo":"000001","descricao":"Situações tributadas integralmente pelo IBS e CBS.",)x"
        R"x("tratamento":"Tributação integral","reducao_cbs":0,"reducao_ibs":0,"tipo_aliquota":"Padrão"},)x"
        R"x({"codigo":"200003","descricao":"Vendas de produtos destinados à alimentação humana (cesta básica)",)x"
        R"x("tratamento":"Alíquota zero","reducao_cbs":1000000,"reducao_ibs":1000000,"tipo_aliquota":"Padrão"},)x"
        R"x({"codigo":"200028","descricao":"Fornecimento dos serviços de educação (Anexo II)",)x"
        R"x("tratamento":"Alíquota reduzida em 60%","reducao_cbs":600000,"reducao_ibs":600000,"tipo_aliquota":"Padrão"},)x"
        R"x({"codigo":"200034","descricao":"Fornecimento dos alimentos destinados ao consumo humano (Anexo VII)",)x"
        R"x("tratamento":"Alíquota reduzida em 60%","reducao_cbs":600000,"reducao_ibs":600000,"tipo_aliquota":"Padrão"}])x");
    EXPECT_EQ(situacao(*t->estado_calculadora).fase, Fase::ausente) << "the record is untouched";
}

TEST_F(CalculadoraApp, ClassificacoesConformeOEstado) {
    auto& registro = *t->estado_calculadora;
    definir_situacao_calculadora(registro, {Fase::iniciando, {}});
    // Starting has a fixed message that suggests trying again, while an absent calculator hands
    // back the text stored with its state.
    EXPECT_EQ(erro(calculadora_classificacoes),
              "A calculadora da Receita ainda está iniciando. Tente em alguns segundos.");
    definir_situacao_calculadora(registro, {Fase::ausente, std::string(kTextoCalculadoraAusente)});
    EXPECT_EQ(erro(calculadora_classificacoes), kTextoCalculadoraAusente);
    EXPECT_TRUE(servidor.pedidos().empty());
}

TEST_F(CalculadoraApp, ClassificacoesDaCalculadoraFiltradasEGuardadas) {
    testes::marcar_calculadora_pronta(*t->estado_calculadora, servidor.porta(), "9.9 / x");
    // Valid JSON, but an object where a list is expected, so the whole answer is refused and not
    // kept.
    responder(R"({"codigo":"000001"})");
    EXPECT_EQ(erro(calculadora_classificacoes), "Resposta inesperada da calculadora da Receita.");
    // The first three rows fall because a code must be exactly six digits, untrimmed. The fourth
    // has its texts tidied and 12.5 percent becomes 125000. The fifth is dropped by the command
    // only, as "padrão" is not "Padrão". The last repeats a code, which is allowed, and its 150
    // percent is capped at 1000000.
    responder(
        R"([{"codigo":"20003","tipoAliquota":"Padrão"},{"codigo":"20000A","tipoAliquota":"Padrão"},)"
        R"({"codigo":" 200028","tipoAliquota":"Padrão"},)"
        R"({"codigo":"200028","descricao":"  Educação\n básica ","tipoAliquota":"Padrão ",)"
        R"("percentualReducaoCbs":60,"percentualReducaoIbsUf":12.5},)"
        R"({"codigo":"300001","tipoAliquota":"padrão","percentualReducaoCbs":-5},)"
        R"({"codigo":"200028","tipoAliquota":"Padrão","percentualReducaoCbs":150}])");
    const std::string esperado =
        R"([{"codigo":"200028","descricao":"Educação básica","tratamento":"","reducao_cbs":600000,)"
        R"("reducao_ibs":125000,"tipo_aliquota":"Padrão"},)"
        R"({"codigo":"200028","descricao":"","tratamento":"","reducao_cbs":1000000,)"
        R"("reducao_ibs":0,"tipo_aliquota":"Padrão"}])";
    EXPECT_EQ(resposta(calculadora_classificacoes), esperado);
    EXPECT_EQ(servidor.pedidos().size(), 2u) << "the failed query kept nothing";
    // Index 1 is the query that succeeded. It carries a fixed date, and the fake server matches
    // its answer by the path without the query.
    EXPECT_EQ(servidor.pedidos()[1].alvo, std::string(kCaminhoClassificacoes) + "?data=2027-01-01");

    // Kept for the run: the calculator is not asked again.
    responder("[]");
    // The server would now answer an empty list, so getting the earlier rows proves they come from
    // the registry.
    EXPECT_EQ(resposta(calculadora_classificacoes), esperado);
    EXPECT_EQ(servidor.pedidos().size(), 2u);
    auto lista = listar_classificacoes(t.estado());
    ASSERT_TRUE(lista.ok());
    EXPECT_EQ(lista->versao, "9.9 / x");
    // Three of the six rows passed the code check and are kept. The rate filter belongs to the
    // command, not to the kept list.
    ASSERT_EQ(lista->linhas.size(), 3u);
    EXPECT_EQ(lista->linhas[1].codigo, "300001") << "the simulator sees every kind of rate";
    // The negative percentage, -5, was raised to zero.
    EXPECT_EQ(lista->linhas[1].reducao_cbs, 0);

    // A later state hides the kept list without removing it.
    definir_situacao_calculadora(*t->estado_calculadora, {Fase::falhou, "parou"});
    // The situation is looked at before the kept list, so the stored reason becomes the error.
    EXPECT_EQ(erro(calculadora_classificacoes), "parou");
    EXPECT_TRUE((*t->estado_calculadora->travar())->classificacoes.has_value());
}

TEST_F(CalculadoraApp, ListaVaziaTambemEhGuardadaEFalhaDaConsultaNao) {
    testes::marcar_calculadora_pronta(*t->estado_calculadora, servidor.porta());
    // The body alone would be a valid empty list, so this shows that the status is judged first.
    servidor.responder(kCaminhoClassificacoes, RespostaFalsa::json(500, "[]"));
    EXPECT_EQ(erro(calculadora_classificacoes), "A calculadora da Receita recusou a consulta.");
    responder("[]");
    EXPECT_EQ(resposta(calculadora_classificacoes), "[]");
    responder(R"([{"codigo":"000001","tipoAliquota":"Padrão"}])");
    // An empty list counts as an answer: what matters is that something was kept, not that it has
    // rows. The total stays at two requests, the refused one and the empty one.
    EXPECT_EQ(resposta(calculadora_classificacoes), "[]");
    EXPECT_EQ(servidor.pedidos().size(), 2u);
}

}  // namespace
}  // namespace quorvel::app
