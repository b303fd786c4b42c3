/*
 * Implements a clock moved by hand and the reduction of wall time to Unix seconds. Each reading is
 * a separate atomic tick count, so a reader running alongside avancar may see one moved and the
 * other not yet.
 */
#include "base/relogio.hpp"

namespace quorvel::base {

RelogioFalso::RelogioFalso(std::chrono::system_clock::time_point inicio)
    : utc_(inicio.time_since_epoch().count()), monotonico_(1'000'000'000) {}

std::chrono::system_clock::time_point RelogioFalso::agora_utc() const {
    return std::chrono::system_clock::time_point(std::chrono::system_clock::duration(utc_.load()));
}

std::chrono::steady_clock::time_point RelogioFalso::agora_monotonico() const {
    return std::chrono::steady_clock::time_point(
        std::chrono::steady_clock::duration(monotonico_.load()));
}

void RelogioFalso::avancar(std::chrono::nanoseconds quanto) {
    // Each clock casts to its own tick, dropping any smaller remainder.
    utc_ += std::chrono::duration_cast<std::chrono::system_clock::duration>(quanto).count();
    monotonico_ += std::chrono::duration_cast<std::chrono::steady_clock::duration>(quanto).count();
}

std::int64_t agora_unix(const Relogio& relogio) {
    // floor rounds towards the past: 1.9 s gives 1, and -0.5 s gives -1, which becomes 0 below.
    const auto segundos = std::chrono::floor<std::chrono::seconds>(relogio.agora_utc());
    const std::int64_t n = segundos.time_since_epoch().count();
    return n < 0 ? 0 : n;
}

void RelogioFalso::definir_utc(std::chrono::system_clock::time_point agora) {
    utc_ = agora.time_since_epoch().count();
}

}  // namespace quorvel::base
