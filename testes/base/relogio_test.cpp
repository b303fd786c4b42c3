/*
 * Checks that agora_unix turns a fake clock's time into whole Unix seconds, dropping the fraction
 * and answering 0 for moments before 1970.
 */
#include "base/relogio.hpp"

#include <gtest/gtest.h>

namespace quorvel::base {
namespace {

TEST(Relogio, AgoraUnixEmSegundosInteirosEZeroAntesDe1970) {
    using namespace std::chrono;
    struct Caso {
        system_clock::duration desde_1970;
        std::int64_t segundos;
    };
    // One millisecond before 1970 must give 0, not -1.
    for (const auto& c :
         {Caso{seconds(1'700'000'000) + milliseconds(999), 1'700'000'000}, Caso{seconds(0), 0},
          Caso{milliseconds(-1), 0}, Caso{-hours(24 * 365), 0}}) {
        RelogioFalso relogio(system_clock::time_point(c.desde_1970));
        EXPECT_EQ(agora_unix(relogio), c.segundos);
    }
}

}  // namespace
}  // namespace quorvel::base
