import { TriangleAlert } from 'lucide-react';

import { comMilhar } from '../vocabulario';

interface Props {
  // Quantas linhas chegaram.
  quantidade: number;
  // The list's limit (limitesDeLista).
  limite: number;
  // What the person can do to see the rest.
  dica: string;
}

// Notice that the list reached the program's limit and there are more rows that didn't come.
export function AvisoDeLimite({ quantidade, limite, dica }: Props) {
  if (quantidade < limite) return null;
  return (
    <p
      role="alert"
      data-testid="aviso-de-limite"
      className="mb-3 flex items-start gap-2 rounded-[10px] bg-warning-soft px-3.5 py-2.5 text-[13.5px] leading-snug text-warning"
    >
      <TriangleAlert aria-hidden="true" size={16} strokeWidth={2} className="mt-0.5 shrink-0" />
      <span>
        Esta lista mostra só os primeiros {comMilhar(limite)} itens e há mais. {dica}
      </span>
    </p>
  );
}
