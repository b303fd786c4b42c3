// quorvel: the program, with its main window and tray icon.
#include <memory>

#include "app/estado/aplicacao.hpp"
#include "app/inicio/processo.hpp"
#include "app/transporte/ponte_web.hpp"
#include "so/gtk/dispositivos_x11.hpp"
#include "so/gtk/shell_gtk.hpp"

int main(int argc, char** argv) {
    quorvel::app::OpcoesProcesso opcoes;
    opcoes.criar_shell = [&argc, &argv] { return quorvel::so::gtk::criar_shell_gtk(argc, argv); };
    opcoes.dispositivos = [] { return quorvel::so::gtk::dispositivos_x11(); };
    opcoes.conteudo = [](quorvel::app::Aplicacao& app) {
        auto ponte = std::make_shared<quorvel::app::PonteWeb>(
            app, std::string(quorvel::app::kOrigemDaInterface));
        // Kept by the application: remote support serves its banner and pushes its event here.
        app.definir_ponte(ponte);
        return ponte->conteudo(app.contexto.janela.rotulo);
    };
    quorvel::app::executar_processo(argc, argv, std::move(opcoes));
}
