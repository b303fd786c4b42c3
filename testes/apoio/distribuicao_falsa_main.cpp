// quorvel-distribuicao-falsa: the national NF-e distribution service, faked on 127.0.0.1 over
// HTTPS with a required client certificate, for tests that drive the program from outside (the
// browser tests).
//
//   quorvel-distribuicao-falsa
//
// At start it mints a client's A1 certificate (an e-CNPJ of a test CNPJ, valid from yesterday
// for a year, under a password drawn at random) and writes it as a PKCS#12 file beside the PEM of
// its authority, in a temporary folder removed on the way out. It prints one line,
//   {"endereco":"https://127.0.0.1:PORT","ca":"<authority.pem>","pfx":"<a1.pfx>",
//    "senha":"<password>","cnpj":"<the certificate's CNPJ>"}
// then serves as quorvel-consulta-falsa does (until SIGTERM/SIGINT or its standard input closes).
// Hand the address to KX_QV_URL_DISTRIBUICAO and the authority to KX_QV_CA_EXTRA.
//
// Every TLS connection must present a client certificate; a request that presents another one
// than the minted certificate answers 403. The replies, by the request's CNPJ and ultNSU:
//   the certificate's CNPJ, NSU 0   138, ultNSU 2 of maxNSU 3: a complete NF-e addressed to the
//                                   CNPJ (NSU 1) and the summary of another note (NSU 2)
//   the certificate's CNPJ, NSU 2   138, ultNSU 3 of maxNSU 3: the cancellation event of that
//                                   other note (NSU 3)
//   anything else                   137 "Nenhum documento localizado", ultNSU and maxNSU the NSU
//                                   asked for
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <random>
#include <string>

#include "testes/apoio/banco_temporario.hpp"
#include "testes/apoio/certificados_teste.hpp"
#include "testes/apoio/distribuicao_teste.hpp"
#include "testes/apoio/documentos_teste.hpp"
#include "testes/apoio/notas_teste.hpp"
#include "testes/apoio/servico_falso.hpp"
#include "testes/apoio/servidor_https_falso.hpp"

namespace {

using namespace quorvel::testes;

// The text of the first element <nome> of a request body; empty when there is none.
std::string elemento(const std::string& corpo, const std::string& nome) {
    const std::string abre = "<" + nome + ">";
    const auto inicio = corpo.find(abre);
    if (inicio == std::string::npos) return {};
    const auto fim = corpo.find("</" + nome + ">", inicio);
    if (fim == std::string::npos) return {};
    return corpo.substr(inicio + abre.size(), fim - inicio - abre.size());
}

std::string senha_sorteada() {
    std::random_device sorteio;
    const char* digitos = "0123456789abcdef";
    std::string senha;
    for (int i = 0; i < 16; ++i)
        senha += digitos[sorteio() % 16];
    return senha;
}

RespostaFalsa xml(std::string corpo) {
    RespostaFalsa r;
    r.cabecalhos = {{"Content-Type", "text/xml; charset=utf-8"}};
    r.corpo = std::move(corpo);
    return r;
}

RespostaFalsa responder(const PedidoRecebido& pedido, const std::string& cnpj,
                        const std::string& certificado_pem) {
    if (pedido.caminho != "/NFeDistribuicaoDFe/NFeDistribuicaoDFe.asmx" || pedido.metodo != "POST")
        return RespostaFalsa::json(404, "");
    if (pedido.certificado_cliente_pem != certificado_pem)
        return RespostaFalsa::json(403, "certificado do cliente desconhecido");

    const std::string nsu = elemento(pedido.corpo, "ultNSU");
    if (elemento(pedido.corpo, "CNPJ") == cnpj) {
        const std::string chave_resumo = chave_nfe_teste("11222333000181", 55, 1, 456);
        if (nsu == "000000000000000") {
            NfeTeste nota;
            nota.destinatario = cnpj;
            nota.destinatario_nome = "Cliente da Captura";
            nota.com_protocolo = true;
            return xml(lote_distribuicao(138, 2, 3,
                                         doc_zip(xml_nfe(nota), 1, "procNFe_v4.00.xsd") +
                                             doc_zip(resumo_nfe(chave_resumo, "1", "1234.56"), 2)));
        }
        if (nsu == "000000000000002") {
            return xml(lote_distribuicao(
                138, 3, 3, doc_zip(evento_cancelamento(chave_resumo), 3, "resEvento_v1.01.xsd")));
        }
    }
    const std::uint64_t pedido_nsu = std::strtoull(nsu.c_str(), nullptr, 10);
    return xml(lote_distribuicao(137, pedido_nsu, pedido_nsu, "", "Nenhum documento localizado"));
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 1) {
        std::fprintf(stderr, "uso: %s\n", argv[0]);
        return 2;
    }
    const int fd_sinais = bloquear_sinais_de_fim();  // before any thread

    PastaTemporaria pasta;
    const std::string cnpj = cnpj_de_teste(27);
    const std::string senha = senha_sorteada();
    AutoridadeA1Teste autoridade_a1;
    const CertificadoTeste certificado =
        autoridade_a1.emitir(pedido_certificado("CLIENTE DA CAPTURA", {outro_nome_cnpj(cnpj)}));
    const auto caminho_pfx = pasta / "a1.pfx";
    {
        const auto pfx =
            pfx_de(certificado, senha, ProtecaoPfx::Aes, {&autoridade_a1.intermediaria()});
        std::ofstream arquivo(caminho_pfx, std::ios::binary | std::ios::trunc);
        arquivo.write(reinterpret_cast<const char*>(pfx.data()),
                      static_cast<std::streamsize>(pfx.size()));
    }
    const std::string certificado_pem = certificado.pem();

    AutoridadeTeste autoridade((pasta / "autoridade.pem").string());
    ServidorHttpsFalso servidor(autoridade);
    servidor.exigir_certificado_cliente();
    servidor.responder_com(
        [&](const PedidoRecebido& pedido) { return responder(pedido, cnpj, certificado_pem); });

    std::printf(
        "{\"endereco\":\"%s\",\"ca\":\"%s\",\"pfx\":\"%s\",\"senha\":\"%s\",\"cnpj\":\"%s\"}\n",
        servidor.endereco().c_str(), autoridade.caminho_pem().c_str(), caminho_pfx.c_str(),
        senha.c_str(), cnpj.c_str());
    std::fflush(stdout);

    esperar_fim(fd_sinais);
    return 0;
}
