// Search boxes: the typed text only counts 250 ms after the last key.

import { useEffect } from 'react';

export const ESPERA_DA_BUSCA_MS = 250;

// Calls `aplicar` with the text once it has stood still for 250 ms; each key restarts the wait.
// `aplicar` must be stable (useCallback) and decide whether the text really changed.
export function useBuscaAdiada(texto: string, aplicar: (texto: string) => void): void {
  useEffect(() => {
    const espera = setTimeout(() => aplicar(texto), ESPERA_DA_BUSCA_MS);
    return () => clearTimeout(espera);
  }, [texto, aplicar]);
}
