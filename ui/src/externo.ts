// Abre endereços fora do programa. Quem decide o que pode ser aberto é o programa; fora dele
// (no navegador) o endereço abre numa aba nova, sem opener nem referrer.

import { chamarComando, dentroDoPrograma } from './comandos';

export function abrirExterno(url: string): Promise<void> {
  if (dentroDoPrograma()) return chamarComando<void>('abrir_externo', { url });
  window.open(url, '_blank', 'noopener,noreferrer');
  return Promise.resolve();
}
