CREATE TABLE sinc_versao (
    id INTEGER PRIMARY KEY CHECK (id = 1),
    versao INTEGER NOT NULL DEFAULT 1
) STRICT;

INSERT INTO sinc_versao (id) VALUES (1);

CREATE TRIGGER sinc_loja_i AFTER INSERT ON loja
BEGIN
    UPDATE sinc_versao SET versao = versao + 1;
END;

CREATE TRIGGER sinc_loja_u AFTER UPDATE ON loja
BEGIN
    UPDATE sinc_versao SET versao = versao + 1;
END;

CREATE TRIGGER sinc_usuarios_i AFTER INSERT ON usuarios
BEGIN
    UPDATE sinc_versao SET versao = versao + 1;
END;

CREATE TRIGGER sinc_usuarios_u AFTER UPDATE OF login, nome, perfil, senha_hash, ativo ON usuarios
BEGIN
    UPDATE sinc_versao SET versao = versao + 1;
END;

ALTER TABLE rede_config ADD COLUMN catalogo_versao INTEGER NOT NULL DEFAULT 0;

ALTER TABLE rede_config ADD COLUMN ultima_sinc TEXT;

CREATE TABLE sinc_fila (
    seq INTEGER PRIMARY KEY AUTOINCREMENT,
    tipo TEXT NOT NULL CHECK (tipo IN ('turno', 'venda', 'fiado')),
    chave TEXT NOT NULL
) STRICT;
