// Sets (or removes, with nullptr) one environment variable for the life of the object and puts
// the old value back afterwards. For tests of code that reads the environment; not for use while
// other threads read it.
#pragma once

#include <cstdlib>
#include <optional>
#include <string>

namespace quorvel::testes {

class VariavelTemporaria {
  public:
    VariavelTemporaria(std::string nome, const char* valor) : nome_(std::move(nome)) {
        if (const char* antigo = std::getenv(nome_.c_str())) antigo_ = antigo;
        if (valor)
            setenv(nome_.c_str(), valor, 1);
        else
            unsetenv(nome_.c_str());
    }
    ~VariavelTemporaria() {
        if (antigo_)
            setenv(nome_.c_str(), antigo_->c_str(), 1);
        else
            unsetenv(nome_.c_str());
    }
    VariavelTemporaria(const VariavelTemporaria&) = delete;
    VariavelTemporaria& operator=(const VariavelTemporaria&) = delete;

  private:
    std::string nome_;
    std::optional<std::string> antigo_;
};

}  // namespace quorvel::testes
