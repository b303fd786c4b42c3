/*
 * Answers the clock interface with the std::chrono system and steady clocks through one stateless
 * object, built on the first call and shared by later ones.
 */
#include "so/relogio.hpp"

namespace quorvel::so {

namespace {
class RelogioDoSistema final : public base::Relogio {
  public:
    std::chrono::system_clock::time_point agora_utc() const override {
        return std::chrono::system_clock::now();
    }
    std::chrono::steady_clock::time_point agora_monotonico() const override {
        return std::chrono::steady_clock::now();
    }
};
}  // namespace

base::Relogio& relogio_do_sistema() {
    static RelogioDoSistema relogio;
    return relogio;
}

}  // namespace quorvel::so
