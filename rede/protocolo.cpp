/*
 * Turns what a peer or a user typed into checked values, and network errors into replies. The
 * version header and the port share one bounded decimal reader, and each caller adds its own test
 * of the number. A failed check comes back as a value: false, an ErroRede or a RespostaErro. The
 * 403 and 426 replies take their sentence from ErroRede, so both sides show the same words.
 */
#include "rede/protocolo.hpp"

#include <limits>
#include <nlohmann/json.hpp>

#include "dominio/hash.hpp"
#include "dominio/json.hpp"

namespace quorvel::rede {

namespace {

// Counted in characters, two for each byte: a field decodes to 128 bytes at most.
constexpr std::size_t kMaximoHexPedido = 256;
constexpr std::uint16_t kMenorPorta = 1024;

// Digits with an optional single leading "+", accumulated into `maximo` at most; none for an
// empty text, a lone sign, any other character or a value above `maximo`.
std::optional<std::uint64_t> decimal_sem_sinal(std::string_view texto, std::uint64_t maximo) {
    // Only one sign is dropped: "+5" reads as 5, while "++5" fails the digit test below.
    if (texto.starts_with('+')) texto.remove_prefix(1);
    if (texto.empty()) return std::nullopt;
    std::uint64_t valor = 0;
    for (char c : texto) {
        if (c < '0' || c > '9') return std::nullopt;
        // The bound is tested after each digit, so this product can't overflow: both callers pass
        // a maximum of 32 bits or less. With 65535, the text "65536" goes 6, 65, 655, 6553, 65536
        // and is refused at the last digit.
        valor = valor * 10 + static_cast<std::uint64_t>(c - '0');
        if (valor > maximo) return std::nullopt;
    }
    return valor;
}

}  // namespace

std::string ErroRede::texto() const {
    switch (tipo_) {
        case Tipo::IdentidadeFalhou:
            return "Não foi possível criar a identidade deste computador na rede.";
        case Tipo::EnderecoInvalido:
            return "Endereço do servidor inválido. Use o IP do servidor, por exemplo "
                   "192.168.0.10.";
        case Tipo::CodigoMalFormado:
            return "O código de pareamento tem 6 números.";
        case Tipo::CodigoRecusado:
            return "Código de pareamento errado ou vencido. Gere um código novo no servidor.";
        case Tipo::SemResposta:
            return "O servidor não respondeu. Confira se ele está ligado e na mesma rede.";
        case Tipo::ServidorTrocado:
            return "O servidor encontrado não é o servidor pareado. Ninguém deve trocar o "
                   "servidor sem avisar: chame o responsável pela loja.";
        case Tipo::NaoPareada:
            return "Esta estação não está pareada com o servidor (ou foi removida). Faça o "
                   "pareamento de novo.";
        case Tipo::VersaoDiferente:
            return "Servidor e estação estão em versões diferentes do sistema. Atualize os dois.";
        case Tipo::Recusado:
            return "O servidor recusou: " + recusa_;
        case Tipo::RespostaInvalida:
            return "Resposta inválida do servidor.";
        case Tipo::PortaEmUso:
            return "Não foi possível ligar o servidor do escritório nesta porta (ela pode estar "
                   "em uso).";
    }
    // Reached only by a value outside the named variants.
    return "Resposta inválida do servidor.";
}

RespostaErro erro_pedido_invalido() {
    return {400, "pedido inválido"};
}

RespostaErro erro_codigo_recusado() {
    return {403, ErroRede(ErroRede::Tipo::CodigoRecusado).texto()};
}

RespostaErro erro_versao_diferente() {
    return {426, ErroRede(ErroRede::Tipo::VersaoDiferente).texto()};
}

std::string corpo_erro(std::string_view mensagem) {
    nlohmann::ordered_json corpo;
    corpo["erro"] = std::string(mensagem);
    return dominio::json_compacto(corpo);
}

bool protocolo_aceito(std::optional<std::string_view> valor) {
    if (!valor) return false;
    for (char c : *valor) {
        const auto byte = static_cast<unsigned char>(c);
        if (byte != '\t' && (byte < 32 || byte > 126)) return false;
    }
    // An empty optional equals no number, so unreadable text and another version both give false:
    // "+01" reads as 1 and is accepted, "2" is not.
    const auto versao = decimal_sem_sinal(*valor, std::numeric_limits<std::uint32_t>::max());
    return versao == VERSAO_PROTOCOLO;
}

Resultado<std::uint16_t, ErroRede> porta_do_texto(std::string_view texto) {
    const auto porta = decimal_sem_sinal(texto, std::numeric_limits<std::uint16_t>::max());
    // The reader has capped the value at 65535, so the cast below loses nothing; 1023 is refused
    // here and 1024 passes.
    if (!porta || *porta < kMenorPorta) return falha_de(ErroRede(ErroRede::Tipo::EnderecoInvalido));
    return static_cast<std::uint16_t>(*porta);
}

Resultado<std::vector<std::uint8_t>, RespostaErro> decodificar_hex_campo(std::string_view texto) {
    if (texto.size() > kMaximoHexPedido) return falha_de(erro_pedido_invalido());
    auto bytes = dominio::de_hex(texto);
    if (!bytes) return falha_de(erro_pedido_invalido());
    return std::move(*bytes);
}

}  // namespace quorvel::rede
