// The TLS configurations of the office network, built once from this computer's identity and
// shared read-only by every connection made with them. Both sides speak TLS 1.3 only, offer ALPN
// "http/1.1" alone and present their own self-signed certificate (rede/identidade.hpp).
//
// The station's configuration pins the server: in place of chain and name validation, its check
// of the server's certificate (PinoServidor) records the certificate's fingerprint in `vista`,
// then accepts it when no fingerprint is expected or when it equals the expected one, byte for
// byte; any other certificate fails the handshake as "servidor diferente", which the client tells
// apart from every other failure (ServidorTrocado). The server's configuration requires a client
// certificate on every connection and accepts any whose key the client proves it holds in the
// handshake (ProvaDePosse): who the station is is decided afterwards, by the fingerprint.
//
// Configurations are immutable once built and may be used by several connections at once; the
// `vista` slot has its own lock (an unusable lock records nothing).
#pragma once

#include <memory>
#include <optional>
#include <string>

#include "base/resultado.hpp"
#include "base/trava.hpp"
#include "rede/identidade.hpp"
#include "rede/protocolo.hpp"

namespace quorvel::rede {

namespace detalhe {
struct ConfigTls;
}

// The fingerprint of the server certificate of the latest handshake made with a configuration.
using VistaServidor = base::Trava<std::optional<std::string>>;

// A built TLS configuration; what it holds is only for the network's own client and server.
class ConfigTls {
  public:
    explicit ConfigTls(std::unique_ptr<detalhe::ConfigTls> impl);
    ~ConfigTls();
    ConfigTls(const ConfigTls&) = delete;
    ConfigTls& operator=(const ConfigTls&) = delete;
    detalhe::ConfigTls& impl() const { return *impl_; }

  private:
    std::unique_ptr<detalhe::ConfigTls> impl_;
};

struct ClienteTls {
    std::shared_ptr<const ConfigTls> config;
    std::shared_ptr<VistaServidor> vista;  // empty at creation
};

// A station's configuration, pinned to `esperado` (none while pairing hasn't learnt it yet).
// IdentidadeFalhou when the library refuses the protocol version, the key or the certificate.
Resultado<ClienteTls, ErroRede> config_cliente_tls(const IdentidadeRede& identidade,
                                                   std::optional<std::string> esperado);

// The office server's configuration. IdentidadeFalhou when it can't be built.
Resultado<std::shared_ptr<const ConfigTls>, ErroRede> config_servidor_tls(
    const IdentidadeRede& identidade);

}  // namespace quorvel::rede
