#include "app/servicos/captcha.hpp"

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <variant>

#include "app/estado/aplicacao.hpp"
#include "plataforma/cliente.hpp"

namespace quorvel::app {

namespace {

// What the web view hands over of an address: scheme and host in lower case, the path ("/"
// when empty) and the query, if any. Port, user and fragment are left out.
struct PartesEndereco {
    std::string esquema;
    std::string host;
    std::string caminho;
    std::optional<std::string> consulta;
};

std::string minusculas(std::string_view texto) {
    std::string s(texto);
    std::transform(s.begin(), s.end(), s.begin(), [](unsigned char c) {
        return static_cast<char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c);
    });
    return s;
}

bool letra(char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}

std::optional<PartesEndereco> partes_endereco(std::string_view endereco) {
    const auto dois_pontos = endereco.find(':');
    if (dois_pontos == std::string_view::npos || dois_pontos == 0 || !letra(endereco[0]))
        return std::nullopt;
    const std::string_view esquema = endereco.substr(0, dois_pontos);
    for (char c : esquema)
        if (!letra(c) && !(c >= '0' && c <= '9') && c != '+' && c != '-' && c != '.')
            return std::nullopt;
    PartesEndereco partes;
    partes.esquema = minusculas(esquema);
    std::string_view resto = endereco.substr(dois_pontos + 1);
    if (auto cerquilha = resto.find('#'); cerquilha != std::string_view::npos)
        resto = resto.substr(0, cerquilha);
    if (resto.starts_with("//")) {
        resto.remove_prefix(2);
        const auto fim = std::min(resto.find_first_of("/?"), resto.size());
        std::string_view autoridade = resto.substr(0, fim);
        resto.remove_prefix(fim);
        if (auto arroba = autoridade.rfind('@'); arroba != std::string_view::npos)
            autoridade.remove_prefix(arroba + 1);
        std::string_view host = autoridade;
        if (host.starts_with('[')) {
            const auto fecha = host.find(']');
            if (fecha == std::string_view::npos) return std::nullopt;
            host = host.substr(0, fecha + 1);
        } else if (auto porta = host.find(':'); porta != std::string_view::npos) {
            host = host.substr(0, porta);
        }
        partes.host = minusculas(host);
    }
    const auto interrogacao = resto.find('?');
    partes.caminho = std::string(resto.substr(0, interrogacao));
    if (interrogacao != std::string_view::npos)
        partes.consulta = std::string(resto.substr(interrogacao + 1));
    if (partes.caminho.empty() && !partes.host.empty()) partes.caminho.assign(1, '/');
    return partes;
}

int valor_hex(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// "%" and two hexadecimal digits become that byte; everything else, "+" included, stays.
std::string decodificar_percentual(std::string_view texto) {
    std::string saida;
    saida.reserve(texto.size());
    for (std::size_t i = 0; i < texto.size(); ++i) {
        if (texto[i] == '%' && i + 2 < texto.size() && valor_hex(texto[i + 1]) >= 0 &&
            valor_hex(texto[i + 2]) >= 0) {
            saida.push_back(
                static_cast<char>(valor_hex(texto[i + 1]) * 16 + valor_hex(texto[i + 2])));
            i += 2;
        } else {
            saida.push_back(texto[i]);
        }
    }
    return saida;
}

// The value the window hands to the waiting call: a token or the sentence of its end.
using Entregue = std::variant<std::string, Falha<std::string>>;

// The hand-over slot of one call, shared by the window's handlers (on the window system's
// thread) and the waiting call. The first value wins; later ones are dropped.
struct Entrega {
    std::mutex mutex;
    std::condition_variable cv;
    std::optional<Entregue> valor;
    // Set once the creation task ran: whether the window opened.
    std::optional<bool> criada;
    std::atomic<bool> destruida{false};

    void entregar(Entregue v) {
        {
            std::lock_guard<std::mutex> l(mutex);
            if (valor) return;
            valor = std::move(v);
        }
        cv.notify_all();
    }
    bool tem_valor() {
        std::lock_guard<std::mutex> l(mutex);
        return valor.has_value();
    }
    bool foi_criada() {
        std::lock_guard<std::mutex> l(mutex);
        return criada.value_or(false);
    }
    void marcar_criada(bool ok) {
        {
            std::lock_guard<std::mutex> l(mutex);
            criada = ok;
        }
        cv.notify_all();
    }
};

// Held by the window's handlers: when they are all dropped without a value (the window went
// away without telling), the call ends as cancelled.
struct Remetente {
    explicit Remetente(std::shared_ptr<Entrega> e) : entrega(std::move(e)) {}
    Remetente(const Remetente&) = delete;
    Remetente& operator=(const Remetente&) = delete;
    std::shared_ptr<Entrega> entrega;
    ~Remetente() { entrega->entregar(falha(std::string(kTextoConfirmacaoCancelada))); }
};

}  // namespace

std::optional<std::string> host_do_endereco(std::string_view endereco) {
    auto partes = partes_endereco(endereco);
    if (!partes || partes->host.empty()) return std::nullopt;
    return partes->host;
}

std::optional<std::string> token_da_navegacao(std::string_view endereco,
                                              std::string_view host_confirmacao) {
    auto partes = partes_endereco(endereco);
    if (!partes || partes->esquema != "https" || partes->host.empty() ||
        partes->host != host_confirmacao || partes->caminho != "/pronto" || !partes->consulta ||
        !partes->consulta->starts_with("t="))
        return std::nullopt;
    std::string token = decodificar_percentual(std::string_view(*partes->consulta).substr(2));
    if (token.empty() || token.size() > kMaximoToken) return std::nullopt;
    // Printable ASCII without the space; a byte of a longer UTF-8 sequence fails here too.
    for (unsigned char c : token)
        if (c < '!' || c > '~') return std::nullopt;
    return token;
}

bool navegacao_permitida(std::string_view endereco, std::string_view host_confirmacao,
                         std::string_view host_desafio) {
    auto partes = partes_endereco(endereco);
    if (!partes) return false;
    if (partes->esquema == "about") return true;
    return partes->esquema == "https" && !partes->host.empty() &&
           (partes->host == host_confirmacao || partes->host == host_desafio);
}

Resultado<std::optional<std::string>> confirmar_humano(Aplicacao& app) {
    const std::string& base = app.servicos.url_plataforma;
    if (base.size() < 8 || !base.starts_with("https://")) return std::optional<std::string>();

    auto entrega = std::make_shared<Entrega>();
    const std::string host_desafio = minusculas(app.servicos.host_desafio);
    const std::string endereco_inicial = app.servicos.url_confirmacao;
    auto host_confirmacao = host_do_endereco(endereco_inicial);

    so::Shell& shell = app.shell;
    const std::string rotulo(kRotuloCaptcha);
    shell.postar([&shell, entrega, rotulo, endereco_inicial, host_confirmacao, host_desafio] {
        // An older call's window goes at once (its call ends as cancelled), so that this one
        // can take the label.
        shell.destruir_janela(rotulo);
        // The call gave up before this ran: no window.
        if (entrega->tem_valor()) return;
        if (!host_confirmacao) {
            entrega->entregar(falha(std::string(kTextoEnderecoConfirmacaoInvalido)));
            entrega->marcar_criada(false);
            return;
        }
        auto remetente = std::make_shared<Remetente>(entrega);
        so::ConteudoWeb conteudo;
        conteudo.endereco_inicial = endereco_inicial;
        conteudo.navegar = [remetente, host = *host_confirmacao, host_desafio](
                               const std::string& endereco, bool nova_janela) {
            if (nova_janela) return false;
            if (auto token = token_da_navegacao(endereco, host)) {
                remetente->entrega->entregar(std::move(*token));
                return false;
            }
            return navegacao_permitida(endereco, host, host_desafio);
        };
        // The check page can't be reached (no connection, the host doesn't resolve): the call
        // ends at once with the platform's own sentence, and the window closes (below).
        conteudo.falhou = [remetente](const std::string&) {
            remetente->entrega->entregar(falha(std::string(plataforma::kTextoSemConexao)));
        };
        so::DefinicaoJanela definicao;
        definicao.rotulo = rotulo;
        definicao.titulo = std::string(kTituloCaptcha);
        definicao.largura = 460;
        definicao.altura = 420;
        definicao.redimensionavel = false;
        definicao.centralizada = true;
        definicao.recebe_foco = true;
        auto criada = shell.criar_janela(definicao, std::move(conteudo));
        if (!criada) {
            entrega->entregar(falha(std::string(kTextoConfirmacaoNaoAbriu)));
            entrega->marcar_criada(false);
            return;
        }
        (*criada)->focar();
        (*criada)->ao_destruir([remetente] {
            remetente->entrega->destruida = true;
            remetente->entrega->entregar(falha(std::string(kTextoConfirmacaoCancelada)));
        });
        entrega->marcar_criada(true);
    });

    // One wait for the value or the deadline, on the application's clock (monotonic time).
    const auto prazo = app.relogio.agora_monotonico() + kPrazoCaptcha;
    std::optional<Entregue> valor;
    {
        std::unique_lock<std::mutex> l(entrega->mutex);
        for (;;) {
            if (entrega->valor) {
                valor = std::move(entrega->valor);
                break;
            }
            const auto agora = app.relogio.agora_monotonico();
            if (agora >= prazo) break;
            // Short slices: the clock may be moved by hand, and it tells nobody.
            const auto falta = std::min<std::chrono::steady_clock::duration>(
                prazo - agora, std::chrono::milliseconds(50));
            entrega->cv.wait_for(l, falta);
        }
        // A creation task that has not run yet finds the slot taken and opens no window.
        if (!entrega->valor) entrega->valor = falha(std::string(kTextoConfirmacaoDemorou));
    }

    // Posted after the creation task, so it runs after it. A window that is already gone may
    // have left its label to a newer call's window, which stays.
    shell.postar([&shell, entrega, rotulo] {
        if (entrega->destruida || !entrega->foi_criada()) return;
        if (auto* janela = shell.janela(rotulo)) janela->fechar();
    });

    if (!valor) return falha(std::string(kTextoConfirmacaoDemorou));
    if (auto* token = std::get_if<std::string>(&*valor)) return std::optional<std::string>(*token);
    return falha(std::move(std::get<Falha<std::string>>(*valor).erro));
}

void cancelar_confirmacao_humana(Aplicacao& app) {
    // Destroyed without a close request: its call ends with the cancellation.
    so::Shell& shell = app.shell;
    shell.postar([&shell] { shell.destruir_janela(kRotuloCaptcha); });
}

}  // namespace quorvel::app
