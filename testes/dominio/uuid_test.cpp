/*
 * Checks that version 7 UUIDs carry the clock's milliseconds, keep growing when the clock stalls
 * or goes back, don't repeat across threads and can be read from several text forms. The generator
 * remembers its last value for the whole process, so tests share that state although each has its
 * own fake clock.
 */
#include "dominio/uuid.hpp"

#include <gtest/gtest.h>

#include <chrono>
#include <set>
#include <thread>
#include <vector>

#include "dominio/hash.hpp"

namespace quorvel::dominio {
namespace {

using namespace std::chrono_literals;

TEST(Uuid, VersaoVarianteEMilissegundos) {
    // 2200-01-01T00:00:00.123Z = 7258118400123 ms = 0x069E991A87B: later than any other time
    // this program uses, so the process-wide last value can't carry over into it.
    base::RelogioFalso relogio(std::chrono::system_clock::time_point(7258118400123ms));
    const Uuid uuid = novo_uuid_v7(relogio);
    const std::string texto = hex(uuid);
    EXPECT_EQ(texto.size(), 32u);
    // The first six bytes hold the milliseconds, big-endian: twelve hex digits with a leading
    // zero.
    EXPECT_EQ(texto.substr(0, 12), "0699e991a87b");
    // The high half of byte 6 is the version, and the top two bits of byte 8 are the variant,
    // binary 10.
    EXPECT_EQ(uuid[6] >> 4, 7);
    EXPECT_EQ(uuid[8] >> 6, 2);
}

TEST(Uuid, MesmoMilissegundoOuRelogioAtrasadoContinuamCrescendo) {
    // The last value may already lie ahead of this clock, left by another test, so only order and
    // fixed bits are checked, not the time.
    base::RelogioFalso relogio(std::chrono::system_clock::time_point(1773144000123ms));
    std::vector<Uuid> gerados;
    for (int i = 0; i < 1000; ++i)
        gerados.push_back(novo_uuid_v7(relogio));
    relogio.definir_utc(std::chrono::system_clock::time_point(1773144000000ms));  // back in time
    for (int i = 0; i < 10; ++i)
        gerados.push_back(novo_uuid_v7(relogio));
    for (std::size_t i = 1; i < gerados.size(); ++i)
        ASSERT_LT(gerados[i - 1], gerados[i]) << i;
    for (const Uuid& uuid : gerados) {
        EXPECT_EQ(uuid[6] >> 4, 7);
        EXPECT_EQ(uuid[8] >> 6, 2);
    }
}

TEST(Uuid, VariasThreadsNuncaRepetem) {
    base::RelogioFalso relogio(std::chrono::system_clock::time_point(1773144000123ms));
    // Sized before the threads start, so the references they hold stay valid. Each thread fills
    // its own list, which needs no lock.
    std::vector<std::vector<Uuid>> por_thread(4);
    std::vector<std::thread> threads;
    for (auto& lista : por_thread)
        threads.emplace_back([&relogio, &lista] {
            for (int i = 0; i < 2000; ++i)
                lista.push_back(novo_uuid_v7(relogio));
        });
    for (auto& t : threads)
        t.join();
    std::set<Uuid> todos;
    for (const auto& lista : por_thread)
        todos.insert(lista.begin(), lista.end());
    EXPECT_EQ(todos.size(), 8000u);
}

TEST(Uuid, LeituraDasFormasDeTexto) {
    const std::string certo = "0190b2c4-1a2b-7c3d-8e4f-5a6b7c8d9e0f";
    struct Caso {
        const char* texto;
        bool lido;
    };
    // Hyphens must all be in place or all absent, braces must close, and the urn form needs its
    // hyphens. Surrounding spaces aren't trimmed.
    const Caso casos[] = {
        {"0190b2c4-1a2b-7c3d-8e4f-5a6b7c8d9e0f", true},
        {"0190B2C4-1A2B-7C3D-8E4F-5A6B7C8D9E0F", true},
        {"0190b2c41a2b7c3d8e4f5a6b7c8d9e0f", true},
        {"{0190b2c4-1a2b-7c3d-8e4f-5a6b7c8d9e0f}", true},
        {"URN:UUID:0190b2c4-1a2b-7c3d-8e4f-5a6b7c8d9e0f", true},
        {"", false},
        {"42", false},
        {"0190b2c4-1a2b-7c3d-8e4f-5a6b7c8d9e0", false},
        {"0190b2c4-1a2b-7c3d-8e4f-5a6b7c8d9e0g", false},
        {"0190b2c4+1a2b-7c3d-8e4f-5a6b7c8d9e0f", false},
        {"0190b2c41-a2b-7c3d-8e4f-5a6b7c8d9e0f", false},
        {"{0190b2c4-1a2b-7c3d-8e4f-5a6b7c8d9e0f", false},
        {"urn:uuid:0190b2c41a2b7c3d8e4f5a6b7c8d9e0f", false},
        {" 0190b2c4-1a2b-7c3d-8e4f-5a6b7c8d9e0f", false},
    };
    for (const Caso& c : casos) {
        auto lido = ler_uuid(c.texto);
        ASSERT_EQ(lido.has_value(), c.lido) << c.texto;
        if (lido) {
            // Accepted forms come back as lower case with hyphens.
            EXPECT_EQ(texto_uuid(*lido), certo) << c.texto;
        }
    }
}

}  // namespace
}  // namespace quorvel::dominio
