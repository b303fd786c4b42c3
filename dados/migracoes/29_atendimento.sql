CREATE TABLE documentos_padrao (
    id INTEGER PRIMARY KEY,
    nome TEXT NOT NULL UNIQUE COLLATE NOCASE CHECK (length(nome) BETWEEN 2 AND 80),
    ativo INTEGER NOT NULL DEFAULT 1 CHECK (ativo IN (0, 1))
) STRICT;

CREATE TABLE solicitacoes (
    id INTEGER PRIMARY KEY,
    cliente_id INTEGER NOT NULL REFERENCES clientes (id),
    competencia TEXT NOT NULL CHECK (competencia GLOB '[0-9][0-9][0-9][0-9]-[0-1][0-9]'),
    criada_por TEXT NOT NULL,
    criada_em TEXT NOT NULL DEFAULT (strftime('%Y-%m-%dT%H:%M:%fZ', 'now')),
    UNIQUE (cliente_id, competencia)
) STRICT;

CREATE INDEX solicitacoes_competencia ON solicitacoes (competencia);

CREATE TRIGGER solicitacoes_sem_delete BEFORE DELETE ON solicitacoes
BEGIN
    SELECT RAISE(ABORT, 'solicitação de documentos não pode ser apagada');
END;

CREATE TABLE solicitacoes_itens (
    id INTEGER PRIMARY KEY,
    solicitacao_id INTEGER NOT NULL REFERENCES solicitacoes (id),
    nome TEXT NOT NULL COLLATE NOCASE CHECK (length(nome) BETWEEN 2 AND 80),
    situacao TEXT NOT NULL DEFAULT 'pendente'
        CHECK (situacao IN ('pendente', 'recebido', 'dispensado')),
    recebido_em TEXT CHECK (recebido_em IS NULL OR length(recebido_em) = 10),
    atualizado_por TEXT,
    observacao TEXT CHECK (observacao IS NULL OR length(observacao) <= 300),
    UNIQUE (solicitacao_id, nome),
    CHECK ((situacao = 'recebido') = (recebido_em IS NOT NULL))
) STRICT;

CREATE TRIGGER solicitacoes_itens_sem_delete BEFORE DELETE ON solicitacoes_itens
BEGIN
    SELECT RAISE(ABORT, 'documento pedido não pode ser apagado: marque como dispensado');
END;

CREATE TABLE entregas (
    id INTEGER PRIMARY KEY,
    cliente_id INTEGER NOT NULL REFERENCES clientes (id),
    titulo TEXT NOT NULL CHECK (length(titulo) BETWEEN 3 AND 120),
    competencia TEXT
        CHECK (competencia IS NULL OR competencia GLOB '[0-9][0-9][0-9][0-9]-[0-1][0-9]'),
    vencimento TEXT CHECK (vencimento IS NULL OR length(vencimento) = 10),
    valor INTEGER CHECK (valor IS NULL OR valor > 0),
    canal TEXT NOT NULL CHECK (canal IN ('whatsapp', 'email', 'telefone', 'presencial', 'outro')),
    enviado_em TEXT NOT NULL CHECK (length(enviado_em) = 10),
    enviado_por TEXT NOT NULL,
    confirmado_em TEXT CHECK (confirmado_em IS NULL OR length(confirmado_em) = 10),
    confirmado_por TEXT,
    observacao TEXT CHECK (observacao IS NULL OR length(observacao) <= 300),
    CHECK ((confirmado_em IS NULL) = (confirmado_por IS NULL))
) STRICT;

CREATE INDEX entregas_cliente ON entregas (cliente_id, enviado_em);

CREATE INDEX entregas_sem_confirmacao ON entregas (confirmado_em, enviado_em);

CREATE TRIGGER entregas_sem_delete BEFORE DELETE ON entregas
BEGIN
    SELECT RAISE(ABORT, 'entrega ao cliente não pode ser apagada');
END;

CREATE TABLE comunicacoes (
    id INTEGER PRIMARY KEY,
    cliente_id INTEGER NOT NULL REFERENCES clientes (id),
    canal TEXT NOT NULL CHECK (canal IN ('whatsapp', 'email', 'telefone', 'presencial', 'outro')),
    assunto TEXT NOT NULL CHECK (length(assunto) BETWEEN 2 AND 120),
    texto TEXT CHECK (texto IS NULL OR length(texto) <= 2000),
    solicitacao_id INTEGER REFERENCES solicitacoes (id),
    entrega_id INTEGER REFERENCES entregas (id),
    registrado_por TEXT NOT NULL,
    registrado_em TEXT NOT NULL DEFAULT (strftime('%Y-%m-%dT%H:%M:%fZ', 'now'))
) STRICT;

CREATE INDEX comunicacoes_cliente ON comunicacoes (cliente_id, registrado_em);

CREATE INDEX comunicacoes_solicitacao ON comunicacoes (solicitacao_id);

CREATE TRIGGER comunicacoes_sem_update BEFORE UPDATE ON comunicacoes
BEGIN
    SELECT RAISE(ABORT, 'contato registrado não pode ser alterado');
END;

CREATE TRIGGER comunicacoes_sem_delete BEFORE DELETE ON comunicacoes
BEGIN
    SELECT RAISE(ABORT, 'contato registrado não pode ser apagado');
END;
