CREATE TABLE loja (
    id INTEGER PRIMARY KEY CHECK (id = 1),
    nome TEXT NOT NULL CHECK (length(trim(nome)) BETWEEN 1 AND 40),
    razao_social TEXT,
    cnpj TEXT,
    telefone TEXT,
    cep TEXT,
    criado_em TEXT NOT NULL DEFAULT (strftime('%Y-%m-%dT%H:%M:%fZ', 'now')),
    atualizado_em TEXT NOT NULL DEFAULT (strftime('%Y-%m-%dT%H:%M:%fZ', 'now'))
) STRICT;

CREATE TABLE auditoria (
    id INTEGER PRIMARY KEY AUTOINCREMENT,
    quando TEXT NOT NULL DEFAULT (strftime('%Y-%m-%dT%H:%M:%fZ', 'now')),
    usuario TEXT NOT NULL,
    computador TEXT NOT NULL,
    acao TEXT NOT NULL,
    detalhe TEXT NOT NULL DEFAULT '{}',
    hash_anterior TEXT NOT NULL,
    hash TEXT NOT NULL UNIQUE
) STRICT;

CREATE TRIGGER auditoria_sem_update BEFORE UPDATE ON auditoria
BEGIN
    SELECT RAISE(ABORT, 'a auditoria não pode ser alterada');
END;

CREATE TRIGGER auditoria_sem_delete BEFORE DELETE ON auditoria
BEGIN
    SELECT RAISE(ABORT, 'a auditoria não pode ser apagada');
END;
