CREATE TABLE notas_nova (
    id INTEGER PRIMARY KEY,
    cliente_id INTEGER NOT NULL REFERENCES clientes (id),
    chave TEXT NOT NULL UNIQUE CHECK (length(chave) IN (44, 50)),
    modelo INTEGER NOT NULL CHECK (modelo IN (55, 65, 0)),
    numero INTEGER NOT NULL,
    serie INTEGER NOT NULL,
    emitida_em TEXT NOT NULL,
    fato_gerador TEXT NOT NULL,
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

INSERT INTO notas_nova (id, cliente_id, chave, modelo, numero, serie, emitida_em, fato_gerador,
    competencia, papel, contraparte_nome, contraparte_doc, uf, municipio, crt, valor_total,
    situacao, conferida_em, versao_calculadora, sha256, importado_por, importado_em)
SELECT id, cliente_id, chave, modelo, numero, serie, emitida_em, emitida_em,
    competencia, papel, contraparte_nome, contraparte_doc, uf, municipio, crt, valor_total,
    situacao, conferida_em, versao_calculadora, sha256, importado_por, importado_em
FROM notas ORDER BY id;

CREATE TABLE notas_itens_nova (
    id INTEGER PRIMARY KEY,
    nota_id INTEGER NOT NULL REFERENCES notas_nova (id),
    numero INTEGER NOT NULL,
    descricao TEXT NOT NULL,
    ncm TEXT NOT NULL,
    cfop TEXT NOT NULL,
    nbs TEXT CHECK (nbs IS NULL OR length(nbs) = 9),
    ctribnac TEXT CHECK (ctribnac IS NULL OR length(ctribnac) = 6),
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

INSERT INTO notas_itens_nova (id, nota_id, numero, descricao, ncm, cfop, valor, cst, cclasstrib,
    base, p_ibs_uf, v_ibs_uf, p_ibs_mun, v_ibs_mun, p_cbs, v_cbs, conferencia)
SELECT id, nota_id, numero, descricao, ncm, cfop, valor, cst, cclasstrib,
    base, p_ibs_uf, v_ibs_uf, p_ibs_mun, v_ibs_mun, p_cbs, v_cbs, conferencia
FROM notas_itens ORDER BY id;

DROP TABLE notas_itens;

DROP TABLE notas;

ALTER TABLE notas_nova RENAME TO notas;

ALTER TABLE notas_itens_nova RENAME TO notas_itens;

CREATE INDEX notas_cliente ON notas (cliente_id, competencia, emitida_em);

CREATE INDEX notas_situacao ON notas (situacao, competencia);

CREATE TRIGGER notas_sem_delete BEFORE DELETE ON notas
BEGIN
    SELECT RAISE(ABORT, 'nota fiscal não pode ser apagada do cofre');
END;
