CREATE TABLE certificados (
    cliente_id INTEGER PRIMARY KEY REFERENCES clientes (id),
    pfx_cifrado BLOB NOT NULL CHECK (length(pfx_cifrado) BETWEEN 1 AND 400000),
    senha_cifrada BLOB NOT NULL CHECK (length(senha_cifrada) BETWEEN 1 AND 4000),
    titular TEXT NOT NULL CHECK (length(titular) <= 120),
    documento TEXT NOT NULL CHECK (length(documento) IN (11, 14)),
    valido_de TEXT NOT NULL CHECK (length(valido_de) = 10),
    valido_ate TEXT NOT NULL CHECK (length(valido_ate) = 10),
    sha256 TEXT NOT NULL CHECK (length(sha256) = 64),
    cadastrado_por TEXT NOT NULL,
    cadastrado_em TEXT NOT NULL DEFAULT (strftime('%Y-%m-%dT%H:%M:%fZ', 'now'))
) STRICT;

CREATE TABLE capturas (
    cliente_id INTEGER PRIMARY KEY REFERENCES clientes (id),
    ult_nsu INTEGER NOT NULL DEFAULT 0 CHECK (ult_nsu >= 0),
    max_nsu INTEGER NOT NULL DEFAULT 0 CHECK (max_nsu >= 0),
    proxima_consulta INTEGER,
    ultimo_cstat INTEGER,
    ultimo_motivo TEXT CHECK (ultimo_motivo IS NULL OR length(ultimo_motivo) <= 255),
    ultima_em TEXT,
    notas_importadas INTEGER NOT NULL DEFAULT 0
) STRICT;

CREATE TABLE capturas_resumos (
    chave TEXT PRIMARY KEY CHECK (length(chave) = 44),
    cliente_id INTEGER NOT NULL REFERENCES clientes (id),
    nsu INTEGER NOT NULL,
    emitente_doc TEXT NOT NULL,
    emitente_nome TEXT NOT NULL,
    emitida_em TEXT NOT NULL,
    valor INTEGER NOT NULL,
    situacao INTEGER NOT NULL,
    recebido_em TEXT NOT NULL DEFAULT (strftime('%Y-%m-%dT%H:%M:%fZ', 'now'))
) STRICT;

CREATE INDEX capturas_resumos_cliente ON capturas_resumos (cliente_id, emitida_em);

CREATE TABLE capturas_eventos (
    cliente_id INTEGER NOT NULL REFERENCES clientes (id),
    nsu INTEGER NOT NULL,
    chave TEXT,
    tp_evento TEXT,
    descricao TEXT CHECK (descricao IS NULL OR length(descricao) <= 120),
    recebido_em TEXT NOT NULL DEFAULT (strftime('%Y-%m-%dT%H:%M:%fZ', 'now')),
    PRIMARY KEY (cliente_id, nsu)
) STRICT;

CREATE INDEX capturas_eventos_chave ON capturas_eventos (chave);
