// The office server's announcement and the search for it between two computers, over the real
// Avahi daemons of testes/avahi/dois_hosts.sh: host A runs Anunciar, host B runs Procurar, and the
// two take turns through marker files in QV_AVAHI_PASTA.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <thread>

#include "rede/anuncio_mdns.hpp"
#include "rede/descoberta.hpp"
#include "rede/navegador_avahi.hpp"
#include "rede/publicador_avahi.hpp"

namespace quorvel::rede {
namespace {

using namespace std::chrono_literals;

std::filesystem::path marca(const char* nome) {
    const char* pasta = std::getenv("QV_AVAHI_PASTA");
    return std::filesystem::path(pasta ? pasta : ".") / nome;
}

void marcar(const char* nome) {
    std::ofstream(marca(nome)) << "";
}

bool esperar_marca(const char* nome, std::chrono::seconds limite = 60s) {
    const auto prazo = std::chrono::steady_clock::now() + limite;
    while (!std::filesystem::exists(marca(nome))) {
        if (std::chrono::steady_clock::now() > prazo) return false;
        std::this_thread::sleep_for(50ms);
    }
    return true;
}

const DadosAnuncio kAnuncio = anuncio_do_servidor("SERVIDOR-A", "Escritório Teste", 47800);

TEST(AvahiEntreHosts, Anunciar) {
    auto publicador = publicador_avahi();
    auto nome = publicador->publicar(kAnuncio);
    ASSERT_TRUE(nome);
    EXPECT_EQ(*nome, "Quorvel SERVIDOR-A._quorvel._tcp.local.");
    {
        AnuncioMdns anuncio(*nome, publicador);
        marcar("anunciado");
        ASSERT_TRUE(esperar_marca("visto"));
    }  // withdrawn here
    marcar("retirado");
    ASSERT_TRUE(esperar_marca("fim"));
}

TEST(AvahiEntreHosts, Procurar) {
    ASSERT_TRUE(esperar_marca("anunciado"));
    auto navegador = navegador_avahi();
    const ServidorEncontrado esperado{"Escritório Teste", "SERVIDOR-A", "10.77.0.1:47800",
                                      versao_anunciada(kAnuncio.txt.back().second)};
    std::vector<ServidorEncontrado> achados;
    // The announcement needs a moment to be heard the first time.
    for (int vez = 0; vez < 5 && achados.empty(); ++vez) {
        auto procura = procurar_servidores(*navegador);
        ASSERT_TRUE(procura) << "the search could not run";
        achados = *procura;
    }
    EXPECT_EQ(achados, std::vector<ServidorEncontrado>{esperado});
    marcar("visto");

    ASSERT_TRUE(esperar_marca("retirado"));
    for (int vez = 0; vez < 5 && !achados.empty(); ++vez) {
        auto procura = procurar_servidores(*navegador);
        ASSERT_TRUE(procura) << "the search could not run";
        achados = *procura;
    }
    EXPECT_TRUE(achados.empty()) << "withdrawn announcements are no longer found";
    marcar("fim");
}

}  // namespace
}  // namespace quorvel::rede
