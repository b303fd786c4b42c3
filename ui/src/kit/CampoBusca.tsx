import { Search } from 'lucide-react';

import { Campo } from './Campo';
import { estilos } from './estilos';

/** A search field with the magnifier on the left; the text goes to the screen at each key. */
export function CampoBusca({
  rotulo,
  testid,
  valor,
  aoMudar,
  placeholder,
}: {
  rotulo: string;
  testid: string;
  valor: string;
  aoMudar: (texto: string) => void;
  placeholder?: string;
}) {
  return (
    <div className="relative">
      <Campo rotulo={rotulo}>
        <input
          type="search"
          data-testid={testid}
          className={`${estilos.input} pl-9`}
          placeholder={placeholder}
          value={valor}
          onChange={(evento) => aoMudar(evento.target.value)}
        />
      </Campo>
      <Search
        aria-hidden="true"
        size={16}
        strokeWidth={2}
        className="pointer-events-none absolute bottom-3 left-3 text-muted-foreground"
      />
    </div>
  );
}
