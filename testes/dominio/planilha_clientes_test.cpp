#include "dominio/planilha_clientes.hpp"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "testes/apoio/documentos_teste.hpp"

namespace quorvel::dominio {
namespace {

using testes::cnpj_de_teste;

const std::string kCabecalho = "CNPJ;Razão social;Regime\n";

PlanilhaLida ler_ok(std::string_view texto) {
    auto r = ler_planilha(texto);
    if (!r) ADD_FAILURE() << exibir_erro_planilha(r.erro());
    return r ? std::move(*r) : PlanilhaLida{};
}

std::string erro_de(std::string_view texto) {
    auto r = ler_planilha(texto);
    if (r) return "(lida)";
    return exibir_erro_planilha(r.erro());
}

// Line number, document and reason of each refused row, in order; valid rows as "linha:doc".
std::vector<std::string> resumo(const PlanilhaLida& lida) {
    std::vector<std::string> linhas;
    for (const auto& v : lida.validos)
        linhas.push_back(std::to_string(v.linha) + ":" + v.cliente.documento.texto());
    for (const auto& r : lida.recusados)
        linhas.push_back(std::to_string(r.linha) + ":[" + r.documento + "] " + r.motivo);
    return linhas;
}

TEST(DividirLinha, Celulas) {
    struct Caso {
        std::string linha;
        char delimitador;
        std::vector<std::string> celulas;
    };
    const std::vector<Caso> casos = {
        {"", ';', {""}},
        {"a;b;;c", ';', {"a", "b", "", "c"}},
        {" a ; b ", ';', {" a ", " b "}},  // not trimmed
        {"a,b;c", ';', {"a,b", "c"}},
        {R"("Silva, Souza e Cia",2)", ',', {"Silva, Souza e Cia", "2"}},
        {R"("diz ""oi""";x)", ';', {"diz \"oi\"", "x"}},
        {R"(ab"c;d"e;f)", ';', {"abc;de", "f"}},  // quotes open anywhere in a cell
        {R"("aberta;até o fim)", ';', {"aberta;até o fim"}},
        {R"("";"")", ';', {"", ""}},
        {R"(a"")", ';', {"a"}},
    };
    for (const auto& c : casos)
        EXPECT_EQ(dividir_linha(c.linha, c.delimitador), c.celulas) << c.linha;
}

TEST(NormalizarCabecalho, Nomes) {
    const std::vector<std::pair<std::string, std::string>> casos = {
        {"Razão Social", "razaosocial"},
        {"CNPJ/CPF", "cnpjcpf"},
        {"E-mail", "email"},
        {"Nro.", "nro"},
        {"Observações", "observacoes"},
        {"Nº", "n"},
        {"INSCRIÇÃO ESTADUAL", "inscricaoestadual"},
        {"Município", "municipio"},
        {"Crédito è ñ ü", "credito"},
    };
    for (const auto& [texto, esperado] : casos)
        EXPECT_EQ(normalizar_cabecalho(texto), esperado);
}

TEST(LerPlanilha, MarcaEFinsDeLinhaNaoMudamNada) {
    const std::string doc1 = cnpj_de_teste(1), doc2 = cnpj_de_teste(2);
    const std::string simples =
        kCabecalho + doc1 + ";Alfa Ltda;Simples\n\n" + doc2 + ";Beta;Presumido\n";
    std::string windows = "\xEF\xBB\xBF\xEF\xBB\xBF";
    for (char c : simples) {
        if (c == '\n') windows += '\r';
        windows += c;
    }
    EXPECT_EQ(resumo(ler_ok(simples)), resumo(ler_ok(windows)));
    EXPECT_EQ(resumo(ler_ok(simples)), (std::vector<std::string>{"2:" + doc1, "4:" + doc2}));
    // Without the final line end the last row is read all the same.
    EXPECT_EQ(resumo(ler_ok(simples.substr(0, simples.size() - 1))), resumo(ler_ok(simples)));
}

TEST(LerPlanilha, RetornoDeCarroSoltoEhCaractereComum) {
    auto lida = ler_ok(kCabecalho + cnpj_de_teste(1) + ";Alfa\rBeta;MEI\r\r\n");
    ASSERT_EQ(lida.validos.size(), 1u);
    EXPECT_EQ(lida.validos[0].linha, 2u);
    // The lone CR is white space inside the name; the one before the line end is trimmed.
    EXPECT_EQ(lida.validos[0].cliente.razao_social, "Alfa Beta");
}

TEST(LerPlanilha, Delimitador) {
    const std::string doc = cnpj_de_teste(3);
    auto ponto_e_virgula = ler_ok("CNPJ;Razão social;Regime\n" + doc + ";Alfa, Beta;MEI\n");
    ASSERT_EQ(ponto_e_virgula.validos.size(), 1u);
    EXPECT_EQ(ponto_e_virgula.validos[0].cliente.razao_social, "Alfa, Beta");

    auto virgula = ler_ok("cnpj,razao social,regime\n" + doc + ",\"Alfa; Beta, Cia\",MEI\n");
    ASSERT_EQ(virgula.validos.size(), 1u);
    EXPECT_EQ(virgula.validos[0].cliente.razao_social, "Alfa; Beta, Cia");

    // One of each: the semicolon wins, so "Razão social,x" is one ignored header cell.
    EXPECT_EQ(erro_de("CNPJ;Razão social,x;Regime\n" + doc + ";Alfa;MEI\n"),
              "Não achei as colunas obrigatórias: Razão social. Confira o cabeçalho na primeira "
              "linha.");
    // Delimiters inside quotes count too.
    EXPECT_EQ(erro_de("\"CNPJ,Razão social,Regime\";x\n" + doc + ";Alfa;MEI\n"),
              "Não achei as colunas obrigatórias: CNPJ/CPF, Razão social, Regime. Confira o "
              "cabeçalho na primeira linha.");
}

TEST(LerPlanilha, CabecalhoDeExemploMapeiaAsDezColunas) {
    auto lida = ler_ok(
        "CNPJ;Razão social;Nome fantasia;Regime;Anexo;CNAE;Cidade;UF;E-mail;Telefone\n"
        "11.222.333/0001-81;Padaria Boa Massa;Boa Massa;Simples Nacional;III;1091-1/02;"
        "Campinas;sp;Contato@BoaMassa.com.br;(19) 3333-4444\n");
    ASSERT_EQ(lida.validos.size(), 1u);
    const auto& c = lida.validos[0].cliente;
    EXPECT_EQ(c.documento.texto(), "11222333000181");
    EXPECT_EQ(c.razao_social, "Padaria Boa Massa");
    EXPECT_EQ(c.nome_fantasia, "Boa Massa");
    EXPECT_EQ(c.regime, Regime::simples_nacional);
    EXPECT_EQ(c.anexo_simples, std::optional<std::uint8_t>(3));
    EXPECT_EQ(c.cnae, "1091102");
    EXPECT_EQ(c.municipio, "Campinas");
    EXPECT_EQ(c.uf, "SP");
    EXPECT_EQ(c.email, "contato@boamassa.com.br");
    EXPECT_EQ(c.telefone, "1933334444");
    EXPECT_FALSE(c.responsavel_id.has_value());
}

TEST(LerPlanilha, SinonimosEColunaIgnorada) {
    auto lida = ler_ok(
        "CPF/CNPJ;Nome empresarial;Regime de tributação;Nº\n"
        "11222333000181;Alfa;Lucro Real;123\n");
    ASSERT_EQ(lida.validos.size(), 1u);
    EXPECT_FALSE(lida.validos[0].cliente.numero.has_value());
    EXPECT_EQ(lida.validos[0].cliente.regime, Regime::lucro_real);
}

TEST(LerPlanilha, ErrosDoArquivo) {
    const std::string faltam = "Não achei as colunas obrigatórias: ";
    const std::string confira = ". Confira o cabeçalho na primeira linha.";
    const std::vector<std::pair<std::string, std::string>> casos = {
        {"", "Arquivo vazio."},
        {"\xEF\xBB\xBF", "Arquivo vazio."},
        {"CNPJ;Razão social;Regime", "Arquivo vazio."},
        {"CNPJ;Razão social;Regime\n;;;\n  ; ;\t\n\n", "Arquivo vazio."},
        {"CNPJ;Razão social\n11222333000181;Alfa\n", faltam + "Regime" + confira},
        {"Nome\nx\n", faltam + "CNPJ/CPF, Regime" + confira},
        {"a;b;c\n", faltam + "CNPJ/CPF, Razão social, Regime" + confira},
        {"\nCNPJ;Razão social;Regime\n11222333000181;Alfa;MEI\n",
         faltam + "CNPJ/CPF, Razão social, Regime" + confira},
    };
    for (const auto& [texto, frase] : casos)
        EXPECT_EQ(erro_de(texto), frase) << texto;
}

TEST(LerPlanilha, LinhaCurtaENumeracao) {
    auto lida = ler_ok(kCabecalho + "\n \n11222333000181\n" + ";;\n529.982.247-25;Ana;PF;a;b;c\n");
    EXPECT_EQ(resumo(lida),
              (std::vector<std::string>{"6:52998224725",
                                        "4:[11222333000181] Escolha o regime de tributação."}));
}

TEST(LerPlanilha, LimiteDeLinhas) {
    std::string texto = kCabecalho;
    for (int i = 0; i < 5000; ++i)
        texto += "x;y;MEI\n";
    auto lida = ler_ok(texto + "\n;;\n");
    EXPECT_EQ(lida.recusados.size(), 5000u);
    EXPECT_EQ(lida.recusados.back().linha, 5001u);
    EXPECT_EQ(erro_de(texto + "\n" + "x;y;MEI\n"),
              "A planilha passa de 5000 linhas. Divida em partes.");
}

TEST(LerPlanilha, LimiteDeTamanho) {
    std::string texto = kCabecalho + "11222333000181;Alfa;MEI\n";
    texto += std::string(kLimiteBytesPlanilha - texto.size(), ' ');
    ASSERT_EQ(texto.size(), 5'242'880u);
    EXPECT_EQ(ler_ok(texto).validos.size(), 1u);
    EXPECT_EQ(erro_de(texto + " "), "Arquivo grande demais (máximo de 5 MB).");
    // Size is checked before anything else, even before the header.
    EXPECT_EQ(erro_de(std::string(kLimiteBytesPlanilha + 1, '\n')),
              "Arquivo grande demais (máximo de 5 MB).");
}

TEST(LerPlanilha, RegimeEAnexo) {
    struct Caso {
        std::string regime;
        std::string anexo;
        std::string esperado;  // "regime/anexo" or the refusal
    };
    const std::vector<Caso> casos = {
        {"Simples Nacional", "Anexo III", "1/3"},
        {"SIMPLES", "III", "1/3"},
        {"Simples", "anexo 3", "1/3"},
        {"Simples", "3", "1/3"},
        {"Simples", " ", "1/-"},
        {"Simples", "anexo", "1/-"},
        {"Simples", "Anexo V", "1/5"},
        {"Simples", "VI", "anexo \"VI\" não reconhecido (use I a V)"},
        {"Simples", "0", "anexo \"0\" não reconhecido (use I a V)"},
        {"L.P.", "", "3/-"},
        {"Lucro Presumido", "", "3/-"},
        {"MEI", "", "0/-"},
        {"Imune/Isenta", "", "5/-"},
        {"Lucro Arbitrado", "", "regime \"Lucro Arbitrado\" não reconhecido"},
        // Both cells fail: the rightmost column (the annex) gives the message.
        {"Lucro Arbitrado", "9", "anexo \"9\" não reconhecido (use I a V)"},
    };
    for (const auto& c : casos) {
        auto lida = ler_ok("CNPJ;Razão social;Regime;Anexo\n11222333000181;Alfa;" + c.regime + ";" +
                           c.anexo + "\n");
        std::string obtido;
        if (!lida.validos.empty()) {
            const auto& v = lida.validos[0].cliente;
            obtido = std::to_string(static_cast<int>(v.regime)) + "/" +
                     (v.anexo_simples ? std::to_string(*v.anexo_simples) : "-");
        } else if (!lida.recusados.empty()) {
            obtido = lida.recusados[0].motivo;
        }
        EXPECT_EQ(obtido, c.esperado) << c.regime << " | " << c.anexo;
    }
    // Pessoa física with a CPF.
    auto pf = ler_ok(kCabecalho + "529.982.247-25;Ana Lima;Pessoa Física\n");
    ASSERT_EQ(pf.validos.size(), 1u);
    EXPECT_EQ(pf.validos[0].cliente.regime, Regime::pessoa_fisica);
}

TEST(LerPlanilha, ColunasRepetidasAMaisADireitaDecide) {
    // The rightmost telephone column decides, even empty.
    auto fones = ler_ok(
        "CNPJ;Razão social;Regime;Telefone;Celular\n"
        "11222333000181;Alfa;MEI;(11) 3456-7890;\n");
    ASSERT_EQ(fones.validos.size(), 1u);
    EXPECT_FALSE(fones.validos[0].cliente.telefone.has_value());

    // An empty rightmost regime keeps the other's.
    auto regimes = ler_ok("CNPJ;Regime;Razão social;Tributação\n11222333000181;MEI;Alfa;\n");
    ASSERT_EQ(regimes.validos.size(), 1u);
    EXPECT_EQ(regimes.validos[0].cliente.regime, Regime::mei);

    // The rightmost document cell is the one reported, even empty.
    auto docs = ler_ok("CPF;Razão social;Regime;CNPJ\n52998224725;Alfa;MEI; \n");
    EXPECT_EQ(
        resumo(docs),
        (std::vector<std::string>{"2:[] Digite um CPF (11 números) ou CNPJ (14 caracteres)."}));

    // With two failing columns the rightmost one's message is reported.
    auto dois = ler_ok("CNPJ;Razão social;Anexo;Regime\n11222333000181;Alfa;VII;Arbitrado\n");
    EXPECT_EQ(
        resumo(dois),
        (std::vector<std::string>{"2:[11222333000181] regime \"Arbitrado\" não reconhecido"}));
}

TEST(LerPlanilha, DocumentosRepetidos) {
    auto lida = ler_ok(kCabecalho +
                       "529.982.247-25;Ana Lima;PF\n"
                       "52998224725;Ana de novo;PF\n"
                       " 11222333000181 ;X;Simples\n"  // refused: one-letter name
                       "11.222.333/0001-81;Alfa Ltda;Simples\n");
    EXPECT_EQ(
        resumo(lida),
        (std::vector<std::string>{
            "2:52998224725", "5:11222333000181", "3:[52998224725] CNPJ/CPF repetido na planilha",
            "4:[11222333000181] Informe a razão social (2 a 150 caracteres)."}));
}

TEST(LerPlanilha, CelulasAlemDoCabecalhoSaoIgnoradas) {
    auto lida = ler_ok(kCabecalho + "11222333000181;Alfa;MEI;lixo;\"mais\n");
    EXPECT_EQ(lida.validos.size(), 1u);
}

TEST(LerPlanilha, MesmoTextoMesmoResultado) {
    const std::string texto = kCabecalho + "11222333000181;Alfa;MEI\nx;y;z\n";
    EXPECT_EQ(resumo(ler_ok(texto)), resumo(ler_ok(texto)));
}

}  // namespace
}  // namespace quorvel::dominio
