// quorvel: the program, with its main window and tray icon.
#include "app/processo.hpp"
#include "so/gtk/shell_gtk.hpp"

int main(int argc, char** argv) {
    quorvel::app::OpcoesProcesso opcoes;
    opcoes.criar_shell = [&argc, &argv] { return quorvel::so::gtk::criar_shell_gtk(argc, argv); };
    quorvel::app::executar_processo(argc, argv, std::move(opcoes));
}
