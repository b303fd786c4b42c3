/*
 * Announces services through the Avahi client library and keeps each entry group under its full
 * service name until it is withdrawn or the client is closed. publicar() first makes sure of a
 * running client, then builds and commits the group while holding the poll loop's lock. The mutex
 * is taken before that lock and guards the loop, the client and the map; the private methods
 * expect it to be held.
 */
#include "rede/publicador_avahi.hpp"

#include <avahi-client/client.h>
#include <avahi-client/publish.h>
#include <avahi-common/error.h>
#include <avahi-common/strlst.h>
#include <avahi-common/thread-watch.h>

#include <map>
#include <mutex>
#include <string>

namespace quorvel::rede {

namespace {

class PublicadorAvahi : public PublicadorMdns {
  public:
    ~PublicadorAvahi() override {
        std::lock_guard trava(mutex_);
        fechar();
    }

    std::optional<std::string> publicar(const DadosAnuncio& anuncio) override {
        std::lock_guard trava(mutex_);
        if (!conectar()) return std::nullopt;
        avahi_threaded_poll_lock(laco_);
        auto nome = publicar_no_laco(anuncio);
        avahi_threaded_poll_unlock(laco_);
        return nome;
    }

    void retirar(const std::string& nome_completo) override {
        std::lock_guard trava(mutex_);
        auto achado = grupos_.find(nome_completo);
        // Names published through a client that was since replaced are no longer in the map, so
        // withdrawing them does nothing.
        if (achado == grupos_.end()) return;
        avahi_threaded_poll_lock(laco_);
        avahi_entry_group_free(achado->second);
        avahi_threaded_poll_unlock(laco_);
        grupos_.erase(achado);
    }

  private:
    // A client connected to the daemon, on the poll thread; false (and nothing kept) otherwise.
    bool conectar() {
        if (cliente_) {
            avahi_threaded_poll_lock(laco_);
            const bool vivo = avahi_client_get_state(cliente_) == AVAHI_CLIENT_S_RUNNING;
            avahi_threaded_poll_unlock(laco_);
            if (vivo) return true;
            // A client that isn't running is dropped with all its groups, and a new one is made
            // below.
            fechar();
        }
        laco_ = avahi_threaded_poll_new();
        if (!laco_) return false;
        int erro = 0;
        cliente_ = avahi_client_new(avahi_threaded_poll_get(laco_), AVAHI_CLIENT_IGNORE_USER_CONFIG,
                                    nullptr, nullptr, &erro);
        if (!cliente_ || avahi_threaded_poll_start(laco_) < 0) {
            fechar();
            return false;
        }
        return true;
    }

    void fechar() {
        // Stopping waits for the poll thread to end, so the client can then be freed without the
        // loop's lock. It must not be called with that lock held.
        if (laco_) avahi_threaded_poll_stop(laco_);
        grupos_.clear();  // freed with the client
        if (cliente_) avahi_client_free(cliente_);
        cliente_ = nullptr;
        if (laco_) avahi_threaded_poll_free(laco_);
        laco_ = nullptr;
    }

    std::optional<std::string> publicar_no_laco(const DadosAnuncio& anuncio) {
        // Read again under the lock: the state may have changed since conectar(), and a new client
        // may still be registering its host name.
        if (avahi_client_get_state(cliente_) != AVAHI_CLIENT_S_RUNNING) return std::nullopt;
        AvahiEntryGroup* grupo = avahi_entry_group_new(cliente_, nullptr, nullptr);
        if (!grupo) return std::nullopt;
        AvahiStringList* txt = nullptr;
        // The library adds each pair at the front of the list, so walking backwards keeps the
        // announcement's order: for a, b it adds b, then a before it.
        for (auto it = anuncio.txt.rbegin(); it != anuncio.txt.rend(); ++it)
            txt = avahi_string_list_add_pair(txt, it->first.c_str(), it->second.c_str());
        const std::string tipo(kTipoServicoMdns);
        int r = avahi_entry_group_add_service_strlst(
            grupo, AVAHI_IF_UNSPEC, AVAHI_PROTO_UNSPEC, AvahiPublishFlags{},
            anuncio.instancia.c_str(), tipo.c_str(), nullptr, nullptr, anuncio.porta, txt);
        // Freed before the result is looked at, so success and failure both release it.
        avahi_string_list_free(txt);
        if (r >= 0) r = avahi_entry_group_commit(grupo);
        if (r < 0) {
            avahi_entry_group_free(grupo);
            return std::nullopt;
        }
        std::string nome = anuncio.instancia + "." + tipo + ".local.";
        // The map holds one group for each name; the old one is freed before its pointer is
        // overwritten.
        if (auto antigo = grupos_.find(nome); antigo != grupos_.end())
            avahi_entry_group_free(antigo->second);
        grupos_[nome] = grupo;
        return nome;
    }

    std::mutex mutex_;
    AvahiThreadedPoll* laco_ = nullptr;
    AvahiClient* cliente_ = nullptr;
    std::map<std::string, AvahiEntryGroup*> grupos_;
};

}  // namespace

std::shared_ptr<PublicadorMdns> publicador_avahi() {
    return std::make_shared<PublicadorAvahi>();
}

}  // namespace quorvel::rede
