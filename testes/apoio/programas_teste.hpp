// Outside programs for tests that drive the system through the shell: whether a program is
// installed (tests skip without it), and a shell command's standard output and exit code.
#pragma once

#include <sys/wait.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <utility>

namespace quorvel::testes {

inline bool tem_programa(const char* nome) {
    return std::system((std::string("command -v ") + nome + " >/dev/null 2>&1").c_str()) == 0;
}

// Runs a shell command; its standard output and exit code (-1 when it couldn't start or didn't
// exit on its own).
inline std::pair<std::string, int> rodar(const std::string& comando) {
    std::string saida;
    FILE* p = popen(comando.c_str(), "r");
    if (!p) return {saida, -1};
    char bloco[4096];
    while (std::size_t n = std::fread(bloco, 1, sizeof bloco, p))
        saida.append(bloco, n);
    int situacao = pclose(p);
    return {saida, WIFEXITED(situacao) ? WEXITSTATUS(situacao) : -1};
}

}  // namespace quorvel::testes
