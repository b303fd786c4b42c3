// Caixas de busca: o texto digitado só vale 250 ms depois da última tecla.

import { useEffect } from 'react';

export const ESPERA_DA_BUSCA_MS = 250;

// Chama `aplicar` com o texto quando ele fica parado por 250 ms; cada tecla recomeça a espera.
// `aplicar` deve ser estável (useCallback) e decidir se o texto mudou mesmo.
export function useBuscaAdiada(texto: string, aplicar: (texto: string) => void): void {
  useEffect(() => {
    const espera = setTimeout(() => aplicar(texto), ESPERA_DA_BUSCA_MS);
    return () => clearTimeout(espera);
  }, [texto, aplicar]);
}
