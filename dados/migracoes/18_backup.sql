CREATE TABLE backup_config (
    id INTEGER PRIMARY KEY CHECK (id = 1),
    ativo INTEGER NOT NULL DEFAULT 1 CHECK (ativo IN (0, 1)),
    intervalo_horas INTEGER NOT NULL DEFAULT 4 CHECK (intervalo_horas BETWEEN 1 AND 24),
    pasta_extra TEXT CHECK (pasta_extra IS NULL OR length(pasta_extra) BETWEEN 3 AND 500),
    chave_protegida BLOB,
    chave_id TEXT CHECK (chave_id IS NULL OR length(chave_id) = 16),
    recuperacao_vista_em TEXT,
    recuperacao_vista_por TEXT,
    CHECK ((chave_protegida IS NULL) = (chave_id IS NULL))
) STRICT;

INSERT INTO backup_config (id) VALUES (1);

CREATE TRIGGER backup_config_sem_delete BEFORE DELETE ON backup_config
BEGIN
    SELECT RAISE(ABORT, 'configuração do backup não pode ser apagada');
END;
