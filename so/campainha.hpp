// Campainha: the bell of one waiter that watches several signals at once (a wake-up signal and a
// stop signal, for example). Each signal the waiter watches keeps the bell in its list while the
// waiter is inscribed and rings it whenever it fires; the waiter then looks at every signal again.
//
// A ring that comes between rearmar() and the wait is kept, so no firing is lost: rearm, look at
// the signals, then wait. A waiter that can't block (a task on the event loop) gives the bell a
// function to run on every ring instead. Safe to use from several threads at once.
#pragma once

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <utility>
#include <vector>

namespace quorvel::so {

class Campainha {
  public:
    Campainha() = default;
    // A bell that also runs `ao_tocar` on every ring, on the ringing thread and while the signal
    // holds its own lock: it must be short and must not call the signal.
    explicit Campainha(std::function<void()> ao_tocar) : ao_tocar_(std::move(ao_tocar)) {}

    void tocar() {
        {
            std::lock_guard<std::mutex> l(mutex_);
            tocou_ = true;
        }
        cv_.notify_all();
        if (ao_tocar_) ao_tocar_();
    }
    // Forgets the rings so far.
    void rearmar() {
        std::lock_guard<std::mutex> l(mutex_);
        tocou_ = false;
    }
    // Waits until rung since the last rearmar(), or until `limite`; true when rung.
    bool esperar_ate(std::chrono::steady_clock::time_point limite) {
        std::unique_lock<std::mutex> l(mutex_);
        return cv_.wait_until(l, limite, [this] { return tocou_; });
    }

  private:
    std::mutex mutex_;
    std::condition_variable cv_;
    bool tocou_ = false;
    const std::function<void()> ao_tocar_;
};

// The bells inscribed with one signal. Not synchronised: the signal guards it with its own lock.
class Ouvintes {
  public:
    void inscrever(Campainha* c) { campainhas_.push_back(c); }
    void desinscrever(Campainha* c) {
        campainhas_.erase(std::remove(campainhas_.begin(), campainhas_.end(), c),
                          campainhas_.end());
    }
    void tocar_todas() const {
        for (Campainha* c : campainhas_)
            c->tocar();
    }

  private:
    std::vector<Campainha*> campainhas_;
};

}  // namespace quorvel::so
