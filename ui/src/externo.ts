// Opens addresses outside the program. The program decides what may be opened; outside it (in
// a browser) the address opens in a new tab, without opener or referrer.

import { chamarComando, dentroDoPrograma } from './comandos';

export function abrirExterno(url: string): Promise<void> {
  if (dentroDoPrograma()) return chamarComando<void>('abrir_externo', { url });
  window.open(url, '_blank', 'noopener,noreferrer');
  return Promise.resolve();
}
