// The backup section's pure pieces: motive labels, the moment and size formats and the health
// of the backups.

import type { ItemBackup } from '../api/backup';

const rotulosMotivo: Record<string, string> = {
  automatico: 'Automático',
  fechamento: 'Fechamento do expediente',
  manual: 'Manual',
  'antes-de-restaurar': 'Antes de restaurar',
  'antes-de-atualizar': 'Antes de atualizar',
  antes_atualizar: 'Antes de atualizar',
};

// The label of a backup's motive; an unknown motive as received.
export function rotuloMotivo(motivo: string): string {
  return rotulosMotivo[motivo] ?? motivo;
}

function doisDigitos(n: number): string {
  return String(n).padStart(2, '0');
}

// A UTC moment as local "dd/mm/aaaa hh:mm"; the text as received when it can't be read.
export function formatarMomento(texto: string): string {
  const momento = new Date(texto);
  if (Number.isNaN(momento.getTime())) return texto;
  return (
    `${doisDigitos(momento.getDate())}/${doisDigitos(momento.getMonth() + 1)}/` +
    `${momento.getFullYear()} ${doisDigitos(momento.getHours())}:` +
    doisDigitos(momento.getMinutes())
  );
}

const MEGA = 1_048_576;

// "3,2 MB" from 1 MiB up; below, whole kilobytes, never less than 1 ("1 KB").
export function formatarTamanho(bytes: number): string {
  if (bytes >= MEGA) return `${(bytes / MEGA).toFixed(1).replace('.', ',')} MB`;
  return `${Math.max(1, Math.round(bytes / 1024))} KB`;
}

export type Saude = 'ok' | 'atrasado' | 'critico';

// The health of the backups from the newest one (the first of the list) and the current time.
export function saudeDosBackups(
  backups: ItemBackup[],
  intervaloHoras: number,
  agora: number,
): Saude {
  const novo = backups[0];
  if (!novo) return 'critico';
  const horas = Math.max(0, (agora - new Date(novo.criadoEm).getTime()) / 3_600_000);
  if (horas > 24) return 'critico';
  if (horas > intervaloHoras + 1) return 'atrasado';
  return 'ok';
}

// The health bar's text.
export function textoDaSaude(backups: ItemBackup[], saude: Saude): string {
  const novo = backups[0];
  if (!novo) return 'Nenhum backup feito ainda';
  const texto = `Último backup: ${formatarMomento(novo.criadoEm)} (${rotuloMotivo(novo.motivo)})`;
  return saude === 'critico' ? `${texto} — mais de 24 horas sem backup!` : texto;
}

export const INTERVALOS = [1, 2, 4, 6, 8, 12, 24] as const;

export function rotuloIntervalo(horas: number): string {
  return horas === 1 ? '1 hora' : `${horas} horas`;
}

// The mobile field's mask while typing: digits only, at most 11, shown as "(47) 98765-4321".
export function mascararCelular(texto: string): string {
  const d = texto.replace(/\D/g, '').slice(0, 11);
  if (d.length === 0) return '';
  if (d.length <= 2) return `(${d}`;
  if (d.length <= 7) return `(${d.slice(0, 2)}) ${d.slice(2)}`;
  return `(${d.slice(0, 2)}) ${d.slice(2, 7)}-${d.slice(7)}`;
}

// The code field keeps digits only, at most 6.
export function somenteCodigo(texto: string): string {
  return texto.replace(/\D/g, '').slice(0, 6);
}
