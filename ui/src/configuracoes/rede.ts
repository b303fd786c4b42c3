// The office network section's pure pieces: relative times, whether a station is linked and the
// pairing code's remaining time.

import type { EstacaoRede } from '../api/rede';

// "nunca", "agora", "há 5 min", "há 2 h", "há 1 dia", "há 3 dias", against `agora` (ms).
export function tempoRelativo(momento: string | null, agora: number): string {
  if (!momento) return 'nunca';
  const segundos = Math.max(0, Math.round((agora - new Date(momento).getTime()) / 1000));
  if (Number.isNaN(segundos)) return 'nunca';
  if (segundos < 60) return 'agora';
  if (segundos < 3600) return `há ${Math.floor(segundos / 60)} min`;
  if (segundos < 86_400) return `há ${Math.floor(segundos / 3600)} h`;
  const dias = Math.floor(segundos / 86_400);
  return `há ${dias} ${dias === 1 ? 'dia' : 'dias'}`;
}

// Not removed, and heard from less than 45 seconds before `agora`.
export function estacaoLigada(estacao: EstacaoRede, agora: number): boolean {
  if (estacao.removidaEm || !estacao.ultimoContato) return false;
  return agora - new Date(estacao.ultimoContato).getTime() < 45_000;
}

// 599 seconds read "9:59".
export function tempoDoCodigo(segundos: number): string {
  return `${Math.floor(segundos / 60)}:${String(segundos % 60).padStart(2, '0')}`;
}
