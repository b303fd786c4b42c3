ALTER TABLE usuarios ADD COLUMN permissoes TEXT CHECK (permissoes IS NULL OR (json_valid(permissoes)
    AND json_type(permissoes) = 'array' AND length(permissoes) <= 2000));

ALTER TABLE loja ADD COLUMN sessao_minutos INTEGER NOT NULL DEFAULT 0
    CHECK (sessao_minutos BETWEEN 0 AND 480);
