// The application context: the built-in configuration that the window shell is started from.
// It fixes the product's identity, the one window the shell creates by itself (`main`), the
// content security policy of the interface's pages, the settings of the update facility and the
// package information. The shell also reads the allow list (app/transporte/comandos_permitidos.hpp)
// and the embedded interface files (app/transporte/interface_embutida.hpp), which are fixed tables.
//
// Nothing here is read from a file or changed at run time: the context is built from constants
// and from the service settings (integracoes/configuracao.hpp), whose platform address decides
// the one outside host the page may open a socket to. Plain values; safe from several threads.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "dominio/versao.hpp"
#include "integracoes/configuracao.hpp"

namespace quorvel::app {

using dominio::ler_versao;
using dominio::VersaoSemantica;

// The program's version ("1.0.0"): reported by info_app, written into backup headers and sent
// with update checks and cloud-backup requests.
inline constexpr std::string_view kVersaoAplicacao = "1.0.0";

struct Identidade {
    std::string_view nome = "Quorvel";
    std::string_view versao = kVersaoAplicacao;
    VersaoSemantica versao_lida;
    std::string_view identificador = "org.telmaris.quorvel";  // data folder, update product key
};

// The main window, created by the shell at start-up.
struct JanelaInicial {
    std::string_view rotulo = "main";
    std::string_view pagina = "index.html";  // an embedded file
    std::string_view titulo = "Quorvel";
    int largura = 1366;  // inner size, logical pixels
    int altura = 768;
    int largura_minima = 1280;  // no maximum
    int altura_minima = 720;
    bool centralizada = true;
    bool decorada = true;  // system title bar and borders, with shadow, not transparent
    bool redimensionavel = true;
    bool maximizavel = true;
    bool minimizavel = true;
    bool fechavel = true;
    bool visivel = true;
    bool focada = true;
    bool tela_cheia = false;
    bool maximizada = false;
    bool sempre_no_topo = false;
    bool na_barra_de_tarefas = true;
    bool atalhos_de_zoom = false;  // web view: zoom keys, extensions and private browsing off
    bool extensoes = false;
    bool navegacao_privada = false;
    bool javascript = true;
};

// The update facility: its address comes at run time from the update logic.
struct ConfiguracaoAtualizacao {
    std::vector<std::string> enderecos;
    std::string chave_publica;  // minisign public key file, Base64
    std::string_view modo_instalacao = "passive";
};

struct InformacaoPacote {
    std::string_view nome = "Quorvel";
    std::string_view versao = kVersaoAplicacao;
    std::string_view identificador = "quorvel";
    std::string_view descricao = "Quorvel — sistema para escritórios de contabilidade. Telmaris.";
    std::string_view autores = "Telmaris <contato@telmaris.com.br>";
};

struct ContextoAplicacao {
    Identidade identidade;
    JanelaInicial janela;
    std::string politica_seguranca;  // before the per-page script hashes are added
    ConfiguracaoAtualizacao atualizacao;
    InformacaoPacote pacote;
};

// The context of the program, from the settings compiled in.
ContextoAplicacao criar_contexto();
// The context for the given service settings (the test driver's, read from its environment).
ContextoAplicacao criar_contexto(const integracoes::ConfiguracaoServicos& servicos);

// The page policy for a platform base address: connections go to the own origin and, over a
// WebSocket, to the platform's host ("wss" for an https address, "ws" for an http one); an
// address with a path, another scheme or odd characters opens no socket at all.
std::string politica_seguranca(std::string_view url_plataforma);

// The WebSocket origin of the platform's realtime service ("wss://host[:port]"), or empty.
std::string origem_tempo_real(std::string_view url_plataforma);

}  // namespace quorvel::app
