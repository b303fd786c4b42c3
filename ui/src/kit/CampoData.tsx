import {
  cloneElement,
  useState,
  type FocusEvent,
  type KeyboardEvent,
  type ReactElement,
} from 'react';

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

// What an empty field shows, as a plain browser does.
export const modeloVazio: Record<Tipo, string> = { date: 'dd/mm/aaaa', month: 'mm/aaaa' };

// The system's date or month picker. An empty field reads as empty: the picker's own drawing (in
// the program's window, today greyed) is hidden behind the pattern "dd/mm/aaaa" until the field
// takes the focus; typing then fills the parts of the picker, and the first arrow key makes the
// greyed date its value (the picker alone would step the part under the cursor and leave the
// greyed parts out of the value). A date left half typed is emptied when the field loses focus.
function CampoDeCalendario({ tipo, ...props }: Props & { tipo: Tipo }) {
  const { rotulo, valor, aoMudar, dica, className, desligado, idTeste, ...atributos } = props;
  const [focado, setFocado] = useState(false);
  const vazio = valor === '' && !focado;

  function teclar(evento: KeyboardEvent<HTMLInputElement>) {
    const seta = evento.key === 'ArrowUp' || evento.key === 'ArrowDown';
    if (!seta || valor !== '' || evento.currentTarget.validity.badInput) return;
    evento.preventDefault();
    aoMudar(hojeNoCampo(tipo));
  }

  function sair(evento: FocusEvent<HTMLInputElement>) {
    setFocado(false);
    const campo = evento.currentTarget;
    if (!campo.validity.badInput) return;
    // A value set and taken back: the picker drops the parts typed so far.
    campo.value = hojeNoCampo(tipo);
    campo.value = valor;
  }

  return (
    <Campo rotulo={rotulo} dica={dica} className={className}>
      <Moldura vazio={vazio} modelo={modeloVazio[tipo]} idTeste={idTeste}>
        <input
          type={tipo}
          data-testid={idTeste}
          data-vazio={vazio ? '' : undefined}
          className={`${estilos.input} campo-calendario`}
          disabled={desligado}
          {...atributos}
          value={valor}
          onChange={(evento) => aoMudar(evento.target.value)}
          onKeyDown={teclar}
          onFocus={() => setFocado(true)}
          onBlur={sair}
        />
      </Moldura>
    </Campo>
  );
}

// The picker with the empty pattern over it; the label's id and hint go to the picker itself.
function Moldura(props: {
  vazio: boolean;
  modelo: string;
  idTeste?: string;
  id?: string;
  'aria-describedby'?: string;
  children: ReactElement<{ id?: string; 'aria-describedby'?: string }>;
}) {
  const { vazio, modelo, idTeste, children } = props;
  return (
    <span className="relative block">
      {cloneElement(children, { id: props.id, 'aria-describedby': props['aria-describedby'] })}
      {vazio ? (
        <span
          aria-hidden="true"
          data-testid={idTeste ? `${idTeste}-vazio` : undefined}
          className="pointer-events-none absolute inset-y-0 left-3 flex items-center text-[14px] text-muted-foreground/70"
        >
          {modelo}
        </span>
      ) : null}
    </span>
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
