/*
 * Builds the network status in two steps: database rows and copies of the shared network state are
 * gathered into a RedeSituacao, which is then turned into JSON without further reads. The stored
 * role decides which parts are filled, and absent ones reach the reply as null or an empty list.
 * Pairing changes what the status reports, storing the new role's data and starting the
 * synchronisation on that same shared state. A failed check or write returns at once, so the steps
 * after it do not run.
 */
#include "app/servicos/rede.hpp"

#include <chrono>
#include <nlohmann/json.hpp>

#include "app/servicos/auditar.hpp"
#include "backup/formato.hpp"
#include "dominio/json.hpp"
#include "dominio/rede.hpp"
#include "dominio/texto.hpp"
#include "rede/pareamento.hpp"
#include "so/endereco_local.hpp"

namespace quorvel::app {

namespace {

// Applied to the name the server reports, before it is stored: a name of 95 characters keeps its
// first 80.
constexpr std::size_t kMaximoNomeServidor = 80;
constexpr std::string_view kTextoCaixaComClientes =
    "este computador já tem clientes cadastrados. Só um computador novo (sem dados) pode virar "
    "estação da rede, para nada se perder.";

using dominio::ou_nulo;
using nlohmann::ordered_json;

// Whole seconds from `de` to `ate`, the fraction dropped; 0 when `ate` is not after `de`.
std::int64_t segundos_inteiros(std::chrono::steady_clock::time_point de,
                               std::chrono::steady_clock::time_point ate) {
    // Keeps the count from going negative when the two instants arrive reversed. The cast after it
    // truncates, so 2.9 seconds count as 2 and 0.4 as 0.
    if (ate <= de) return 0;
    return std::chrono::duration_cast<std::chrono::seconds>(ate - de).count();
}

ordered_json serializar_servidor(const SituacaoServidor& s) {
    ordered_json j;
    j["endereco"] = s.endereco;
    j["nome"] = s.nome;
    j["impressao"] = s.impressao;
    j["conectado"] = s.conectado;
    j["segundosDesdeContato"] = ou_nulo(s.segundos_desde_contato);
    j["aviso"] = ou_nulo(s.aviso);
    j["pendentes"] = s.pendentes;
    j["ultimaSinc"] = ou_nulo(s.ultima_sinc);
    return j;
}

ordered_json serializar_estacao(const dados::Estacao& e) {
    ordered_json j;
    j["id"] = e.id;
    j["nome"] = e.nome;
    j["impressao"] = e.impressao;
    j["pareadaEm"] = e.pareada_em;
    j["ultimoIp"] = ou_nulo(e.ultimo_ip);
    j["ultimoContato"] = ou_nulo(e.ultimo_contato);
    j["removidaEm"] = ou_nulo(e.removida_em);
    return j;
}

ordered_json serializar_codigo(const CodigoSituacao& c) {
    ordered_json j;
    j["codigo"] = c.codigo;
    j["segundos"] = c.segundos;
    j["tentativas"] = c.tentativas;
    return j;
}

// The pending code of the running server, as the status reports it.
std::optional<CodigoSituacao> codigo_pendente(Estado& estado) {
    auto servidor = servidor_em_execucao(*estado.estado_rede);
    if (!servidor) return std::nullopt;
    // One clock reading serves both the validity check and the countdown, so the seconds are
    // measured from the instant at which the code was found valid.
    const auto agora = estado.relogio.agora_monotonico();
    auto codigo = rede::codigo_em_vigor(*servidor, agora);
    if (!codigo) return std::nullopt;
    return CodigoSituacao{codigo->texto, segundos_inteiros(agora, codigo->expira_em),
                          codigo->tentativas};
}

}  // namespace

Resultado<RedeSituacao> montar_situacao_rede(Estado& estado) {
    auto config = dados::ler_config_rede(*estado.banco);
    if (!config) return config.falha();
    auto chave = dados::ler_chave_rede(*estado.banco);
    if (!chave) return chave.falha();
    const SituacaoEstacao estacao = ler_situacao_estacao(*estado.estado_rede);

    RedeSituacao s;
    s.papel = config->papel;
    s.porta = config->porta;

    // Role and address are both needed: a station with no stored address answers with no server
    // part, and its queue is not counted.
    if (config->papel == PapelRede::caixa && config->servidor_endereco) {
        SituacaoServidor servidor;
        servidor.endereco = *config->servidor_endereco;
        servidor.nome = config->servidor_nome.value_or("");
        servidor.impressao = dominio::impressao_curta(config->servidor_impressao.value_or(""));
        servidor.conectado = estacao.conectado;
        // With no contact recorded the field stays empty and becomes null in the reply, which
        // keeps it distinct from 0, a contact less than a second ago.
        if (estacao.ultimo_contato)
            servidor.segundos_desde_contato =
                segundos_inteiros(*estacao.ultimo_contato, estado.relogio.agora_monotonico());
        servidor.aviso = estacao.aviso;
        auto pendentes = dados::contar_pendentes(*estado.banco);
        if (!pendentes) return pendentes.falha();
        servidor.pendentes = *pendentes;
        auto ultima = dados::ler_ultima_sinc(*estado.banco);
        if (!ultima) return ultima.falha();
        servidor.ultima_sinc = std::move(*ultima);
        s.servidor = std::move(servidor);
    }

    if (config->papel == PapelRede::servidor) {
        auto estacoes = dados::listar_estacoes(*estado.banco);
        if (!estacoes) return estacoes.falha();
        // Shortens the fingerprints in the list just read, before it is moved into the status; the
        // stored rows keep their full text.
        for (auto& e : *estacoes)
            e.impressao = dominio::impressao_curta(e.impressao);
        s.estacoes = std::move(*estacoes);
    }

    // Asked whatever the stored role is: the answer depends on a server running and holding a
    // valid code, not on the configuration.
    s.codigo = codigo_pendente(estado);
    s.computador = estado.computador;
    if (*chave)
        s.minha_impressao = dominio::impressao_curta(backup::sha256_hex((*chave)->cert_der));
    if (config->papel == PapelRede::servidor)
        s.endereco_local = descobrir_endereco_local(config->porta);
    return s;
}

ordered_json serializar_situacao_rede(const RedeSituacao& s) {
    ordered_json estacoes = ordered_json::array();
    for (const auto& e : s.estacoes)
        estacoes.push_back(serializar_estacao(e));
    ordered_json j;
    j["papel"] = std::string(dominio::texto_do_papel(s.papel));
    j["porta"] = s.porta;
    j["computador"] = s.computador;
    j["minhaImpressao"] = ou_nulo(s.minha_impressao);
    j["enderecoLocal"] = ou_nulo(s.endereco_local);
    // The explicit ordered_json(nullptr) gives both branches of the conditional one type and
    // writes null, so the member is present even without a server.
    j["servidor"] = s.servidor ? serializar_servidor(*s.servidor) : ordered_json(nullptr);
    j["estacoes"] = std::move(estacoes);
    j["codigo"] = s.codigo ? serializar_codigo(*s.codigo) : ordered_json(nullptr);
    return j;
}

std::string texto_servidor_com_estacoes(std::int64_t estacoes) {
    return "Este computador é o servidor de " + std::to_string(estacoes) +
           " estação(ões). Remova as estações da lista antes de mudar o papel dele.";
}

Resultado<void> exigir_sem_estacoes(dados::Banco& banco) {
    auto config = dados::ler_config_rede(banco);
    if (!config) return config.falha();
    if (config->papel != PapelRede::servidor) return {};
    auto estacoes = dados::listar_estacoes(banco);
    if (!estacoes) return estacoes.falha();
    std::int64_t ativas = 0;
    // Removed stations stay in the list with a removal date, so the size of the list would
    // overcount: three rows with one removed give 2 in the refusal.
    for (const auto& e : *estacoes)
        if (!e.removida_em) ++ativas;
    if (ativas > 0) return falha(texto_servidor_com_estacoes(ativas));
    return {};
}

Resultado<void> parear_estacao(so::Execucao& execucao, Estado& estado, const std::string& login,
                               std::string_view endereco, std::string_view codigo,
                               rede::PrazosCliente prazos) {
    if (auto sem_estacoes = exigir_sem_estacoes(*estado.banco); !sem_estacoes)
        return sem_estacoes.falha();
    auto clientes = dados::contar_clientes(*estado.banco);
    if (!clientes) return clientes.falha();
    if (*clientes > 0)
        return falha(dados::ErroDados::invalido(std::string(kTextoCaixaComClientes)).texto());
    auto codigo_lido = rede::normalizar_codigo(codigo);
    if (!codigo_lido) return codigo_lido.falha();
    auto endereco_lido = rede::normalizar_endereco(endereco);
    if (!endereco_lido) return endereco_lido.falha();

    auto feito = rede::parear_com_servidor(execucao, *endereco_lido, *codigo_lido,
                                           estado.computador, prazos);
    if (!feito) return feito.falha();
    auto protegida = proteger_chave_rede(feito->identidade);
    if (!protegida) return protegida.falha();
    // The braces fill the pairing record by position, so the order of the values matters. The
    // content of protegida is moved out here, while feito->identidade stays intact for the
    // synchronisation below.
    if (auto gravado = dados::gravar_pareamento(
            *estado.banco,
            {std::move(*protegida), *endereco_lido, feito->impressao_servidor,
             dominio::primeiros_caracteres(feito->nome_servidor, kMaximoNomeServidor),
             feito->estacao_id});
        !gravado)
        return gravado.falha();
    // Reached only once the pairing is stored, so a failed write leaves the cached key as it was.
    estado.banco->definir_chave_selo(std::nullopt);

    // The audit detail carries the normalised address and the short fingerprint; the pairing code
    // and the identity stay out of it.
    nlohmann::json detalhe;
    detalhe["servidor"] = *endereco_lido;
    detalhe["impressao_servidor"] = dominio::impressao_curta(feito->impressao_servidor);
    if (auto auditado = auditar(estado, login, "rede_caixa_pareado", detalhe); !auditado)
        return auditado.falha();

    // Takes the identity as the handshake returned it, not the protected form that was stored, and
    // the full fingerprint rather than the short one.
    iniciar_sincronizacao(execucao, estado.estado_rede, estado.acordar_sincronizacao, estado.banco,
                          *endereco_lido, feito->identidade, feito->impressao_servidor);
    if (auto sessao = estado.sessao_gerencia.travar()) (*sessao)->reset();
    return {};
}

void iniciar_com_windows(Aplicacao& app, bool ligar) {
    if (ligar)
        (void)app.inicio_com_sessao.ligar();
    else
        (void)app.inicio_com_sessao.desligar();
}

std::optional<std::string> descobrir_endereco_local(std::uint16_t porta) {
    auto endereco = so::ipv4_de_saida();
    // An address that can't be found makes the status report null for enderecoLocal instead of
    // failing it.
    if (!endereco) return std::nullopt;
    return *endereco + ":" + std::to_string(porta);
}

}  // namespace quorvel::app
