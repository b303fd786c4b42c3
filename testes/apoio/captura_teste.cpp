/*
 * Wires a client with a saved certificate to a scripted HTTPS service and runs captures against
 * it. The constructor points the service settings at the fake server, then creates the client and
 * saves its certificate through the program's own commands. Each request takes its reply from the
 * script that responder() replaces, both under the same mutex.
 */
#include "testes/apoio/captura_teste.hpp"

#include <algorithm>
#include <stdexcept>
#include <utility>

#include "app/comandos/certificados.hpp"
#include "base/relogio.hpp"
#include "dominio/base64.hpp"
#include "testes/apoio/banco_temporario.hpp"
#include "testes/apoio/certificados_teste.hpp"
#include "testes/apoio/documentos_teste.hpp"

namespace quorvel::testes {

namespace {

AutoridadeA1Teste& autoridade() {
    static AutoridadeA1Teste a;
    return a;
}

}  // namespace

CapturaComServico::CapturaComServico() : cnpj(cnpj_de_teste(5)) {
    servidor.exigir_certificado_cliente();
    servidor.responder_com([this](const PedidoRecebido&) {
        std::lock_guard<std::mutex> l(mutex);
        if (roteiro.empty()) return RespostaFalsa{};
        // The index stops at the last reply: with two replies, requests see indexes 0, 1, 1 and so
        // on.
        return roteiro[std::min(proxima++, roteiro.size() - 1)];
    });
    servicos.url_distribuicao = servidor.endereco();
    servicos.ca_extra = servidor.caminho_ca();
    id = e.criar_cliente(cnpj, "Alfa", true, "SP");
    auto salvo = app::salvar_certificado_cliente(e.t.estado(), "ana", id, arquivo(cnpj), "senha");
    if (!salvo) throw std::runtime_error(salvo.erro());
    agora = base::agora_unix(e.t.relogio());
}

std::string CapturaComServico::arquivo(const std::string& cnpj, std::optional<dominio::Data> ate) {
    auto pedido = pedido_certificado("ALFA LTDA", {outro_nome_cnpj(cnpj)});
    pedido.valido_ate = ate;
    // The password must match the one the constructor passes when it saves the certificate.
    return dominio::base64(pfx_de(autoridade().emitir(pedido), "senha"));
}

void CapturaComServico::responder(std::vector<std::string> corpos) {
    std::lock_guard<std::mutex> l(mutex);
    roteiro.clear();
    // Without this reset a new script would start at the old position, skipping its first replies.
    proxima = 0;
    for (auto& c : corpos) {
        RespostaFalsa r;
        r.corpo = std::move(c);
        roteiro.push_back(std::move(r));
    }
}

Resultado<app::ResultadoCaptura> CapturaComServico::executar() {
    return app::executar_captura(e.t.estado(), servicos, "ana", id);
}

std::vector<std::string> CapturaComServico::nsus_pedidos() {
    std::vector<std::string> r;
    for (const auto& p : servidor.pedidos()) {
        // The tag is 8 characters long, so the 15 characters taken start right after it; a request
        // without it still adds "?", keeping entries aligned with requests.
        const auto i = p.corpo.find("<ultNSU>");
        r.push_back(i == std::string::npos ? "?" : p.corpo.substr(i + 8, 15));
    }
    return r;
}

std::string CapturaComServico::linha_captura() {
    // The next query time is printed relative to agora, so a stored agora + 3600 reads 3600; a
    // NULL time stays NULL through the subtraction and reads null.
    return ler_texto(e.t.banco(),
                     "SELECT ult_nsu || ' ' || max_nsu || ' ' || coalesce(proxima_consulta - " +
                         std::to_string(agora) +
                         ", 'null') || ' ' || ultimo_cstat || ' ' || ultimo_motivo || ' ' || "
                         "notas_importadas FROM capturas WHERE cliente_id = " +
                         std::to_string(id));
}

}  // namespace quorvel::testes
