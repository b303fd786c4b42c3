CREATE TABLE honorarios_config (
    id INTEGER PRIMARY KEY CHECK (id = 1),
    chave_pix TEXT NOT NULL CHECK (length(chave_pix) BETWEEN 1 AND 77),
    recebedor TEXT NOT NULL CHECK (length(recebedor) BETWEEN 1 AND 60),
    cidade TEXT NOT NULL CHECK (length(cidade) BETWEEN 1 AND 40),
    alterado_por TEXT NOT NULL,
    alterado_em TEXT NOT NULL DEFAULT (strftime('%Y-%m-%dT%H:%M:%fZ', 'now'))
) STRICT;

CREATE TABLE honorarios_contratos (
    id INTEGER PRIMARY KEY,
    cliente_id INTEGER NOT NULL UNIQUE REFERENCES clientes (id),
    valor_mensal INTEGER NOT NULL CHECK (valor_mensal BETWEEN 1 AND 100000000),
    dia_vencimento INTEGER NOT NULL CHECK (dia_vencimento BETWEEN 1 AND 31),
    vence_mes_seguinte INTEGER NOT NULL DEFAULT 1 CHECK (vence_mes_seguinte IN (0, 1)),
    inicio TEXT NOT NULL CHECK (inicio GLOB '[0-9][0-9][0-9][0-9]-[0-1][0-9]'),
    multa_ppm INTEGER NOT NULL DEFAULT 0 CHECK (multa_ppm BETWEEN 0 AND 200000),
    juros_mes_ppm INTEGER NOT NULL DEFAULT 0 CHECK (juros_mes_ppm BETWEEN 0 AND 100000),
    observacao TEXT CHECK (observacao IS NULL OR length(observacao) <= 300),
    ativo INTEGER NOT NULL DEFAULT 1 CHECK (ativo IN (0, 1)),
    criado_por TEXT NOT NULL,
    criado_em TEXT NOT NULL DEFAULT (strftime('%Y-%m-%dT%H:%M:%fZ', 'now')),
    atualizado_em TEXT NOT NULL DEFAULT (strftime('%Y-%m-%dT%H:%M:%fZ', 'now'))
) STRICT;

CREATE TRIGGER honorarios_contratos_sem_delete BEFORE DELETE ON honorarios_contratos
BEGIN
    SELECT RAISE(ABORT, 'contrato de honorários não pode ser apagado: encerre-o');
END;

CREATE TABLE honorarios_reajustes (
    id INTEGER PRIMARY KEY,
    contrato_id INTEGER NOT NULL REFERENCES honorarios_contratos (id),
    valor_antes INTEGER NOT NULL,
    valor_depois INTEGER NOT NULL,
    percentual_ppm INTEGER NOT NULL,
    motivo TEXT NOT NULL CHECK (length(motivo) BETWEEN 1 AND 300),
    feito_por TEXT NOT NULL,
    feito_em TEXT NOT NULL DEFAULT (strftime('%Y-%m-%dT%H:%M:%fZ', 'now'))
) STRICT;

CREATE TRIGGER honorarios_reajustes_sem_update BEFORE UPDATE ON honorarios_reajustes
BEGIN
    SELECT RAISE(ABORT, 'reajuste não pode ser alterado');
END;

CREATE TRIGGER honorarios_reajustes_sem_delete BEFORE DELETE ON honorarios_reajustes
BEGIN
    SELECT RAISE(ABORT, 'reajuste não pode ser apagado');
END;

CREATE TABLE honorarios_cobrancas (
    id INTEGER PRIMARY KEY,
    contrato_id INTEGER NOT NULL REFERENCES honorarios_contratos (id),
    cliente_id INTEGER NOT NULL REFERENCES clientes (id),
    competencia TEXT NOT NULL CHECK (competencia GLOB '[0-9][0-9][0-9][0-9]-[0-1][0-9]'),
    valor INTEGER NOT NULL CHECK (valor > 0),
    vencimento TEXT NOT NULL CHECK (length(vencimento) = 10),
    multa_ppm INTEGER NOT NULL DEFAULT 0,
    juros_mes_ppm INTEGER NOT NULL DEFAULT 0,
    situacao TEXT NOT NULL DEFAULT 'aberta' CHECK (situacao IN ('aberta', 'paga', 'cancelada')),
    pago_em TEXT CHECK (pago_em IS NULL OR length(pago_em) = 10),
    valor_pago INTEGER,
    forma TEXT CHECK (forma IS NULL
        OR forma IN ('pix', 'boleto', 'transferencia', 'dinheiro', 'cartao', 'outro')),
    baixado_por TEXT,
    observacao TEXT CHECK (observacao IS NULL OR length(observacao) <= 300),
    contatos INTEGER NOT NULL DEFAULT 0,
    ultimo_contato_em TEXT,
    criado_em TEXT NOT NULL DEFAULT (strftime('%Y-%m-%dT%H:%M:%fZ', 'now')),
    UNIQUE (contrato_id, competencia),
    CHECK ((situacao = 'paga')
        = (pago_em IS NOT NULL AND valor_pago IS NOT NULL AND forma IS NOT NULL)),
    CHECK (situacao <> 'cancelada' OR observacao IS NOT NULL)
) STRICT;

CREATE INDEX honorarios_cobrancas_abertas ON honorarios_cobrancas (situacao, vencimento);

CREATE INDEX honorarios_cobrancas_cliente ON honorarios_cobrancas (cliente_id, competencia);

CREATE TRIGGER honorarios_cobrancas_sem_delete BEFORE DELETE ON honorarios_cobrancas
BEGIN
    SELECT RAISE(ABORT, 'cobrança de honorários não pode ser apagada: cancele com o motivo');
END;
