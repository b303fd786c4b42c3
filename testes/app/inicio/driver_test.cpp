// The program from outside: quorvel-driver runs the real process start and set-up and answers
// commands on its standard input.
#include <gtest/gtest.h>
#include <sqlite3.h>
#include <sys/stat.h>
#include <unistd.h>

#include <fstream>
#include <map>
#include <regex>
#include <sstream>
#include <thread>

#include "app/comandos/aplicativo.hpp"
#include "testes/apoio/banco_temporario.hpp"
#include "testes/apoio/driver.hpp"

namespace quorvel::app {
namespace {

using nlohmann::json;
using testes::ambiente_com;
using testes::Driver;
using testes::PastaTemporaria;

// Reads in binary mode, so databases and logs compare byte for byte. A file that cannot be opened
// gives an empty string, not an error, so a test that needs the file must check for it separately.
std::string ler(const std::filesystem::path& caminho) {
    std::ifstream f(caminho, std::ios::binary);
    std::stringstream s;
    s << f.rdbuf();
    return s.str();
}

// Builds the environment for a driver with its own data and configuration folders. emplace leaves
// an existing key alone, so what a test passes in "mais" wins over these defaults. For example, a
// KX_QV_DEMO of "1" stays, and without one the variable is taken out of the environment.
std::vector<std::string> ambiente_normal(
    const PastaTemporaria& pasta, std::map<std::string, std::optional<std::string>> mais = {}) {
    mais.emplace("KX_QV_PASTA_DADOS", (pasta / "dados").string());
    mais.emplace("KX_QV_DEMO", std::nullopt);
    mais.emplace("XDG_CONFIG_HOME", (pasta / "config").string());
    return ambiente_com(mais);
}

TEST(Driver, InfoAppNosDoisModos) {
    struct Caso {
        std::vector<std::string> argumentos;
        std::optional<std::string> kx_qv_demo;
        bool demonstracao;
    };
    // Demonstration mode comes from the --demo argument or from the variable being exactly "1";
    // "true" does not turn it on. The last case shows that the argument wins over a variable of
    // "0" and need not come first.
    const Caso casos[] = {
        {{}, std::nullopt, false}, {{"--demo"}, std::nullopt, true},     {{}, "1", true},
        {{}, "true", false},       {{"--bandeja", "--demo"}, "0", true},
    };
    for (const auto& caso : casos) {
        PastaTemporaria pasta;
        Driver driver(caso.argumentos, ambiente_normal(pasta, {{"KX_QV_DEMO", caso.kx_qv_demo}}));
        // Comparing the whole line fixes the order and spacing of the reply as well as its values.
        // The argument sent here is unknown to the command and is ignored.
        EXPECT_EQ(driver.chamar_texto("info_app", json{{"qualquer", "coisa"}}),
                  caso.demonstracao ? R"({"id":1,"ok":{"versao":"1.0.0","demonstracao":true}})"
                                    : R"({"id":1,"ok":{"versao":"1.0.0","demonstracao":false}})");
        EXPECT_EQ(driver.esperar_fim(), 0) << driver.erros();
        // Demonstration mode has no data folder: nothing is created.
        EXPECT_EQ(std::filesystem::exists(pasta / "dados" / "loja.db"), !caso.demonstracao);
    }
}

// A fresh data folder and every file of it are private to the account, whatever the umask
// allows; the folder's parents are made as usual.
TEST(Driver, PastaDeDadosNovaEPrivada) {
    PastaTemporaria pasta;
    // The child process inherits the umask when it starts, so it is set just before the driver is
    // built and put back right after. Fixing it at 022 makes the expected modes independent of the
    // account that runs the tests.
    const mode_t antes = ::umask(022);
    Driver driver(
        {}, ambiente_normal(pasta, {{"KX_QV_PASTA_DADOS", (pasta / "a" / "dados").string()}}));
    ::umask(antes);
    // A reply means the set-up has finished, so the files checked below have been made by now.
    EXPECT_EQ(driver.chamar("info_app")["ok"]["versao"], "1.0.0");
    // Keeps the permission and special bits and drops the file type. A missing file gives 0, which
    // matches no expected mode, so it fails the comparison.
    auto modo = [](const std::filesystem::path& caminho) {
        struct stat info {};
        return ::stat(caminho.c_str(), &info) == 0 ? info.st_mode & 07777 : 0u;
    };
    const auto dados = pasta / "a" / "dados";
    // The parent gets 0777 without the bits of 022, that is 0755. The same umask would leave an
    // ordinary new file at 0644, so the 0600 entries show that the program narrows the modes
    // itself.
    const std::vector<std::pair<std::filesystem::path, unsigned>> casos = {
        {pasta / "a", 0755},           {dados, 0700},
        {dados / "loja.db", 0600},     {dados / "loja.db-wal", 0600},
        {dados / "loja.db-shm", 0600}, {dados / "usuarios.selo", 0600},
    };
    for (const auto& [caminho, esperado] : casos)
        EXPECT_EQ(modo(caminho), esperado) << caminho;
    EXPECT_EQ(driver.esperar_fim(), 0) << driver.erros();
}

TEST(Driver, ComandosDaCascaRespondem) {
    PastaTemporaria pasta;
    Driver driver({}, ambiente_normal(pasta));
    // The whole text is compared so that the key names, their order and the explicit nulls stay
    // fixed for whoever reads the reply.
    EXPECT_EQ(
        driver.chamar_texto("suporte_situacao"),
        R"({"id":1,"ok":{"fase":"livre","id":null,"atendente":null,"controle":false,"controlavel":false,"segundos":0,"teclaEmergencia":false,"encerradoPor":null}})");
    EXPECT_EQ(driver.chamar_texto("atualizacao_situacao"),
              R"({"id":2,"ok":{"versaoAtual":"1.0.0","disponivel":null,"instalando":false}})");
    auto sair = driver.chamar("gestao_sair");
    // Signing out with no session is not an error; it answers null.
    ASSERT_TRUE(sair.contains("ok"));
    EXPECT_TRUE(sair["ok"].is_null());
    for (const char* comando : {"rede_firewall", "rede_procurar", "backup_situacao"})
        EXPECT_EQ(driver.chamar(comando)["erro"], "Entre com seu usuário e senha.") << comando;
    // Commands that run without a session answer for themselves.
    EXPECT_EQ(driver.chamar("senha_recuperar_situacao")["ok"]["disponivel"], false);
    // The argument is present and of the right type, so the refusal comes from the command itself:
    // "abc" is no entry of the list of restore points.
    EXPECT_EQ(driver.chamar("backup_nuvem_restaurar", json{{"backupId", "abc"}})["erro"],
              "Escolha um ponto de restauração da lista.");
    EXPECT_EQ(driver.esperar_fim(), 0);
}

TEST(Driver, NomesDesconhecidosELinhasInvalidas) {
    PastaTemporaria pasta;
    Driver driver({}, ambiente_normal(pasta));
    // Names must match exactly: case, surrounding spaces and a hyphen for the underscore all make
    // another name. The empty text is still a text, so it is answered as an unknown command, not
    // as an invalid line.
    for (const char* nome : {"Info_app", "INFO_APP", "info_app ", " info_app", "info-app", ""}) {
        auto r = driver.chamar(nome);
        EXPECT_EQ(r["erro"], "O comando \"" + std::string(nome) + "\" não existe.") << nome;
        EXPECT_FALSE(r.contains("ok"));
    }
    // Not JSON, not an object, no command, a command that is not text, a repeated top-level key,
    // an empty line and an unfinished object. Each gets exactly one reply.
    for (const char* linha : {"lixo", "[1,2]", R"({"id":5})", R"({"id":6,"comando":7})",
                              R"({"id":7,"id":8,"comando":"info_app"})", "", "{"}) {
        driver.enviar(linha);
        auto r = driver.receber();
        // The id is null even where one could be seen in the line, as in {"id":5}: a line that is
        // refused as a whole does not have its id echoed.
        EXPECT_TRUE(r["id"].is_null()) << linha;
        EXPECT_TRUE(r["erro"].is_string()) << linha;
    }
    // After all that the driver still answers.
    EXPECT_EQ(driver.chamar("info_app")["ok"]["versao"], "1.0.0");
    EXPECT_EQ(driver.esperar_fim(), 0);
}

// Input from outside has bounds: each case is answered with one clear error (the line's id only
// when the message could be read), the driver keeps answering, and its memory stays bounded.
TEST(Driver, EntradaComLimites) {
    using namespace std::string_literals;
    const std::string kInvalida = "A linha não é um objeto JSON com o campo \"comando\" em texto.";
    const std::string kLonga = "A mensagem passa do limite de 64 MiB e foi descartada.";
    const std::string kValores =
        "A mensagem tem valores JSON demais (no máximo 1000000) e foi descartada.";
    std::string zeros;  // 1,000,001 values in "args" in about 2 MB
    zeros.reserve(2'000'010);
    // One million zeros with commas, and the closing "0]" below adds one more, which takes the
    // array just past the limit of 1000000 values.
    for (int i = 0; i < 1'000'000; ++i)
        zeros += "0,";
    std::string muitos_valores = R"({"id":3,"comando":"info_app","args":{"x":[)" + zeros + "0]}}";
    // 50 MB of small values: refused at the value cap, not kept.
    std::string grande = R"({"id":4,"comando":"info_app","args":{"x":[)";
    // zeros holds 2,000,000 bytes, so 25 rounds pass the 50,000,000 mark. The text stays under the
    // 64 MiB limit, so it has to be the value limit that refuses it.
    while (grande.size() < 50'000'000)
        grande += zeros;
    grande += "0]}}";
    // Brackets nested 100,000 deep and properly closed, so depth is the difficulty, not broken
    // syntax. A parser that recursed once per level could run out of stack here.
    const std::string fundo = std::string(100'000, '[') + std::string(100'000, ']');

    struct Caso {
        std::string linha;
        std::string id;  // the reply's id, as compact JSON
        std::string erro;
    };
    // The text around the "a" characters in the first case takes 45 bytes, so subtracting 45 makes
    // the line exactly 64 MiB plus one byte. The two cases with a zero byte use the s suffix,
    // which keeps the whole literal; a plain C string would end at that byte. The last case
    // repeats a key inside "args", not at the top level: the message itself is readable, so the
    // reply carries the id and names the command.
    const std::vector<Caso> casos = {
        // One byte over the cap, and far over it (dropped while it is read).
        {R"({"id":1,"comando":"info_app","args":{"x":")" +
             std::string(64 * 1024 * 1024 + 1 - 45, 'a') + R"("}})",
         "null", kLonga},
        {R"({"id":1,"comando":"info_app","args":{"x":")" + std::string(80'000'000, 'a') + R"("}})",
         "null", kLonga},
        {R"({"id":2,"comando":"info_app","args":{"a":1,"a":2},"x":)" + fundo + "}", "null",
         kInvalida},
        {R"({"id":)" + fundo + R"(,"comando":"info_app","args":{"a":1,"a":2}})", "null", kInvalida},
        {std::move(muitos_valores), "null", kValores},
        {std::move(grande), "null", kValores},
        {"{\"id\":5,\"comando\":\"info_app\"}\0lixo"s, "null", kInvalida},
        {"\0{\"id\":6,\"comando\":\"info_app\"}"s, "null", kInvalida},
        {R"({"id":[[7]],"comando":"abrir_externo","args":{"url":"a","url":"b"}})", "[[7]]",
         "O comando abrir_externo recebeu o argumento url mais de uma vez."},
    };
    PastaTemporaria pasta;
    // One driver serves all the cases, so state left over from one refused line would show up in
    // the next.
    Driver driver({"--demo"}, ambiente_normal(pasta));
    for (const auto& c : casos) {
        // Failure messages carry just the first 50 bytes, since a whole line can be tens of
        // megabytes.
        const std::string rotulo = c.linha.substr(0, 50);
        driver.enviar(c.linha);
        // A long wait, because tens of megabytes have to pass through the pipe before the reply
        // can come.
        const std::string resposta = driver.receber_linha(std::chrono::seconds(120));
        // The error text goes through dump() because it may hold quotation marks, which the reply
        // has in escaped form.
        EXPECT_EQ(resposta, R"({"id":)" + c.id + R"(,"erro":)" + json(c.erro).dump() + "}")
            << rotulo;
        EXPECT_EQ(driver.chamar("info_app")["ok"]["versao"], "1.0.0") << rotulo;
    }
    // The line of 64 MiB and the 50 MB of values never cost more than a small multiple of it.
    EXPECT_LT(driver.pico_de_memoria(), std::size_t{512} * 1024 * 1024);
    EXPECT_EQ(driver.esperar_fim(), 0) << driver.erros();
}

// The number of read calls the driver's process has made so far (/proc/<pid>/io).
std::uint64_t leituras(pid_t pid) {
    // The wanted line looks like "syscr: 123". Cutting the first six characters leaves " 123", and
    // stoull skips the leading space.
    std::ifstream io("/proc/" + std::to_string(pid) + "/io");
    std::string linha;
    while (std::getline(io, linha))
        if (linha.starts_with("syscr:")) return std::stoull(linha.substr(6));
    return 0;
}

// Standard input is read in blocks of what has arrived: a line of 4 MiB takes tens of reads,
// not one a few bytes at a time.
TEST(Driver, EntradaLidaEmBlocos) {
    PastaTemporaria pasta;
    Driver driver({"--demo"}, ambiente_normal(pasta));
    // A first answered command puts the reads of the start-up before the baseline, so the
    // difference covers little more than the large line.
    EXPECT_EQ(driver.chamar("info_app")["ok"]["versao"], "1.0.0");
    const std::uint64_t antes = leituras(driver.pid());
    driver.enviar(R"({"id":"grande","comando":"info_app","args":{"x":")" +
                  std::string(4 * 1024 * 1024, 'a') + R"("}})");
    // The reply is awaited before counting again, as it shows that the whole line has been read.
    EXPECT_EQ(driver.receber()["id"], "grande");
    // 4 MiB in blocks of 64 KiB is 64 reads, so 300 leaves room for partly filled blocks. Reads of
    // 4 KiB would already need 1024 and fail.
    EXPECT_LT(leituras(driver.pid()) - antes, 300u);
    EXPECT_EQ(driver.esperar_fim(), 0);
}

// "args" null reads as no arguments, here as in the window's bridge.
TEST(Driver, ArgsNuloEhObjetoVazio) {
    PastaTemporaria pasta;
    Driver driver({"--demo"}, ambiente_normal(pasta));
    driver.enviar(R"({"id":1,"comando":"info_app","args":null})");
    EXPECT_EQ(driver.receber_linha(), R"({"id":1,"ok":{"versao":"1.0.0","demonstracao":true}})");
    // The error is the one for a missing argument, not the one for arguments that are not an
    // object, which a list gets in the next test.
    driver.enviar(R"({"id":2,"comando":"abrir_externo","args":null})");
    EXPECT_EQ(driver.receber()["erro"], "O comando abrir_externo precisa do argumento url.");
    EXPECT_EQ(driver.esperar_fim(), 0);
}

TEST(Driver, ErrosDeArgumentoNaoChegamAoComando) {
    PastaTemporaria pasta;
    // An opener that leaves a trace if it is ever started.
    std::filesystem::create_directory(pasta / "bin");
    std::ofstream(pasta / "bin" / "xdg-open")
        << "#!/bin/sh\ntouch '" << (pasta / "aberto").string() << "'\n";
    std::filesystem::permissions(pasta / "bin" / "xdg-open", std::filesystem::perms::owner_all);
    // The folder with the fake opener comes first in PATH, ahead of an opener installed on the
    // machine. The system folders stay because the script needs touch.
    Driver driver({},
                  ambiente_normal(pasta, {{"PATH", (pasta / "bin").string() + ":/usr/bin:/bin"}}));

    // A null "url" counts as a value of the wrong type, whereas a null "args" counts as no
    // arguments at all. A repeated key is refused instead of letting one of the two values win.
    const std::pair<std::string, std::string> casos[] = {
        {R"({"id":1,"comando":"abrir_externo"})",
         "O comando abrir_externo precisa do argumento url."},
        {R"({"id":2,"comando":"abrir_externo","args":{}})",
         "O comando abrir_externo precisa do argumento url."},
        {R"({"id":3,"comando":"abrir_externo","args":{"url":42}})",
         "O comando abrir_externo recebeu o argumento url inválido: esperava um texto."},
        {R"({"id":4,"comando":"abrir_externo","args":{"url":null}})",
         "O comando abrir_externo recebeu o argumento url inválido: esperava um texto."},
        {R"({"id":5,"comando":"abrir_externo","args":{"url":"https://wa.me/1","url":"https://wa.me/2"}})",
         "O comando abrir_externo recebeu o argumento url mais de uma vez."},
        {R"({"id":6,"comando":"abrir_externo","args":["https://wa.me/1"]})",
         "O comando abrir_externo precisa receber seus argumentos num objeto JSON."},
    };
    for (const auto& [linha, texto] : casos) {
        driver.enviar(linha);
        auto r = driver.receber();
        EXPECT_EQ(r["erro"], texto) << linha;
        // These lines are readable messages, so unlike the invalid lines above their id comes back
        // in the reply.
        EXPECT_EQ(r["id"], json::parse(linha)["id"]);
    }
    EXPECT_EQ(driver.esperar_fim(), 0);
    EXPECT_FALSE(std::filesystem::exists(pasta / "aberto"));
}

TEST(Driver, CadaRespostaVaiAoSeuPedido) {
    PastaTemporaria pasta;
    Driver driver({}, ambiente_normal(pasta));
    // A mix of commands that succeed without a session, one that lacks its argument and some that
    // need a session, so the content of a reply shows which command it belongs to.
    const std::vector<std::string> comandos{
        "info_app",      "senha_recuperar_situacao", "suporte_situacao",
        "rede_firewall", "backup_nuvem_restaurar",   "backup_situacao"};
    std::map<std::string, std::string> esperado;  // id -> command
    for (int i = 0; i < 60; ++i) {
        const auto& comando = comandos[i % comandos.size()];
        // Odd requests have a text id and even ones an object, for example "pedido-3" and {"n":4}.
        // The compact JSON of the id serves as the map key for both kinds.
        json id = i % 2 ? json("pedido-" + std::to_string(i)) : json{{"n", i}};
        esperado[id.dump()] = comando;
        driver.enviar(id, comando, json::object());
    }
    // Input is closed before a single reply has been read, so the driver must still answer what it
    // has already received before it ends.
    driver.fechar_entrada();
    std::map<std::string, int> respostas;
    for (std::size_t i = 0; i < esperado.size(); ++i) {
        // Replies are matched by id and may arrive in another order than the requests; an id that
        // was not sent stops the test.
        auto r = driver.receber();
        std::string id = r["id"].dump();
        ++respostas[id];
        ASSERT_TRUE(esperado.count(id)) << r.dump();
        const auto& comando = esperado[id];
        if (comando == "info_app")
            EXPECT_EQ(r["ok"]["versao"], "1.0.0") << id;
        else if (comando == "suporte_situacao")
            EXPECT_EQ(r["ok"]["fase"], "livre") << id;
        else if (comando == "senha_recuperar_situacao")
            EXPECT_EQ(r["ok"]["disponivel"], false) << id;
        else if (comando == "backup_nuvem_restaurar")
            EXPECT_EQ(r["erro"], "O comando backup_nuvem_restaurar precisa do argumento backupId.")
                << id;
        else
            EXPECT_EQ(r["erro"], "Entre com seu usuário e senha.") << id;
    }
    // The loop reads exactly 60 replies, so a request answered twice would push out another one.
    // The counts and the size of the map together show one reply for each request.
    for (const auto& [id, vezes] : respostas)
        EXPECT_EQ(vezes, 1) << id;
    EXPECT_EQ(respostas.size(), esperado.size());
    EXPECT_EQ(driver.esperar_fim(), 0);
    // Nothing may follow the 60 replies, so a late duplicate is caught here.
    EXPECT_TRUE(driver.linhas_restantes().empty());
}

// A fake xdg-open that records its arguments (one a line) and its environment.
struct AbridorFalso {
    // Writes the script and the PATH that leads to it; the test must pass that path on to the
    // driver. The script fills two temporary files and then renames them, the environment first
    // and the arguments last. Once the arguments file exists, both are therefore complete, which
    // is what rodou() relies on.
    explicit AbridorFalso(const PastaTemporaria& pasta)
        : argumentos(pasta / "argumentos"), ambiente(pasta / "ambiente") {
        std::filesystem::create_directory(pasta / "bin");
        auto programa = pasta / "bin" / "xdg-open";
        std::ofstream(programa) << "#!/bin/sh\n"
                                << "env > '" << ambiente.string() << ".tmp'\n"
                                << "for a in \"$@\"; do printf '%s\\n' \"$a\"; done > '"
                                << argumentos.string() << ".tmp'\n"
                                << "mv '" << ambiente.string() << ".tmp' '" << ambiente.string()
                                << "'\n"
                                << "mv '" << argumentos.string() << ".tmp' '" << argumentos.string()
                                << "'\n";
        std::filesystem::permissions(programa, std::filesystem::perms::owner_all);
        path = (pasta / "bin").string() + ":/usr/bin:/bin";
    }
    // Waits for the opener to have run (it is started, not awaited, by the program); gives up
    // only after a minute, however loaded the machine is.
    bool rodou() const {
        // The steady clock does not jump when the system time is changed, so the limit stays one
        // minute.
        const auto limite = std::chrono::steady_clock::now() + std::chrono::minutes(1);
        while (!std::filesystem::exists(argumentos)) {
            if (std::chrono::steady_clock::now() > limite) return false;
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
        return true;
    }
    std::filesystem::path argumentos;
    std::filesystem::path ambiente;
    std::string path;
};

TEST(Driver, AbrirExternoEntregaOEnderecoAoAbridorSemShell) {
    PastaTemporaria pasta;
    AbridorFalso abridor(pasta);
    // Variables that start with WEBVIEW2_ in either case must not reach the opener, and that
    // includes the bare prefix. The two with the value "fica" must pass: one lacks the underscore,
    // the other has the prefix in the middle of its name.
    Driver driver({}, ambiente_normal(pasta, {{"PATH", abridor.path},
                                              {"WEBVIEW2_USER_DATA_FOLDER", "/tmp/x"},
                                              {"webview2_additional_browser_arguments", "--y"},
                                              {"WEBVIEW2_", "z"},
                                              {"WEBVIEW2", "fica"},
                                              {"MY_WEBVIEW2_X", "fica"}}));
    // The address holds characters that a shell would act on, such as ; $( ) ` & and |. If a
    // command line were built from it, it would be split or run in part instead of arriving whole.
    const std::string url =
        std::string(kPrefixoWhatsappCurto) + "5511999990000?text=Ol%C3%A1;$(touch%20x)`id`&b=|";
    auto r = driver.chamar("abrir_externo", json{{"url", url}});
    ASSERT_TRUE(r.contains("ok")) << r.dump();
    EXPECT_TRUE(r["ok"].is_null());
    ASSERT_TRUE(abridor.rodou());
    EXPECT_EQ(ler(abridor.argumentos), url + "\n") << "one argument, the address unchanged";

    // A newline is put in front so that the first variable can also be found as "\nNAME=".
    // Anchoring on it keeps MY_WEBVIEW2_X from matching a search for a name that starts with
    // WEBVIEW2_.
    std::string ambiente = "\n" + ler(abridor.ambiente);
    EXPECT_EQ(ambiente.find("\nWEBVIEW2_USER_DATA_FOLDER="), std::string::npos);
    EXPECT_EQ(ambiente.find("\nwebview2_additional_browser_arguments="), std::string::npos);
    EXPECT_EQ(ambiente.find("\nWEBVIEW2_="), std::string::npos);
    EXPECT_NE(ambiente.find("\nWEBVIEW2=fica\n"), std::string::npos);
    EXPECT_NE(ambiente.find("\nMY_WEBVIEW2_X=fica\n"), std::string::npos);
    EXPECT_EQ(ambiente.find("\nWEBKIT_DISABLE_SANDBOX_THIS_IS_DANGEROUS="), std::string::npos);
    // An ordinary variable still arrives, so the environment is filtered and not replaced by an
    // empty one.
    EXPECT_NE(ambiente.find("\nKX_QV_PASTA_DADOS="), std::string::npos);

    // A message to the maker: the mail program never gets a file to attach.
    std::filesystem::remove(abridor.argumentos);
    // With the earlier record removed, rodou() waits for this run; otherwise it would return at
    // once and the old address would be compared.
    const std::string email = std::string(kEmailContato);
    EXPECT_EQ(driver.chamar("abrir_externo",
                            json{{"url", email + "?subject=Oi&attach=/etc/passwd&Body=x"}})["ok"],
              nullptr);
    ASSERT_TRUE(abridor.rodou());
    // The attach field is dropped, and Body comes out as body; subject and the order of the fields
    // are kept.
    EXPECT_EQ(ler(abridor.argumentos), email + "?subject=Oi&body=x\n");
    EXPECT_EQ(driver.chamar("abrir_externo", json{{"url", email}})["ok"], nullptr);

    EXPECT_EQ(driver.chamar("abrir_externo", json{{"url", "https://exemplo.com/"}})["erro"],
              "Este endereço não pode ser aberto pelo programa.");
    EXPECT_EQ(driver.esperar_fim(), 0);
}

TEST(Driver, AbrirExternoSemAbridorInstalado) {
    PastaTemporaria pasta;
    std::filesystem::create_directory(pasta / "vazia");
    // PATH holds a single empty folder, so the search for xdg-open finds nothing.
    Driver driver({}, ambiente_normal(pasta, {{"PATH", (pasta / "vazia").string()}}));
    auto r =
        driver.chamar("abrir_externo", json{{"url", std::string(kPrefixoWhatsappCurto) + "55"}});
    // value() gives an empty text when the reply has no "erro", so an unexpected success fails the
    // next check and prints the reply.
    std::string erro = r.value("erro", "");
    // Just the start and the final full stop are compared; the text between them is left open.
    EXPECT_TRUE(erro.starts_with("Não foi possível abrir o navegador. Fale com a KX: "))
        << r.dump();
    EXPECT_TRUE(erro.ends_with(".")) << erro;
    EXPECT_EQ(driver.esperar_fim(), 0);
}

TEST(Driver, FalhaDaConfiguracaoTerminaComCodigoUm) {
    PastaTemporaria pasta;
    std::ofstream(pasta / "arquivo") << "não é uma pasta";
    {
        // The data folder would have to lie below a plain file, so it cannot be created.
        Driver driver({},
                      ambiente_com({{"KX_QV_PASTA_DADOS", (pasta / "arquivo" / "dados").string()},
                                    {"KX_QV_DEMO", std::nullopt}}));
        EXPECT_EQ(driver.esperar_fim(), 1);
        EXPECT_FALSE(driver.erros().empty());
        // Standard output carries nothing but replies, so a failed start must leave it empty and
        // report on the error output.
        EXPECT_TRUE(driver.linhas_restantes().empty());
    }
    {
        // A folder takes the database's name, so the data folder itself is usable but SQLite
        // cannot open the file.
        std::filesystem::create_directories(pasta / "dados" / "loja.db");
        Driver driver({}, ambiente_normal(pasta));
        // The command is already waiting in the input when the set-up fails, and it must not be
        // answered.
        driver.enviar(1, "info_app");
        EXPECT_EQ(driver.esperar_fim(), 1);
        EXPECT_NE(driver.erros().find("Não foi possível abrir o banco de dados do escritório."),
                  std::string::npos)
            << driver.erros();
        EXPECT_TRUE(driver.linhas_restantes().empty()) << "no command runs after a failed set-up";
    }
}

TEST(Driver, RestauracaoPendenteNaPartida) {
    PastaTemporaria pasta;
    auto dados = pasta / "dados";
    // Two databases made by the program itself: the current one and the one to restore.
    for (auto ambiente : {ambiente_normal(pasta),
                          ambiente_com({{"KX_QV_PASTA_DADOS", (pasta / "outra").string()},
                                        {"KX_QV_DEMO", std::nullopt},
                                        {"XDG_CONFIG_HOME", (pasta / "config").string()}})}) {
        // No command is sent: starting and ending the driver is enough for the set-up to create
        // the database.
        Driver driver({}, ambiente);
        ASSERT_EQ(driver.esperar_fim(), 0) << driver.erros();
    }
    // The staged file is a whole database: the other one's log folded into it first.
    {
        sqlite3* db = nullptr;
        ASSERT_EQ(sqlite3_open((pasta / "outra" / "loja.db").c_str(), &db), SQLITE_OK);
        // A TRUNCATE checkpoint copies the log's pages into the main file and empties the log.
        // Without it, copying loja.db alone could leave out changes that were still in the log.
        EXPECT_EQ(sqlite3_exec(db, "PRAGMA wal_checkpoint(TRUNCATE)", nullptr, nullptr, nullptr),
                  SQLITE_OK);
        sqlite3_close(db);
    }
    std::filesystem::copy_file(pasta / "outra" / "loja.db", dados / "loja.db.restaurar");
    // The current database must still have its log, or wal_antigo would be empty and the
    // comparison at the end would prove nothing.
    ASSERT_TRUE(std::filesystem::exists(dados / "loja.db-wal"));
    // Both are read before the next start in normal mode, which moves them away.
    std::string banco_antigo = ler(dados / "loja.db");
    std::string wal_antigo = ler(dados / "loja.db-wal");

    // In demonstration mode the staged file is left alone.
    {
        Driver driver({"--demo"}, ambiente_normal(pasta));
        ASSERT_EQ(driver.esperar_fim(), 0);
        EXPECT_TRUE(std::filesystem::exists(dados / "loja.db.restaurar"));
    }

    // This start finds the staged file and puts it in place during the set-up, so the command
    // below already runs on the restored database.
    Driver driver({}, ambiente_normal(pasta));
    EXPECT_EQ(driver.chamar("info_app")["ok"]["demonstracao"], false);
    ASSERT_EQ(driver.esperar_fim(), 0) << driver.erros();
    EXPECT_FALSE(std::filesystem::exists(dados / "loja.db.restaurar"));
    std::map<std::string, std::string> guardados;
    // The time in the name uses hyphens in place of colons, which Windows does not allow in file
    // names. The suffix -wal or -shm stays at the end, so the kept files still belong together as
    // one SQLite database.
    const std::regex nome_guardado(
        R"(loja\.db\.antes-da-restauracao-\d{4}-\d\d-\d\dT\d\d-\d\d-\d\dZ(-wal|-shm)?)");
    for (const auto& entrada : std::filesystem::directory_iterator(dados)) {
        std::string nome = entrada.path().filename().string();
        if (nome.starts_with("loja.db.antes")) {
            EXPECT_TRUE(std::regex_match(nome, nome_guardado)) << nome;
            // Sorts the kept files by suffix. A kind that was not found reads as an empty text
            // below, which does not match the old contents.
            guardados[nome.ends_with("-wal")   ? "wal"
                      : nome.ends_with("-shm") ? "shm"
                                               : "banco"] = ler(entrada.path());
        }
    }
    EXPECT_EQ(guardados["banco"], banco_antigo);
    // The log is kept along with the database, since recent changes may exist only there; the main
    // file alone might be an older state.
    EXPECT_EQ(guardados["wal"], wal_antigo);
    EXPECT_TRUE(std::filesystem::exists(dados / "loja.db"));
}

}  // namespace
}  // namespace quorvel::app
