// Resultado<T, E>: the value of an operation or its error, never both. Errors are values in
// this program: command bodies return Resultado<T> (E = one Portuguese sentence for the user),
// the data layer returns Resultado<T, dados::ErroDados>.
//
//   Resultado<int> dobro(int x) { if (x < 0) return falha("Valor negativo."); return 2 * x; }
//
// Not synchronised: one owner at a time, like any value.
#pragma once

#include <cassert>
#include <string>
#include <type_traits>
#include <utility>
#include <variant>

namespace quorvel {

// Wraps an error so that it can't be mistaken for a value of the same type.
template <class E>
struct Falha {
    E erro;
};

inline Falha<std::string> falha(std::string texto) {
    return {std::move(texto)};
}

template <class E>
Falha<E> falha_de(E erro) {
    return {std::move(erro)};
}

struct Vazio {
    bool operator==(const Vazio&) const = default;
};

template <class T, class E = std::string>
class [[nodiscard]] Resultado {
  public:
    using Valor = std::conditional_t<std::is_void_v<T>, Vazio, T>;

    Resultado() requires std::is_void_v<T> : v_(std::in_place_index<0>) {}
    Resultado(Valor valor) requires(!std::is_void_v<T>)
        : v_(std::in_place_index<0>, std::move(valor)) {}
    template <class U>
    requires(!std::is_void_v<T> && std::is_constructible_v<Valor, U&&> &&
             !std::is_same_v<std::decay_t<U>, Valor> &&
             !std::is_same_v<std::decay_t<U>, Resultado> &&
             !std::is_same_v<std::decay_t<U>, Falha<E>> &&
             !std::is_same_v<std::decay_t<U>, Falha<std::string>>) Resultado(U&& valor)
        : v_(std::in_place_index<0>, Valor(std::forward<U>(valor))) {}
    Resultado(Falha<E> f) : v_(std::in_place_index<1>, std::move(f.erro)) {}
    // An error of another type that converts to E (for example ErroDados to its sentence).
    template <class F>
    requires(!std::is_same_v<F, E> && std::is_constructible_v<E, F&&>) Resultado(Falha<F> f)
        : v_(std::in_place_index<1>, E(std::move(f.erro))) {}

    bool ok() const { return v_.index() == 0; }
    explicit operator bool() const { return ok(); }

    Valor& valor() & {
        assert(ok());
        return std::get<0>(v_);
    }
    const Valor& valor() const& {
        assert(ok());
        return std::get<0>(v_);
    }
    Valor&& valor() && {
        assert(ok());
        return std::get<0>(std::move(v_));
    }
    Valor* operator->() { return &valor(); }
    const Valor* operator->() const { return &valor(); }
    Valor& operator*() & { return valor(); }
    const Valor& operator*() const& { return valor(); }

    const E& erro() const& {
        assert(!ok());
        return std::get<1>(v_);
    }
    E&& erro() && {
        assert(!ok());
        return std::get<1>(std::move(v_));
    }
    // The error, wrapped again to be returned by a caller with another value type.
    Falha<E> falha() const& { return {erro()}; }
    Falha<E> falha() && { return {std::move(*this).erro()}; }

  private:
    std::variant<Valor, E> v_;
};

}  // namespace quorvel
