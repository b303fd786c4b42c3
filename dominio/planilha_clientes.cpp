/*
 * Reads a delimited text of clients and sorts its lines into accepted clients and refused lines
 * with a reason. ler_planilha takes the header first, picks the delimiter from it and maps each
 * column to a field of ClienteEntrada through the synonym table. Each later line is then split by
 * dividir_linha, copied into a form by column position and passed to validar_cliente. Problems
 * with the file as a whole return an ErroPlanilha and no clients, while a problem in one line
 * refuses that line and reading goes on.
 */
#include "dominio/planilha_clientes.hpp"

#include <array>
#include <optional>
#include <unordered_set>
#include <utility>

#include "dominio/texto.hpp"

namespace quorvel::dominio {

namespace {

// What a column fills. The optional texts name their member of the form.
enum class Coluna {
    ignorada,
    documento,
    razao_social,
    regime,
    anexo_simples,
    texto,
};

// The member pointer is set just for Coluna::texto and stays null for the other kinds, so it may
// be dereferenced only in that case. The default value stands for a column to ignore.
struct MapaColuna {
    Coluna coluna = Coluna::ignorada;
    std::optional<std::string> ClienteEntrada::*texto = nullptr;
};

struct Sinonimo {
    std::string_view nome;
    MapaColuna mapa;
};

// Sets the kind and the member together, so a text column cannot be listed without its target.
constexpr MapaColuna de_texto(std::optional<std::string> ClienteEntrada::*membro) {
    return {Coluna::texto, membro};
}

using E = ClienteEntrada;

// Names must be written as normalizar_cabecalho returns them, in lower-case letters and digits
// without accents, spaces or signs; an entry in any other form would never match.
const Sinonimo kSinonimos[] = {
    {"documento", {Coluna::documento}},
    {"cpf", {Coluna::documento}},
    {"cnpj", {Coluna::documento}},
    {"cpfcnpj", {Coluna::documento}},
    {"cnpjcpf", {Coluna::documento}},
    {"cnpjoucpf", {Coluna::documento}},
    {"razaosocial", {Coluna::razao_social}},
    {"razao", {Coluna::razao_social}},
    {"nomeempresarial", {Coluna::razao_social}},
    {"empresa", {Coluna::razao_social}},
    {"nome", {Coluna::razao_social}},
    {"nomefantasia", de_texto(&E::nome_fantasia)},
    {"fantasia", de_texto(&E::nome_fantasia)},
    {"regime", {Coluna::regime}},
    {"tributacao", {Coluna::regime}},
    {"regimedetributacao", {Coluna::regime}},
    {"regimetributario", {Coluna::regime}},
    {"anexo", {Coluna::anexo_simples}},
    {"anexosimples", {Coluna::anexo_simples}},
    {"anexodosimples", {Coluna::anexo_simples}},
    {"cnae", de_texto(&E::cnae)},
    {"cnaeprincipal", de_texto(&E::cnae)},
    {"atividade", de_texto(&E::cnae)},
    {"inscricaoestadual", de_texto(&E::inscricao_estadual)},
    {"ie", de_texto(&E::inscricao_estadual)},
    {"inscricaomunicipal", de_texto(&E::inscricao_municipal)},
    {"im", de_texto(&E::inscricao_municipal)},
    {"cep", de_texto(&E::cep)},
    {"logradouro", de_texto(&E::logradouro)},
    {"endereco", de_texto(&E::logradouro)},
    {"rua", de_texto(&E::logradouro)},
    {"numero", de_texto(&E::numero)},
    {"nro", de_texto(&E::numero)},
    {"complemento", de_texto(&E::complemento)},
    {"bairro", de_texto(&E::bairro)},
    {"municipio", de_texto(&E::municipio)},
    {"cidade", de_texto(&E::municipio)},
    {"uf", de_texto(&E::uf)},
    {"estado", de_texto(&E::uf)},
    {"codigoibge", de_texto(&E::codigo_ibge)},
    {"codmunicipio", de_texto(&E::codigo_ibge)},
    {"ibge", de_texto(&E::codigo_ibge)},
    {"email", de_texto(&E::email)},
    {"telefone", de_texto(&E::telefone)},
    {"fone", de_texto(&E::telefone)},
    {"celular", de_texto(&E::telefone)},
    {"whatsapp", de_texto(&E::telefone)},
    {"contato", de_texto(&E::contato)},
    {"socio", de_texto(&E::contato)},
    {"responsavelnaempresa", de_texto(&E::contato)},
    {"inicio", de_texto(&E::inicio_atendimento)},
    {"iniciodoatendimento", de_texto(&E::inicio_atendimento)},
    {"clientedesde", de_texto(&E::inicio_atendimento)},
    {"datainicio", de_texto(&E::inicio_atendimento)},
    {"observacoes", de_texto(&E::observacoes)},
    {"observacao", de_texto(&E::observacoes)},
    {"obs", de_texto(&E::observacoes)},
};

// "Razão Social" becomes "razaosocial" and maps to razao_social. A header with no synonym gives
// the default map, so unknown columns do no harm.
MapaColuna mapear(std::string_view cabecalho) {
    const std::string nome = normalizar_cabecalho(cabecalho);
    for (const auto& s : kSinonimos)
        if (s.nome == nome) return s.mapa;
    return {};
}

// A row of empty cells such as ";;;" counts as blank too, so it is neither refused nor counted
// towards the line limit.
bool e_branca(std::string_view linha, char delimitador) {
    for (char32_t c : caracteres(linha)) {
        if (c != static_cast<char32_t>(delimitador) && !e_espaco_branco(c)) return false;
    }
    return true;
}

// The annex written as 1 to 5 or I to V, with or without the word "anexo".
enum class Anexo { vazio, valor, invalido };
// Normalising first lets "Anexo III", "anexo-3" and "iii" all give 3. A cell with nothing left,
// such as "Anexo" or "-", is empty rather than wrong, while "6" is invalid. The number means
// something only when the first member is Anexo::valor.
std::pair<Anexo, std::uint8_t> ler_anexo(std::string_view celula) {
    const std::string normal = normalizar_cabecalho(celula);
    std::string resto;
    constexpr std::string_view palavra = "anexo";
    for (std::size_t i = 0; i < normal.size();) {
        // compare() shortens the range at the end of the string, so no separate length check is
        // needed.
        if (normal.compare(i, palavra.size(), palavra) == 0) {
            i += palavra.size();
        } else {
            resto += normal[i++];
        }
    }
    if (resto.empty()) return {Anexo::vazio, 0};
    constexpr std::array<std::pair<std::string_view, std::string_view>, 5> nomes = {{
        {"1", "i"},
        {"2", "ii"},
        {"3", "iii"},
        {"4", "iv"},
        {"5", "v"},
    }};
    for (std::size_t i = 0; i < nomes.size(); ++i) {
        if (resto == nomes[i].first || resto == nomes[i].second)
            return {Anexo::valor, static_cast<std::uint8_t>(i + 1)};
    }
    return {Anexo::invalido, 0};
}

std::string entre_aspas(std::string_view texto) {
    std::string saida = "\"";
    saida.append(texto);
    saida += '"';
    return saida;
}

}  // namespace

// Gives headers and annex cells one comparable form: "CNPJ/CPF" becomes "cnpjcpf". Accents are
// removed before the filter, which would otherwise drop the whole letter and turn "razão" into
// "razo".
std::string normalizar_cabecalho(std::string_view texto) {
    std::string saida;
    for (char32_t c : caracteres(minusculas(texto))) {
        c = letra_sem_acento(c, Acentos::portugues);
        if ((c >= U'a' && c <= U'z') || (c >= U'0' && c <= U'9')) saida += static_cast<char>(c);
    }
    return saida;
}

// Splits on delimiters outside quotes, so n of them give n + 1 cells and an empty line gives one
// empty cell. With ';' the line a;"b;c";"d ""e""" gives a, then b;c, then d "e". Cells are not
// trimmed here.
std::vector<std::string> dividir_linha(std::string_view linha, char delimitador) {
    std::vector<std::string> celulas;
    std::string atual;
    bool entre = false;
    for (std::size_t i = 0; i < linha.size(); ++i) {
        const char c = linha[i];
        if (c == '"') {
            if (!entre) {
                entre = true;
            } else if (i + 1 < linha.size() && linha[i + 1] == '"') {
                atual += '"';
                ++i;
            } else {
                entre = false;
            }
        } else if (c == delimitador && !entre) {
            celulas.push_back(std::move(atual));
            // A moved-from string has an unspecified value, so it is cleared before the next cell
            // is built.
            atual.clear();
        } else {
            atual += c;
        }
    }
    // The last cell has no delimiter after it and is added here, even when empty.
    celulas.push_back(std::move(atual));
    return celulas;
}

Resultado<PlanilhaLida, ErroPlanilha> ler_planilha(std::string_view texto) {
    using Tipo = ErroPlanilha::Tipo;
    // Checked before any parsing, so an oversized text costs no more than this comparison.
    if (texto.size() > kLimiteBytesPlanilha) return falha_de(ErroPlanilha{Tipo::ArquivoGrande, {}});

    constexpr std::string_view marca = "\xEF\xBB\xBF";
    // Byte-order marks would otherwise stick to the first header. The loop also removes repeated
    // ones.
    while (texto.starts_with(marca))
        texto.remove_prefix(marca.size());
    if (texto.empty()) return falha_de(ErroPlanilha{Tipo::ArquivoVazio, {}});

    // The next line of the text, without its end; false once the text is used up.
    std::size_t posicao = 0;
    // Hands out views into texto without copying. A final line break adds no empty line: "a\nb\n"
    // gives two lines. The '\r' of a Windows line end is dropped with its '\n'.
    auto proxima_linha = [&](std::string_view& linha) {
        if (posicao >= texto.size()) return false;
        const auto fim = texto.find('\n', posicao);
        if (fim == std::string_view::npos) {
            linha = texto.substr(posicao);
            posicao = texto.size();
        } else {
            linha = texto.substr(posicao, fim - posicao);
            if (linha.ends_with('\r')) linha.remove_suffix(1);
            posicao = fim + 1;
        }
        return true;
    };

    std::string_view cabecalho;
    // The result can be ignored because the text is not empty here, so there is a first line,
    // though it may be blank.
    proxima_linha(cabecalho);
    std::size_t pontos_e_virgulas = 0, virgulas = 0;
    for (char c : cabecalho) {
        if (c == ';') ++pontos_e_virgulas;
        if (c == ',') ++virgulas;
    }
    // The comma must be strictly more frequent in the header; a tie, including none of either,
    // falls to ';'. "CNPJ;Regime;Cidade, UF" counts 2 to 1 and gives ';'.
    const char delimitador = virgulas > pontos_e_virgulas ? ',' : ';';

    std::vector<MapaColuna> colunas;
    // Ignored columns keep their place in the vector, because cells are matched to columns by
    // index.
    for (const std::string& celula : dividir_linha(cabecalho, delimitador))
        colunas.push_back(mapear(celula));

    constexpr std::array<std::pair<Coluna, std::string_view>, 3> exigidas = {{
        {Coluna::documento, "CNPJ/CPF"},
        {Coluna::razao_social, "Razão social"},
        {Coluna::regime, "Regime"},
    }};
    // Gathers every missing column before failing, so one message names them all, as in "CNPJ/CPF,
    // Regime".
    std::string faltando;
    for (const auto& [coluna, rotulo] : exigidas) {
        bool achou = false;
        for (const auto& mapa : colunas)
            achou = achou || mapa.coluna == coluna;
        if (achou) continue;
        if (!faltando.empty()) faltando += ", ";
        faltando.append(rotulo);
    }
    if (!faltando.empty()) return falha_de(ErroPlanilha{Tipo::ColunasFaltando, faltando});

    PlanilhaLida lida;
    std::unordered_set<std::string> vistos;
    // Starts at 1 for the header and also advances on blank lines, so the number reported is the
    // line's place in the file. contadas counts the non-blank lines instead.
    std::uint64_t numero = 1;
    std::size_t contadas = 0;
    std::string_view linha;
    while (proxima_linha(linha)) {
        ++numero;
        if (e_branca(linha, delimitador)) continue;
        // Passing the limit drops the whole result, including lines already accepted, so no partly
        // read sheet is returned.
        if (++contadas > kLimiteLinhasPlanilha)
            return falha_de(ErroPlanilha{Tipo::LinhasDemais, {}});

        const std::vector<std::string> celulas = dividir_linha(linha, delimitador);
        ClienteEntrada entrada;
        std::optional<std::string> erro_linha;
        // Rows may be shorter or longer than the header: missing cells leave their fields at the
        // default and extra cells are not read.
        const std::size_t pares = std::min(celulas.size(), colunas.size());
        for (std::size_t i = 0; i < pares; ++i) {
            const MapaColuna& mapa = colunas[i];
            if (mapa.coluna == Coluna::ignorada) continue;
            std::string valor = aparar(celulas[i]);
            switch (mapa.coluna) {
                case Coluna::documento:
                    entrada.documento = std::move(valor);
                    break;
                case Coluna::razao_social:
                    entrada.razao_social = std::move(valor);
                    break;
                case Coluna::texto:
                    // An empty cell becomes an absent value, not an empty string.
                    if (valor.empty()) {
                        (entrada.*mapa.texto).reset();
                    } else {
                        entrada.*mapa.texto = std::move(valor);
                    }
                    break;
                case Coluna::regime:
                    // An empty regime is not reported as unrecognised; the field stays as it was
                    // and validar_cliente judges the form.
                    if (valor.empty()) break;
                    if (auto regime = regime_de_texto_livre(valor)) {
                        entrada.regime = regime;
                    } else {
                        // The loop goes on after an error, so when the regime and the annex are
                        // both bad the message of the column further right is the one kept.
                        erro_linha = "regime " + entre_aspas(valor) + " não reconhecido";
                    }
                    break;
                case Coluna::anexo_simples: {
                    const auto [tipo, anexo] = ler_anexo(valor);
                    if (tipo == Anexo::invalido) {
                        erro_linha = "anexo " + entre_aspas(valor) + " não reconhecido (use I a V)";
                    } else if (tipo == Anexo::vazio) {
                        entrada.anexo_simples.reset();
                    } else {
                        entrada.anexo_simples = anexo;
                    }
                    break;
                }
                case Coluna::ignorada:
                    break;
            }
        }

        // Comes before validation, so the refusal quotes the cell as typed instead of an error
        // caused by the field left unset.
        if (erro_linha) {
            lida.recusados.push_back(
                {numero, std::move(entrada.documento), std::move(*erro_linha)});
            continue;
        }
        // Copied because the form is moved into validar_cliente, and a refusal must still show the
        // document as typed.
        std::string documento = entrada.documento;
        auto cliente = validar_cliente(std::move(entrada));
        if (!cliente) {
            lida.recusados.push_back(
                {numero, std::move(documento), exibir_erro_cliente(cliente.erro())});
            continue;
        }
        // Compares the validated document, not the typed text. Since insertion follows validation,
        // a refused line does not claim its document: a correct line further down can still be
        // accepted, and of several valid ones the first wins.
        if (!vistos.insert(cliente->documento.texto()).second) {
            lida.recusados.push_back(
                {numero, std::move(documento), "CNPJ/CPF repetido na planilha"});
            continue;
        }
        lida.validos.push_back({numero, std::move(*cliente)});
    }
    // Reached with both lists empty when nothing but blank lines follows the header, which is
    // reported like an empty file.
    if (lida.validos.empty() && lida.recusados.empty())
        return falha_de(ErroPlanilha{Tipo::ArquivoVazio, {}});
    return lida;
}

std::string exibir_erro_planilha(const ErroPlanilha& erro) {
    using Tipo = ErroPlanilha::Tipo;
    switch (erro.tipo) {
        case Tipo::ArquivoVazio:
            return "Arquivo vazio.";
        case Tipo::ArquivoGrande:
            return "Arquivo grande demais (máximo de 5 MB).";
        case Tipo::LinhasDemais:
            return "A planilha passa de " + std::to_string(kLimiteLinhasPlanilha) +
                   " linhas. Divida em partes.";
        // Leaves the switch for the final return, the one message that uses erro.colunas.
        case Tipo::ColunasFaltando:
            break;
    }
    return "Não achei as colunas obrigatórias: " + erro.colunas +
           ". Confira o cabeçalho na primeira linha.";
}

}  // namespace quorvel::dominio
