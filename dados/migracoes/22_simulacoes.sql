CREATE TABLE simulacoes (
    id INTEGER PRIMARY KEY,
    cliente_id INTEGER NOT NULL REFERENCES clientes (id),
    criado_por TEXT NOT NULL,
    criado_em TEXT NOT NULL DEFAULT (strftime('%Y-%m-%dT%H:%M:%fZ', 'now')),
    entrada TEXT NOT NULL CHECK (length(entrada) <= 4000),
    resultado TEXT NOT NULL CHECK (length(resultado) <= 40000),
    indicado_2027 TEXT NOT NULL,
    indicado_2033 TEXT NOT NULL,
    cclasstrib TEXT CHECK (cclasstrib IS NULL OR length(cclasstrib) = 6),
    versao_calculadora TEXT
) STRICT;

CREATE INDEX simulacoes_cliente ON simulacoes (cliente_id, id DESC);

CREATE TRIGGER simulacoes_sem_update BEFORE UPDATE ON simulacoes
BEGIN
    SELECT RAISE(ABORT, 'simulação salva não pode ser alterada');
END;

CREATE TRIGGER simulacoes_sem_delete BEFORE DELETE ON simulacoes
BEGIN
    SELECT RAISE(ABORT, 'simulação salva não pode ser apagada');
END;
