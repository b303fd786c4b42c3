CREATE TABLE usuarios (
    id INTEGER PRIMARY KEY,
    login TEXT NOT NULL UNIQUE COLLATE NOCASE CHECK (length(login) BETWEEN 1 AND 40),
    nome TEXT NOT NULL CHECK (length(trim(nome)) BETWEEN 1 AND 80),
    perfil TEXT NOT NULL CHECK (perfil IN ('operador', 'fiscal', 'gerente', 'dono')),
    senha_hash TEXT NOT NULL,
    ativo INTEGER NOT NULL DEFAULT 1 CHECK (ativo IN (0, 1)),
    tentativas_falhas INTEGER NOT NULL DEFAULT 0,
    bloqueado_ate TEXT
) STRICT;
