// quorvel-driver: the program without a screen, answering commands on standard input (tests).
#include "app/inicio/driver.hpp"
#include "so/gtk/dispositivos_x11.hpp"

int main(int argc, char** argv) {
    quorvel::app::executar_driver(argc, argv, [] { return quorvel::so::gtk::dispositivos_x11(); });
}
