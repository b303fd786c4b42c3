ALTER TABLE usuarios ADD COLUMN selo TEXT CHECK (selo IS NULL OR length(selo) = 64);

CREATE TABLE selo_usuarios (
    id INTEGER PRIMARY KEY CHECK (id = 1),
    chave_id TEXT NOT NULL CHECK (length(chave_id) = 32)
) STRICT;
