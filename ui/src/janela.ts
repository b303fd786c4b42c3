// The window the page runs in and the two window operations the program allows it.
//
// Inside the program the native window announces its label before any script of the page, in
// window.__quorvel_janela ("main" or "suporte-faixa"); outside it there is no label. Only the
// "main" window may change the title and only the support strip may be dragged: the program
// refuses the rest.

import { chamarComando, dentroDoPrograma } from './comandos';

declare global {
  interface Window {
    __quorvel_janela?: string;
  }
}

export const JANELA_PRINCIPAL = 'main';
export const JANELA_SUPORTE = 'suporte-faixa';

// Label of the program's window the page runs in, or null outside the program.
export function rotuloDaJanela(): string | null {
  if (!dentroDoPrograma()) return null;
  const rotulo = window.__quorvel_janela;
  return typeof rotulo === 'string' ? rotulo : null;
}

// The page is the support strip: by the window's label or by the address's `janela` parameter.
export function ehFaixaDeSuporte(): boolean {
  if (rotuloDaJanela() === JANELA_SUPORTE) return true;
  return new URLSearchParams(window.location.search).get('janela') === JANELA_SUPORTE;
}

// Changes the native window's title.
export function definirTituloDaJanela(titulo: string): Promise<void> {
  return chamarComando<void>('plugin:window|set_title', { titulo });
}

// Starts dragging the native window with the mouse button held down.
export function arrastarJanela(): Promise<void> {
  return chamarComando<void>('plugin:window|start_dragging', {});
}
