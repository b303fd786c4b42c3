/*
 * Builds an in-memory database holding an invented accounting office, its team and its clients,
 * and separately shifts the state of obligations around a given day. The fill goes through the
 * same validation and write functions that clientes, loja and usuarios offer, except for the
 * office's remaining data and the members, which have their own statements here. Order matters:
 * members are written before clients, because each client names its responsible member by login
 * and the id is looked up at that moment. The first failure ends the fill and is returned in place
 * of the database. The date update inserts nothing: it works on the rows it finds in obrigacoes.
 */
#include "dados/demonstracao.hpp"

#include <cstdint>
#include <future>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "dados/clientes.hpp"
#include "dados/loja.hpp"
#include "dados/sqlite.hpp"
#include "dados/usuarios.hpp"
#include "dominio/clientes.hpp"
#include "dominio/texto.hpp"

namespace quorvel::dados {

namespace {

// ---- The data set ----

struct Escritorio {
    std::string_view nome;
    std::string_view razao_social;
    std::string_view cnpj;
    std::string_view telefone;
    std::string_view cep;
};

constexpr Escritorio kEscritorio = {"Contabilidade Horizonte",
                                    "Horizonte Serviços Contábeis Ltda (fictícia)",
                                    "27.415.839/0001-47", "(19) 3232-4100", "13015-100"};

// The password is plain text here; what reaches usuarios is the hash made from it.
struct Membro {
    std::string_view login;
    std::string_view nome;
    std::string_view perfil;
    std::string_view senha;
};

// The assistant, the analyst and the coordinator, in this order.
constexpr Membro kEquipe[] = {
    {"rafael", "Rafael Moreira", "operador", "6159"},
    {"juliana", "Juliana Prado", "fiscal", "9361"},
    {"marcos", "Marcos Teixeira", "gerente", "5724"},
};

// Who settles the obligations delivered before today: the analyst.
constexpr std::string_view kLoginQuemEntrega = "juliana";

// Limits in characters as counted by contar_caracteres, both ends accepted. The team's passwords
// have four characters, so raising the minimum to 5 would make the whole fill fail.
constexpr std::size_t kMinimoSenha = 4;
constexpr std::size_t kMaximoSenha = 64;

// Every client is active, in SP, served since the same day; empty texts are none.
struct ClienteDemo {
    std::string_view documento;
    std::string_view razao_social;
    std::string_view nome_fantasia;
    // Read through regime_de_texto_livre rather than stored as written here.
    std::string_view regime;
    std::uint8_t anexo_simples;  // 0: none
    std::string_view cnae;
    std::string_view responsavel;  // a member's login
    std::string_view municipio;
    std::string_view telefone;
};

constexpr std::string_view kUf = "SP";
constexpr std::string_view kInicioAtendimento = "2023-01-02";

// Inserted in this order. Documents must differ, since a second client with the same one is
// refused and stops the fill. A non-empty responsavel must be a login in kEquipe, or id_do_membro
// fails; two rows leave it empty, so there are also active clients without a responsible member.
constexpr ClienteDemo kClientes[] = {
    {"18.473.625/0001-36", "Panificadora Pão Dourado Ltda", "Pão Dourado", "simples_nacional", 1,
     "1091102", "marcos", "Campinas", "(19) 99812-3401"},
    {"29.641.857/0001-72", "Códice Sistemas Ltda", "Códice Software", "lucro_presumido", 0,
     "6201501", "juliana", "São Paulo", "(11) 98745-2210"},
    {"37.526.419/0001-91", "Autopeças Rota Certa Ltda", "Rota Certa Autopeças", "simples_nacional",
     1, "4530703", "juliana", "Campinas", "(19) 99633-7812"},
    {"41.859.362/0001-10", "Clínica Odontológica Sorriso Pleno Ltda", "Sorriso Pleno",
     "simples_hibrido", 3, "8630504", "marcos", "Valinhos", "(19) 99154-0937"},
    {"50.276.184/0001-95", "Distribuidora de Alimentos Vale Verde S.A.", "Vale Verde Alimentos",
     "lucro_real", 0, "4639701", "juliana", "Sumaré", "(19) 98870-4415"},
    {"61.384.927/0001-67", "Mercearia Dona Cida Ltda", "Mercearia Dona Cida", "simples_nacional", 1,
     "4712100", "rafael", "Hortolândia", "(19) 99271-6650"},
    {"72.841.653/0001-04", "Construtora Alicerce Forte Ltda", "Alicerce Forte", "lucro_presumido",
     0, "4120400", "marcos", "Campinas", "(19) 99408-1123"},
    {"84.710.536/0001-90", "Beatriz Lemos Design de Interiores", "Beatriz Lemos Interiores", "mei",
     0, "7410202", "rafael", "Vinhedo", "(19) 99527-8804"},
    {"95.163.728/0001-40", "Pet Shop Amigo Fiel Ltda", "Amigo Fiel Pet Shop", "simples_nacional", 1,
     "4789004", "", "Paulínia", "(19) 98163-2279"},
    {"16.357.294/0001-43", "Associação de Moradores do Jardim das Palmeiras", "", "imune_isenta", 0,
     "9430800", "rafael", "Campinas", "(19) 99745-3306"},
    {"23.681.547/0001-03", "Escola Pequenos Saberes Ltda", "Colégio Pequenos Saberes",
     "simples_nacional", 3, "8513900", "marcos", "Valinhos", "(19) 99382-5561"},
    {"34.972.615/0001-00", "Transportes Estrada Longa Ltda", "Estrada Longa Transportes",
     "lucro_presumido", 0, "4930202", "juliana", "Sumaré", "(19) 98926-7740"},
    {"45.826.173/0001-00", "Studio Corpo em Movimento Ltda", "Corpo em Movimento",
     "simples_nacional", 3, "9313100", "", "Campinas", "(19) 99618-0452"},
    {"R7.Q4M.2X9/0001-61", "Importadora Porto Atlântico S.A.", "Porto Atlântico", "lucro_real", 0,
     "4693100", "juliana", "São Paulo", "(11) 99304-8816"},
    {"274.839.160-87", "Helena Duarte Campos", "", "pessoa_fisica", 0, "", "rafael", "Campinas",
     "(19) 99812-3401"},
};

// ---- Statements ----

constexpr std::string_view kDadosLoja =
    "UPDATE loja SET razao_social = ?1, cnpj = ?2, telefone = ?3, cep = ?4 WHERE id = 1";

constexpr std::string_view kInserirMembro =
    "INSERT INTO usuarios (login, nome, perfil, senha_hash) VALUES (?1, ?2, ?3, ?4)";

// ?1 today, ?2 the login of who delivered.
constexpr std::string_view kEntregarVencidas = R"(
UPDATE obrigacoes SET situacao = 'entregue', entregue_em = vencimento || 'T12:00:00.000Z',
    baixado_por = ?2, protocolo = 'Recibo ' || id
WHERE vencimento < ?1 AND id % 4 <> 0)";

// ?1 today. Only a delivered obligation has a delivery moment.
constexpr std::string_view kIniciarAVencer = R"(
UPDATE obrigacoes SET situacao = 'em_andamento', entregue_em = NULL
WHERE vencimento >= ?1 AND id % 5 = 0)";

// ---- Filling ----

std::optional<std::string> ou_nada(std::string_view texto) {
    // The data set marks a missing text with "", while the client record uses an absent optional:
    // the association's empty trade name becomes nullopt, not an empty string.
    if (texto.empty()) return std::nullopt;
    return std::string(texto);
}

// The name takes its own validated route; the other four columns follow in an UPDATE of the row
// with id 1. An UPDATE creates no row, so that row must already exist for the data to be stored.
// The connection is taken only after gravar_nome_loja has returned, so this function does not hold
// one during that call.
Resultado<void, ErroDados> gravar_escritorio(Banco& banco) {
    auto nome = validar_nome_escritorio(kEscritorio.nome);
    if (!nome) return falha_de(ErroDados::invalido(exibir_erro_nome_escritorio(nome.erro())));
    if (auto gravado = gravar_nome_loja(banco, *nome); !gravado) return gravado;
    return consultar([&] {
        auto con = banco.conexao();
        con.preparar(kDadosLoja)
            .com(kEscritorio.razao_social, kEscritorio.cnpj, kEscritorio.telefone, kEscritorio.cep)
            .executar();
    });
}

// The password's hash, after the length rule of the data set.
Resultado<std::string, ErroDados> hash_do_membro(const Membro& membro) {
    // Counted in characters, not bytes, so an accented letter would not use up two places of the
    // limit.
    const std::size_t tamanho = dominio::contar_caracteres(membro.senha);
    if (tamanho < kMinimoSenha || tamanho > kMaximoSenha)
        return falha_de(ErroDados::invalido("a senha precisa ter de " +
                                            std::to_string(kMinimoSenha) + " a " +
                                            std::to_string(kMaximoSenha) + " caracteres"));
    return proteger_senha(membro.senha);
}

Resultado<void, ErroDados> gravar_membro(Banco& banco, const Membro& membro,
                                         const std::string& hash) {
    return consultar([&] {
        auto con = banco.conexao();
        con.preparar(kInserirMembro).com(membro.login, membro.nome, membro.perfil, hash).executar();
    });
}

// The id of the team member with that login; a member missing is a failure of the data set.
Resultado<std::int64_t, ErroDados> id_do_membro(Banco& banco, std::string_view login) {
    // Two layers to unwrap: the outer result says whether the lookup ran, the inner optional
    // whether the login exists. Hence the two checks before the double dereference.
    auto id = id_do_login(banco, login);
    if (!id) return id.falha();
    if (!*id)
        return falha_de(ErroDados::consulta("membro da equipe ausente: " + std::string(login)));
    return **id;
}

Resultado<void, ErroDados> gravar_cliente_demo(Banco& banco, const ClienteDemo& demo) {
    dominio::ClienteEntrada entrada;
    // With no login, responsavel_id stays unset and no lookup is made.
    if (!demo.responsavel.empty()) {
        auto responsavel = id_do_membro(banco, demo.responsavel);
        if (!responsavel) return responsavel.falha();
        entrada.responsavel_id = *responsavel;
    }
    entrada.documento = std::string(demo.documento);
    entrada.razao_social = std::string(demo.razao_social);
    entrada.nome_fantasia = ou_nada(demo.nome_fantasia);
    entrada.regime = dominio::regime_de_texto_livre(demo.regime);
    // 0 must not reach validation as a number; it leaves the field absent, while 1 or 3 is passed
    // on.
    if (demo.anexo_simples != 0) entrada.anexo_simples = demo.anexo_simples;
    entrada.cnae = ou_nada(demo.cnae);
    entrada.municipio = ou_nada(demo.municipio);
    entrada.uf = std::string(kUf);
    entrada.telefone = ou_nada(demo.telefone);
    entrada.inicio_atendimento = std::string(kInicioAtendimento);

    // entrada is moved from here, so the error message below takes the name from demo.
    auto validado = dominio::validar_cliente(std::move(entrada));
    if (!validado)
        return falha_de(ErroDados::invalido(std::string(demo.razao_social) + ": " +
                                            dominio::exibir_erro_cliente(validado.erro())));
    // No id means insert; the new id is not needed and is dropped.
    auto gravado = gravar_cliente(banco, std::nullopt, *validado);
    if (!gravado) return gravado.falha();
    return {};
}

using Hashes = std::vector<std::future<Resultado<std::string, ErroDados>>>;

// Hashing is most of the start: the members' passwords are hashed side by side (same cost),
// while the database is made.
Hashes comecar_hashes() {
    // One future per member, in kEquipe order; preencher relies on that to pair hash i with member
    // i. launch::async forces a separate thread, since the default policy could defer the work
    // until get(). Capturing membro by reference is sound because kEquipe has static storage and
    // outlives the threads.
    Hashes hashes;
    for (const Membro& membro : kEquipe)
        hashes.push_back(
            std::async(std::launch::async, [&membro] { return hash_do_membro(membro); }));
    return hashes;
}

Resultado<void, ErroDados> preencher(Banco& banco, Hashes& hashes) {
    if (auto r = gravar_escritorio(banco); !r) return r;
    for (std::size_t i = 0; i < hashes.size(); ++i) {
        // Blocks until this member's hash is ready. A future gives its value once, so the same
        // hashes cannot serve a second fill.
        auto hash = hashes[i].get();
        if (!hash) return hash.falha();
        if (auto r = gravar_membro(banco, kEquipe[i], *hash); !r) return r;
    }
    for (const ClienteDemo& cliente : kClientes) {
        if (auto r = gravar_cliente_demo(banco, cliente); !r) return r;
    }
    return {};
}

}  // namespace

Resultado<std::shared_ptr<Banco>, ErroDados> abrir_banco_demonstracao(base::Relogio& relogio) {
    // Every future is waited for on every path: leaving early joins the rest here.
    Hashes hashes = comecar_hashes();
    auto banco = abrir_banco_memoria(relogio);
    if (!banco) return banco.falha();
    // banco is returned only after a complete fill; a failure halfway hands back the error, not a
    // partly filled database.
    if (auto preenchido = preencher(**banco, hashes); !preenchido) return preenchido.falha();
    return banco;
}

Resultado<void, ErroDados> atualizar_datas_demonstracao(Banco& banco, const dominio::Data& hoje) {
    const std::string dia = dominio::exibir_data(hoje);
    return consultar([&] {
        auto con = banco.conexao();
        // Due dates before hoje, except ids divisible by 4, which keep their state and so leave
        // some overdue work to show. With hoje 2024-03-15, id 9 due 2024-03-10 becomes delivered
        // at 2024-03-10T12:00:00.000Z with "Recibo 9"; id 8 is untouched. Dates are compared as
        // SQL values, so dia must have the same text form as vencimento.
        con.preparar(kEntregarVencidas).com(dia, kLoginQuemEntrega).executar();
        // Takes the other side of the date, today included, so no row is changed by both
        // statements in one call. Of these, only ids divisible by 5 are marked in progress. On a
        // later day id 15 turns delivered once overdue, while id 20, also divisible by 4, stays in
        // progress.
        con.preparar(kIniciarAVencer).com(dia).executar();
    });
}

}  // namespace quorvel::dados
