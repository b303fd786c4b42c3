#include "integracoes/certificado_a1.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "dominio/hash.hpp"
#include "integracoes/http.hpp"
#include "testes/apoio/certificados_teste.hpp"
#include "testes/apoio/servidor_https_falso.hpp"

namespace quorvel::integracoes {
namespace {

using testes::AutoridadeA1Teste;
using testes::BolsaCertificadoTeste;
using testes::BolsaChaveTeste;
using testes::pedido_certificado;
using testes::PedidoCertificadoTeste;
using testes::ProtecaoPfx;

const std::string kCnpj = "12345678000195";
const std::string kCpf = "12345678909";

AutoridadeA1Teste& autoridade() {
    static AutoridadeA1Teste a;
    return a;
}

Resultado<CertificadoA1, ErroCertificado> ler(const PedidoCertificadoTeste& pedido) {
    const auto titular = autoridade().emitir(pedido);
    return ler_certificado_a1(testes::pfx_de(titular, "senha"), "senha");
}

std::vector<std::string> blocos(const std::string& pem) {
    std::vector<std::string> r;
    std::size_t pos = 0;
    while ((pos = pem.find("-----BEGIN ", pos)) != std::string::npos) {
        const auto fim = pem.find("-----END ", pos);
        const auto fim_linha = pem.find('\n', fim);
        r.push_back(pem.substr(pos, fim_linha + 1 - pos));
        pos = fim_linha;
    }
    return r;
}

TEST(CertificadoA1, LeArquivosLegadosEAtuaisComACadeiaEmOrdem) {
    PedidoCertificadoTeste pedido;
    pedido.nome_comum = "EMPRESA TESTE LTDA:" + kCnpj;
    pedido.valido_de = dominio::Data{2024, 3, 1};
    pedido.valido_ate = dominio::Data{2027, 2, 28};
    const auto titular = autoridade().emitir(pedido);
    // The issuers go in out of order: the chain follows the issuer names, not the file.
    const std::vector<const testes::CertificadoTeste*> emissores{&autoridade().raiz(),
                                                                 &autoridade().intermediaria()};
    for (auto protecao : {ProtecaoPfx::Legado3Des, ProtecaoPfx::LegadoRc2, ProtecaoPfx::Aes}) {
        SCOPED_TRACE(static_cast<int>(protecao));
        auto lido =
            ler_certificado_a1(testes::pfx_de(titular, "s3nh@", protecao, emissores), "s3nh@");
        ASSERT_TRUE(lido) << exibir_erro_certificado(lido.erro());
        EXPECT_EQ(lido->titular, "EMPRESA TESTE LTDA");
        EXPECT_EQ(lido->documento, kCnpj);
        EXPECT_EQ(lido->valido_de, (dominio::Data{2024, 3, 1}));
        EXPECT_EQ(lido->valido_ate, (dominio::Data{2027, 2, 28}));
        const auto b = blocos(lido->pem);
        ASSERT_EQ(b.size(), 4u);
        EXPECT_TRUE(b[0].starts_with("-----BEGIN PRIVATE KEY-----\n"));
        EXPECT_EQ(b[1], titular.pem());
        EXPECT_EQ(b[2], autoridade().intermediaria().pem());
        EXPECT_EQ(b[3], autoridade().raiz().pem());
    }
}

TEST(CertificadoA1, DepoisDeUmArquivoRc2OTlsEOSha256SeguemFuncionando) {
    const auto titular = autoridade().emitir({});
    ASSERT_TRUE(ler_certificado_a1(testes::pfx_de(titular, "x", ProtecaoPfx::LegadoRc2), "x"));

    EXPECT_EQ(dominio::hex(dominio::sha256(dominio::bytes_de("abc"))),
              "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad");
    testes::ServidorHttpsFalso servidor;
    servidor.responder("/ok", testes::RespostaFalsa::json(200, "{}"));
    OpcoesHttp opcoes;
    opcoes.ca_extra = servidor.caminho_ca();
    auto resposta = executar_http({"GET", servidor.endereco() + "/ok", {}, {}}, opcoes);
    ASSERT_TRUE(resposta);
    EXPECT_EQ(resposta->status, 200);
}

TEST(CertificadoA1, RecusaCadaCasoRuimComOSeuErro) {
    const auto titular = autoridade().emitir({});
    const auto bom = testes::pfx_de(titular, "senha");
    auto com_tamanho = [&](std::size_t n) {
        auto r = bom;
        r.resize(n, 0);  // bytes after the structure are not read
        return r;
    };
    const std::string senha128(128, 'a');
    const std::string acentos64 = [] {
        std::string s;
        for (int i = 0; i < 64; ++i)
            s += "ç";
        return s;
    }();
    const auto sem_chave =
        testes::montar_pfx("senha", ProtecaoPfx::Aes, {}, {{titular.der, "chave-1"}});
    const auto chave_sem_certificado = testes::montar_pfx(
        "senha", ProtecaoPfx::Aes, {{titular.chave_pem, "chave-1", "k"}}, {{titular.der, "outra"}});
    const auto certificado_ilegivel =
        testes::montar_pfx("senha", ProtecaoPfx::Aes, {{titular.chave_pem, "chave-1", "k"}},
                           {BolsaCertificadoTeste{titular.der, "chave-1", true}});

    struct Caso {
        const char* nome;
        dominio::Bytes arquivo;
        std::string senha;
        std::optional<ErroCertificado> erro;
    };
    const std::vector<Caso> casos{
        {"131072 bytes", com_tamanho(131'072), "senha", std::nullopt},
        {"131073 bytes, senha certa", com_tamanho(131'073), "senha",
         ErroCertificado::ArquivoGrande},
        {"vazio", {}, "senha", ErroCertificado::SenhaOuArquivo},
        {"senha errada", bom, "Senha", ErroCertificado::SenhaOuArquivo},
        {"bytes quaisquer", dominio::Bytes(500, 0x30), "senha", ErroCertificado::SenhaOuArquivo},
        {"senha de 128 bytes", testes::pfx_de(titular, senha128), senha128, std::nullopt},
        {"senha de 129 bytes", testes::pfx_de(titular, senha128 + "a"), senha128 + "a",
         ErroCertificado::SenhaOuArquivo},
        {"64 ç são 128 bytes", testes::pfx_de(titular, acentos64), acentos64, std::nullopt},
        {"65 ç são 130 bytes", testes::pfx_de(titular, acentos64 + "ç"), acentos64 + "ç",
         ErroCertificado::SenhaOuArquivo},
        {"senha vazia", testes::pfx_de(titular, ""), "", std::nullopt},
        {"só certificados", sem_chave, "senha", ErroCertificado::SemChavePrivada},
        {"chave sem o seu certificado", chave_sem_certificado, "senha",
         ErroCertificado::SemChavePrivada},
        {"certificado ilegível", certificado_ilegivel, "senha", ErroCertificado::DadosIlegiveis},
    };
    for (const auto& caso : casos) {
        SCOPED_TRACE(caso.nome);
        auto lido = ler_certificado_a1(caso.arquivo, caso.senha);
        if (caso.erro) {
            ASSERT_FALSE(lido);
            EXPECT_EQ(lido.erro(), *caso.erro);
        } else {
            EXPECT_TRUE(lido) << exibir_erro_certificado(lido.erro());
        }
    }
}

// The rounds of each key derivation are read before it runs: a count past the bound, in the
// integrity code or in an encrypted part, or counts that together pass the file's bound, refuse
// the file as a bad one, whatever the password (2^28 rounds used to take most of a minute).
TEST(CertificadoA1, RodadasDeDerivacaoLimitadas) {
    const auto titular = autoridade().emitir({});
    auto arquivo = [&](ProtecaoPfx protecao, testes::IteracoesPfx iteracoes, int chaves = 1) {
        std::vector<BolsaChaveTeste> bolsas;
        for (int i = 0; i < chaves; ++i)
            bolsas.push_back(
                {titular.chave_pem, "chave-" + std::to_string(i + 1), "k" + std::to_string(i + 1)});
        return testes::montar_pfx("senha", protecao, bolsas, {{titular.der, "chave-1"}}, iteracoes);
    };
    struct Caso {
        const char* nome;
        dominio::Bytes arquivo;
        bool aceito;
    };
    const std::vector<Caso> casos{
        {"MAC no limite", arquivo(ProtecaoPfx::Legado3Des, {.mac = 1'000'000}), true},
        {"MAC acima do limite", arquivo(ProtecaoPfx::Legado3Des, {.mac = 1'000'001}), false},
        {"MAC de 2^28 rodadas",
         testes::com_iteracoes_mac(arquivo(ProtecaoPfx::Aes, {}), std::int64_t{1} << 28), false},
        {"chave acima do limite, sem MAC",
         arquivo(ProtecaoPfx::Aes, {.chaves = 1'000'001, .com_mac = false}), false},
        {"certificados acima do limite, sem MAC",
         arquivo(ProtecaoPfx::Legado3Des, {.certificados = 1'000'001, .com_mac = false}), false},
        {"três chaves que somam mais que o arquivo permite",
         arquivo(ProtecaoPfx::Aes, {.chaves = 700'000, .com_mac = false}, 3), false},
    };
    for (const auto& caso : casos) {
        SCOPED_TRACE(caso.nome);
        auto lido = ler_certificado_a1(caso.arquivo, "senha");
        if (caso.aceito) {
            EXPECT_TRUE(lido) << exibir_erro_certificado(lido.erro());
        } else {
            ASSERT_FALSE(lido);
            EXPECT_EQ(lido.erro(), ErroCertificado::SenhaOuArquivo);
        }
    }
}

TEST(CertificadoA1, AChaveOferecidaEADeMenorNomeComOSeuCertificado) {
    const auto a = autoridade().emitir(pedido_certificado("PRIMEIRA:" + kCnpj));
    const auto b = autoridade().emitir(pedido_certificado("SEGUNDA:" + kCpf));
    const auto pfx =
        testes::montar_pfx("senha", ProtecaoPfx::Aes,
                           {{b.chave_pem, "id-b", "b-chave"}, {a.chave_pem, "id-a", "a-chave"}},
                           {{b.der, "id-b"}, {a.der, "id-a"}});
    auto lido = ler_certificado_a1(pfx, "senha");
    ASSERT_TRUE(lido);
    EXPECT_EQ(lido->titular, "PRIMEIRA");
    const auto bl = blocos(lido->pem);
    ASSERT_EQ(bl.size(), 2u);  // the intermediate is not in the file
    EXPECT_EQ(bl[1], a.pem());
}

TEST(CertificadoA1, DocumentoETitularPeloNomeAlternativoOuPeloNomeComum) {
    using testes::outro_nome_cnpj;
    using testes::outro_nome_cpf;
    const std::string nome150(150, 'N');
    struct Caso {
        const char* nome;
        PedidoCertificadoTeste pedido;
        std::optional<std::string> documento;
        std::string titular;
    };
    const std::vector<Caso> casos{
        {"e-CNPJ", pedido_certificado("EMPRESA", {outro_nome_cnpj(kCnpj)}), kCnpj, "EMPRESA"},
        {"e-CNPJ em UTF8String", pedido_certificado("EMPRESA", {{"2.16.76.1.3.3", kCnpj, true}}),
         kCnpj, "EMPRESA"},
        {"e-CNPJ com pontuação cai no nome comum",
         pedido_certificado("EMPRESA:11222333000181", {outro_nome_cnpj("12.345.678/0001-95")}),
         "11222333000181", "EMPRESA"},
        {"e-CNPJ com minúsculas",
         pedido_certificado("EMPRESA TESTE LTDA", {outro_nome_cnpj("12ab5678000195")}),
         "12AB5678000195", "EMPRESA TESTE LTDA"},
        {"e-CPF", pedido_certificado("FULANO DE TAL", {outro_nome_cpf(kCpf)}), kCpf,
         "FULANO DE TAL"},
        {"e-CPF de 18 caracteres",
         pedido_certificado("FULANO", {{"2.16.76.1.3.1", "010219801234567890"}}), std::nullopt,
         "FULANO"},
        {"CPF antes do CNPJ: vale o CNPJ",
         pedido_certificado("EMPRESA", {outro_nome_cpf(kCpf), outro_nome_cnpj(kCnpj)}), kCnpj,
         "EMPRESA"},
        {"duas extensões: vale o nome comum",
         pedido_certificado("EMPRESA: " + kCpf + " ", {outro_nome_cnpj(kCnpj)}, 2), kCpf,
         "EMPRESA"},
        {"sem extensão, nome e CNPJ no nome comum",
         pedido_certificado("Padaria Pão Quente Ltda:" + kCnpj, {}, 0), kCnpj,
         "Padaria Pão Quente Ltda"},
        {"nome comum sem dois-pontos", pedido_certificado("SO O NOME", {}, 0), std::nullopt,
         "SO O NOME"},
        {"nome comum de 150 caracteres", pedido_certificado(nome150, {}, 0), std::nullopt,
         std::string(120, 'N')},
        {"nome comum com controles",
         pedido_certificado(std::string(" \tA\x01") + "B\x7f :x", {}, 0), std::nullopt, "AB"},
        {"nome comum em BMPString", pedido_certificado("EMPRESA:" + kCnpj, {}, 0, true),
         std::nullopt, ""},
    };
    for (const auto& caso : casos) {
        SCOPED_TRACE(caso.nome);
        auto lido = ler(caso.pedido);
        ASSERT_TRUE(lido) << exibir_erro_certificado(lido.erro());
        EXPECT_EQ(lido->documento, caso.documento);
        EXPECT_EQ(lido->titular, caso.titular);
    }
}

TEST(CertificadoA1, PemEmLinhasDe64) {
    std::string texto = "antes\n";
    escrever_pem("TESTE", dominio::Bytes(49, 0xff), texto);
    EXPECT_EQ(texto, "antes\n-----BEGIN TESTE-----\n" + std::string(64, '/') + "\n/w==\n" +
                         "-----END TESTE-----\n");
}

TEST(CertificadoA1, DocumentoConfere) {
    struct Caso {
        const char* certificado;
        const char* cliente;
        bool confere;
    };
    for (const auto& c : std::vector<Caso>{
             {"12345678000195", "12345678000276", true},  // head office for a branch
             {"12345678000195", "12345679000195", false},
             {"12345678909", "12345678909", true},
             {"12345678909", "12345678900", false},
             {"12345678909", "12345678000195", false},
             {"1234567890", "1234567890", false},
         }) {
        EXPECT_EQ(documento_confere(c.certificado, c.cliente), c.confere)
            << c.certificado << " " << c.cliente;
    }
}

TEST(CertificadoA1, ValidadeNoDia) {
    const dominio::Data hoje{2025, 6, 10};
    const dominio::Data de{2024, 6, 10};
    struct Caso {
        dominio::Data de, ate;
        Validade validade;
    };
    for (const auto& c : std::vector<Caso>{
             {de, {2025, 6, 9}, Validade::vencido},
             {de, {2025, 6, 10}, Validade::vencendo},
             {de, {2025, 7, 10}, Validade::vencendo},  // 30 days on
             {de, {2025, 7, 11}, Validade::valido},    // 31 days on
             {{2025, 6, 11}, {2026, 6, 11}, Validade::futuro},
             {{2025, 6, 10}, {2026, 6, 11}, Validade::valido},
         }) {
        EXPECT_EQ(validade_certificado(c.de, c.ate, hoje), c.validade)
            << dominio::exibir_data(c.ate);
    }
    EXPECT_EQ(nome_da_validade(Validade::vencendo), "vencendo");
}

}  // namespace
}  // namespace quorvel::integracoes
