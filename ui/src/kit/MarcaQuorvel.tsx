import { Crown } from 'lucide-react';

// The product's mark: a small outlined crown, in gold.
export function MarcaQuorvel({ tamanho = 14 }: { tamanho?: number }) {
  return <Crown aria-hidden="true" size={tamanho} strokeWidth={1.75} className="shrink-0 text-gold" />;
}
