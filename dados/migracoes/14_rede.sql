CREATE TABLE rede_config (
    id INTEGER PRIMARY KEY CHECK (id = 1),
    papel TEXT NOT NULL DEFAULT 'sozinho' CHECK (papel IN ('sozinho', 'servidor', 'caixa')),
    porta INTEGER NOT NULL DEFAULT 47800 CHECK (porta BETWEEN 1024 AND 65535),
    cert_der BLOB,
    chave_protegida BLOB,
    servidor_endereco TEXT CHECK (servidor_endereco IS NULL OR length(servidor_endereco) BETWEEN 3 AND 110),
    servidor_impressao TEXT CHECK (servidor_impressao IS NULL OR length(servidor_impressao) = 64),
    servidor_nome TEXT CHECK (servidor_nome IS NULL OR length(servidor_nome) <= 80),
    estacao_id TEXT,
    pareado_em TEXT,
    CHECK ((cert_der IS NULL) = (chave_protegida IS NULL)),
    CHECK (papel <> 'servidor' OR cert_der IS NOT NULL),
    CHECK (papel <> 'caixa' OR (cert_der IS NOT NULL AND servidor_endereco IS NOT NULL
        AND servidor_impressao IS NOT NULL AND estacao_id IS NOT NULL))
) STRICT;

INSERT INTO rede_config (id) VALUES (1);

CREATE TRIGGER rede_config_sem_delete BEFORE DELETE ON rede_config
BEGIN
    SELECT RAISE(ABORT, 'configuração da rede não pode ser apagada');
END;

CREATE TABLE estacoes (
    id TEXT PRIMARY KEY,
    nome TEXT NOT NULL CHECK (length(trim(nome)) BETWEEN 1 AND 40),
    impressao TEXT NOT NULL UNIQUE CHECK (length(impressao) = 64),
    pareada_em TEXT NOT NULL DEFAULT (strftime('%Y-%m-%dT%H:%M:%fZ', 'now')),
    ultimo_ip TEXT,
    ultimo_contato TEXT,
    removida_em TEXT,
    removida_por TEXT,
    CHECK ((removida_em IS NULL) = (removida_por IS NULL))
) STRICT;

CREATE TRIGGER estacoes_sem_delete BEFORE DELETE ON estacoes
BEGIN
    SELECT RAISE(ABORT, 'caixa pareado não pode ser apagado: remova');
END;

CREATE TRIGGER estacoes_sem_alteracao BEFORE UPDATE ON estacoes
WHEN NEW.id IS NOT OLD.id OR NEW.nome IS NOT OLD.nome OR NEW.impressao IS NOT OLD.impressao
    OR NEW.pareada_em IS NOT OLD.pareada_em
    OR (OLD.removida_em IS NOT NULL
        AND (NEW.removida_em IS NOT OLD.removida_em OR NEW.removida_por IS NOT OLD.removida_por))
BEGIN
    SELECT RAISE(ABORT, 'caixa pareado não pode ser alterado');
END;
