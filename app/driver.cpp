#include "app/driver.hpp"

#include <signal.h>

#include <charconv>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <iostream>
#include <memory>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "app/aplicacao.hpp"
#include "app/argumentos.hpp"
#include "app/despacho.hpp"
#include "app/driver_http.hpp"
#include "app/processo.hpp"
#include "dominio/json.hpp"
#include "dominio/recurso.hpp"
#include "so/shell_sem_tela.hpp"

namespace quorvel::app {

namespace {

constexpr std::string_view kTextoLinhaInvalida =
    "A linha não é um objeto JSON com o campo \"comando\" em texto.";

// One request line, read: its id and its arguments; no arguments (and a null id) when the line
// is not a JSON object with a text "comando".
struct LinhaLida {
    nlohmann::json id;
    std::optional<Argumentos> argumentos;
};

LinhaLida ler_linha(const std::string& linha) {
    LinhaLida lida{nullptr, std::nullopt};
    nlohmann::json mensagem;
    std::optional<dominio::ErroJson> erro_argumentos;
    auto estrito = dominio::ler_json_estrito(linha);
    if (estrito) {
        mensagem = std::move(*estrito);
    } else {
        // A fault inside "args" is the command's argument error: the rest of the line is still
        // read, leniently, for the id and the name.
        const auto& erro = estrito.erro();
        if (erro.caminho.empty() || erro.caminho.front() != "args") return lida;
        mensagem = nlohmann::json::parse(linha, nullptr, false);
        if (mensagem.is_discarded()) return lida;
        erro_argumentos = erro;
        erro_argumentos->caminho.erase(erro_argumentos->caminho.begin());
    }
    if (!mensagem.is_object()) return lida;
    auto comando = mensagem.find("comando");
    if (comando == mensagem.end() || !comando->is_string()) return lida;
    if (auto id = mensagem.find("id"); id != mensagem.end()) lida.id = *id;
    std::string nome = comando->get<std::string>();
    if (erro_argumentos) {
        lida.argumentos = Argumentos::recusados(std::move(nome), *erro_argumentos);
    } else {
        auto args = mensagem.find("args");
        lida.argumentos = Argumentos::de_valor(
            std::move(nome), args == mensagem.end() ? nlohmann::json::object() : *args);
    }
    return lida;
}

// Takes `--http PORT` out of the command line: the port, or nullopt when the option is absent.
// Exits with code 2 when the option has no port from 0 to 65535.
std::optional<std::uint16_t> tirar_opcao_http(std::vector<char*>& argumentos) {
    std::optional<std::uint16_t> porta;
    for (std::size_t i = 1; i < argumentos.size() && argumentos[i];) {
        if (std::string_view(argumentos[i]) != "--http") {
            ++i;
            continue;
        }
        std::string_view valor = argumentos[i + 1] ? argumentos[i + 1] : "";
        unsigned numero = 0;
        auto [fim, erro] = std::from_chars(valor.data(), valor.data() + valor.size(), numero);
        if (valor.empty() || erro != std::errc{} || fim != valor.data() + valor.size() ||
            numero > 65535) {
            std::fprintf(stderr, "A opção --http precisa de uma porta de 0 a 65535.\n");
            std::exit(2);
        }
        porta = static_cast<std::uint16_t>(numero);
        argumentos.erase(argumentos.begin() + static_cast<std::ptrdiff_t>(i),
                         argumentos.begin() + static_cast<std::ptrdiff_t>(i) + 2);
    }
    return porta;
}

// Reads requests from standard input and writes replies to standard output. Everything but the
// reading thread runs on the window system's thread, so replies never interleave.
class Driver {
  public:
    explicit Driver(Aplicacao& app) : app_(app) {}

    void comecar() {
        std::thread([this] {
            std::string linha;
            while (std::getline(std::cin, linha)) {
                if (!linha.empty() && linha.back() == '\r') linha.pop_back();
                app_.shell.postar([this, linha] { tratar(linha); });
            }
            app_.shell.postar([this] { fechar_entrada(); });
        }).detach();
    }

  private:
    void tratar(const std::string& linha) {
        LinhaLida lida = ler_linha(linha);
        if (!lida.argumentos) {
            escrever(lida.id, {false, std::string(kTextoLinhaInvalida)});
            return;
        }
        ++pendentes_;
        std::string nome = lida.argumentos->comando();
        auto id = std::make_shared<nlohmann::json>(lida.id);
        bool registrado =
            despachar_comando(app_, std::move(*lida.argumentos), [this, id](Resposta resposta) {
                escrever(*id, resposta);
                --pendentes_;
                talvez_terminar();
            });
        if (!registrado) {
            escrever(*id, {false, texto_comando_inexistente(nome)});
            --pendentes_;
        }
    }

    void fechar_entrada() {
        entrada_fechada_ = true;
        talvez_terminar();
    }

    void talvez_terminar() {
        if (entrada_fechada_ && pendentes_ == 0) app_.shell.sair(0);
    }

    void escrever(const nlohmann::json& id, const Resposta& resposta) {
        std::string linha = "{\"id\":" + dominio::json_compacto(id);
        if (resposta.ok)
            linha += ",\"ok\":" + resposta.conteudo;
        else
            linha += ",\"erro\":" + dominio::json_compacto(nlohmann::json(resposta.conteudo));
        linha += "}\n";
        std::fwrite(linha.data(), 1, linha.size(), stdout);
        std::fflush(stdout);
    }

    Aplicacao& app_;
    std::size_t pendentes_ = 0;
    bool entrada_fechada_ = false;
};

}  // namespace

void executar_driver(int argc, char** argv) {
    // A reader that went away must not kill the driver in the middle of a reply.
    signal(SIGPIPE, SIG_IGN);

    OpcoesProcesso opcoes;
    opcoes.criar_shell = []() -> Resultado<std::unique_ptr<so::Shell>> {
        return std::unique_ptr<so::Shell>(std::make_unique<so::ShellSemTela>());
    };
    opcoes.servicos = [] {
        auto servicos = integracoes::sobrepor_pelo_ambiente(integracoes::configuracao_compilada());
        dominio::liberar_recursos(servicos.liberar_recursos);
        return servicos;
    };
    // The command line without `--http PORT`, ended by a null like argv.
    static std::vector<char*> argumentos(argv, argv + argc + 1);
    static std::optional<std::uint16_t> porta_http = tirar_opcao_http(argumentos);

    static std::unique_ptr<ServidorInterface> servidor;
    static std::unique_ptr<Driver> driver;
    opcoes.depois_da_configuracao = [](Aplicacao& app) {
        if (porta_http) {
            auto iniciado = iniciar_servidor_interface(app, *porta_http);
            if (!iniciado) {
                std::fprintf(stderr, "%s\n", iniciado.erro().c_str());
                app.shell.sair(1);
                return;
            }
            servidor = std::move(*iniciado);
            nlohmann::ordered_json linha{{"http", servidor->endereco()},
                                         {"token", servidor->token()}};
            std::string texto = linha.dump() + "\n";
            std::fwrite(texto.data(), 1, texto.size(), stdout);
            std::fflush(stdout);
        }
        driver = std::make_unique<Driver>(app);
        driver->comecar();
    };
    executar_processo(static_cast<int>(argumentos.size()) - 1, argumentos.data(),
                      std::move(opcoes));
}

}  // namespace quorvel::app
