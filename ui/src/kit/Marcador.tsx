import type { ReactNode } from 'react';

export type TomMarcador = 'ok' | 'aviso' | 'erro' | 'info' | 'neutro';

const cores: Record<TomMarcador, string> = {
  ok: 'bg-[#e6f5ec] text-success',
  aviso: 'bg-warning-soft text-warning',
  erro: 'bg-destructive-soft text-destructive',
  info: 'bg-info-soft text-info',
  neutro: 'bg-muted text-muted-foreground',
};

// A small pill with a dot of the text's colour.
export function Marcador({ tom, children }: { tom: TomMarcador; children: ReactNode }) {
  return (
    <span
      className={`inline-flex items-center gap-1.5 whitespace-nowrap rounded-full px-2.5 py-0.5 text-[12px] font-semibold ${cores[tom]}`}
    >
      <span aria-hidden="true" className="size-1.5 rounded-full bg-current" />
      {children}
    </span>
  );
}
