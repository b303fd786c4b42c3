// The remote-support history's pure pieces: each entry's status label and tone, its duration and
// its date.

import type { AtendimentoPassado } from '../api/suporte';
import type { TomMarcador } from '../kit/Marcador';
import { formatarMomento } from './backup';

export function descreverStatus(atendimento: AtendimentoPassado): {
  rotulo: string;
  tom: TomMarcador;
} {
  switch (atendimento.status) {
    case 'encerrado':
      return atendimento.iniciadoEm
        ? { rotulo: 'Atendido', tom: 'ok' }
        : { rotulo: 'Não chegou a conectar', tom: 'neutro' };
    case 'recusado':
      return { rotulo: 'Recusado neste computador', tom: 'neutro' };
    case 'cancelado':
      return { rotulo: 'Cancelado pelo atendente', tom: 'neutro' };
    case 'expirado':
      return { rotulo: 'Ninguém respondeu a tempo', tom: 'neutro' };
    case 'pedido':
      return { rotulo: 'Aguardando resposta', tom: 'aviso' };
    default:
      return { rotulo: 'Em andamento', tom: 'info' };
  }
}

// "menos de 1 min", "7 min", "2 h 05 min"; none without both moments or for a negative span.
export function duracaoAtendimento(atendimento: AtendimentoPassado): string | null {
  if (!atendimento.iniciadoEm || !atendimento.encerradoEm) return null;
  const minutos = Math.round(
    (new Date(atendimento.encerradoEm).getTime() - new Date(atendimento.iniciadoEm).getTime()) /
      60_000,
  );
  if (Number.isNaN(minutos) || minutos < 0) return null;
  if (minutos === 0) return 'menos de 1 min';
  if (minutos < 60) return `${minutos} min`;
  return `${Math.floor(minutos / 60)} h ${String(minutos % 60).padStart(2, '0')} min`;
}

// When it started, or when it was asked; "—" without either.
export function dataAtendimento(atendimento: AtendimentoPassado): string {
  const momento = atendimento.iniciadoEm ?? atendimento.pedidoEm;
  return momento ? formatarMomento(momento) : '—';
}
