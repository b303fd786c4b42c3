// The office network's tables: the single row of `rede_config` (id 1: this computer's role, its
// port and identity, and on a station the server it paired with), the stations paired with this
// computer as office server (`estacoes`, never deleted: a removed station stays, marked) and the
// station's outgoing queue (`sinc_fila`). Here live the reads the network commands and the status
// use, the office server's catalogue for its stations and its station lookups, and the writes of
// leaving the network, removing a station, becoming the office server, pairing (on both sides)
// and applying the catalogue a station receives.
//
// Every function but aplicar_catalogo (one transaction) runs one statement on one pooled
// connection, outside any transaction, so a caller that runs several sees each table at the moment
// of each statement. The refusals of the
// database on these tables read as the network's sentences (erro_banco_rede): a trigger's sentence
// about a station or the configuration row unchanged, a fingerprint paired twice as "esta estação
// já foi pareada", anything else as Consulta.
//
// Blocking; may be called from several threads at once.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/resultado.hpp"
#include "dados/banco.hpp"
#include "dados/erro.hpp"
#include "dominio/rede.hpp"

namespace quorvel::dados {

class ErroSql;

inline constexpr std::uint16_t kPortaRedePadrao = 47800;

struct ConfigRede {
    dominio::PapelRede papel = dominio::PapelRede::sozinho;
    std::uint16_t porta = kPortaRedePadrao;
    // On a station: the server it paired with.
    std::optional<std::string> servidor_endereco;
    std::optional<std::string> servidor_impressao;
    std::optional<std::string> servidor_nome;
    std::optional<std::string> estacao_id;
    std::optional<std::string> pareado_em;
};

// This computer's stored identity: the certificate and its key as the secret vault protected it.
struct ChaveRede {
    std::vector<std::uint8_t> cert_der;
    std::vector<std::uint8_t> chave_protegida;
};

struct Estacao {
    std::string id;
    std::string nome;
    std::string impressao;
    std::string pareada_em;
    std::optional<std::string> ultimo_ip;
    std::optional<std::string> ultimo_contato;
    std::optional<std::string> removida_em;  // none while the station is active
};

// The configuration row. A stored role other than the three texts is Invalido "papel de rede: "
// and the value; a port outside 0..65535 is Invalido "porta da rede"; no row is Consulta.
Resultado<ConfigRede, ErroDados> ler_config_rede(Banco& banco);
// The identity, when the row holds both the certificate and the key; none otherwise.
Resultado<std::optional<ChaveRede>, ErroDados> ler_chave_rede(Banco& banco);
// Every station, removed ones included: active first, then by name in byte order.
Resultado<std::vector<Estacao>, ErroDados> listar_estacoes(Banco& banco);
// Rows of the station's outgoing queue.
Resultado<std::int64_t, ErroDados> contar_pendentes(Banco& banco);
// When the station last completed a synchronisation; none before the first.
Resultado<std::optional<std::string>, ErroDados> ler_ultima_sinc(Banco& banco);

// The office server's catalogue version (the single row of `sinc_versao`).
Resultado<std::int64_t, ErroDados> ler_versao_catalogo(Banco& banco);
// The catalogue the office server hands its stations, as the database writes it: the JSON text
// {"loja": null or {"nome","razao_social","cnpj","telefone","cep"}, "usuarios": [{"login","nome",
// "perfil","senha_hash","ativo","permissoes"}, ...]} with every user, active or not.
Resultado<std::string, ErroDados> montar_catalogo(Banco& banco);

// Back to working alone, whatever the role was: the pairing fields are cleared, and the identity
// only when the role was `caixa` (an office server keeps it, and with it the fingerprint its
// stations pinned). The port, the catalogue version and the last synchronisation stay.
Resultado<void, ErroDados> voltar_a_sozinho(Banco& banco);
// Back to working alone without any identity, whatever the role was: the certificate, its key and
// the pairing fields cleared (a database restored where its identity doesn't open). The port, the
// catalogue version and the last synchronisation stay.
Resultado<void, ErroDados> esquecer_identidade_rede(Banco& banco);
// This computer becomes the office server on `porta`: the role and port are stored, the pairing
// fields cleared, and `chave` kept only where no identity is stored yet (a stored one stays, and
// with it the fingerprint stations know).
Resultado<void, ErroDados> gravar_servidor(Banco& banco, std::uint16_t porta,
                                           const ChaveRede& chave);
// Marks an active station removed, now, by `login`; its name, or none when no active station has
// that id (nothing changes then).
Resultado<std::optional<std::string>, ErroDados> remover_estacao(Banco& banco, std::string_view id,
                                                                 std::string_view login);

// A live station as the office server knows it.
struct EstacaoAtiva {
    std::string id;
    std::string nome;
};

// The live (not removed) station whose certificate has this fingerprint; none when there is none.
Resultado<std::optional<EstacaoAtiva>, ErroDados> buscar_estacao_ativa(Banco& banco,
                                                                       std::string_view impressao);
// Records where and when a station was last seen (its address, the database's time now).
Resultado<void, ErroDados> registrar_contato_estacao(Banco& banco, std::string_view id,
                                                     std::string_view ip);
// Records a newly paired station, seen now from `ip`.
Resultado<void, ErroDados> inserir_estacao(Banco& banco, std::string_view id, std::string_view nome,
                                           std::string_view impressao, std::string_view ip);

// What a station stores once it has paired with an office server.
struct PareamentoEstacao {
    ChaveRede chave;
    std::string servidor_endereco;
    std::string servidor_impressao;
    std::string servidor_nome;
    std::string estacao_id;
};

// This computer becomes a station of the given server: its role, identity and server are stored,
// and the catalogue it holds is forgotten (version 0, no last synchronisation), so that the first
// pass takes the whole catalogue of the new office.
Resultado<void, ErroDados> gravar_pareamento(Banco& banco, const PareamentoEstacao& pareamento);

// How many clients the office register holds.
Resultado<std::int64_t, ErroDados> contar_clientes(Banco& banco);

// The version of the catalogue this station holds (0 before the first).
Resultado<std::int64_t, ErroDados> versao_catalogo(Banco& banco);

// Applies the office server's reply to a catalogue pull (RespostaCatalogo as text) in one
// BEGIN IMMEDIATE transaction, and only while this computer is still a station pinned to
// `impressao_servidor`: false, and nothing written, when it is not. With a catalogue present
// (not null), the office row is upserted when the catalogue names the office, the users upserted
// by login (partners first, active before inactive; ids, failure counts, lock-outs and seals are
// never written), every active local user missing from the catalogue deactivated, and the version
// stored; in every case the last synchronisation becomes now. Errors: Invalido "pacote do servidor
// ilegível" (not JSON), Invalido "dados do servidor recusados: " and the database's message (a
// statement of the catalogue refused), Consulta for the rest; nothing remains after a failure.
Resultado<bool, ErroDados> aplicar_catalogo(Banco& banco, std::string_view resposta,
                                            std::string_view impressao_servidor);

// The network's reading of a failed statement on its tables.
ErroDados erro_banco_rede(const ErroSql& erro);

}  // namespace quorvel::dados
