import { Eye, MousePointer2 } from 'lucide-react';
import { useEffect, useState, type MouseEvent } from 'react';

import { formatarDuracao } from '../formatos';
import { TEXTOS_SISTEMA } from '../sistema';

// The emergency key of the system this interface was built for.
export const NOME_TECLA_EMERGENCIA = TEXTOS_SISTEMA.teclaEmergencia;

interface Props {
  atendente: string;
  // When the attendant started seeing the screen (ms), or null while he connects.
  inicio: number | null;
  controle: boolean;
  teclaEmergencia: boolean;
  // The banner window's form: fills the window, one line, dragged by its whole surface.
  flutuante?: boolean;
  aoEncerrar: () => void;
  aoRetirarControle: () => void;
  // Pressing the floating bar (outside its buttons) starts dragging the window.
  aoArrastar?: () => void;
}

// The banner's sentence about what the attendant is doing.
export function textoDaFaixa(atendente: string, inicio: number | null, controle: boolean): string {
  const sujeito = `${atendente}, da Telmaris,`;
  if (inicio === null) return `Aguardando ${sujeito} conectar para ver esta tela…`;
  if (controle) return `${sujeito} está vendo esta tela e usando o mouse e o teclado`;
  return `${sujeito} está vendo esta tela`;
}

// Time since `inicio`, refreshed every second.
function TempoDeAtendimento({ inicio }: { inicio: number }) {
  const [agora, setAgora] = useState(() => Date.now());
  useEffect(() => {
    const relogio = setInterval(() => setAgora(Date.now()), 1000);
    return () => clearInterval(relogio);
  }, []);
  return (
    <span
      aria-label="Tempo de atendimento"
      data-testid="faixa-tempo"
      className="shrink-0 font-semibold tabular-nums"
    >
      {formatarDuracao((agora - inicio) / 1000)}
    </span>
  );
}

// The red support bar: who is seeing the screen, for how long, and the buttons that take control
// back or end the session.
export function FaixaSuporte(props: Props) {
  const { atendente, inicio, controle, teclaEmergencia, flutuante = false } = props;
  const texto = textoDaFaixa(atendente, inicio, controle);
  const Icone = controle ? MousePointer2 : Eye;
  const arrastar = (evento: MouseEvent<HTMLDivElement>) => {
    if (!flutuante || evento.button !== 0) return;
    if ((evento.target as HTMLElement).closest('button')) return;
    props.aoArrastar?.();
  };
  const botao =
    'inline-flex h-8 shrink-0 items-center justify-center whitespace-nowrap rounded-[8px] px-3 ' +
    'font-semibold outline-none transition-colors focus-visible:ring-2 focus-visible:ring-white/60';

  return (
    <div
      role="status"
      aria-label="Suporte remoto"
      data-testid="faixa-suporte"
      data-flutuante={flutuante ? 'sim' : undefined}
      onMouseDown={arrastar}
      className={
        'flex items-center gap-3 bg-[#b91c1c] text-white ' +
        (flutuante
          ? 'h-full min-w-0 cursor-default flex-nowrap px-3 text-[13px] select-none'
          : 'flex-wrap px-[28px] py-2 text-[14px]')
      }
    >
      <Icone aria-hidden="true" size={16} strokeWidth={2.2} className="shrink-0" />
      <span
        title={texto}
        data-testid="faixa-texto"
        className={flutuante ? 'min-w-0 flex-1 truncate' : 'min-w-0 flex-1'}
      >
        {texto}
      </span>
      {inicio !== null && <TempoDeAtendimento inicio={inicio} />}
      {teclaEmergencia && !flutuante && (
        <span data-testid="faixa-tecla" className="shrink-0 text-white/85">
          <kbd className="font-sans font-semibold">{NOME_TECLA_EMERGENCIA}</kbd> encerra
        </span>
      )}
      {controle && (
        <button
          type="button"
          onClick={props.aoRetirarControle}
          className={`${botao} border border-white/80 bg-transparent text-white hover:bg-white/10`}
        >
          Retirar mouse e teclado
        </button>
      )}
      <button
        type="button"
        onClick={props.aoEncerrar}
        className={`${botao} bg-white text-[#b91c1c] hover:bg-white/90`}
      >
        {inicio === null ? 'Cancelar' : 'Encerrar'}
      </button>
    </div>
  );
}
