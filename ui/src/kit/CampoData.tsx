import type { FocusEvent, KeyboardEvent } from 'react';

import { Campo } from './Campo';
import { estilos } from './estilos';

type Tipo = 'date' | 'month';

interface Props {
  rotulo: string;
  // The chosen date as AAAA-MM-DD (a month field: AAAA-MM), or '' for none.
  valor: string;
  aoMudar: (valor: string) => void;
  dica?: string | null;
  className?: string;
  desligado?: boolean;
  idTeste?: string;
  // Other attributes for the input (min, max, required…).
  min?: string;
  max?: string;
  required?: boolean;
}

// Today on the computer's calendar, as AAAA-MM-DD, or as AAAA-MM for a month field: what an
// empty field shows greyed as its hint.
export function hojeNoCampo(tipo: Tipo, agora: Date = new Date()): string {
  const mes = `${agora.getFullYear()}-${String(agora.getMonth() + 1).padStart(2, '0')}`;
  return tipo === 'month' ? mes : `${mes}-${String(agora.getDate()).padStart(2, '0')}`;
}

// The system's date or month picker, showing always what it holds. An empty field shows today
// greyed as a hint: the first arrow key makes that date its value (the picker alone would step
// the part under the cursor and leave the greyed parts out of the value). A date left half typed
// is emptied when the field loses focus.
function CampoDeCalendario({ tipo, ...props }: Props & { tipo: Tipo }) {
  const { rotulo, valor, aoMudar, dica, className, desligado, idTeste, ...atributos } = props;

  function teclar(evento: KeyboardEvent<HTMLInputElement>) {
    const seta = evento.key === 'ArrowUp' || evento.key === 'ArrowDown';
    if (!seta || valor !== '' || evento.currentTarget.validity.badInput) return;
    evento.preventDefault();
    aoMudar(hojeNoCampo(tipo));
  }

  function sair(evento: FocusEvent<HTMLInputElement>) {
    const campo = evento.currentTarget;
    if (!campo.validity.badInput) return;
    // A value set and taken back: the picker drops the parts typed so far.
    campo.value = hojeNoCampo(tipo);
    campo.value = valor;
  }

  return (
    <Campo rotulo={rotulo} dica={dica} className={className}>
      <input
        type={tipo}
        data-testid={idTeste}
        className={estilos.input}
        disabled={desligado}
        {...atributos}
        value={valor}
        onChange={(evento) => aoMudar(evento.target.value)}
        onKeyDown={teclar}
        onBlur={sair}
      />
    </Campo>
  );
}

// A labelled date field (AAAA-MM-DD).
export function CampoData(props: Props) {
  return <CampoDeCalendario tipo="date" {...props} />;
}

// A labelled month field (AAAA-MM).
export function CampoMes(props: Props) {
  return <CampoDeCalendario tipo="month" {...props} />;
}
