// quorvel-calculadora-falsa: the Receita's reference calculator, faked for tests. The tests put
// it in a stand-in calculadora-receita folder as the Java runtime (jre/bin/java), so the program
// starts it as it would start Java:
//
//   java -jar <jar> --server.port=<port>        (SERVER_PORT=<port> in the environment too)
//
// It serves plain HTTP on 127.0.0.1 at that port. The "jar" is its script, a JSON object:
//   {"rotas": {"<path>": {"status": 200, "corpo": "<body>"}, ...},   replies by path
//    "sair": true}                                                   exits at once, serving nothing
// Paths without a script answer 404. Without routes it answers the version
// {"versaoApp":"1.2","versaoDb":"2025.10"} and an empty classification list. It exits on
// SIGTERM/SIGINT and when the program that started it goes away.
#include <signal.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <nlohmann/json.hpp>
#include <string>
#include <thread>

#include "testes/apoio/servidor_https_falso.hpp"

namespace {

using quorvel::testes::RespostaFalsa;
using quorvel::testes::ServidorHttpsFalso;

volatile sig_atomic_t encerrar = 0;

void ao_sinal(int) {
    encerrar = 1;
}

}  // namespace

int main(int argc, char** argv) {
    std::string jar;
    long porta = -1;
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "-jar") == 0 && i + 1 < argc)
            jar = argv[++i];
        else if (std::strncmp(argv[i], "--server.port=", 14) == 0)
            porta = std::strtol(argv[i] + 14, nullptr, 10);
    }
    if (const char* variavel = std::getenv("SERVER_PORT"); porta < 0 && variavel)
        porta = std::strtol(variavel, nullptr, 10);
    if (jar.empty() || porta <= 0 || porta > 65535) {
        std::fprintf(stderr, "uso: %s -jar ROTEIRO --server.port=PORTA\n", argv[0]);
        return 2;
    }

    std::ifstream arquivo(jar, std::ios::binary);
    std::string texto((std::istreambuf_iterator<char>(arquivo)), std::istreambuf_iterator<char>());
    auto roteiro = nlohmann::json::parse(texto, nullptr, false);
    if (!roteiro.is_object()) roteiro = nlohmann::json::object();
    if (roteiro.value("sair", false)) return 3;

    signal(SIGTERM, ao_sinal);
    signal(SIGINT, ao_sinal);
    signal(SIGPIPE, SIG_IGN);
    const pid_t pai = getppid();

    ServidorHttpsFalso servidor(ServidorHttpsFalso::Protocolo::Http,
                                static_cast<std::uint16_t>(porta));
    if (roteiro.contains("rotas")) {
        for (const auto& [caminho, r] : roteiro["rotas"].items())
            servidor.responder(caminho, RespostaFalsa::json(r.value("status", 200),
                                                            r.value("corpo", std::string())));
    } else {
        servidor.responder("/api/calculadora/dados-abertos/versao",
                           RespostaFalsa::json(200, R"({"versaoApp":"1.2","versaoDb":"2025.10"})"));
        servidor.responder("/api/calculadora/dados-abertos/classificacoes-tributarias/cbs-ibs",
                           RespostaFalsa::json(200, "[]"));
    }
    while (!encerrar && getppid() == pai)
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    return 0;
}
