// quorvel-driver: the program without a screen, answering commands on standard input (tests).
#include "app/inicio/driver.hpp"
#include "so/ambiente.hpp"
#include "so/gtk/dispositivos_x11.hpp"
#include "so/passo_de_teste.hpp"

int main(int argc, char** argv) {
    // Tests only: the process dies at the named step (the program has no such hook).
    if (const char* passo = quorvel::so::valor_do_ambiente("KX_QV_TESTE_MORRER_EM"))
        quorvel::so::morrer_no_passo(passo);
    quorvel::app::executar_driver(argc, argv, [] { return quorvel::so::gtk::dispositivos_x11(); });
}
