/*
 * Tests how ler_nota_fiscal turns the XML of an NF-e, NFC-e or national NFS-e into a
 * dominio::NotaFiscal, or into the sentence shown for a refusal. NfeTeste and NfseTeste hold a
 * valid note as editable fields, which xml_nfe and xml_nfse render, so a case changes a field,
 * renders the note and reads it. chave() follows the current fields: a case that needs the key to
 * disagree with the note must fix id first and change the field afterwards. Amounts are compared
 * as whole hundredths and rates as ten-thousandths of a percent.
 */
#include "integracoes/nota_fiscal.hpp"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "testes/apoio/notas_teste.hpp"

namespace quorvel::integracoes {
namespace {

using testes::NfeTeste;
using testes::NfseTeste;
using Tipo = ErroLeituraNota::Tipo;

// Reduces a reading to one string, "ok" or the sentence for the refusal, so that the tables can
// compare success and failure in the same way.
std::string motivo(const std::string& xml) {
    const auto lida = ler_nota_fiscal(xml);
    return lida.ok() ? "ok" : exibir_erro_leitura(lida.erro());
}

// Puts a detail inside the general sentence for an unreadable file. The refusals for the key, the
// model and the file size have sentences of their own and don't go through here.
std::string invalido(const std::string& texto) {
    return "O arquivo não é um XML de NF-e, NFC-e ou NFS-e nacional: " + texto + ".";
}

const std::string kChaveNaoConfere = "A chave de acesso não confere com os dados da nota.";
const std::string kModelo =
    "Só NF-e (modelo 55), NFC-e (modelo 65) e NFS-e nacional são aceitas por enquanto.";

// ler_decimal returns the number multiplied by ten to the power of casas and drops further digits:
// 1234.567 with two places gives 123456, where rounding would give 123457. With more places than
// digits it fills with zeros, so 1234 with four gives 12340000.
TEST(LerDecimal, CortaSemArredondar) {
    struct Caso {
        std::string texto;
        int casas;
        std::int64_t valor;
    };
    // The last row is the longest number accepted, 13 digits before the point and 10 after. With
    // four places it becomes 17 digits, which still fit in 64 bits.
    const std::vector<Caso> aceitos = {
        {"1234.5", 2, 123'450},
        {"1234.567", 2, 123'456},
        {"1234", 4, 12'340'000},
        {"10.239", 2, 1'023},
        {"0.1", 4, 1'000},
        {"0.1000", 4, 1'000},
        {"9999999999999.9999999999", 4, 99'999'999'999'999'999},
    };
    for (const auto& c : aceitos) {
        const auto lido = ler_decimal(c.texto, c.casas);
        ASSERT_TRUE(lido.ok()) << c.texto;
        EXPECT_EQ(*lido, c.valor) << c.texto;
    }
    // One digit beyond those limits is refused on either side of the point. So are signs,
    // exponents, spaces, a comma, a missing whole part and digits that aren't ASCII.
    for (const std::string texto : {"-1.00", "1,00", ".5", "12345678901234", "1.2.3", "", "1e3",
                                    "1.12345678901", " 1", "١٢"}) {
        const auto lido = ler_decimal(texto, 2);
        ASSERT_FALSE(lido.ok()) << texto;
        EXPECT_EQ(lido.erro().texto, "número inválido: " + texto) << texto;
    }
    // Quoted with its first 20 characters only.
    EXPECT_EQ(ler_decimal("123456789012345678901234", 2).erro().texto,
              "número inválido: 12345678901234567890");
}

TEST(NormalizarTexto, EspacosControlesECorte) {
    // The control character inside the word vanishes without leaving a gap, while tabs, line feeds
    // and the no-break space count as spaces. Runs of them become one, and those at the ends go.
    EXPECT_EQ(normalizar_texto("\t Ar\u0007roz \n  tipo\u00A01 ", 120), "Arroz tipo 1");
    std::string duzentos;
    for (int i = 0; i < 200; ++i)
        duzentos += "ã";
    // The limit counts characters. Cutting at 120 bytes would leave only 60 of them, and with an
    // odd limit would split one in half.
    EXPECT_EQ(normalizar_texto(duzentos, 120).size(), 240u);  // 120 characters of 2 bytes
}

TEST(LerNfe, CamposDeUmaNotaCompleta) {
    NfeTeste n;
    // Freight and discount are set to show that they enter the item's value, as checked below.
    n.itens[0].prod_extra =
        "<NCM>10063021</NCM><CFOP>5102</CFOP><vFrete>10.00</vFrete><vDesc>5.50</vDesc>";
    n.dh_emi = "2026-03-10T10:00:00.123456-03:00";  // 32 characters, cut to 25
    const auto lida = ler_nota_fiscal(xml_nfe(n));
    ASSERT_TRUE(lida.ok()) << exibir_erro_leitura(lida.erro());
    const dominio::NotaFiscal& nota = *lida;
    EXPECT_EQ(nota.chave, n.chave());
    EXPECT_EQ(nota.modelo, 55);
    EXPECT_EQ(nota.numero, 123u);
    EXPECT_EQ(nota.serie, 1u);
    EXPECT_EQ(nota.emitida_em, "2026-03-10T10:00:00.12345");
    // This note gives no separate date for the taxable event, so it takes the emission date,
    // already cut.
    EXPECT_EQ(nota.fato_gerador, nota.emitida_em);
    EXPECT_EQ(nota.competencia, "2026-03");
    EXPECT_EQ(nota.emitente_doc, "11222333000181");
    EXPECT_EQ(nota.emitente_nome, "Emitente de Teste Ltda");
    EXPECT_EQ(nota.destinatario_doc, "11444777000161");
    EXPECT_EQ(nota.destinatario_nome, "Destinatário de Teste Ltda");
    EXPECT_EQ(nota.uf, "SP");
    EXPECT_EQ(nota.municipio, "3509502");
    EXPECT_EQ(nota.crt, 3);
    EXPECT_FALSE(nota.ibscbs_regular);
    // The total is the vNF of the note, not a sum of the items: it stays at 100.00 although the
    // only item comes to 104.50.
    EXPECT_EQ(nota.valor_total, 10'000);
    ASSERT_EQ(nota.itens.size(), 1u);
    const auto& item = nota.itens[0];
    EXPECT_EQ(item.valor, 10'450);  // 100.00 + 10.00 - 5.50
    EXPECT_EQ(item.ncm, "10063021");
    EXPECT_EQ(item.cfop, "5102");
    ASSERT_TRUE(item.ibscbs);
    // On a base of 100.00, the rate of 0.1000% gives 0.10 and the rate of 0.9000% gives 0.90; the
    // pair between them is zero.
    const dominio::GrupoIbsCbs esperado{"000", "000001", 10'000, 1'000, 10, 0, 0, 9'000, 90};
    EXPECT_EQ(*item.ibscbs, esperado);

    // The same document wrapped with its protocol, with byte-order marks before it.
    n.com_protocolo = true;
    const auto embrulhada = ler_nota_fiscal("\xEF\xBB\xBF\xEF\xBB\xBF" + xml_nfe(n));
    ASSERT_TRUE(embrulhada.ok()) << exibir_erro_leitura(embrulhada.erro());
    EXPECT_EQ(embrulhada->chave, n.chave());
}

// Each case changes the valid NF-e and names the sentence it must get ("ok": read).
TEST(LerNfe, RecusasECasosDeBorda) {
    struct Caso {
        const char* nome;
        std::function<void(NfeTeste&)> mudar;
        std::string esperado;
    };
    // Replaces the whole tax block of the first item, so a case writes only the elements it needs.
    auto item_com = [](NfeTeste& n, const std::string& imposto) { n.itens[0].imposto = imposto; };
    // Dates are checked against the calendar, so 29 February passes in 2028 and fails in 2026. In
    // the case of the split character, "é" takes bytes 10 and 11, so cutting the date after ten
    // bytes would fall inside it. A time without an offset is accepted, but a date without a time
    // is not.
    const std::vector<Caso> casos = {
        {"NFC-e sem destinatário",
         [](NfeTeste& n) {
             // id isn't fixed here, so the key follows the new model and still agrees with the
             // note.
             n.modelo = 65;
             n.destinatario.reset();
         },
         "ok"},
        {"modelo 57", [](NfeTeste& n) { n.modelo = 57; }, kModelo},
        {"modelo 300",
         [](NfeTeste& n) {
             // The key is fixed while the model is still 55, so it also disagrees with the note.
             // The expected sentence shows that the model is checked before the key is compared.
             n.id = "NFe" + n.chave();
             n.modelo = 300;
         },
         kModelo},
        {"CNPJ da chave difere",
         [](NfeTeste& n) {
             // Fixing id first keeps the old CNPJ in the key; set afterwards, the key would follow
             // the new one and nothing would differ.
             n.id = "NFe" + n.chave();
             n.emitente = "11222333000262";
         },
         kChaveNaoConfere},
        {"série 1 com 002 na chave",
         [](NfeTeste& n) {
             // Goes through series 2 just to obtain a key that contains it, then returns to 1.
             n.serie = 2;
             n.id = "NFe" + n.chave();
             n.serie = 1;
         },
         kChaveNaoConfere},
        {"emitente CPF não comparado",
         [](NfeTeste& n) {
             // The key still carries the CNPJ and the note now gives a CPF. For an issuer with a
             // CPF this part of the key isn't compared, so the note is read.
             n.id = "NFe" + n.chave();
             n.emitente = "52998224725";
             n.emitente_cpf = true;
         },
         "ok"},
        {"sem dígito certo", [](NfeTeste& n) { n.id = "NFe" + n.chave().substr(0, 43) + "X"; },
         kChaveNaoConfere},
        {"só a data", [](NfeTeste& n) { n.dh_emi = "2026-03-10"; },
         invalido("data de emissão inválida")},
        {"data e hora sem fuso", [](NfeTeste& n) { n.dh_emi = "2026-03-10T10:00:00"; }, "ok"},
        {"data em outro formato", [](NfeTeste& n) { n.dh_emi = "15/01/2026 10:00:00"; },
         invalido("data de emissão inválida")},
        {"mês 25", [](NfeTeste& n) { n.dh_emi = "2026-25-01T10:00:00-03:00"; },
         invalido("data de emissão inválida")},
        {"mês 13", [](NfeTeste& n) { n.dh_emi = "2026-13-01T10:00:00-03:00"; },
         invalido("data de emissão inválida")},
        {"mês 00", [](NfeTeste& n) { n.dh_emi = "2026-00-01T10:00:00-03:00"; },
         invalido("data de emissão inválida")},
        {"31 de abril", [](NfeTeste& n) { n.dh_emi = "2026-04-31T10:00:00-03:00"; },
         invalido("data de emissão inválida")},
        {"29 de fevereiro fora do bissexto",
         [](NfeTeste& n) { n.dh_emi = "2026-02-29T10:00:00-03:00"; },
         invalido("data de emissão inválida")},
        {"29 de fevereiro no bissexto", [](NfeTeste& n) { n.dh_emi = "2028-02-29T10:00:00-03:00"; },
         "ok"},
        {"dia 00", [](NfeTeste& n) { n.dh_emi = "2026-03-00T10:00:00-03:00"; },
         invalido("data de emissão inválida")},
        {"sinal no lugar do ano", [](NfeTeste& n) { n.dh_emi = "+026-03-10T10:00:00-03:00"; },
         invalido("data de emissão inválida")},
        {"décimo byte parte um caractere", [](NfeTeste& n) { n.dh_emi = "2026-03-1é:00:00:00"; },
         invalido("data de emissão inválida")},
        {"cMunFGIBS de 6 dígitos vence cMunFG",
         [](NfeTeste& n) {
             // The first element wins even when its code is too short: there is no falling back to
             // the valid cMunFG beside it.
             n.ide_municipio = "<cMunFGIBS>350950</cMunFGIBS><cMunFG>3509502</cMunFG>";
         },
         invalido("município do fato gerador não informado")},
        {"sem município no ide usa o do endereço", [](NfeTeste& n) { n.ide_municipio = ""; }, "ok"},
        {"sem município nenhum",
         [](NfeTeste& n) {
             // Both sources have to be removed, since the case before shows that the issuer's
             // address is used when ide has no municipality.
             n.ide_municipio = "";
             n.ender_emit = "<enderEmit><UF>SP</UF></enderEmit>";
         },
         invalido("município do fato gerador não informado")},
        {"sem vNF", [](NfeTeste& n) { n.v_nf = " "; }, invalido("campo <vNF> não encontrado")},
        {"vNF com vírgula", [](NfeTeste& n) { n.v_nf = "100,00"; },
         invalido("número inválido: 100,00")},
        {"nItem não numérico", [](NfeTeste& n) { n.itens[0].n_item = "a"; },
         invalido("item sem número")},
        {"item repetido", [](NfeTeste& n) { n.itens.push_back(n.itens[0]); },
         invalido("item repetido")},
        {"sem itens", [](NfeTeste& n) { n.itens.clear(); }, invalido("nota sem itens")},
        {"CST de 4 dígitos",
         [&](NfeTeste& n) {
             // The block is otherwise complete, so the fourth digit of the CST is the only thing
             // to refuse.
             item_com(n,
                      "<imposto><IBSCBS><CST>0000</CST><cClassTrib>000001</cClassTrib>"
                      "</IBSCBS></imposto>");
         },
         invalido("CST do IBS/CBS inválido")},
        {"cClassTrib de 5 dígitos",
         [&](NfeTeste& n) {
             item_com(n,
                      "<imposto><IBSCBS><CST>000</CST><cClassTrib>00001</cClassTrib>"
                      "</IBSCBS></imposto>");
         },
         invalido("cClassTrib inválido")},
        {"taxa inválida",
         [&](NfeTeste& n) {
             // A negative rate is refused with the same sentence as any other bad number, and
             // refuses the whole note rather than just this item's group.
             item_com(n,
                      "<imposto><IBSCBS><CST>000</CST><cClassTrib>000001</cClassTrib>"
                      "<gIBSCBS><gCBS><pCBS>-0.9</pCBS></gCBS></gIBSCBS></IBSCBS></imposto>");
         },
         invalido("número inválido: -0.9")},
        {"CRT não numérico", [](NfeTeste& n) { n.crt = "X"; }, "ok"},
        {"infNFe fora do espaço de nomes",
         [](NfeTeste& n) { n.id = "NFe" + n.chave() + "\" xmlns=\"urn:outro"; },
         invalido("não achei <infNFe> nem <infNFSe>")},
    };
    for (const auto& c : casos) {
        // A new valid note for each case, so that no change carries over to the next. The last
        // case relies on id being written as it is: its text closes the attribute and adds an
        // xmlns, which moves infNFe to another namespace.
        NfeTeste n;
        c.mudar(n);
        EXPECT_EQ(motivo(xml_nfe(n)), c.esperado) << c.nome;
    }
}

TEST(LerNfe, LimitesDeTamanhoItensEDoctype) {
    NfeTeste n;
    n.itens.clear();
    // 990 is the largest number of items accepted. They carry no tax block, and the reading must
    // leave ibscbs empty instead of refusing them.
    for (int i = 1; i <= 990; ++i) {
        testes::ItemNfeTeste item;
        item.n_item = std::to_string(i);
        item.imposto.reset();
        n.itens.push_back(item);
    }
    const auto novecentos = ler_nota_fiscal(xml_nfe(n));
    ASSERT_TRUE(novecentos.ok());
    EXPECT_EQ(novecentos->itens.size(), 990u);
    EXPECT_FALSE(novecentos->itens[0].ibscbs);
    n.itens.push_back(n.itens.back());
    // The copied item gets its own number; otherwise the note would be refused for a repeated item
    // and the limit wouldn't be tested.
    n.itens.back().n_item = "991";
    EXPECT_EQ(motivo(xml_nfe(n)), invalido("nota com itens demais"));

    // Exactly 5 MiB is parsed (padded with a comment); one byte more is refused unread.
    const std::string base = xml_nfe(NfeTeste{});
    // The 7 taken off are the four characters that open the comment and the three that close it,
    // so the text ends up exactly at the limit.
    std::string cheio =
        base + "<!--" + std::string(kTamanhoMaximoXml - base.size() - 7, 'x') + "-->";
    ASSERT_EQ(cheio.size(), kTamanhoMaximoXml);
    EXPECT_EQ(motivo(cheio), "ok");
    EXPECT_EQ(motivo(cheio + " "), "Arquivo grande demais (máximo de 5 MB).");

    // Cutting the first 38 characters removes the XML declaration, which may only stand at the
    // very start. The DOCTYPE is then well placed, and is refused for being there at all.
    EXPECT_EQ(motivo("<!DOCTYPE NFe>" + xml_nfe(NfeTeste{}).substr(38)),
              invalido("XML malformado"));
    EXPECT_EQ(motivo("não é xml"), invalido("XML malformado"));
}

// A file of nested elements is refused at the nesting bound, read in time linear in its size
// (100,000 levels, 1.7 MB, used to hold a worker for two minutes); a real note nests far less.
TEST(LerNfe, AninhamentoProfundoEhMalformado) {
    // The elements are balanced and the 1.7 MB are under the size limit, so only the depth can
    // cause the refusal.
    std::string profundo;
    for (int i = 0; i < 100'000; ++i)
        profundo += "<infNFe>";
    for (int i = 0; i < 100'000; ++i)
        profundo += "</infNFe>";
    EXPECT_EQ(motivo(profundo), invalido("XML malformado"));
    // A note inside 40 levels of wrapping elements is still found and read.
    std::string embrulhada = xml_nfe(NfeTeste{}).substr(38);  // without the declaration
    // Each turn wraps the whole text once more, so the note ends up below 40 elements that the
    // reader doesn't know and has to look through.
    for (int i = 0; i < 40; ++i)
        embrulhada = "<w>" + embrulhada + "</w>";
    EXPECT_EQ(motivo(embrulhada), "ok");
}

TEST(LerNfse, CamposDeUmaNotaCompleta) {
    NfseTeste n;
    const auto lida = ler_nota_fiscal(xml_nfse(n));
    ASSERT_TRUE(lida.ok()) << exibir_erro_leitura(lida.erro());
    const dominio::NotaFiscal& nota = *lida;
    EXPECT_EQ(nota.chave, n.chave());
    // The key of an NFS-e has 50 digits, against the 44 of an NF-e.
    EXPECT_EQ(nota.chave.size(), 50u);
    // Zero stands for an NFS-e, which has no model number.
    EXPECT_EQ(nota.modelo, 0);
    EXPECT_EQ(nota.numero, 45u);
    EXPECT_EQ(nota.serie, 900u);
    EXPECT_EQ(nota.emitida_em, "2026-03-05T09:30:00-03:00");
    // Unlike in the NF-e above, this date is not the emission date: it falls four days earlier, at
    // midnight, and the month in competencia is the same for both.
    EXPECT_EQ(nota.fato_gerador, "2026-03-01T00:00:00-03:00");
    EXPECT_EQ(nota.competencia, "2026-03");
    EXPECT_EQ(nota.emitente_doc, "11222333000181");
    EXPECT_EQ(nota.destinatario_doc, "11444777000161");
    EXPECT_EQ(nota.destinatario_nome, "Tomador de Teste Ltda");
    EXPECT_EQ(nota.municipio, "3509502");
    EXPECT_EQ(nota.uf, "SP");
    EXPECT_EQ(nota.crt, 3);
    EXPECT_FALSE(nota.ibscbs_regular);
    EXPECT_EQ(nota.valor_total, 150'000);
    // An NFS-e describes one service, so it gives a single item, numbered 1, whose value is the
    // note's total.
    ASSERT_EQ(nota.itens.size(), 1u);
    const auto& item = nota.itens[0];
    EXPECT_EQ(item.numero, 1u);
    EXPECT_EQ(item.valor, 150'000);
    EXPECT_EQ(item.descricao, "Serviço de teste");
    EXPECT_EQ(item.nbs, "115011000");
    EXPECT_EQ(item.ctribnac, "010101");
    // On a base of 1,500.00, the rate of 0.1000% gives 1.50 and the rate of 0.9000% gives 13.50.
    const dominio::GrupoIbsCbs esperado{"000", "000001", 150'000, 1'000, 150, 0, 0, 9'000, 1'350};
    EXPECT_EQ(item.ibscbs, esperado);
}

TEST(LerNfse, RecusasECasosDeBorda) {
    struct Caso {
        const char* nome;
        std::function<void(NfseTeste&)> mudar;
        std::function<void(const dominio::NotaFiscal&)> conferir;  // when read
        std::string esperado;
    };
    // For cases where the sentence says it all. It has to be a real function, since calling an
    // empty std::function throws.
    const auto nada = [](const dominio::NotaFiscal&) {};
    // In the key cases, the NFS prefix may be missing but is removed only once, and what remains
    // must have exactly 50 digits: 49, 51 or a second prefix are refused as a key that doesn't
    // match.
    const std::vector<Caso> casos = {
        {"chave de 49", [](NfseTeste& n) { n.id = "NFS" + n.chave().substr(1); }, nada,
         kChaveNaoConfere},
        {"chave de 51", [](NfseTeste& n) { n.id = "NFS" + n.chave() + "1"; }, nada,
         kChaveNaoConfere},
        {"Id sem o prefixo NFS", [](NfseTeste& n) { n.id = n.chave(); }, nada, "ok"},
        {"NFS repetido", [](NfseTeste& n) { n.id = "NFSNFS" + n.chave(); }, nada, kChaveNaoConfere},
        {"prestador CPF com zeros na chave",
         [](NfseTeste& n) {
             // A CPF has 11 digits and its place in the key has 14, so chave() puts three zeros
             // before it. The issuer's document in the note keeps its 11 digits.
             n.emitente = "52998224725";
             n.prestador = "52998224725";
         },
         [](const dominio::NotaFiscal& nota) {
             EXPECT_EQ(nota.chave.substr(9, 14), "00052998224725");
             EXPECT_EQ(nota.emitente_doc, "52998224725");
         },
         "ok"},
        {"CPF sem zeros na chave",
         [](NfseTeste& n) {
             n.emitente = "52998224725";
             // The zeros come after the CPF instead of before it. The parts still add up to 50
             // digits, 9 + 11 + 3 + 13 + 14, so the length passes and the comparison of the
             // document has to refuse it.
             n.id = "NFS350950221" + std::string("52998224725") + "000" + "0000000000045" +
                    "12345678901234";
         },
         nada, kChaveNaoConfere},
        {"número com zeros à esquerda na chave só", [](NfseTeste&) {}, nada, "ok"},
        {"tpEmit 1 sem prestador identificado",
         [](NfseTeste& n) {
             // With no provider identified, the document and name come from the note's own issuer,
             // because here the issuer is the provider.
             n.prestador.reset();
             n.prestador_nome.reset();
         },
         [](const dominio::NotaFiscal& nota) {
             EXPECT_EQ(nota.emitente_doc, "11222333000181");
             EXPECT_EQ(nota.emitente_nome, "Prestador de Teste Ltda");
         },
         "ok"},
        {"tpEmit 2 sem prestador identificado",
         [](NfseTeste& n) {
             // The same gap, but tpEmit says that someone else issued the note. Taking the
             // issuer's data would name the wrong provider, so both fields stay empty and the note
             // is still read.
             n.prestador.reset();
             n.prestador_nome.reset();
             n.tp_emit = "2";
         },
         [](const dominio::NotaFiscal& nota) {
             EXPECT_EQ(nota.emitente_doc, "");
             EXPECT_EQ(nota.emitente_nome, "");
         },
         "ok"},
        {"emit com CNPJ de 13", [](NfseTeste& n) { n.emitente = "1122233300018"; }, nada,
         invalido("emitente sem CNPJ/CPF")},
        {"tomador com CPF de 10", [](NfseTeste& n) { n.tomador = "5299822472"; },
         [](const dominio::NotaFiscal& nota) { EXPECT_FALSE(nota.destinatario_doc); }, "ok"},
        {"competência com mês de um dígito", [](NfseTeste& n) { n.d_compet = "2026-3-01"; }, nada,
         invalido("data de competência inválida")},
        {"competência com mês 13", [](NfseTeste& n) { n.d_compet = "2026-13-10"; }, nada,
         invalido("data de competência inválida")},
        {"competência com mês 00", [](NfseTeste& n) { n.d_compet = "2026-00-10"; }, nada,
         invalido("data de competência inválida")},
        {"competência em 30 de fevereiro", [](NfseTeste& n) { n.d_compet = "2028-02-30"; }, nada,
         invalido("data de competência inválida")},
        {"competência no último dia do mês", [](NfseTeste& n) { n.d_compet = "2026-04-30"; },
         [](const dominio::NotaFiscal& nota) { EXPECT_EQ(nota.competencia, "2026-04"); }, "ok"},
        {"emissão com mês 13", [](NfseTeste& n) { n.dh_emi = "2026-13-05T09:30:00-03:00"; }, nada,
         invalido("data de emissão inválida")},
        {"competência com mês 25", [](NfseTeste& n) { n.d_compet = "2026-25-01"; }, nada,
         invalido("data de competência inválida")},
        {"cLocalidadeIncid decide",
         [](NfseTeste& n) {
             // This municipality replaces the one given elsewhere in the note, and the state
             // follows it: codes that start with 33 belong to RJ, and those with 35 to SP.
             n.ibscbs_nfse = "<IBSCBS><cLocalidadeIncid>3304557</cLocalidadeIncid></IBSCBS>";
         },
         [](const dominio::NotaFiscal& nota) {
             EXPECT_EQ(nota.municipio, "3304557");
             EXPECT_EQ(nota.uf, "RJ");
             EXPECT_EQ(nota.itens[0].ibscbs->v_cbs, 0);  // issued layer without totCIBS
             EXPECT_EQ(nota.itens[0].ibscbs->p_cbs, 0);
         },
         "ok"},
        {"município começando por 00",
         [](NfseTeste& n) { n.municipio = "<cLocIncid>0012345</cLocIncid>"; }, nada,
         invalido("código de município inválido")},
        {"sem grupo declarado", [](NfseTeste& n) { n.ibscbs_dps = ""; },
         [](const dominio::NotaFiscal& nota) { EXPECT_FALSE(nota.itens[0].ibscbs); }, "ok"},
        {"trib sem CST nem gIBSCBS",
         [](NfseTeste& n) { n.ibscbs_dps = "<IBSCBS><valores><trib/></valores></IBSCBS>"; }, nada,
         invalido("grupo IBSCBS sem CST")},
        {"opSimpNac 2 e regime regular",
         [](NfseTeste& n) {
             // The two elements are read together: the first decides crt and the second turns
             // ibscbs_regular on. A value of opSimpNac that isn't known, like the 5 in the next
             // case, leaves crt empty without refusing the note.
             n.reg_trib =
                 "<regTrib><opSimpNac>2</opSimpNac><regApIBSCBSSN>3</regApIBSCBSSN>"
                 "</regTrib>";
         },
         [](const dominio::NotaFiscal& nota) {
             EXPECT_EQ(nota.crt, 4);
             EXPECT_TRUE(nota.ibscbs_regular);
         },
         "ok"},
        {"opSimpNac 5",
         [](NfseTeste& n) { n.reg_trib = "<regTrib><opSimpNac>5</opSimpNac></regTrib>"; },
         [](const dominio::NotaFiscal& nota) { EXPECT_FALSE(nota.crt); }, "ok"},
        {"sem valores", [](NfseTeste& n) { n.v_serv = ""; }, nada,
         invalido("campo <vServ> não encontrado")},
        {"ambos os elementos: lida como NFS-e",
         [](NfseTeste& n) {
             // Puts an element of the NF-e namespace inside a valid NFS-e, so both kinds are found
             // in the same file and the NFS-e must win.
             n.c_serv_extra = "<infNFe xmlns=\"http://www.portalfiscal.inf.br/nfe\"/>";
         },
         nada, "ok"},
    };
    for (const auto& c : casos) {
        NfseTeste n;
        c.mudar(n);
        const std::string xml = xml_nfse(n);
        EXPECT_EQ(motivo(xml), c.esperado) << c.nome;
        // conferir looks at the fields, so it only makes sense for notes that are expected to be
        // read.
        if (c.esperado == "ok") {
            // Read a second time because motivo returns only the sentence. If this fails, the
            // comparison above has already reported it, and the test goes on to the next case.
            const auto lida = ler_nota_fiscal(xml);
            if (lida.ok()) c.conferir(*lida);
        }
    }
}

}  // namespace
}  // namespace quorvel::integracoes
