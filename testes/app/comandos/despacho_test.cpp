/*
 * Checks how a command is found by name, run and answered through a Resposta callback. Some tests
 * pass a small table of their own to despachar_comando, while others use the overload without a
 * table and the program's own commands. Synchronous entries answer before the call returns, so
 * their results are read at once; asynchronous ones are dispatched inside the shell's loop, which
 * the last callback ends with sair. The final tests poison locks in the state to see what the
 * commands still answer.
 */
#include "app/comandos/despacho.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <future>
#include <map>
#include <nlohmann/json.hpp>
#include <stdexcept>

#include "app/estado/aplicacao.hpp"
#include "app/estado/estado.hpp"
#include "so/shell_sem_tela.hpp"

namespace quorvel::app {
namespace {

// An application over the screenless shell, with the state registered or not.
struct AppDeTeste {
    // These come before app because members are initialised in declaration order and app's
    // initialiser uses all three.
    so::ShellSemTela shell;
    so::Execucao execucao{1, 4};
    base::RelogioFalso relogio;
    Aplicacao app{shell,
                  execucao,
                  relogio,
                  so::arquivos_do_sistema(),
                  criar_contexto(),
                  integracoes::configuracao_compilada(),
                  {"quorvel"},
                  so::InicioComSessao("teste", "Teste", {})};

    // Kept apart from construction so that a test can dispatch before any state exists, or
    // register a state it has prepared itself.
    void registrar() { app.registrar_estado(std::make_shared<Estado>(relogio)); }
};

Argumentos args(const std::string& comando, const std::string& texto = "{}") {
    return Argumentos::de_texto(comando, texto);
}

// Forces the order instead of relying on timing: lento waits for a promise that only the answer of
// rapido fulfils. Both bodies must be able to run at the same time, or the wait would never end.
TEST(Despacho, RespostasAssincronasForaDeOrdemCadaUmaAoSeuPedido) {
    AppDeTeste t;
    t.registrar();
    std::promise<void> liberar_lento;
    // A shared future, because the handler that captures it must be copyable: building the vector
    // from an initialiser list copies its entries.
    auto liberado = liberar_lento.get_future().share();
    const std::vector<EntradaComando> tabela{
        {"lento",
         Modo::assincrono,
         [liberado](Aplicacao&, Estado&, const Argumentos&) -> RespostaComando {
             liberado.wait();
             return nlohmann::ordered_json("do lento");
         },
         {}},
        {"rapido",
         Modo::assincrono,
         [](Aplicacao&, Estado&, const Argumentos&) -> RespostaComando {
             return nlohmann::ordered_json("do rápido");
         },
         {}},
    };
    std::vector<std::pair<int, Resposta>> respostas;
    t.shell.executar([&] {
        auto responder = [&](int id) {
            // The id is captured by value because it is a parameter of responder and is gone once
            // responder returns. What is captured by reference lives in the test's frame until the
            // end.
            return [&, id](Resposta r) {
                respostas.emplace_back(id, r);
                // Tied to id 2 so that it happens once; a second set_value on the same promise
                // would throw.
                if (id == 2) liberar_lento.set_value();
                // Leaves the loop only when both answers are in, otherwise the slow one could be
                // lost.
                if (respostas.size() == 2) t.shell.sair(0);
            };
        };
        EXPECT_TRUE(despachar_comando(tabela, t.app, args("lento"), responder(1)));
        EXPECT_TRUE(despachar_comando(tabela, t.app, args("rapido"), responder(2)));
    });
    ASSERT_EQ(respostas.size(), 2u);
    EXPECT_EQ(respostas[0].first, 2);
    // A string result is serialised as JSON, so the quotes are part of the content.
    EXPECT_EQ(respostas[0].second.conteudo, "\"do rápido\"");
    EXPECT_EQ(respostas[1].first, 1);
    EXPECT_EQ(respostas[1].second.conteudo, "\"do lento\"");
    EXPECT_TRUE(respostas[0].second.ok && respostas[1].second.ok);
}

TEST(Despacho, ErroDeArgumentoNaoExecutaOCorpo) {
    AppDeTeste t;
    t.registrar();
    std::atomic<bool> corpo_rodou{false};
    const std::vector<EntradaComando> tabela{
        {"cliente_obter",
         Modo::sincrono,
         [&](Aplicacao&, Estado&, const Argumentos& a) -> RespostaComando {
             // The argument must be a JSON integer: the text "7", a missing key and 7.5 all fail
             // here, and the failure returns before the flag is set.
             auto lidos = a.ler(obrigatorio("clienteId", ler_inteiro<std::int64_t>()));
             if (!lidos) return lidos.falha();
             corpo_rodou = true;
             return nlohmann::ordered_json(std::get<0>(*lidos));
         },
         {}},
    };
    std::vector<Resposta> respostas;
    // No loop is needed: a synchronous command has called back by the time despachar_comando
    // returns.
    auto guardar = [&](Resposta r) { respostas.push_back(r); };
    despachar_comando(tabela, t.app, args("cliente_obter", R"({"clienteId":"7"})"), guardar);
    despachar_comando(tabela, t.app, args("cliente_obter", R"({})"), guardar);
    despachar_comando(tabela, t.app, args("cliente_obter", R"({"clienteId":7.5})"), guardar);
    ASSERT_EQ(respostas.size(), 3u);
    for (const auto& r : respostas) {
        EXPECT_FALSE(r.ok);
        EXPECT_NE(r.conteudo.find("cliente_obter"), std::string::npos) << r.conteudo;
        EXPECT_NE(r.conteudo.find("clienteId"), std::string::npos) << r.conteudo;
        // The refused values "7" and 7.5 both hold the digit 7, so finding it in the message would
        // mean that the value had been copied there.
        EXPECT_EQ(r.conteudo.find("7"), std::string::npos) << "never echoes the value";
    }
    EXPECT_FALSE(corpo_rodou);
    // The same entry accepts the integer 7, which shows that the earlier refusals came from the
    // arguments.
    despachar_comando(tabela, t.app, args("cliente_obter", R"({"clienteId":7})"), guardar);
    EXPECT_TRUE(respostas.back().ok);
    EXPECT_EQ(respostas.back().conteudo, "7");
}

TEST(Despacho, RespostaJaEscritaEmTextoSaiComoEsta) {
    AppDeTeste t;
    t.registrar();
    // Only the entry's last handler is filled in. It returns finished text instead of a JSON
    // value, and the usual handler's place stays empty.
    const std::vector<EntradaComando> tabela{
        {"listar",
         Modo::assincrono,
         {},
         {},
         [](Aplicacao&, Estado&, const Argumentos& a) -> RespostaTexto {
             auto lidos = a.ler(obrigatorio("n", ler_inteiro<std::int64_t>()));
             if (!lidos) return lidos.falha();
             if (std::get<0>(*lidos) < 0) return falha(std::string("Número negativo."));
             return std::string(R"([{"a":"ç"}])");
         }},
    };
    std::vector<Resposta> respostas;
    t.shell.executar([&] {
        auto guardar = [&](Resposta r) {
            respostas.push_back(r);
            // The loop ends after the third answer, whichever command gives it.
            if (respostas.size() == 3) t.shell.sair(0);
        };
        despachar_comando(tabela, t.app, args("listar", R"({"n":1})"), guardar);
        despachar_comando(tabela, t.app, args("listar", R"({"n":-1})"), guardar);
        despachar_comando(tabela, t.app, args("listar", R"({})"), guardar);
    });
    ASSERT_EQ(respostas.size(), 3u);
    // Asynchronous answers may arrive in any order, so they are sorted by content. The first bytes
    // decide: N (0x4E), O (0x4F), then [ (0x5B), which puts the success last.
    std::sort(respostas.begin(), respostas.end(),
              [](const Resposta& a, const Resposta& b) { return a.conteudo < b.conteudo; });
    EXPECT_TRUE(respostas[2].ok);
    // The text is sent unchanged; serialising it as a JSON string would have added quotes and
    // escapes.
    EXPECT_EQ(respostas[2].conteudo, R"([{"a":"ç"}])");
    EXPECT_FALSE(respostas[0].ok);
    EXPECT_EQ(respostas[0].conteudo, "Número negativo.");
    EXPECT_FALSE(respostas[1].ok);
    EXPECT_EQ(respostas[1].conteudo, "O comando listar precisa do argumento n.");
}

TEST(Despacho, NomeDesconhecidoNaoRespondeNemExecuta) {
    AppDeTeste t;
    t.registrar();
    bool respondeu = false;
    // Names must match exactly: a capital letter or a trailing space is enough to miss info_app.
    // The false result is the caller's only sign, since the callback is not called.
    for (const char* nome : {"Info_app", "info_app ", "nao_existe", ""})
        EXPECT_FALSE(despachar_comando(t.app, args(nome), [&](Resposta) { respondeu = true; }))
            << nome;
    EXPECT_FALSE(respondeu);
}

TEST(Despacho, AntesDoEstadoSoAbrirExternoRoda) {
    AppDeTeste t;  // no state registered
    std::vector<Resposta> respostas;
    auto guardar = [&](Resposta r) { respostas.push_back(r); };
    // True means that the name was found, not that the command worked: info_app is known, yet its
    // answer is that the state is unavailable.
    EXPECT_TRUE(despachar_comando(t.app, args("info_app"), guardar));
    EXPECT_TRUE(
        despachar_comando(t.app, args("abrir_externo", R"({"url":"https://x/"})"), guardar));
    ASSERT_EQ(respostas.size(), 2u);
    EXPECT_EQ(respostas[0].conteudo, kTextoEstadoIndisponivel);
    // This refusal is about the address and not the state, so the command got past the check that
    // stopped info_app.
    EXPECT_EQ(respostas[1].conteudo, "Este endereço não pode ser aberto pelo programa.");
}

TEST(Despacho, ExcecaoDoComandoViraFraseFixa) {
    AppDeTeste t;
    t.registrar();
    const std::vector<EntradaComando> tabela{
        {"quebra",
         Modo::sincrono,
         [](Aplicacao&, Estado&, const Argumentos&) -> RespostaComando {
             // These details must not reach the caller, who gets kTextoErroInterno whatever the
             // exception says.
             throw std::runtime_error("falha interna com detalhes");
         },
         {}},
    };
    Resposta resposta;
    despachar_comando(tabela, t.app, args("quebra"), [&](Resposta r) { resposta = r; });
    EXPECT_FALSE(resposta.ok);
    EXPECT_EQ(resposta.conteudo, kTextoErroInterno);
}

TEST(Despacho, SairDaGestaoComSessaoEComTravaInutilizavel) {
    AppDeTeste t;
    // The test keeps its own shared pointer, so it can still look into and damage the state after
    // registering it.
    auto estado = std::make_shared<Estado>(t.relogio);
    **estado->sessao_gerencia.travar() =
        SessaoGerencia{"ana", "Ana", {}, dominio::Perfil::dono, {}};
    t.app.registrar_estado(estado);
    Resposta resposta;
    despachar_comando(t.app, args("gestao_sair"), [&](Resposta r) { resposta = r; });
    EXPECT_TRUE(resposta.ok);
    // A command with nothing to return answers with the JSON text null.
    EXPECT_EQ(resposta.conteudo, "null");
    EXPECT_FALSE(estado->sessao_gerencia.ler()->has_value());

    // With the session's lock poisoned, signing out reports a failure instead of claiming success.
    estado->sessao_gerencia.envenenar();
    despachar_comando(t.app, args("gestao_sair"), [&](Resposta r) { resposta = r; });
    EXPECT_FALSE(resposta.ok);
    EXPECT_EQ(resposta.conteudo, "A sessão ficou indisponível. Entre de novo.");
    // Commands that don't use the session still work.
    despachar_comando(t.app, args("info_app"), [&](Resposta r) { resposta = r; });
    EXPECT_EQ(resposta.conteudo, R"({"versao":"1.0.0","demonstracao":false})");
}

TEST(Despacho, SituacoesComTravasInutilizaveis) {
    AppDeTeste t;
    auto estado = std::make_shared<Estado>(t.relogio);
    // A version is stored first, so that the null in the second answer can come only from the
    // poisoned lock.
    estado->estado_atualizacao->travar().value()->encontrada =
        VersaoEncontrada{"1.1.0", "Correções", true};
    t.app.registrar_estado(estado);
    Resposta resposta;
    auto guardar = [&](Resposta r) { resposta = r; };

    despachar_comando(t.app, args("atualizacao_situacao"), guardar);
    EXPECT_EQ(
        resposta.conteudo,
        R"({"versaoAtual":"1.0.0","disponivel":{"versao":"1.1.0","notas":"Correções","obrigatoria":true},"instalando":false})");
    estado->estado_atualizacao->envenenar();
    despachar_comando(t.app, args("atualizacao_situacao"), guardar);
    // The command still answers, as if no version had been found.
    EXPECT_EQ(resposta.conteudo, R"({"versaoAtual":"1.0.0","disponivel":null,"instalando":false})");

    const std::string livre =
        R"({"fase":"livre","id":null,"atendente":null,"controle":false,"controlavel":false,"segundos":0,"teclaEmergencia":false,"encerradoPor":null})";
    // A phase other than livre is stored before the poisoning. The idle answer then shows that the
    // session data was reset, and not just read as it stood.
    estado->estado_suporte->dados_sessao.travar().value()->sessao_suporte.fase =
        FaseSuporte::aceito;
    estado->estado_suporte->dados_sessao.envenenar();
    // The emergency key has a lock of its own, and with it poisoned the answer gives
    // teclaEmergencia as false.
    estado->estado_suporte->tecla_emergencia.envenenar();
    despachar_comando(t.app, args("suporte_situacao"), guardar);
    EXPECT_EQ(resposta.conteudo, livre);
    // The session lock was taken over: it works again.
    EXPECT_FALSE(estado->estado_suporte->dados_sessao.envenenada());
}

}  // namespace
}  // namespace quorvel::app
