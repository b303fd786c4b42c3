// quorvel: the program, with its main window and tray icon.
#include "app/inicio/opcoes_janela.hpp"

int main(int argc, char** argv) {
    quorvel::app::executar_processo(argc, argv, quorvel::app::opcoes_da_janela(argc, argv));
}
