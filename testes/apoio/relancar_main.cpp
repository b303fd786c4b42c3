// A stand-in program for the restart after an update: started by bare name from its folder, it
// plays the update (its folder goes aside as "<folder>.anterior" and a new folder with a new
// program file takes its place) and asks for the restart as the program does. The new program
// writes "nova:<its name>" to the file named by QV_RELANCAR_SAIDA; should the restart bring back
// this old copy instead, it writes "antiga" there.
#include <sys/stat.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>

#include "so/programa.hpp"
#include "so/reinicio.hpp"

namespace fs = std::filesystem;

int main(int, char** argv) {
    const char* saida = std::getenv("QV_RELANCAR_SAIDA");
    const auto programa = quorvel::so::caminho_do_programa();
    if (!saida || !programa) return 2;
    const fs::path pasta = programa->parent_path();
    if (pasta.filename().string().ends_with(".anterior")) {
        std::ofstream(saida) << "antiga";
        return 0;
    }
    std::error_code ec;
    fs::rename(pasta, pasta.string() + ".anterior", ec);
    if (ec) return 3;
    fs::create_directory(pasta, ec);
    const fs::path novo = pasta / programa->filename();
    std::ofstream(novo) << "#!/bin/sh\nprintf 'nova:%s' \"$0\" > \"$QV_RELANCAR_SAIDA\"\n";
    ::chmod(novo.c_str(), 0755);
    return quorvel::so::iniciar_depois_do_fim(*programa, {argv[0]}) ? 0 : 4;
}
