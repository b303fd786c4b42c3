/*
 * Runs an mDNS search by turning Avahi's simple poll loop on the calling thread until a deadline.
 * procurar creates the loop, the client and the browser in that order, since each needs the one
 * before. While the loop turns, ao_navegar starts a resolver for each new instance and ao_resolver
 * appends what it finds. Both callbacks reach the search through the Procura given as `dados`,
 * which must therefore outlive the browser and resolvers; as they run on the same thread, it needs
 * no lock.
 */
#include "rede/navegador_avahi.hpp"

#include <avahi-client/client.h>
#include <avahi-client/lookup.h>
#include <avahi-common/address.h>
#include <avahi-common/domain.h>
#include <avahi-common/malloc.h>
#include <avahi-common/simple-watch.h>
#include <avahi-common/strlst.h>

#include <algorithm>
#include <string>
#include <vector>

namespace quorvel::rede {

namespace {

// One search: the poll loop, the client, the browser and its resolvers, freed together.
struct Procura {
    AvahiSimplePoll* laco = nullptr;
    AvahiClient* cliente = nullptr;
    AvahiServiceBrowser* navegador = nullptr;
    std::vector<AvahiServiceResolver*> resolvedores;
    // One entry per resolved answer, not per instance: an instance heard on two interfaces can
    // appear twice under the same full name.
    std::vector<RespostaMdns> respostas;

    // Frees in the reverse order of creation. Freeing the client also frees its browser and
    // resolvers, so doing that first would leave the pointers above dangling. The null tests cover
    // a setup that stopped halfway, for example with a loop but no client.
    ~Procura() {
        for (auto* resolvedor : resolvedores)
            avahi_service_resolver_free(resolvedor);
        if (navegador) avahi_service_browser_free(navegador);
        if (cliente) avahi_client_free(cliente);
        if (laco) avahi_simple_poll_free(laco);
    }
};

std::map<std::string, std::string> ler_txt(AvahiStringList* lista) {
    std::map<std::string, std::string> txt;
    for (auto* item = lista; item; item = avahi_string_list_get_next(item)) {
        char* chave = nullptr;
        char* valor = nullptr;
        size_t tamanho = 0;
        // An entry that can't be split is skipped and the rest are still read.
        if (avahi_string_list_get_pair(item, &chave, &valor, &tamanho) < 0) continue;
        // An entry without "=" has no value and is stored as an empty text. The length is passed
        // because a TXT value may hold zero bytes.
        txt[chave] = valor ? std::string(valor, tamanho) : std::string();
        // Avahi allocated these strings, so they go back through its own allocator.
        avahi_free(chave);
        avahi_free(valor);
    }
    return txt;
}

void ao_resolver(AvahiServiceResolver*, AvahiIfIndex, AvahiProtocol, AvahiResolverEvent evento,
                 const char* nome, const char* tipo, const char* dominio, const char*,
                 const AvahiAddress* endereco, uint16_t porta, AvahiStringList* txt,
                 AvahiLookupResultFlags, void* dados) {
    // A failed resolution adds nothing, and the search goes on with the other instances.
    if (evento != AVAHI_RESOLVER_FOUND || !nome || !tipo || !dominio || !endereco) return;
    auto* procura = static_cast<Procura*>(dados);
    char texto[AVAHI_ADDRESS_STR_MAX] = {};
    avahi_address_snprint(texto, sizeof texto, endereco);
    char nome_completo[AVAHI_DOMAIN_NAME_MAX] = {};
    if (avahi_service_name_join(nome_completo, sizeof nome_completo, nome, tipo, dominio) < 0)
        return;
    std::string completo = nome_completo;
    // The joined name may lack the root dot; it is added so that names compare alike:
    // "Loja._x._tcp.local" becomes "Loja._x._tcp.local.".
    if (!completo.ends_with('.')) completo += '.';
    procura->respostas.push_back(RespostaMdns{
        .nome_completo = std::move(completo),
        .porta = porta,
        .enderecos = {texto},
        .txt = ler_txt(txt),
    });
}

void ao_navegar(AvahiServiceBrowser*, AvahiIfIndex interface, AvahiProtocol protocolo,
                AvahiBrowserEvent evento, const char* nome, const char* tipo, const char* dominio,
                AvahiLookupResultFlags, void* dados) {
    auto* procura = static_cast<Procura*>(dados);
    if (evento == AVAHI_BROWSER_FAILURE) {
        // Makes the next turn of the loop return non-zero, so procurar stops before its deadline
        // and returns the answers gathered so far.
        avahi_simple_poll_quit(procura->laco);
        return;
    }
    // Removals are ignored too: an instance that leaves during the window keeps the entry it
    // already has.
    if (evento != AVAHI_BROWSER_NEW) return;
    // Only IPv4 addresses are of use: resolve to those.
    auto* resolvedor =
        avahi_service_resolver_new(procura->cliente, interface, protocolo, nome, tipo, dominio,
                                   AVAHI_PROTO_INET, AvahiLookupFlags{}, ao_resolver, procura);
    // Kept only to be freed at the end; the answer arrives through ao_resolver. When no resolver
    // could be made, this instance is passed over.
    if (resolvedor) procura->resolvedores.push_back(resolvedor);
}

class NavegadorAvahi : public NavegadorMdns {
  public:
    Resultado<std::vector<RespostaMdns>, FalhaMdns> procurar(
        std::string_view tipo, std::chrono::milliseconds janela) override {
        // Taken before the setup, so the time spent connecting counts against the window. The
        // steady clock is not moved by changes to the system time.
        const auto prazo = std::chrono::steady_clock::now() + janela;
        Procura procura;
        procura.laco = avahi_simple_poll_new();
        if (!procura.laco) return falha_de(FalhaMdns::NaoComecou);
        // Without a running daemon (or without the system bus that leads to it) the client
        // fails here at once, instead of waiting for one to appear.
        int erro = 0;
        procura.cliente =
            avahi_client_new(avahi_simple_poll_get(procura.laco), AVAHI_CLIENT_IGNORE_USER_CONFIG,
                             nullptr, nullptr, &erro);
        if (!procura.cliente) return falha_de(FalhaMdns::SemServico);
        // Avahi names types without the ".local." domain, which it takes as the default.
        std::string so_tipo(tipo);
        // 7 is the length of ".local.": the 14 characters of "_x._tcp.local." become "_x._tcp".
        if (so_tipo.ends_with(".local.")) so_tipo.resize(so_tipo.size() - 7);
        procura.navegador = avahi_service_browser_new(procura.cliente, AVAHI_IF_UNSPEC,
                                                      AVAHI_PROTO_UNSPEC, so_tipo.c_str(), nullptr,
                                                      AvahiLookupFlags{}, ao_navegar, &procura);
        if (!procura.navegador) return falha_de(FalhaMdns::NaoComecou);
        for (;;) {
            const auto falta = std::chrono::duration_cast<std::chrono::milliseconds>(
                prazo - std::chrono::steady_clock::now());
            // The cast drops fractions, so 0.4 ms left counts as 0 and ends the search. This test
            // also keeps negative values from the poll, where they would mean waiting without
            // limit. A window of zero or less returns an empty list.
            if (falta.count() <= 0) break;
            // Each turn waits at most until the deadline; a closed channel ends the window.
            if (avahi_simple_poll_iterate(procura.laco, static_cast<int>(falta.count())) != 0)
                break;
        }
        // A member of a local object is not moved on return by itself; without std::move the whole
        // list would be copied.
        return std::move(procura.respostas);
    }
};

}  // namespace

std::shared_ptr<NavegadorMdns> navegador_avahi() {
    return std::make_shared<NavegadorAvahi>();
}

}  // namespace quorvel::rede
