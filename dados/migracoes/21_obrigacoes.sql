CREATE TABLE obrigacoes_modelos (
    id INTEGER PRIMARY KEY,
    codigo TEXT NOT NULL UNIQUE CHECK (length(codigo) BETWEEN 1 AND 40),
    nome TEXT NOT NULL CHECK (length(trim(nome)) BETWEEN 2 AND 80),
    esfera TEXT NOT NULL CHECK (esfera IN ('federal', 'estadual', 'municipal', 'trabalhista')),
    periodicidade TEXT NOT NULL CHECK (periodicidade IN ('mensal', 'trimestral', 'anual')),
    mes_referencia INTEGER CHECK (mes_referencia IS NULL OR mes_referencia BETWEEN 1 AND 12),
    regra_tipo TEXT NOT NULL CHECK (regra_tipo IN ('dia', 'dia_util', 'ultimo_dia_util')),
    regra_valor INTEGER NOT NULL DEFAULT 0 CHECK (regra_valor BETWEEN 0 AND 31),
    meses_depois INTEGER NOT NULL CHECK (meses_depois BETWEEN 0 AND 12),
    ajuste TEXT NOT NULL CHECK (ajuste IN ('antecipa', 'posterga')),
    regimes TEXT NOT NULL CHECK (length(regimes) > 0),
    dias_alerta INTEGER NOT NULL DEFAULT 5 CHECK (dias_alerta BETWEEN 0 AND 60),
    ativo INTEGER NOT NULL DEFAULT 1 CHECK (ativo IN (0, 1)),
    padrao INTEGER NOT NULL DEFAULT 0 CHECK (padrao IN (0, 1)),
    CHECK ((periodicidade = 'anual') = (mes_referencia IS NOT NULL))
) STRICT;

CREATE TRIGGER obrigacoes_modelos_sem_delete BEFORE DELETE ON obrigacoes_modelos
BEGIN
    SELECT RAISE(ABORT, 'modelo de obrigação não pode ser apagado: desligue-o');
END;

CREATE TABLE obrigacoes (
    id INTEGER PRIMARY KEY,
    cliente_id INTEGER NOT NULL REFERENCES clientes (id),
    modelo_id INTEGER NOT NULL REFERENCES obrigacoes_modelos (id),
    competencia TEXT NOT NULL CHECK (competencia GLOB '[0-9][0-9][0-9][0-9]-[0-1][0-9]'),
    vencimento TEXT NOT NULL CHECK (length(vencimento) = 10),
    responsavel_id INTEGER REFERENCES usuarios (id),
    situacao TEXT NOT NULL DEFAULT 'pendente'
        CHECK (situacao IN ('pendente', 'em_andamento', 'entregue', 'dispensada')),
    entregue_em TEXT,
    baixado_por TEXT,
    protocolo TEXT CHECK (protocolo IS NULL OR length(protocolo) <= 120),
    observacao TEXT CHECK (observacao IS NULL OR length(observacao) <= 500),
    criado_em TEXT NOT NULL DEFAULT (strftime('%Y-%m-%dT%H:%M:%fZ', 'now')),
    atualizado_em TEXT NOT NULL DEFAULT (strftime('%Y-%m-%dT%H:%M:%fZ', 'now')),
    UNIQUE (cliente_id, modelo_id, competencia),
    CHECK ((situacao = 'entregue') = (entregue_em IS NOT NULL)),
    CHECK (situacao <> 'dispensada' OR observacao IS NOT NULL)
) STRICT;

CREATE INDEX obrigacoes_vencimento ON obrigacoes (vencimento, situacao);

CREATE INDEX obrigacoes_responsavel ON obrigacoes (responsavel_id, vencimento);

CREATE INDEX obrigacoes_cliente ON obrigacoes (cliente_id, vencimento);

CREATE TRIGGER obrigacoes_sem_delete BEFORE DELETE ON obrigacoes
BEGIN
    SELECT RAISE(ABORT, 'obrigação não pode ser apagada: dispense com o motivo');
END;

CREATE TABLE obrigacoes_excecoes (
    cliente_id INTEGER NOT NULL REFERENCES clientes (id),
    modelo_id INTEGER NOT NULL REFERENCES obrigacoes_modelos (id),
    motivo TEXT NOT NULL,
    criado_por TEXT NOT NULL,
    criado_em TEXT NOT NULL DEFAULT (strftime('%Y-%m-%dT%H:%M:%fZ', 'now')),
    PRIMARY KEY (cliente_id, modelo_id)
) STRICT;
