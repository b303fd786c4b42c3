// Título da janela: o nome do escritório, um travessão e "Quorvel".

import { dentroDoPrograma } from '../comandos';
import { definirTituloDaJanela } from '../janela';

export function tituloDaJanela(nomeEscritorio: string | null | undefined): string {
  return nomeEscritorio ? `${nomeEscritorio} — Quorvel` : 'Quorvel';
}

// Põe o título na página e, dentro do programa, também na janela; uma falha ali é ignorada.
export function aplicarTitulo(nomeEscritorio: string | null | undefined): void {
  const titulo = tituloDaJanela(nomeEscritorio);
  document.title = titulo;
  if (dentroDoPrograma()) definirTituloDaJanela(titulo).catch(() => undefined);
}
