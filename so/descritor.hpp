// Small helpers of the system layer's own sources: a file descriptor closed when its guard goes
// away, and an errno value as an error code. Internal to so/: nothing outside it includes this.
#pragma once

#include <unistd.h>

#include <system_error>
#include <utility>

namespace quorvel::so {

inline std::error_code erro_do_sistema(int codigo) {
    return {codigo, std::system_category()};
}

// Closes the descriptor when the guard ends, unless it was handed over (liberar) or closed
// (fechar) before. Moving hands the descriptor to the new guard.
class Descritor {
  public:
    explicit Descritor(int fd = -1) : fd_(fd) {}
    ~Descritor() {
        if (fd_ >= 0) ::close(fd_);
    }
    Descritor(Descritor&& outro) noexcept : fd_(std::exchange(outro.fd_, -1)) {}
    Descritor& operator=(Descritor&& outro) noexcept {
        std::swap(fd_, outro.fd_);
        return *this;
    }
    int get() const { return fd_; }
    bool ok() const { return fd_ >= 0; }
    // Closes now, reporting whether the close succeeded.
    bool fechar() { return ::close(std::exchange(fd_, -1)) == 0; }
    // Hands the descriptor over without closing it.
    int liberar() { return std::exchange(fd_, -1); }

  private:
    int fd_;
};

}  // namespace quorvel::so
