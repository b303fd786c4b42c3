// The one clock of the program: UTC wall time for days and moments, monotonic time for idle
// time-outs and deadlines. Production code takes a Relogio& (normally so::relogio_do_sistema());
// tests pass a RelogioFalso and move it by hand. Both are safe to use from several threads.
#pragma once

#include <atomic>
#include <chrono>
#include <cstdint>

namespace quorvel::base {

class Relogio {
  public:
    virtual ~Relogio() = default;
    virtual std::chrono::system_clock::time_point agora_utc() const = 0;
    virtual std::chrono::steady_clock::time_point agora_monotonico() const = 0;
};

// A clock that only moves when told to; both readings advance together.
class RelogioFalso : public Relogio {
  public:
    explicit RelogioFalso(std::chrono::system_clock::time_point inicio = {});
    std::chrono::system_clock::time_point agora_utc() const override;
    std::chrono::steady_clock::time_point agora_monotonico() const override;
    void avancar(std::chrono::nanoseconds quanto);
    // Sets the wall clock only (a user changing the computer's time); monotonic time stays.
    void definir_utc(std::chrono::system_clock::time_point agora);

  private:
    std::atomic<std::chrono::system_clock::rep> utc_;
    std::atomic<std::chrono::steady_clock::rep> monotonico_;
};

// The clock's UTC time as whole Unix seconds, the fraction cut off; 0 before 1970-01-01.
std::int64_t agora_unix(const Relogio& relogio);

}  // namespace quorvel::base
