CREATE TABLE clientes (
    id INTEGER PRIMARY KEY,
    documento TEXT NOT NULL UNIQUE CHECK (length(documento) IN (11, 14)),
    razao_social TEXT NOT NULL CHECK (length(trim(razao_social)) BETWEEN 2 AND 150),
    nome_fantasia TEXT CHECK (nome_fantasia IS NULL OR length(nome_fantasia) <= 150),
    regime TEXT NOT NULL CHECK (regime IN ('mei', 'simples_nacional', 'simples_hibrido',
        'lucro_presumido', 'lucro_real', 'imune_isenta', 'pessoa_fisica')),
    anexo_simples INTEGER CHECK (anexo_simples IS NULL OR anexo_simples BETWEEN 1 AND 5),
    cnae TEXT CHECK (cnae IS NULL OR length(cnae) = 7),
    inscricao_estadual TEXT,
    inscricao_municipal TEXT,
    cep TEXT CHECK (cep IS NULL OR length(cep) = 8),
    logradouro TEXT,
    numero TEXT,
    complemento TEXT,
    bairro TEXT,
    municipio TEXT,
    uf TEXT CHECK (uf IS NULL OR length(uf) = 2),
    codigo_ibge TEXT CHECK (codigo_ibge IS NULL OR length(codigo_ibge) = 7),
    email TEXT,
    telefone TEXT,
    contato TEXT,
    responsavel_id INTEGER REFERENCES usuarios (id),
    inicio_atendimento TEXT,
    observacoes TEXT CHECK (observacoes IS NULL OR length(observacoes) <= 2000),
    ativo INTEGER NOT NULL DEFAULT 1 CHECK (ativo IN (0, 1)),
    criado_em TEXT NOT NULL DEFAULT (strftime('%Y-%m-%dT%H:%M:%fZ', 'now')),
    atualizado_em TEXT NOT NULL DEFAULT (strftime('%Y-%m-%dT%H:%M:%fZ', 'now')),
    CHECK (anexo_simples IS NULL OR regime IN ('simples_nacional', 'simples_hibrido')),
    CHECK ((regime = 'pessoa_fisica') = (length(documento) = 11))
) STRICT;

CREATE INDEX clientes_razao ON clientes (razao_social COLLATE NOCASE);

CREATE INDEX clientes_responsavel ON clientes (responsavel_id);

CREATE TRIGGER clientes_sem_delete BEFORE DELETE ON clientes
BEGIN
    SELECT RAISE(ABORT, 'cliente não pode ser apagado: inative o cadastro');
END;
