import type { InputHTMLAttributes } from 'react';

import { Campo } from './Campo';
import { estilos } from './estilos';

type Atributos = Omit<InputHTMLAttributes<HTMLInputElement>, 'value' | 'onChange' | 'className'>;

interface Props extends Atributos {
  rotulo: string;
  valor: string;
  aoMudar: (texto: string) => void;
  dica?: string | null;
  // The class of the whole field (label, control and hint).
  className?: string;
  idTeste?: string;
}

// A labelled one-line text field: the input of every form. Other attributes (type, inputMode,
// maxLength, placeholder, disabled…) go to the input as they are.
export function CampoTexto(props: Props) {
  const { rotulo, valor, aoMudar, dica, className, idTeste, ...atributos } = props;
  return (
    <Campo rotulo={rotulo} dica={dica} className={className}>
      <input
        data-testid={idTeste}
        className={estilos.input}
        {...atributos}
        value={valor}
        onChange={(evento) => aoMudar(evento.target.value)}
      />
    </Campo>
  );
}
