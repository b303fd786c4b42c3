// quorvel-plataforma-falsa: the maker's platform, faked on 127.0.0.1 over HTTPS, for tests that
// drive the program from outside (the driver, browser tests).
//
//   quorvel-plataforma-falsa [--ca ARQUIVO]
//
// Prints one line, {"endereco":"https://127.0.0.1:PORT","ca":"/path/of/authority.pem"}, then
// serves until it receives SIGTERM/SIGINT or its standard input is closed (servico_falso.hpp).
// Hand the address to KX_QV_URL_PLATAFORMA and the PEM file to KX_QV_CA_EXTRA.
//
// Routes (any other path answers 404 with an empty body):
//   /auth/v1/otp        200 {} (a code "went" to the mobile)
//   /auth/v1/verify     code 123456: a sign-in reply for +5511987654321, valid one hour;
//                       any other code: 400
//   /auth/v1/token      a renewed sign-in reply, valid one hour
//   /functions/v1/backup-*, /storage/v1/object/backups/*   the office's cloud of
//                       nuvem_falsa.hpp: the key handed over when switched on, every copy sent,
//                       listed and handed back for a restore (none at the start)
//   /functions/v1/suporte-cliente   the support function of suporte_falso.hpp with no request
//                       pending (the attendant never asked), and the history; the attendant
//                       answers each offer himself
//   /realtime/v1/websocket   the realtime service's sockets (tempo_real_falso.hpp)
//   /teste/...          the attendant's test routes (atendente_falso.hpp): a new request, the
//                       offer and its answer, the realtime notice
//   /functions/v1/atualizacoes   to version 1.0.0: version 1.1.0 with release notes, for
//                       linux-x86_64 and linux-aarch64 (its package is not served: installing it
//                       fails); to any other version: 204, nothing offered
//   /confirmacao        the human-check page, already solved: it goes at once to
//                       /pronto?t=tok-janela on its own host, as the maker's page does once the
//                       challenge is solved (for a program whose check address points here)
#include <memory>
#include <optional>
#include <string>
#include <utility>

#include "testes/apoio/atendente_falso.hpp"
#include "testes/apoio/nuvem_falsa.hpp"
#include "testes/apoio/servidor_https_falso.hpp"
#include "testes/apoio/suporte_falso.hpp"
#include "testes/apoio/tempo_real_falso.hpp"

namespace {

using quorvel::testes::PedidoRecebido;
using quorvel::testes::RespostaFalsa;
using quorvel::testes::ServidorHttpsFalso;

constexpr const char* kEntrada =
    R"({"access_token":"acesso-falso","refresh_token":"renovacao-falsa","expires_in":3600,)"
    R"("token_type":"bearer","user":{"phone":"5511987654321","email":null}})";

constexpr const char* kManifestoAtualizacao =
    R"({"versao":"1.1.0","notas":"Correções e melhorias.","pacotes":{)"
    R"("linux-x86_64":{"url":"%s/pacotes/quorvel-1.1.0.tar.gz","assinatura":"x"},)"
    R"("linux-aarch64":{"url":"%s/pacotes/quorvel-1.1.0.tar.gz","assinatura":"x"}}})";

// The update check: an offer to the running version 1.0.0 only.
std::optional<RespostaFalsa> responder_atualizacao(const std::string& endereco,
                                                   const PedidoRecebido& p) {
    if (p.caminho != "/functions/v1/atualizacoes") return std::nullopt;
    if (p.alvo.find("versao=1.0.0") == std::string::npos) return RespostaFalsa::json(204, "");
    std::string manifesto = kManifestoAtualizacao;
    for (auto marca = manifesto.find("%s"); marca != std::string::npos;
         marca = manifesto.find("%s"))
        manifesto.replace(marca, 2, endereco);
    return RespostaFalsa::json(200, manifesto);
}

constexpr const char* kPaginaConfirmacao =
    "<!doctype html><meta charset=\"utf-8\"><title>Confirmação</title>"
    "<script>location.replace('/pronto?t=tok-janela');</script>";

void roteirizar(ServidorHttpsFalso& s) {
    s.responder("/auth/v1/otp", RespostaFalsa::json(200, "{}"));
    RespostaFalsa confirmacao;
    confirmacao.cabecalhos = {{"Content-Type", "text/html; charset=utf-8"}};
    confirmacao.corpo = kPaginaConfirmacao;
    s.responder("/confirmacao", std::move(confirmacao));
    s.responder("/auth/v1/token", RespostaFalsa::json(200, kEntrada));
    auto suporte = std::make_shared<quorvel::testes::SuporteFalso>(false);
    suporte->esperar_atendente();
    auto tempo_real = quorvel::testes::TempoRealFalso::servir(s);
    auto nuvem = std::make_shared<quorvel::testes::NuvemFalsa>(s.endereco());
    s.responder_com([suporte, tempo_real, nuvem, endereco = s.endereco()](const PedidoRecebido& p) {
        if (auto resposta = suporte->responder(p)) return *resposta;
        if (auto resposta = quorvel::testes::responder_atendente(*suporte, *tempo_real, p))
            return *resposta;
        if (auto resposta = nuvem->responder(p)) return *resposta;
        if (auto resposta = responder_atualizacao(endereco, p)) return *resposta;
        if (p.caminho != "/auth/v1/verify") return RespostaFalsa::json(404, "");
        if (p.corpo.find(R"("token":"123456")") == std::string::npos)
            return RespostaFalsa::json(400, R"({"erro":"otp_expired"})");
        return RespostaFalsa::json(200, kEntrada);
    });
}

}  // namespace

int main(int argc, char** argv) {
    return quorvel::testes::executar_servico_https(argc, argv, roteirizar);
}
