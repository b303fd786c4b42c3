#include "dominio/json.hpp"

#include <nlohmann/json.hpp>
#include <optional>
#include <utility>

namespace quorvel::dominio {

namespace {

using nlohmann::json;

// Builds the value from nlohmann's SAX events, refusing repeated keys and deep nesting.
class Construtor {
  public:
    bool null() { return colocar(json(nullptr)); }
    bool boolean(bool valor) { return colocar(json(valor)); }
    bool number_integer(json::number_integer_t valor) { return colocar(json(valor)); }
    bool number_unsigned(json::number_unsigned_t valor) { return colocar(json(valor)); }
    bool number_float(json::number_float_t valor, const std::string&) {
        return colocar(json(valor));
    }
    bool string(std::string& valor) { return colocar(json(std::move(valor))); }
    bool binary(json::binary_t&) { return recusar(ErroJson::Tipo::Sintaxe); }

    bool start_object(std::size_t) { return abrir(json::object()); }
    bool start_array(std::size_t) { return abrir(json::array()); }
    bool end_object() { return fechar(); }
    bool end_array() { return fechar(); }

    bool key(std::string& chave) {
        Nivel& nivel = pilha_.back();
        const bool repetida = nivel.valor->contains(chave);
        nivel.chave = std::move(chave);
        nivel.aberto = true;
        return repetida ? recusar(ErroJson::Tipo::ChaveRepetida) : true;
    }

    bool parse_error(std::size_t, const std::string&, const nlohmann::detail::exception&) {
        // The last token may hold part of the text: it is never kept.
        if (!erro_) recusar(ErroJson::Tipo::Sintaxe);
        return false;
    }

    std::optional<ErroJson> erro() && { return std::move(erro_); }
    json valor() && { return std::move(raiz_); }

  private:
    // One open array or object. `aberto`: an object has read a key whose value is not complete
    // yet; an array's last element is a container still being read.
    struct Nivel {
        json* valor;
        std::string chave;
        bool aberto = false;
    };

    // Puts a value where the reader is; `completo` is false for a container about to be filled.
    json* colocar_e_apontar(json&& valor, bool completo) {
        if (pilha_.empty()) {
            raiz_ = std::move(valor);
            return &raiz_;
        }
        Nivel& nivel = pilha_.back();
        nivel.aberto = !completo;
        if (nivel.valor->is_array()) {
            nivel.valor->push_back(std::move(valor));
            return &nivel.valor->back();
        }
        json& destino = (*nivel.valor)[nivel.chave];
        destino = std::move(valor);
        return &destino;
    }

    bool colocar(json&& valor) {
        colocar_e_apontar(std::move(valor), true);
        return true;
    }

    bool abrir(json&& vazio) {
        if (pilha_.size() + 1 >= kProfundidadeRecusadaJson) {
            return recusar(ErroJson::Tipo::FundoDemais);
        }
        json* novo = colocar_e_apontar(std::move(vazio), false);
        pilha_.push_back({novo, {}, false});
        return true;
    }

    bool fechar() {
        pilha_.pop_back();
        if (!pilha_.empty()) pilha_.back().aberto = false;
        return true;
    }

    // Records the error with the path to the value being read.
    bool recusar(ErroJson::Tipo tipo) {
        ErroJson erro{tipo, {}};
        for (const Nivel& nivel : pilha_) {
            if (nivel.valor->is_array()) {
                const std::size_t posicao = nivel.valor->size() - (nivel.aberto ? 1 : 0);
                erro.caminho.push_back("[" + std::to_string(posicao) + "]");
            } else if (nivel.aberto) {
                erro.caminho.push_back(nivel.chave);
            }
        }
        erro_ = std::move(erro);
        return false;
    }

    json raiz_;
    std::vector<Nivel> pilha_;
    std::optional<ErroJson> erro_;
};

template <class Json>
std::string escrever_compacto(const Json& valor) {
    return valor.dump(-1, ' ', false, Json::error_handler_t::replace);
}

}  // namespace

Resultado<nlohmann::json, ErroJson> ler_json_estrito(std::string_view texto) {
    // nlohmann skips a byte-order mark on its own; here it is no JSON white space.
    if (texto.starts_with("\xEF\xBB\xBF")) return falha_de(ErroJson{ErroJson::Tipo::Sintaxe, {}});
    Construtor construtor;
    const bool lido = json::sax_parse(texto.begin(), texto.end(), &construtor,
                                      json::input_format_t::json, true, false);
    auto erro = std::move(construtor).erro();
    if (erro) return falha_de(std::move(*erro));
    if (!lido) return falha_de(ErroJson{ErroJson::Tipo::Sintaxe, {}});
    return std::move(construtor).valor();
}

std::string json_compacto(const nlohmann::json& valor) {
    return escrever_compacto(valor);
}

std::string json_compacto(const nlohmann::ordered_json& valor) {
    return escrever_compacto(valor);
}

}  // namespace quorvel::dominio
