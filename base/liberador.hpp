// Liberador: the deleter of a std::unique_ptr that owns an object of a C library, freed by that
// library's own function, as in
//   using X509Ptr = std::unique_ptr<X509, base::Liberador<X509, X509_free>>;
#pragma once

namespace quorvel::base {

template <class T, void (*Liberar)(T*)>
struct Liberador {
    void operator()(T* p) const { Liberar(p); }
};

}  // namespace quorvel::base
