// The statements on the clients' A1 certificates (certificados): what the capture needs of a
// client, saving (insert or replace) and removing a client's certificate, and reading its
// protected file and password back. This module is the only writer of certificados.
//
// Contract: the file and the password arrive already protected by the vault (cofre/) and are
// stored as given; nothing here opens them. Each function runs one statement on one pooled
// connection (never two) and blocks; nothing here appends audit entries. Safe from several
// threads at once.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "base/resultado.hpp"
#include "dados/banco.hpp"
#include "dados/erro.hpp"
#include "dominio/hash.hpp"

namespace quorvel::dados {

// What saving a certificate and the capture run read of a client.
struct ClienteCaptura {
    std::string documento;
    std::optional<std::string> uf;
    bool ativo = true;
};

Resultado<std::optional<ClienteCaptura>, ErroDados> ler_cliente_captura(Banco& banco,
                                                                        std::int64_t cliente_id);

// One row of certificados, but its moment of saving (set by the database).
struct CertificadoCliente {
    std::int64_t cliente_id = 0;
    dominio::Bytes pfx_cifrado;
    dominio::Bytes senha_cifrada;
    std::string titular;
    std::string documento;   // read from the certificate
    std::string valido_de;   // "AAAA-MM-DD"
    std::string valido_ate;  // "AAAA-MM-DD"
    std::string sha256;      // of the file, lower-case hex
    std::string cadastrado_por;
};

// Inserts the client's certificate or replaces every column of the one it had.
Resultado<void, ErroDados> gravar_certificado(Banco& banco, const CertificadoCliente& c);

// Deletes the client's certificate; false when it had none.
Resultado<bool, ErroDados> remover_certificado(Banco& banco, std::int64_t cliente_id);

struct CertificadoProtegido {
    dominio::Bytes pfx_cifrado;
    dominio::Bytes senha_cifrada;
};

Resultado<std::optional<CertificadoProtegido>, ErroDados> ler_certificado_protegido(
    Banco& banco, std::int64_t cliente_id);

}  // namespace quorvel::dados
