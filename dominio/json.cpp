#include "dominio/json.hpp"

#include <algorithm>
#include <charconv>
#include <nlohmann/json.hpp>
#include <optional>
#include <utility>

#include "dominio/texto.hpp"

namespace quorvel::dominio {

namespace {

using nlohmann::json;

// Builds the value from nlohmann's SAX events, refusing repeated keys, deep nesting and too
// many values. With a tolerated member (a key of the root object), a repeated key or deep
// nesting inside it is recorded apart and the rest of that member skipped unbuilt.
class Construtor {
  public:
    Construtor(std::size_t maximo_valores, std::string_view membro_tolerado)
        : maximo_valores_(maximo_valores), membro_tolerado_(membro_tolerado) {}

    bool null() { return ignorando_ > 0 || colocar(json(nullptr)); }
    bool boolean(bool valor) { return ignorando_ > 0 || colocar(json(valor)); }
    bool number_integer(json::number_integer_t valor) {
        return ignorando_ > 0 || colocar(json(valor));
    }
    bool number_unsigned(json::number_unsigned_t valor) {
        return ignorando_ > 0 || colocar(json(valor));
    }
    bool number_float(json::number_float_t valor, const std::string&) {
        return ignorando_ > 0 || colocar(json(valor));
    }
    bool string(std::string& valor) { return ignorando_ > 0 || colocar(json(std::move(valor))); }
    bool binary(json::binary_t&) { return recusar(ErroJson::Tipo::Sintaxe); }

    bool start_object(std::size_t) { return abrir(json::object()); }
    bool start_array(std::size_t) { return abrir(json::array()); }
    bool end_object() { return fechar(); }
    bool end_array() { return fechar(); }

    bool key(std::string& chave) {
        if (ignorando_ > 0) return true;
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
    std::optional<ErroJson> erro_no_membro() && { return std::move(erro_no_membro_); }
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

    bool contar() {
        return ++valores_ <= maximo_valores_ || recusar(ErroJson::Tipo::ValoresDemais);
    }

    bool colocar(json&& valor) {
        if (!contar()) return false;
        colocar_e_apontar(std::move(valor), true);
        return true;
    }

    bool abrir(json&& vazio) {
        if (ignorando_ > 0) {
            ++ignorando_;
            return true;
        }
        if (!contar()) return false;
        if (pilha_.size() + 1 >= kProfundidadeRecusadaJson) {
            return recusar(ErroJson::Tipo::FundoDemais, true);
        }
        json* novo = colocar_e_apontar(std::move(vazio), false);
        pilha_.push_back({novo, {}, false});
        return true;
    }

    bool fechar() {
        if (ignorando_ > 0) {
            if (--ignorando_ == 0) {
                // The tolerated member has ended: what was built of it goes (its key stays, so
                // a second member of that name is still a repeated key).
                raiz_[pilha_.front().chave] = nullptr;
                pilha_.front().aberto = false;
            }
            return true;
        }
        pilha_.pop_back();
        if (!pilha_.empty()) pilha_.back().aberto = false;
        return true;
    }

    // Whether the reader is inside the tolerated member of the root object.
    bool no_membro_tolerado() const {
        return !membro_tolerado_.empty() && pilha_.size() >= 2 &&
               pilha_.front().valor->is_object() && pilha_.front().aberto &&
               pilha_.front().chave == membro_tolerado_;
    }

    // Records the error with the path to the value being read. `abrindo`: the error is about a
    // container whose opening was just read (it is not on the stack).
    bool recusar(ErroJson::Tipo tipo, bool abrindo = false) {
        if ((tipo == ErroJson::Tipo::ChaveRepetida || tipo == ErroJson::Tipo::FundoDemais) &&
            no_membro_tolerado()) {
            ErroJson erro{tipo, caminho()};
            erro.caminho.erase(erro.caminho.begin());
            erro_no_membro_ = std::move(erro);
            ignorando_ = pilha_.size() - 1 + (abrindo ? 1 : 0);
            pilha_.resize(1);
            return true;
        }
        erro_ = ErroJson{tipo, caminho()};
        return false;
    }

    std::vector<std::string> caminho() const {
        std::vector<std::string> caminho;
        for (const Nivel& nivel : pilha_) {
            if (nivel.valor->is_array()) {
                const std::size_t posicao = nivel.valor->size() - (nivel.aberto ? 1 : 0);
                caminho.push_back("[" + std::to_string(posicao) + "]");
            } else if (nivel.aberto) {
                caminho.push_back(nivel.chave);
            }
        }
        return caminho;
    }

    const std::size_t maximo_valores_;
    const std::string_view membro_tolerado_;
    std::size_t valores_ = 0;
    std::size_t ignorando_ = 0;  // containers open inside a skipped tolerated member
    json raiz_;
    std::vector<Nivel> pilha_;
    std::optional<ErroJson> erro_;
    std::optional<ErroJson> erro_no_membro_;
};

Resultado<json, ErroJson> ler(std::string_view texto, std::size_t maximo_valores,
                              std::string_view membro, std::optional<ErroJson>* erro_no_membro) {
    // nlohmann skips a byte-order mark on its own; here it is no JSON white space. Its reader
    // also takes a NUL byte for the end of the text, silently dropping what follows.
    if (texto.starts_with("\xEF\xBB\xBF") || texto.find('\0') != std::string_view::npos)
        return falha_de(ErroJson{ErroJson::Tipo::Sintaxe, {}});
    Construtor construtor(maximo_valores, membro);
    const bool lido = json::sax_parse(texto.begin(), texto.end(), &construtor,
                                      json::input_format_t::json, true, false);
    auto erro = std::move(construtor).erro();
    if (erro) return falha_de(std::move(*erro));
    if (!lido) return falha_de(ErroJson{ErroJson::Tipo::Sintaxe, {}});
    if (erro_no_membro) *erro_no_membro = std::move(construtor).erro_no_membro();
    return std::move(construtor).valor();
}

template <class Json>
std::string escrever_compacto(const Json& valor) {
    return valor.dump(-1, ' ', false, Json::error_handler_t::replace);
}

}  // namespace

Resultado<nlohmann::json, ErroJson> ler_json_estrito(std::string_view texto,
                                                     std::size_t maximo_valores) {
    return ler(texto, maximo_valores, {}, nullptr);
}

Resultado<nlohmann::json, ErroJson> ler_objeto_estrito(std::string_view texto,
                                                       std::string_view membro,
                                                       std::optional<ErroJson>& erro_no_membro,
                                                       std::size_t maximo_valores) {
    erro_no_membro.reset();
    auto lido = ler(texto, maximo_valores, membro, &erro_no_membro);
    if (lido && !lido->is_object()) return falha_de(ErroJson{ErroJson::Tipo::Sintaxe, {}});
    return lido;
}

void EscritorJson::separar() {
    if (virgula_) destino_ += ',';
    virgula_ = true;
}

void EscritorJson::abrir(char c) {
    if (virgula_) destino_ += ',';
    destino_ += c;
    virgula_ = false;
}

void EscritorJson::abrir_membro(char c) {
    destino_ += c;
    virgula_ = false;
}

void EscritorJson::fechar(char c) {
    destino_ += c;
    virgula_ = true;
}

namespace {

// Whether a text goes into JSON as it stands: ASCII with no control character, quote or
// backslash (every key, and most values).
bool sem_escape(std::string_view texto) {
    for (const char c : texto) {
        const auto b = static_cast<unsigned char>(c);
        if (b < 0x20 || b >= 0x80 || b == '"' || b == '\\') return false;
    }
    return true;
}

// Short pieces are put together on the stack and appended once: each append is a call into
// the library, and a long list makes tens of them a row.
constexpr std::size_t kTrecho = 256;

}  // namespace

void EscritorJson::chave(std::string_view nome) {
    if (nome.size() <= kTrecho - 4 && sem_escape(nome)) {
        char trecho[kTrecho];
        char* p = trecho;
        if (virgula_) *p++ = ',';
        *p++ = '"';
        p = std::copy(nome.begin(), nome.end(), p);
        *p++ = '"';
        *p++ = ':';
        destino_.append(trecho, p);
        virgula_ = true;
        return;
    }
    separar();
    cadeia(nome);
    destino_ += ':';
}

void EscritorJson::cadeia(std::string_view valor) {
    if (sem_escape(valor)) {
        if (valor.size() <= kTrecho - 2) {
            char trecho[kTrecho];
            char* p = trecho;
            *p++ = '"';
            p = std::copy(valor.begin(), valor.end(), p);
            *p++ = '"';
            destino_.append(trecho, p);
        } else {
            destino_ += '"';
            destino_ += valor;
            destino_ += '"';
        }
        return;
    }
    // Text with ill-formed UTF-8 is left to the library, whose replacement rules are the ones
    // json_compacto follows; well-formed text (all of it, in practice) is escaped here.
    const bool so_ascii = std::all_of(valor.begin(), valor.end(),
                                      [](char c) { return static_cast<unsigned char>(c) < 0x80; });
    if (!so_ascii && !utf8_valido(valor)) {
        destino_ += escrever_compacto(nlohmann::json(std::string(valor)));
        return;
    }
    static constexpr char kHex[] = "0123456789abcdef";
    destino_ += '"';
    std::size_t inicio = 0;
    for (std::size_t i = 0; i < valor.size(); ++i) {
        const auto c = static_cast<unsigned char>(valor[i]);
        if (c >= 0x20 && c != '"' && c != '\\') continue;
        destino_.append(valor.data() + inicio, i - inicio);
        inicio = i + 1;
        switch (c) {
            case '"':
                destino_ += "\\\"";
                break;
            case '\\':
                destino_ += "\\\\";
                break;
            case '\b':
                destino_ += "\\b";
                break;
            case '\t':
                destino_ += "\\t";
                break;
            case '\n':
                destino_ += "\\n";
                break;
            case '\f':
                destino_ += "\\f";
                break;
            case '\r':
                destino_ += "\\r";
                break;
            default:
                destino_ += "\\u00";
                destino_ += kHex[c >> 4];
                destino_ += kHex[c & 0xF];
        }
    }
    destino_.append(valor.data() + inicio, valor.size() - inicio);
    destino_ += '"';
}

void EscritorJson::texto(std::string_view chave_, std::string_view valor) {
    chave(chave_);
    cadeia(valor);
}

void EscritorJson::texto_ou_nulo(std::string_view chave_, const std::optional<std::string>& valor) {
    if (valor)
        texto(chave_, *valor);
    else
        nulo(chave_);
}

void EscritorJson::numero(std::int64_t valor) {
    char texto[24];
    const auto fim = std::to_chars(texto, texto + sizeof texto, valor).ptr;
    destino_.append(texto, fim);
}

void EscritorJson::inteiro(std::string_view chave_, std::int64_t valor) {
    chave(chave_);
    numero(valor);
}

void EscritorJson::inteiro_ou_nulo(std::string_view chave_,
                                   const std::optional<std::int64_t>& valor) {
    if (valor)
        inteiro(chave_, *valor);
    else
        nulo(chave_);
}

void EscritorJson::logico(std::string_view chave_, bool valor) {
    chave(chave_);
    destino_ += valor ? "true" : "false";
}

void EscritorJson::nulo(std::string_view chave_) {
    chave(chave_);
    destino_ += "null";
}

void EscritorJson::item_texto(std::string_view valor) {
    separar();
    cadeia(valor);
}

void EscritorJson::item_inteiro(std::int64_t valor) {
    separar();
    numero(valor);
}

std::string json_compacto(const nlohmann::json& valor) {
    return escrever_compacto(valor);
}

std::string json_compacto(const nlohmann::ordered_json& valor) {
    return escrever_compacto(valor);
}

namespace {

// What the allocator adds to each heap block (glibc on 64 bits).
constexpr std::size_t kCustoDoBloco = 16;

std::size_t memoria_texto(const std::string& texto) {
    // Short texts live inside the string itself.
    return texto.capacity() > 15 ? texto.capacity() + 1 + kCustoDoBloco : 0;
}

// The heap blocks under a value, without its own slot.
std::size_t memoria_abaixo(const nlohmann::json& valor) {
    switch (valor.type()) {
        case nlohmann::json::value_t::object: {
            const auto& objeto = valor.get_ref<const nlohmann::json::object_t&>();
            // The tree node of each entry: three links and the colour, then the key and value.
            constexpr std::size_t kNo =
                32 + sizeof(nlohmann::json::object_t::value_type) + kCustoDoBloco;
            std::size_t total = sizeof(nlohmann::json::object_t) + kCustoDoBloco;
            for (const auto& [chave, membro] : objeto)
                total += kNo + memoria_texto(chave) + memoria_abaixo(membro);
            return total;
        }
        case nlohmann::json::value_t::array: {
            const auto& lista = valor.get_ref<const nlohmann::json::array_t&>();
            std::size_t total = sizeof(nlohmann::json::array_t) + kCustoDoBloco +
                                lista.capacity() * sizeof(nlohmann::json);
            for (const auto& item : lista)
                total += memoria_abaixo(item);
            return total;
        }
        case nlohmann::json::value_t::string: {
            const auto& texto = valor.get_ref<const std::string&>();
            return sizeof(std::string) + kCustoDoBloco + memoria_texto(texto);
        }
        case nlohmann::json::value_t::binary: {
            const auto& bytes = valor.get_binary();
            return sizeof(nlohmann::json::binary_t) + kCustoDoBloco + bytes.capacity() +
                   kCustoDoBloco;
        }
        default:
            return 0;
    }
}

}  // namespace

std::size_t memoria_json(const nlohmann::json& valor) {
    return sizeof(nlohmann::json) + memoria_abaixo(valor);
}

}  // namespace quorvel::dominio
