import { Crown } from 'lucide-react';

// A marca do produto: uma coroa pequena em contorno, dourada.
export function MarcaQuorvel({ tamanho = 14 }: { tamanho?: number }) {
  return <Crown aria-hidden="true" size={tamanho} strokeWidth={1.75} className="shrink-0 text-gold" />;
}
