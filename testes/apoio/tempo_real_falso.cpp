/*
 * Keeps a table of sockets, each with the topics it has joined, and answers the channel messages
 * that arrive on them. servir() ties a service to a server's WebSocket route through two
 * callbacks: incoming text goes to receber(), which fills the table and builds the reply, and a
 * closed socket goes to fechar(), which takes it out. avisar() walks the same table to send a
 * broadcast. One mutex guards the table, and the sockets are held weakly, so being listed does not
 * keep a connection alive.
 */
#include "testes/apoio/tempo_real_falso.hpp"

#include <map>
#include <mutex>
#include <nlohmann/json.hpp>
#include <set>

namespace quorvel::testes {

namespace {

using nlohmann::json;

const std::string kPrefixoTopico = "realtime:";

// The service's reply to the message whose ref is `ref`.
std::string resposta(const std::string& topico, const json& ref, const std::string& status,
                     json conteudo) {
    // `ref` goes back just as it came, since it is what lets the client match the reply to its
    // request.
    return json{{"topic", topico},
                {"event", "phx_reply"},
                {"payload", {{"status", status}, {"response", std::move(conteudo)}}},
                {"ref", ref}}
        .dump();
}

// The text member `nome` of `mensagem`; empty when absent or not a text.
std::string texto_de(const json& mensagem, const char* nome) {
    auto it = mensagem.find(nome);
    return it != mensagem.end() && it->is_string() ? it->get<std::string>() : std::string();
}

}  // namespace

struct TempoRealFalso::Impl {
    mutable std::mutex mutex;
    // The open sockets and the topics each has joined.
    std::map<ConexaoWebSocket*, std::pair<std::weak_ptr<ConexaoWebSocket>, std::set<std::string>>>
        sockets;

    void receber(const std::shared_ptr<ConexaoWebSocket>& socket, const std::string& texto) {
        // With exceptions off, bad text gives a discarded value, which is no object, so the next
        // line drops it too.
        const json mensagem = json::parse(texto, nullptr, false);
        if (!mensagem.is_object()) return;
        const std::string topico = texto_de(mensagem, "topic");
        const std::string evento = texto_de(mensagem, "event");
        const json ref = mensagem.contains("ref") ? mensagem["ref"] : json(nullptr);
        std::string envio;
        {
            std::lock_guard<std::mutex> l(mutex);
            // The entry is made by the socket's first JSON object, whatever its event; before that
            // avisar() does not see the socket.
            auto& inscricoes = sockets[socket.get()];
            inscricoes.first = socket;
            if (topico == "phoenix" && evento == "heartbeat") {
                envio = resposta(topico, ref, "ok", json::object());
            } else if (evento == "phx_join" && topico.starts_with(kPrefixoTopico)) {
                // The topics are a set, so joining twice is answered "ok" twice and still brings
                // one broadcast.
                inscricoes.second.insert(topico);
                envio = resposta(topico, ref, "ok", {{"postgres_changes", json::array()}});
            } else if (!inscricoes.second.contains(topico)) {
                envio = resposta(topico, ref, "error", {{"reason", "unmatched topic"}});
            }
        }
        // `envio` is still empty after a message on a joined topic that is neither a join nor a
        // heartbeat, and nothing is sent then.
        if (!envio.empty()) socket->enviar(std::move(envio));
    }

    void fechar(const std::shared_ptr<ConexaoWebSocket>& socket) {
        std::lock_guard<std::mutex> l(mutex);
        // The address is the key, so the entry has to go: a later socket at the same address would
        // inherit its topics.
        sockets.erase(socket.get());
    }
};

TempoRealFalso::TempoRealFalso() : impl_(std::make_unique<Impl>()) {}
TempoRealFalso::~TempoRealFalso() = default;

std::shared_ptr<TempoRealFalso> TempoRealFalso::servir(ServidorHttpsFalso& servidor) {
    // The constructor is private, out of std::make_shared's reach, hence the plain new.
    std::shared_ptr<TempoRealFalso> servico(new TempoRealFalso());
    RotaWebSocket rota;
    rota.ao_receber = [servico](const std::shared_ptr<ConexaoWebSocket>& socket,
                                const std::string& texto) {
        servico->impl_->receber(socket, texto);
    };
    rota.ao_fechar = [servico](const std::shared_ptr<ConexaoWebSocket>& socket) {
        servico->impl_->fechar(socket);
    };
    servidor.servir_websocket(kCaminhoTempoReal, std::move(rota));
    return servico;
}

std::size_t TempoRealFalso::avisar(const std::string& canal, const std::string& evento) {
    const std::string topico = kPrefixoTopico + canal;
    const std::string aviso = json{
        {"topic", topico},
        {"event", "broadcast"},
        {"payload", {{"type", "broadcast"}, {"event", evento}, {"payload", json::object()}}},
        {"ref", nullptr}}.dump();
    std::size_t enviados = 0;
    std::lock_guard<std::mutex> l(impl_->mutex);
    for (const auto& [_, inscricoes] : impl_->sockets) {
        if (!inscricoes.second.contains(topico)) continue;
        // A connection that is already gone cannot be locked; it is skipped and not counted.
        if (auto socket = inscricoes.first.lock()) {
            socket->enviar(aviso);
            ++enviados;
        }
    }
    return enviados;
}

}  // namespace quorvel::testes
