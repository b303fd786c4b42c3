// The window's title: the office's name, a dash and "Quorvel".

import { dentroDoPrograma } from '../comandos';
import { definirTituloDaJanela } from '../janela';

export function tituloDaJanela(nomeEscritorio: string | null | undefined): string {
  return nomeEscritorio ? `${nomeEscritorio} — Quorvel` : 'Quorvel';
}

// Sets the title on the page and, inside the program, also on the window; a failure there is ignored.
export function aplicarTitulo(nomeEscritorio: string | null | undefined): void {
  const titulo = tituloDaJanela(nomeEscritorio);
  document.title = titulo;
  if (dentroDoPrograma()) definirTituloDaJanela(titulo).catch(() => undefined);
}
