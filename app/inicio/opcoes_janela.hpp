// The start of the program's window: the GTK shell, the X11 desktop and the web bridge that
// serves the interface and keeps the remote-support banner's page and event. Shared by the
// program (quorvel_main.cpp) and its real-window test build (testes/janela), which changes only
// the service settings and adds the test's way into the page; only those two programs include
// it, since it brings in the GTK layer.
#pragma once

#include <memory>
#include <string>

#include "app/estado/aplicacao.hpp"
#include "app/inicio/processo.hpp"
#include "app/transporte/ponte_web.hpp"
#include "so/gtk/dispositivos_x11.hpp"
#include "so/gtk/shell_gtk.hpp"

namespace quorvel::app {

// `argc` and `argv` are main's: GTK takes its own options out of them when the shell is made.
inline OpcoesProcesso opcoes_da_janela(int& argc, char**& argv) {
    OpcoesProcesso opcoes;
    opcoes.criar_shell = [&argc, &argv] { return so::gtk::criar_shell_gtk(argc, argv); };
    opcoes.dispositivos = [] { return so::gtk::dispositivos_x11(); };
    opcoes.conteudo = [](Aplicacao& app) {
        auto ponte = std::make_shared<PonteWeb>(app, std::string(kOrigemDaInterface));
        // Kept by the application: remote support serves its banner and pushes its event here.
        app.definir_ponte(ponte);
        return ponte->conteudo(app.contexto.janela.rotulo);
    };
    return opcoes;
}

}  // namespace quorvel::app
