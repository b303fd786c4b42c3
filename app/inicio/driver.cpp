#include "app/inicio/driver.hpp"

#include <charconv>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <memory>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "app/comandos/despacho.hpp"
#include "app/estado/aplicacao.hpp"
#include "app/inicio/processo.hpp"
#include "app/servicos/argumentos.hpp"
#include "app/servicos/captcha.hpp"
#include "app/transporte/driver_http.hpp"
#include "app/transporte/mensagem_comando.hpp"
#include "dominio/json.hpp"
#include "dominio/recurso.hpp"
#include "so/ambiente.hpp"
#include "so/entrada_padrao.hpp"
#include "so/programa.hpp"
#include "so/shell_sem_tela.hpp"
#include "so/sinal.hpp"

namespace quorvel::app {

namespace {

constexpr std::string_view kTextoLinhaInvalida =
    "A linha não é um objeto JSON com o campo \"comando\" em texto.";

// Reads standard input line by line, in blocks of whatever has arrived, handing each line
// (without its line break; a final line without one counts) to `entregar`. A line longer than
// the message cap is not kept: its bytes are dropped as they come and it is handed over as the
// cap's refusal instead, so reading never holds more than the cap and one block.
void ler_linhas(const std::function<void(std::string linha, bool longa)>& entregar) {
    // One byte more than the cap, for a carriage return before the line feed.
    constexpr std::size_t maximo = kLimiteMensagemComando + 1;
    std::vector<char> bloco(64 * 1024);
    std::string linha;
    bool longa = false;
    auto juntar = [&](std::string_view pedaco) {
        if (longa) return;
        if (linha.size() + pedaco.size() > maximo) {
            longa = true;
            std::string().swap(linha);
            return;
        }
        linha.append(pedaco);
    };
    auto passar = [&] {
        if (!longa && !linha.empty() && linha.back() == '\r') linha.pop_back();
        entregar(std::move(linha), longa);
        linha = std::string();
        longa = false;
    };
    for (;;) {
        const auto lidos = so::ler_entrada_padrao(bloco);
        if (!lidos) return;  // a read error
        if (*lidos == 0) {
            if (!linha.empty() || longa) passar();
            return;
        }
        std::string_view resto(bloco.data(), *lidos);
        for (auto quebra = resto.find('\n'); quebra != std::string_view::npos;
             quebra = resto.find('\n')) {
            juntar(resto.substr(0, quebra));
            passar();
            resto.remove_prefix(quebra + 1);
        }
        juntar(resto);
    }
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

// Takes `--tela` out of the command line: whether it was there.
bool tirar_opcao_tela(std::vector<char*>& argumentos) {
    bool tela = false;
    for (std::size_t i = 1; i < argumentos.size() && argumentos[i];) {
        if (std::string_view(argumentos[i]) != "--tela") {
            ++i;
            continue;
        }
        tela = true;
        argumentos.erase(argumentos.begin() + static_cast<std::ptrdiff_t>(i));
    }
    return tela;
}

// Reads requests from standard input and writes replies to standard output. Everything but the
// reading thread runs on the window system's thread, so replies never interleave.
class Driver {
  public:
    explicit Driver(Aplicacao& app) : app_(app) {}

    // One line is read while at most one other waits to be read as a message, so a flood of
    // long lines never piles up in memory; and no line is read while the requests waiting for a
    // worker hold more than their budget (app/despacho.hpp).
    void comecar() {
        std::thread([this] {
            ler_linhas([this](std::string linha, bool longa) {
                app_.shell.postar([this, linha = std::move(linha), longa] {
                    tratar(linha, longa);
                    linha_lida_.sinalizar();
                });
                while (!linha_lida_.esperar_por(std::chrono::hours(1))) {
                }
                // Said once a pause, so a test can wait for it instead of guessing.
                if (espera_de_comandos().acima_do_limite()) std::fputs(kAvisoPausa, stderr);
                espera_de_comandos().esperar_folga();
            });
            app_.shell.postar([this] { fechar_entrada(); });
        }).detach();
    }

  private:
    void tratar(const std::string& linha, bool longa) {
        if (longa) {
            escrever("null", {false, std::string(kTextoMensagemLonga)});
            return;
        }
        MensagemComando lida = ler_mensagem_comando(linha, kTextoLinhaInvalida);
        if (!lida.argumentos) {
            escrever(lida.id, {false, std::move(lida.recusa)});
            return;
        }
        ++pendentes_;
        std::string nome = lida.argumentos->comando();
        auto id = std::make_shared<const std::string>(std::move(lida.id));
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

    // `id`: the request's id as compact JSON text.
    void escrever(const std::string& id, const Resposta& resposta) {
        const std::string erro =
            resposta.ok ? std::string() : dominio::json_compacto(nlohmann::json(resposta.conteudo));
        const std::string& valor = resposta.ok ? resposta.conteudo : erro;
        std::string linha;
        linha.reserve(id.size() + valor.size() + 16);
        linha += "{\"id\":";
        linha += id;
        linha += resposta.ok ? ",\"ok\":" : ",\"erro\":";
        linha += valor;
        linha += "}\n";
        std::fwrite(linha.data(), 1, linha.size(), stdout);
        std::fflush(stdout);
    }

    Aplicacao& app_;
    so::Sinal linha_lida_;
    std::size_t pendentes_ = 0;
    bool entrada_fechada_ = false;
};

}  // namespace

void executar_driver(int argc, char** argv, std::function<so::DispositivosSuporte()> tela) {
    // A reader that went away must not kill the driver in the middle of a reply.
    so::ignorar_escrita_sem_leitor();

    OpcoesProcesso opcoes;
    // A restart only ends the driver; tests start it again.
    opcoes.relancar_ao_reiniciar = false;
    opcoes.criar_shell = []() -> Resultado<std::unique_ptr<so::Shell>> {
        auto shell = std::make_unique<so::ShellSemTela>();
        // No one can solve the human check here: with KX_QV_TOKEN_CONFIRMACAO its window goes
        // straight to the check host's token address, as the solved page would; without it the
        // window just stays open.
        const char* token = so::valor_do_ambiente("KX_QV_TOKEN_CONFIRMACAO");
        const auto host = host_do_endereco(
            integracoes::sobrepor_pelo_ambiente(integracoes::configuracao_compilada())
                .url_confirmacao);
        if (token && *token && host)
            shell->navegar_ao_criar(std::string(kRotuloCaptcha),
                                    "https://" + *host + "/pronto?t=" + token);
        return std::unique_ptr<so::Shell>(std::move(shell));
    };
    opcoes.servicos = [] {
        auto servicos = integracoes::sobrepor_pelo_ambiente(integracoes::configuracao_compilada());
        dominio::liberar_recursos(servicos.liberar_recursos);
        return servicos;
    };
    // The command line without `--http PORT`, ended by a null like argv.
    static std::vector<char*> argumentos(argv, argv + argc + 1);
    static std::optional<std::uint16_t> porta_http = tirar_opcao_http(argumentos);
    // The desktop of $DISPLAY, as the window has it, only when asked for.
    if (tirar_opcao_tela(argumentos) && tela) opcoes.dispositivos = std::move(tela);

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
                                         {"token", servidor->token()},
                                         {"entrada", servidor->entrada()}};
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
