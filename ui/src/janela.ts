// A janela em que a página roda e as duas operações de janela que o programa lhe permite.
//
// Dentro do programa a janela nativa anuncia o seu rótulo antes de qualquer script da página,
// em window.__quorvel_janela ("main" ou "suporte-faixa"); fora dele não há rótulo. O título
// só pode ser trocado pela janela "main" e o arraste só pela faixa de suporte: o programa
// recusa o resto.

import { chamarComando, dentroDoPrograma } from './comandos';

declare global {
  interface Window {
    __quorvel_janela?: string;
  }
}

export const JANELA_PRINCIPAL = 'main';
export const JANELA_SUPORTE = 'suporte-faixa';

// Rótulo da janela do programa em que a página roda, ou null fora do programa.
export function rotuloDaJanela(): string | null {
  if (!dentroDoPrograma()) return null;
  const rotulo = window.__quorvel_janela;
  return typeof rotulo === 'string' ? rotulo : null;
}

// A página é a faixa de suporte: pelo rótulo da janela ou pelo parâmetro `janela` do endereço.
export function ehFaixaDeSuporte(): boolean {
  if (rotuloDaJanela() === JANELA_SUPORTE) return true;
  return new URLSearchParams(window.location.search).get('janela') === JANELA_SUPORTE;
}

// Troca o título da janela nativa.
export function definirTituloDaJanela(titulo: string): Promise<void> {
  return chamarComando<void>('plugin:window|set_title', { titulo });
}

// Começa a arrastar a janela nativa com o botão do mouse que está apertado.
export function arrastarJanela(): Promise<void> {
  return chamarComando<void>('plugin:window|start_dragging', {});
}
