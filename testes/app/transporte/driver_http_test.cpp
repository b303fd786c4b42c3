// quorvel-driver --http: the interface and its command bridge served on 127.0.0.1 for browser
// tests, with the token and origin checks every call passes.
#include <gtest/gtest.h>
#include <openssl/evp.h>
#include <poll.h>
#include <sqlite3.h>

#include <atomic>
#include <boost/asio.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/http.hpp>
#include <map>
#include <nlohmann/json.hpp>
#include <optional>
#include <regex>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "app/estado/contexto.hpp"
#include "app/inicio/driver.hpp"
#include "app/transporte/comandos_permitidos.hpp"
#include "app/transporte/interface_embutida.hpp"
#include "dominio/hash.hpp"
#include "testes/apoio/banco_temporario.hpp"
#include "testes/apoio/driver.hpp"

namespace quorvel::app {
namespace {

namespace beast = boost::beast;
namespace http = beast::http;
namespace net = boost::asio;
using nlohmann::json;
using testes::PastaTemporaria;

using Cabecalhos = std::vector<std::pair<std::string, std::string>>;

struct Resposta {
    unsigned status = 0;
    std::string corpo;
    std::map<std::string, std::string> cabecalhos;
};

// A driver in HTTP mode on a free port, over fresh data and configuration folders.
class DriverHttp {
  public:
    // `liberar`: the release gate open, as the browser tests run it.
    explicit DriverHttp(bool liberar = false)
        : driver_({"--http", "0"},
                  testes::ambiente_com({{"KX_QV_PASTA_DADOS", (pasta_ / "dados").string()},
                                        {"XDG_CONFIG_HOME", (pasta_ / "config").string()},
                                        {"KX_QV_DEMO", std::nullopt},
                                        {"KX_QV_LIBERAR_RECURSOS",
                                         liberar ? std::optional<std::string>("1") : std::nullopt},
                                        {"KX_QV_URL_PLATAFORMA", std::nullopt}})) {
        primeira_linha_ = driver_.receber_linha();
        auto lida = json::parse(primeira_linha_, nullptr, false);
        if (lida.is_object() && lida.contains("http") && lida.contains("token") &&
            lida.contains("entrada")) {
            endereco_ = lida["http"].get<std::string>();
            token_ = lida["token"].get<std::string>();
            entrada_ = lida["entrada"].get<std::string>();
            std::smatch m;
            if (std::regex_match(endereco_, m, std::regex(R"(http://127\.0\.0\.1:(\d+)/)")))
                porta_ = m[1].str();
        }
    }

    testes::Driver& driver() { return driver_; }
    const PastaTemporaria& pasta() const { return pasta_; }
    const std::string& primeira_linha() const { return primeira_linha_; }
    const std::string& token() const { return token_; }
    // The entry address's path ("/entrar/<code>").
    std::string alvo_de_entrada() const { return entrada_.substr(origem().size()); }
    unsigned short porta() const { return static_cast<unsigned short>(std::stoi(porta_)); }
    std::string host() const { return "127.0.0.1:" + porta_; }
    std::string origem() const { return "http://" + host(); }

    Resposta pedir(http::verb metodo, const std::string& alvo, const std::string& corpo = {},
                   const Cabecalhos& cabecalhos = {}, std::optional<std::string> host = {}) {
        net::io_context contexto;
        beast::tcp_stream fluxo(contexto);
        fluxo.expires_after(std::chrono::seconds(30));
        fluxo.connect(net::ip::tcp::endpoint(net::ip::make_address("127.0.0.1"),
                                             static_cast<unsigned short>(std::stoi(porta_))));
        http::request<http::string_body> pedido(metodo, alvo, 11);
        pedido.set(http::field::host, host.value_or(this->host()));
        for (const auto& [nome, valor] : cabecalhos)
            pedido.set(nome, valor);
        pedido.body() = corpo;
        pedido.prepare_payload();
        http::write(fluxo, pedido);
        beast::flat_buffer buffer;
        http::response_parser<http::string_body> leitor;
        leitor.body_limit(64 * 1024 * 1024);
        http::read(fluxo, buffer, leitor);
        auto resposta = leitor.release();
        Resposta r{resposta.result_int(), resposta.body(), {}};
        for (const auto& campo : resposta)
            r.cabecalhos[std::string(campo.name_string())] = std::string(campo.value());
        beast::error_code ignorado;
        fluxo.socket().shutdown(net::ip::tcp::socket::shutdown_both, ignorado);
        return r;
    }

    Resposta chamar(const std::string& corpo, Cabecalhos cabecalhos) {
        cabecalhos.emplace_back("Content-Type", "application/json");
        return pedir(http::verb::post, "/comando", corpo, cabecalhos);
    }

    Cabecalhos com_token() const { return {{"Authorization", "Bearer " + token_}}; }

  private:
    PastaTemporaria pasta_;
    testes::Driver driver_;
    std::string primeira_linha_, endereco_, token_, entrada_, porta_ = "0";
};

std::string hash_de_script(const std::string& conteudo) {
    auto digest = dominio::sha256(dominio::bytes_de(conteudo));
    unsigned char base64[64] = {};
    EVP_EncodeBlock(base64, digest.data(), static_cast<int>(digest.size()));
    return "'sha256-" + std::string(reinterpret_cast<char*>(base64)) + "'";
}

const std::string kInfoApp = R"({"comando":"info_app","args":{}})";
const std::string kRespostaInfo = R"({"ok":{"versao":"1.0.0","demonstracao":false}})";

TEST(DriverHttp, PrimeiraLinhaDizOndeAtendeEOToken) {
    DriverHttp d;
    EXPECT_TRUE(std::regex_match(
        d.primeira_linha(),
        std::regex(R"(\{"http":"http://127\.0\.0\.1:([1-9][0-9]*)/","token":"[0-9a-f]{64}",)"
                   R"("entrada":"http://127\.0\.0\.1:\1/entrar/[0-9a-f]{64}"\})")))
        << d.primeira_linha();
    DriverHttp outro;
    EXPECT_NE(outro.token(), d.token()) << "a new token at each start";
    EXPECT_EQ(d.driver().esperar_fim(), 0) << d.driver().erros();
}

TEST(DriverHttp, ChamadaComTokenResponde) {
    DriverHttp d;
    auto r = d.chamar(kInfoApp, d.com_token());
    EXPECT_EQ(r.status, 200u);
    EXPECT_EQ(r.corpo, kRespostaInfo);
    EXPECT_EQ(r.cabecalhos["Content-Type"], "application/json; charset=utf-8");

    // The page's own origin is accepted; the allow list is the main window's.
    auto mesma_origem = d.com_token();
    mesma_origem.emplace_back("Origin", d.origem());
    EXPECT_EQ(d.chamar(kInfoApp, mesma_origem).corpo, kRespostaInfo);
    EXPECT_EQ(d.chamar(R"({"comando":"plugin:window|start_dragging"})", d.com_token()).corpo,
              R"({"erro":")" + std::string(kTextoChamadaRecusada) + R"("})");
    EXPECT_EQ(d.chamar(R"({"comando":"comando_que_nao_existe"})", d.com_token()).corpo,
              R"({"erro":")" + std::string(kTextoChamadaRecusada) + R"("})");
    // Standard input keeps working beside it.
    EXPECT_EQ(d.driver().chamar_texto("info_app"),
              R"({"id":1,"ok":{"versao":"1.0.0","demonstracao":false}})");
    EXPECT_EQ(d.driver().esperar_fim(), 0) << d.driver().erros();
}

TEST(DriverHttp, SemOTokenCertoRecusa) {
    DriverHttp d;
    const Cabecalhos casos[] = {
        {},
        {{"Authorization", "Bearer"}},
        {{"Authorization", "Bearer "}},
        {{"Authorization", "Bearer " + d.token().substr(1)}},
        {{"Authorization", "Bearer " + d.token() + "0"}},
        {{"Authorization", "bearer " + d.token()}},
        {{"Authorization", "Basic " + d.token()}},
        {{"Authorization", d.token()}},
        {{"X-Quorvel-Token", d.token()}},
    };
    for (const auto& cabecalhos : casos) {
        auto r = d.chamar(kInfoApp, cabecalhos);
        EXPECT_EQ(r.status, 401u);
        EXPECT_EQ(r.cabecalhos["WWW-Authenticate"], "Bearer");
        EXPECT_EQ(r.corpo, R"({"erro":"A chamada não trouxe o token de acesso deste servidor."})");
    }
}

TEST(DriverHttp, OutraOrigemEOutroHostSaoRecusados) {
    DriverHttp d;
    for (const std::string& origem : std::vector<std::string>{
             "http://exemplo.com.br", "null", "http://localhost:" + d.host().substr(10),
             "https://" + d.host(), d.origem() + "/"}) {
        SCOPED_TRACE(origem);
        auto cabecalhos = d.com_token();
        cabecalhos.emplace_back("Origin", origem);
        auto r = d.chamar(kInfoApp, cabecalhos);
        EXPECT_EQ(r.status, 403u);
        EXPECT_EQ(r.corpo, R"({"erro":"Chamadas de outra origem são recusadas."})");
    }
    // A name that resolves to this machine (DNS rebinding) is not this server's address.
    for (const std::string& host : std::vector<std::string>{
             "exemplo.com.br:" + d.host().substr(10), "localhost", "127.0.0.1", "127.0.0.1:1"}) {
        SCOPED_TRACE(host);
        EXPECT_EQ(d.pedir(http::verb::post, "/comando", kInfoApp, d.com_token(), host).status,
                  403u);
        EXPECT_EQ(d.pedir(http::verb::get, "/", {}, {}, host).status, 403u);
    }
}

TEST(DriverHttp, ServeAPaginaComAPonteEAPolitica) {
    DriverHttp d;
    auto r = d.pedir(http::verb::get, "/", {}, d.com_token());
    ASSERT_EQ(r.status, 200u);
    EXPECT_EQ(r.cabecalhos["Content-Type"], "text/html; charset=utf-8");
    EXPECT_EQ(r.cabecalhos["Cache-Control"], "no-store");

    // The page is the embedded one with one inline script added at the end of its head.
    std::smatch m;
    ASSERT_TRUE(std::regex_search(r.corpo, m, std::regex("<script>([^<]*)</script></head>")))
        << r.corpo;
    const std::string script = m[1].str();
    std::string sem_script = r.corpo;
    sem_script.erase(static_cast<std::size_t>(m.position(0)),
                     static_cast<std::size_t>(m.length(0)) - 7);
    auto pagina = responder_da_interface("/", "");
    ASSERT_TRUE(pagina.ok());
    EXPECT_EQ(sem_script, pagina->corpo);
    EXPECT_EQ(r.corpo.find(d.token()), std::string::npos);  // the cookie carries it, unread
    EXPECT_NE(script.find("credentials: 'same-origin'"), std::string::npos);
    EXPECT_NE(script.find("window.webkit = {messageHandlers: {quorvel: {postMessage}}}"),
              std::string::npos);
    EXPECT_NE(script.find("window.__quorvel_janela = 'main'"), std::string::npos);
    EXPECT_EQ(script.find("__quorvel_recursos_liberados"), std::string::npos);

    // The policy is the window's, with the script's hash added to script-src.
    const std::string& politica = r.cabecalhos["Content-Security-Policy"];
    auto inicio = politica.find("script-src ");
    ASSERT_NE(inicio, std::string::npos) << politica;
    auto script_src = politica.substr(inicio, politica.find(';', inicio) - inicio);
    const std::string hash = " " + hash_de_script(script);
    ASSERT_TRUE(script_src.ends_with(hash)) << script_src;
    std::string sem_hash = politica;
    sem_hash.erase(inicio + script_src.size() - hash.size(), hash.size());
    EXPECT_EQ(sem_hash, politica_da_pagina(criar_contexto().politica_seguranca));
}

// With the release gate open the page's script also sets the flag that turns the interface's
// release switches on.
TEST(DriverHttp, PortaoAbertoLigaOsRecursosNaPagina) {
    DriverHttp d(true);
    auto r = d.pedir(http::verb::get, "/", {}, d.com_token());
    ASSERT_EQ(r.status, 200u);
    EXPECT_NE(r.corpo.find("window.__quorvel_recursos_liberados = true;"), std::string::npos);
}

TEST(DriverHttp, ServeOsArquivosEmbutidos) {
    DriverHttp d;
    auto icone = d.pedir(http::verb::get, "/icone.png", {}, d.com_token());
    EXPECT_EQ(icone.status, 200u);
    EXPECT_EQ(icone.cabecalhos["Content-Type"], "image/png");
    EXPECT_EQ(icone.corpo,
              conteudo_do_arquivo(*procurar_arquivo_da_interface("/icone.png")).valor());
    EXPECT_EQ(icone.cabecalhos.count("Content-Security-Policy"), 0u);

    // A screen's path and the query are the page.
    for (const char* alvo : {"/clientes", "/index.html?tela=clientes", "/nao/existe.js"}) {
        auto r = d.pedir(http::verb::get, alvo, {}, d.com_token());
        EXPECT_EQ(r.status, 200u) << alvo;
        EXPECT_NE(r.corpo.find("<div id=\"root\"></div>"), std::string::npos) << alvo;
        EXPECT_EQ(r.corpo.find(d.token()), std::string::npos) << alvo;
    }
    EXPECT_EQ(d.pedir(http::verb::get, "/comando").status, 405u);
    EXPECT_EQ(d.pedir(http::verb::post, "/index.html", kInfoApp, d.com_token()).status, 405u);
    EXPECT_EQ(d.pedir(http::verb::put, "/comando", kInfoApp, d.com_token()).status, 405u);
}

// The token reaches a browser only through the one-time entry address: it sets an HttpOnly,
// SameSite=Strict cookie, which is then taken as the header is; nothing is served without it.
TEST(DriverHttp, EntradaDeUmaVezDaOCookie) {
    DriverHttp d;
    const std::string cookie = "quorvel_token=" + d.token();
    const std::string recusa =
        R"({"erro":"A chamada não trouxe o token de acesso deste servidor."})";
    EXPECT_EQ(d.pedir(http::verb::get, "/").corpo, recusa);
    EXPECT_EQ(d.pedir(http::verb::get, "/").status, 401u);
    EXPECT_EQ(d.pedir(http::verb::get, "/entrar/" + std::string(64, '0')).status, 403u);

    auto entrada = d.pedir(http::verb::get, d.alvo_de_entrada());
    EXPECT_EQ(entrada.status, 303u);
    EXPECT_EQ(entrada.cabecalhos["Location"], "/");
    EXPECT_EQ(entrada.cabecalhos["Set-Cookie"], cookie + "; Path=/; HttpOnly; SameSite=Strict");
    EXPECT_EQ(entrada.corpo.find(d.token()), std::string::npos);
    // Once only.
    auto de_novo = d.pedir(http::verb::get, d.alvo_de_entrada());
    EXPECT_EQ(de_novo.status, 403u);
    EXPECT_EQ(de_novo.cabecalhos.count("Set-Cookie"), 0u);

    struct Caso {
        std::string cabecalho;
        unsigned status;
    };
    const std::vector<Caso> casos = {
        {cookie, 200},       {"outro=1; " + cookie, 200},
        {cookie + "0", 401}, {"quorvel_token=" + d.token().substr(1), 401},
        {"x" + cookie, 401}, {"outro=" + d.token(), 401},
    };
    for (const auto& c : casos) {
        EXPECT_EQ(d.pedir(http::verb::get, "/", {}, {{"Cookie", c.cabecalho}}).status, c.status)
            << c.cabecalho;
        EXPECT_EQ(d.chamar(kInfoApp, {{"Cookie", c.cabecalho}}).status, c.status) << c.cabecalho;
    }
    EXPECT_EQ(d.driver().esperar_fim(), 0) << d.driver().erros();
}

// A refused call is answered from its headers alone: the body it announces is never awaited.
TEST(DriverHttp, RecusaAntesDeLerOCorpo) {
    DriverHttp d;
    struct Caso {
        Cabecalhos cabecalhos;
        std::optional<std::string> host;
        std::uint64_t tamanho;
        unsigned status;
    };
    const std::vector<Caso> casos = {
        {{}, {}, 60'000'000, 401},
        {{{"Authorization", "Bearer " + d.token()}, {"Origin", "http://exemplo.com.br"}},
         {},
         60'000'000,
         403},
        {{{"Authorization", "Bearer " + d.token()}}, "localhost", 60'000'000, 403},
        {{{"Authorization", "Bearer " + d.token()}}, {}, 64ull * 1024 * 1024 + 1, 413},
    };
    for (const auto& c : casos) {
        net::io_context contexto;
        beast::tcp_stream fluxo(contexto);
        fluxo.expires_after(std::chrono::seconds(20));
        fluxo.connect(net::ip::tcp::endpoint(net::ip::make_address("127.0.0.1"), d.porta()));
        std::string cabecalhos =
            "POST /comando HTTP/1.1\r\nHost: " + c.host.value_or(d.host()) +
            "\r\nContent-Type: application/json\r\nContent-Length: " + std::to_string(c.tamanho) +
            "\r\n";
        for (const auto& [nome, valor] : c.cabecalhos)
            cabecalhos += nome + ": " + valor + "\r\n";
        cabecalhos += "\r\n";
        net::write(fluxo.socket(), net::buffer(cabecalhos));
        beast::flat_buffer buffer;
        http::response<http::string_body> resposta;
        beast::error_code erro;
        http::read(fluxo, buffer, resposta, erro);  // the body is never sent
        ASSERT_FALSE(erro) << erro.message() << " " << c.status;
        EXPECT_EQ(resposta.result_int(), c.status);
        EXPECT_FALSE(resposta.keep_alive()) << c.status;
    }
    EXPECT_EQ(d.chamar(kInfoApp, d.com_token()).corpo, kRespostaInfo);
    EXPECT_EQ(d.driver().esperar_fim(), 0) << d.driver().erros();
}

// Connections beyond the cap are closed as soon as they are accepted; once the idle ones go,
// calls are answered again.
TEST(DriverHttp, ConexoesTemLimite) {
    DriverHttp d;
    net::io_context contexto;
    std::vector<net::ip::tcp::socket> conexoes;
    for (int i = 0; i < 100; ++i) {
        conexoes.emplace_back(contexto);
        conexoes.back().connect(
            net::ip::tcp::endpoint(net::ip::make_address("127.0.0.1"), d.porta()));
    }
    // A closed connection reads as the end of its stream; the 36 over the cap are closed as the
    // server accepts them, which a loaded machine may take a while to do.
    int fechadas = 0;
    for (int tentativa = 0; tentativa < 600 && fechadas < 36; ++tentativa) {
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
        fechadas = 0;
        for (auto& conexao : conexoes) {
            pollfd p{conexao.native_handle(), POLLIN, 0};
            if (::poll(&p, 1, 0) == 1) ++fechadas;
        }
    }
    EXPECT_EQ(fechadas, 36);
    for (auto& conexao : conexoes)
        conexao.close();
    conexoes.clear();
    bool respondeu = false;
    for (int tentativa = 0; tentativa < 600 && !respondeu; ++tentativa) {
        try {
            respondeu = d.chamar(kInfoApp, d.com_token()).corpo == kRespostaInfo;
        } catch (const std::exception&) {
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
        }
    }
    EXPECT_TRUE(respondeu);
    EXPECT_EQ(d.driver().esperar_fim(), 0) << d.driver().erros();
}

// With every worker busy, requests wait parsed for one; once what waits passes its budget the
// driver reads no more of its input, nor HTTP bodies, so its memory stays bounded, and when the
// workers free up it reads on and answers every request. Each step waits for what the driver
// does or says, never for a time: the workers stay busy until the test lets them go.
TEST(DriverHttp, EsperaLimitadaComTrabalhadoresOcupados) {
    DriverHttp d;
    testes::Driver& driver = d.driver();
    testes::instalar_escritorio(driver);
    // Another connection holds the database's write lock: each write of the driver waits 5 s
    // for it and fails, four at a time (the pool's connections), so the eight workers take one
    // write after another for minutes, and whatever comes after the writes waits until the lock
    // is let go.
    sqlite3* bloqueio = nullptr;
    ASSERT_EQ(sqlite3_open((d.pasta() / "dados" / "loja.db").c_str(), &bloqueio), SQLITE_OK);
    ASSERT_EQ(sqlite3_exec(bloqueio, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr), SQLITE_OK);
    constexpr int kEscritas = 128;
    std::set<std::string> ids;
    for (int i = 0; i < kEscritas; ++i) {
        ids.insert("\"escrita-" + std::to_string(i) + "\"");
        driver.enviar(json("escrita-" + std::to_string(i)), "alterar_nome_escritorio",
                      json{{"nome", "Outro Nome"}});
    }
    // Lines of 3 MB that cost about 80 MiB each once parsed (999,900 empty objects).
    std::string objetos = "[{}";
    for (int i = 1; i < 999'900; ++i)
        objetos += ",{}";
    objetos += "]";
    constexpr int kPesadas = 20;
    std::atomic<int> enviadas{0};
    std::thread remetente([&] {
        for (int i = 0; i < kPesadas; ++i) {
            driver.enviar(R"({"id":"pesada-)" + std::to_string(i) +
                          R"(","comando":"obter_loja","args":{"x":)" + objetos + "}}");
            ++enviadas;
        }
    });
    for (int i = 0; i < kPesadas; ++i)
        ids.insert("\"pesada-" + std::to_string(i) + "\"");
    // The driver says when it stops reading; the workers stay busy, so it reads no more.
    if (!driver.esperar_erro(kAvisoPausa)) {
        sqlite3_exec(bloqueio, "COMMIT", nullptr, nullptr, nullptr);
        sqlite3_close(bloqueio);
        remetente.join();
        FAIL() << "the driver never paused its reading: " << driver.erros();
    }

    std::atomic<bool> http_respondeu{false};
    Resposta http_resposta;
    std::thread chamada([&] {
        http_resposta = d.chamar(kInfoApp, d.com_token());
        http_respondeu = true;
    });
    // A page asked for on another connection is served meanwhile (its headers are all it
    // needs); by its reply the call above has reached the server.
    EXPECT_EQ(d.pedir(http::verb::get, "/", {}, d.com_token()).status, 200u);
    EXPECT_FALSE(http_respondeu) << "an HTTP body is not read while the budget is passed";
    EXPECT_LT(enviadas, kPesadas);
    EXPECT_LT(driver.pico_de_memoria(), std::size_t{512} * 1024 * 1024);

    sqlite3_exec(bloqueio, "COMMIT", nullptr, nullptr, nullptr);
    sqlite3_close(bloqueio);
    remetente.join();
    chamada.join();
    EXPECT_EQ(http_resposta.corpo, kRespostaInfo);
    std::set<std::string> respondidos;
    for (std::size_t i = 0; i < ids.size(); ++i) {
        const std::string linha = driver.receber_linha(std::chrono::seconds(120));
        respondidos.insert(json::parse(linha)["id"].dump());
    }
    EXPECT_EQ(respondidos, ids);
    EXPECT_EQ(driver.esperar_fim(), 0) << driver.erros();
}

TEST(DriverHttp, PortaInvalidaNaoInicia) {
    for (std::vector<std::string> argumentos : {std::vector<std::string>{"--http"},
                                                {"--http", "70000"},
                                                {"--http", "abc"},
                                                {"--http", "-1"},
                                                {"--http", ""}}) {
        PastaTemporaria pasta;
        testes::Driver driver(argumentos,
                              testes::ambiente_com({{"KX_QV_PASTA_DADOS", (pasta / "d").string()},
                                                    {"XDG_CONFIG_HOME", (pasta / "c").string()}}));
        EXPECT_EQ(driver.esperar_fim(), 2);
        EXPECT_EQ(driver.erros(), "A opção --http precisa de uma porta de 0 a 65535.\n");
        EXPECT_FALSE(std::filesystem::exists(pasta / "d"));
    }
}

}  // namespace
}  // namespace quorvel::app
