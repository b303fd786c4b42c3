CREATE TABLE tarefas (
    id INTEGER PRIMARY KEY,
    titulo TEXT NOT NULL CHECK (length(titulo) BETWEEN 3 AND 120),
    descricao TEXT CHECK (descricao IS NULL OR length(descricao) <= 1000),
    cliente_id INTEGER REFERENCES clientes (id),
    responsavel_id INTEGER REFERENCES usuarios (id),
    prazo TEXT CHECK (prazo IS NULL OR length(prazo) = 10),
    prioridade TEXT NOT NULL DEFAULT 'normal' CHECK (prioridade IN ('baixa', 'normal', 'alta')),
    recorrencia TEXT NOT NULL DEFAULT 'nenhuma'
        CHECK (recorrencia IN ('nenhuma', 'semanal', 'quinzenal', 'mensal')),
    situacao TEXT NOT NULL DEFAULT 'a_fazer'
        CHECK (situacao IN ('a_fazer', 'fazendo', 'concluida', 'cancelada')),
    origem_id INTEGER UNIQUE REFERENCES tarefas (id),
    criado_por TEXT NOT NULL,
    criado_em TEXT NOT NULL DEFAULT (strftime('%Y-%m-%dT%H:%M:%fZ', 'now')),
    atualizado_em TEXT NOT NULL DEFAULT (strftime('%Y-%m-%dT%H:%M:%fZ', 'now')),
    concluida_em TEXT,
    concluida_por TEXT,
    motivo_cancelamento TEXT
        CHECK (motivo_cancelamento IS NULL OR length(motivo_cancelamento) <= 300),
    CHECK ((situacao = 'concluida') = (concluida_em IS NOT NULL)),
    CHECK ((situacao = 'cancelada') = (motivo_cancelamento IS NOT NULL)),
    CHECK (recorrencia = 'nenhuma' OR prazo IS NOT NULL)
) STRICT;

CREATE INDEX tarefas_quadro ON tarefas (situacao, prazo);

CREATE INDEX tarefas_responsavel ON tarefas (responsavel_id, situacao);

CREATE INDEX tarefas_cliente ON tarefas (cliente_id, situacao);

CREATE TRIGGER tarefas_sem_delete BEFORE DELETE ON tarefas
BEGIN
    SELECT RAISE(ABORT, 'tarefa não pode ser apagada: cancele com o motivo');
END;

CREATE TABLE tarefas_itens (
    id INTEGER PRIMARY KEY,
    tarefa_id INTEGER NOT NULL REFERENCES tarefas (id),
    ordem INTEGER NOT NULL CHECK (ordem BETWEEN 1 AND 30),
    texto TEXT NOT NULL CHECK (length(texto) BETWEEN 1 AND 120),
    feito INTEGER NOT NULL DEFAULT 0 CHECK (feito IN (0, 1)),
    feito_por TEXT,
    UNIQUE (tarefa_id, ordem)
) STRICT;
