/*
 * Brings typed codes and addresses to one canonical form and carries out the station's half of the
 * pairing handshake. In parear_com_servidor each step feeds the next: the first request yields the
 * server's fingerprint and the shared key, and these go into the station's proof and the pinned
 * second connection. The result is built only after the server's own proof has been checked; an
 * earlier return drops the new identity. The function does not normalise its arguments, so callers
 * pass the code and address through the two normalizar functions first.
 */
#include "rede/pareamento.hpp"

#include <boost/asio/ip/address_v6.hpp>
#include <utility>

#include "dominio/hash.hpp"
#include "dominio/texto.hpp"
#include "rede/mensagens.hpp"
#include "rede/spake2.hpp"
#include "rede/tls.hpp"

namespace quorvel::rede {

namespace {

constexpr std::size_t kDigitosCodigo = 6;
constexpr std::size_t kMaximoEndereco = 100;
constexpr std::size_t kMaximoHost = 63;

ErroRede erro(ErroRede::Tipo tipo) {
    return ErroRede(tipo);
}

bool host_valido(std::string_view host) {
    if (host.empty() || host.size() > kMaximoHost) return false;
    for (char c : host) {
        const bool ok = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') ||
                        (c >= '0' && c <= '9') || c == '.' || c == '-';
        if (!ok) return false;
    }
    // front() and back() need a non-empty text, which the first test guarantees.
    const auto borda = [](char c) { return c == '.' || c == '-'; };
    return !borda(host.front()) && !borda(host.back());
}

// Changes A to Z only, whatever the locale; other bytes stay as they are.
std::string minusculas_ascii(std::string_view texto) {
    std::string saida(texto);
    for (char& c : saida)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    return saida;
}

}  // namespace

Resultado<std::string, ErroRede> normalizar_codigo(std::string_view codigo) {
    std::string digitos;
    // Goes by character, not byte, so that white space taking several UTF-8 bytes can be
    // recognised. "123 4-56" becomes "123456".
    for (char32_t c : dominio::caracteres(codigo)) {
        if (dominio::e_espaco_branco(c) || c == U'-') continue;
        // Digits of other scripts are refused as well, so the cast to char below loses nothing.
        if (c < U'0' || c > U'9') return falha_de(erro(ErroRede::Tipo::CodigoMalFormado));
        digitos += static_cast<char>(c);
    }
    // The code stays text, which keeps leading zeros: "004 512" gives "004512", six digits.
    if (digitos.size() != kDigitosCodigo) return falha_de(erro(ErroRede::Tipo::CodigoMalFormado));
    return digitos;
}

Resultado<std::string, ErroRede> normalizar_endereco(std::string_view endereco) {
    const std::string aparado = dominio::aparar(endereco);
    const std::string_view texto = aparado;
    const auto invalido = falha_de(erro(ErroRede::Tipo::EnderecoInvalido));
    if (texto.empty() || texto.size() > kMaximoEndereco) return invalido;
    std::uint16_t porta = kPortaPadrao;
    if (texto.starts_with('[')) {
        const auto fim = texto.find(']');
        if (fim == std::string_view::npos) return invalido;
        boost::system::error_code falhou;
        // For "[::1]:8080" `fim` is 4, so substr(1, 3) is "::1" and the rest is ":8080". Empty
        // brackets give an empty address, which does not parse.
        const auto ip =
            boost::asio::ip::make_address_v6(std::string(texto.substr(1, fim - 1)), falhou);
        if (falhou) return invalido;
        const std::string_view resto = texto.substr(fim + 1);
        if (!resto.empty()) {
            if (!resto.starts_with(':')) return invalido;
            auto lida = porta_do_texto(resto.substr(1));
            if (!lida) return lida.falha();
            porta = *lida;
        }
        // Writing the parsed address back gives different spellings one form: "[2001:DB8:0:0::1]"
        // becomes "[2001:db8::1]:47800".
        return "[" + minusculas_ascii(ip.to_string()) + "]:" + std::to_string(porta);
    }
    // Splits at the first colon, so an IPv6 address needs brackets: "fe80::1" would leave ":1" as
    // its port text. With no colon the whole text is the host, and "Loja-PC" becomes
    // "loja-pc:47800".
    const auto dois_pontos = texto.find(':');
    const std::string_view host = texto.substr(0, dois_pontos);
    if (dois_pontos != std::string_view::npos) {
        auto lida = porta_do_texto(texto.substr(dois_pontos + 1));
        if (!lida) return lida.falha();
        porta = *lida;
    }
    if (!host_valido(host)) return invalido;
    return minusculas_ascii(host) + ":" + std::to_string(porta);
}

Resultado<PareamentoFeito, ErroRede> parear_com_servidor(so::Execucao& execucao,
                                                         const std::string& endereco,
                                                         const std::string& codigo,
                                                         const std::string& nome,
                                                         PrazosCliente prazos) {
    auto identidade = gerar_identidade(nome);
    if (!identidade) return identidade.falha();
    const std::string f_caixa = impressao_de(identidade->cert_der);
    // No fingerprint is known yet, so none is pinned; the one met on this connection is read from
    // `vista` after the reply.
    auto aberta = config_cliente_tls(*identidade, std::nullopt);
    if (!aberta) return aberta.falha();
    // The same object must serve both mensagem() and concluir(): the key can be derived only from
    // the secret behind the message that was sent.
    const EstadoSpake spake = iniciar_spake_caixa(codigo);

    auto r1 = enviar_pedido_e_esperar(
        execucao,
        PedidoRede{escrever(PedidoInicio{nome, dominio::hex(spake.mensagem())}), MetodoRede::post,
                   endereco, aberta->config, "/v1/parear/inicio"},
        prazos);
    if (!r1) return r1.falha();
    auto inicio = ler_resposta_inicio(*r1);
    if (!inicio) return falha_de(erro(ErroRede::Tipo::RespostaInvalida));

    std::optional<std::string> vista;
    // The fingerprint is copied out while the lock is held, and the lock ends with this statement.
    // If the lock or the fingerprint is missing, pairing stops below.
    if (auto guarda = aberta->vista->travar()) vista = **guarda;
    if (!vista) return falha_de(erro(ErroRede::Tipo::RespostaInvalida));
    const std::string f_servidor = *vista;
    const auto msg = dominio::de_hex(inicio->msg);
    if (!msg) return falha_de(erro(ErroRede::Tipo::RespostaInvalida));
    // A wrong code is not noticed here: SPAKE2 then gives the two sides different keys, which
    // shows only when a proof is compared.
    const auto chave = spake.concluir(*msg);
    if (!chave) return falha_de(erro(ErroRede::Tipo::RespostaInvalida));

    // The identity must be the one from the first request, because its fingerprint goes into both
    // proofs.
    auto fixada = config_cliente_tls(*identidade, f_servidor);
    if (!fixada) return fixada.falha();
    // The fingerprints go server first, station second, here and in conferir_prova below; only the
    // side differs. Both are strings, so a swap would compile and the proofs would no longer
    // match.
    const Prova prova = calcular_prova(*chave, LadoPareamento::caixa, f_servidor, f_caixa);
    auto r2 = enviar_pedido_e_esperar(
        execucao,
        PedidoRede{escrever(PedidoConfirmar{inicio->sessao, dominio::hex(prova)}), MetodoRede::post,
                   endereco, fixada->config, "/v1/parear/confirmar"},
        prazos);
    if (!r2) return r2.falha();
    auto confirmada = ler_resposta_confirmar(*r2);
    if (!confirmada) return falha_de(erro(ErroRede::Tipo::RespostaInvalida));
    const auto recebida = dominio::de_hex(confirmada->prova);
    if (!recebida) return falha_de(erro(ErroRede::Tipo::RespostaInvalida));
    // Receiving a well-formed reply is not enough: this checks that the server derived the same
    // key and that its proof covers the same two certificates.
    if (!conferir_prova(*chave, LadoPareamento::servidor, f_servidor, f_caixa, *recebida))
        return falha_de(erro(ErroRede::Tipo::ServidorTrocado));
    return PareamentoFeito{std::move(*identidade), f_servidor, std::move(confirmada->nome_servidor),
                           std::move(confirmada->estacao)};
}

}  // namespace quorvel::rede
