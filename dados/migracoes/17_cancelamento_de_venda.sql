CREATE TABLE sinc_fila_nova (
    seq INTEGER PRIMARY KEY AUTOINCREMENT,
    tipo TEXT NOT NULL CHECK (tipo IN ('turno', 'venda', 'fiado', 'cancelamento')),
    chave TEXT NOT NULL
) STRICT;

INSERT INTO sqlite_sequence (name, seq)
SELECT 'sinc_fila_nova', seq FROM sqlite_sequence WHERE name = 'sinc_fila';

INSERT INTO sinc_fila_nova (seq, tipo, chave) SELECT seq, tipo, chave FROM sinc_fila ORDER BY seq;

DROP TABLE sinc_fila;

ALTER TABLE sinc_fila_nova RENAME TO sinc_fila;
