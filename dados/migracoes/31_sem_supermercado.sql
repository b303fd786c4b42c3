DELETE FROM sinc_fila;
