// The places of the office server's connections still in their TLS handshake. A waiting
// handshake costs no thread, only its socket and a little memory, so the places are bounded to
// bound that memory; what the bounds must not do is let idle or slow peers shut the office's
// stations out, and on a local network one machine can use many addresses. So:
//   - the addresses paired stations came from (read from the office database at the server's
//     start and learned as stations are recognised) have places of their own, `estacoes` in all
//     and `por_estacao` for one address, which no other address can take;
//   - every other connection (and one from a station's address whose own places are taken) takes
//     a shared place, at most `por_endereco` from one address (beyond that it is refused); when
//     all `comuns` are taken, the connection that has waited longest is dropped to make room, so
//     a newcomer always gets its chance however many addresses keep the places busy.
// A dropped connection is told through the function it gave when it came in; its place is free
// at once. At most `enderecos_conhecidos` station addresses are remembered (the oldest learned
// is forgotten first).
//
// Safe from several threads at once. The drop functions are called outside the lock, from the
// thread of the newcomer that pushed them out.
#pragma once

#include <cstddef>
#include <cstdint>
#include <deque>
#include <functional>
#include <list>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <string>

namespace quorvel::rede {

class Antessala : public std::enable_shared_from_this<Antessala> {
  public:
    struct Limites {
        std::size_t comuns = 64;
        std::size_t por_endereco = 8;
        std::size_t estacoes = 64;
        std::size_t por_estacao = 8;
        std::size_t enderecos_conhecidos = 1024;
    };

    // One place, given back when dropped (or at once by devolver); a place taken from a dropped
    // connection is already free and gives back nothing.
    class Lugar {
      public:
        Lugar(std::shared_ptr<Antessala> antessala, std::uint64_t id)
            : antessala_(std::move(antessala)), id_(id) {}
        Lugar(Lugar&& outro) noexcept : antessala_(std::move(outro.antessala_)), id_(outro.id_) {}
        Lugar& operator=(Lugar&&) = delete;
        ~Lugar() { devolver(); }
        void devolver();
        // Whether it is one of the places kept for stations' addresses.
        bool reservado() const;

      private:
        std::shared_ptr<Antessala> antessala_;
        std::uint64_t id_ = 0;
    };

    static std::shared_ptr<Antessala> criar(Limites limites);

    // A place for a new connection from `endereco`; none when that address already holds every
    // shared place it may (or there are no shared places at all). `derrubar` is called once if
    // the connection is later dropped for a newcomer.
    std::optional<Lugar> entrar(const std::string& endereco, std::function<void()> derrubar);
    // Remembers `endereco` as one a paired station came from.
    void conhecer(const std::string& endereco);
    bool conhecido(const std::string& endereco) const;
    // Places taken now, kept and shared.
    std::size_t ocupados() const;

  private:
    explicit Antessala(Limites limites) : limites_(limites) {}

    struct Ocupante {
        std::uint64_t id;
        std::string endereco;
        bool reservado;
        std::function<void()> derrubar;
    };
    void sair(std::uint64_t id);
    bool reservado(std::uint64_t id) const;
    // Takes `ocupante` out of the counts; the lock is held.
    void descontar(const Ocupante& ocupante);

    const Limites limites_;
    mutable std::mutex mutex_;
    std::list<Ocupante> ocupantes_;  // in order of arrival
    std::size_t comuns_ = 0;
    std::size_t reservados_ = 0;
    std::map<std::string, std::size_t> comuns_por_endereco_;
    std::map<std::string, std::size_t> reservados_por_endereco_;
    std::set<std::string> conhecidos_;
    std::deque<std::string> ordem_conhecidos_;
    std::uint64_t proximo_id_ = 1;
};

}  // namespace quorvel::rede
