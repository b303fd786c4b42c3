CREATE TABLE notas (
    id INTEGER PRIMARY KEY,
    cliente_id INTEGER NOT NULL REFERENCES clientes (id),
    chave TEXT NOT NULL UNIQUE CHECK (length(chave) = 44),
    modelo INTEGER NOT NULL CHECK (modelo IN (55, 65)),
    numero INTEGER NOT NULL,
    serie INTEGER NOT NULL,
    emitida_em TEXT NOT NULL,
    competencia TEXT NOT NULL CHECK (competencia GLOB '[0-9][0-9][0-9][0-9]-[0-1][0-9]'),
    papel TEXT NOT NULL CHECK (papel IN ('emitida', 'recebida')),
    contraparte_nome TEXT,
    contraparte_doc TEXT,
    uf TEXT NOT NULL,
    municipio TEXT NOT NULL,
    crt INTEGER,
    valor_total INTEGER NOT NULL,
    situacao TEXT NOT NULL DEFAULT 'pendente'
        CHECK (situacao IN ('pendente', 'ok', 'divergente', 'dispensada', 'nao_suportada')),
    conferida_em TEXT,
    versao_calculadora TEXT,
    sha256 TEXT NOT NULL CHECK (length(sha256) = 64),
    importado_por TEXT NOT NULL,
    importado_em TEXT NOT NULL DEFAULT (strftime('%Y-%m-%dT%H:%M:%fZ', 'now'))
) STRICT;

CREATE TABLE notas_itens (
    id INTEGER PRIMARY KEY,
    nota_id INTEGER NOT NULL REFERENCES notas (id),
    numero INTEGER NOT NULL,
    descricao TEXT NOT NULL,
    ncm TEXT NOT NULL,
    cfop TEXT NOT NULL,
    valor INTEGER NOT NULL,
    cst TEXT,
    cclasstrib TEXT,
    base INTEGER,
    p_ibs_uf INTEGER,
    v_ibs_uf INTEGER,
    p_ibs_mun INTEGER,
    v_ibs_mun INTEGER,
    p_cbs INTEGER,
    v_cbs INTEGER,
    conferencia TEXT CHECK (conferencia IS NULL OR length(conferencia) <= 1000),
    UNIQUE (nota_id, numero)
) STRICT;

CREATE INDEX notas_cliente ON notas (cliente_id, competencia, emitida_em);

CREATE INDEX notas_situacao ON notas (situacao, competencia);

CREATE TRIGGER notas_sem_delete BEFORE DELETE ON notas
BEGIN
    SELECT RAISE(ABORT, 'nota fiscal não pode ser apagada do cofre');
END;
