import {
  BuildingComplex,
  CalendarClock,
  ChartColumn,
  FileCheckCorner,
  FileText,
  LayoutDashboard,
  ListChecks,
  LogOut,
  MessageCircle,
  MessagesSquare,
  Settings,
  Wallet,
  type LucideIcon,
} from 'lucide-react';
import { Fragment, useEffect, useState } from 'react';

import { entradasVisiveis, type Tela } from '../acessos';
import { comandosApp } from '../api/app';
import { abrirExterno } from '../externo';
import { MarcaQuorvel } from '../kit/MarcaQuorvel';
import { useSequencia } from '../sequencia';
import { linkSuporteWhatsApp, NUMERO_SUPORTE } from '../suporte';

const icones: Record<Tela, LucideIcon> = {
  painel: LayoutDashboard,
  clientes: BuildingComplex,
  obrigacoes: CalendarClock,
  tarefas: ListChecks,
  simulador: ChartColumn,
  conferencia: FileCheckCorner,
  notas: FileText,
  portal: MessagesSquare,
  honorarios: Wallet,
  configuracoes: Settings,
};

interface Props {
  nomeEscritorio: string;
  tela: Tela;
  aoMudarTela: (tela: Tela) => void;
  nomeUsuario: string;
  acessos: readonly string[] | null | undefined;
  demonstracao: boolean;
  aoSair: () => void;
}

// The frame's side bar: the office, the screens the person may see, who is signed in and
// support.
export function BarraLateral(props: Props) {
  const { nomeEscritorio, tela, aoMudarTela, nomeUsuario, acessos, demonstracao, aoSair } = props;
  const [versao, setVersao] = useState('');
  const sequencia = useSequencia();

  useEffect(() => {
    const vale = sequencia.nova();
    comandosApp.infoApp().then(
      (info) => {
        if (vale() && typeof info?.versao === 'string') setVersao(info.versao);
      },
      () => undefined,
    );
  }, [sequencia]);

  const entradas = entradasVisiveis(acessos);
  let grupoAnterior: string | null = null;

  return (
    <aside
      data-testid="barra-lateral"
      className="flex h-full w-[232px] shrink-0 flex-col overflow-y-auto border-r border-border bg-sidebar text-sidebar-foreground"
    >
      <div className="px-5 pt-4 pb-3">
        <p
          title={nomeEscritorio}
          data-testid="barra-escritorio"
          className="line-clamp-2 font-titulo text-[19px] leading-tight font-extrabold break-words text-foreground"
        >
          {nomeEscritorio}
        </p>
        <p className="mt-1 flex items-center gap-1.5 text-[12px] text-muted-foreground">
          <MarcaQuorvel tamanho={13} />
          Quorvel
        </p>
      </div>

      <nav aria-label="Telas" className="flex flex-col gap-0.5 px-2">
        {entradas.map((entrada) => {
          const Icone = icones[entrada.tela];
          const titulo =
            entrada.grupo && entrada.grupo !== grupoAnterior ? (
              <p
                className="px-2.5 pt-3 pb-1 text-[10.5px] font-semibold tracking-[0.08em] text-sidebar-muted uppercase"
              >
                {entrada.grupo}
              </p>
            ) : null;
          grupoAnterior = entrada.grupo;
          const atual = entrada.tela === tela;
          return (
            <Fragment key={entrada.tela}>
              {titulo}
              <button
              type="button"
              data-testid={`menu-${entrada.tela}`}
              aria-current={atual ? 'page' : undefined}
              onClick={() => aoMudarTela(entrada.tela)}
              className={`flex h-9 w-full items-center gap-2 rounded-[10px] px-2 text-left text-[13.5px] transition-colors ${
                atual
                  ? 'bg-primary-soft font-semibold text-primary'
                  : 'hover:bg-muted hover:text-foreground'
              }`}
            >
              <Icone aria-hidden="true" size={17} strokeWidth={1.5} className="shrink-0" />
              <span className="truncate">{entrada.rotulo}</span>
            </button>
            </Fragment>
          );
        })}
      </nav>

      <div className="flex-1" />

      <div className="flex flex-col gap-2.5 px-4 pt-3 pb-3">
        {demonstracao ? (
          <p
            data-testid="pilula-demonstracao"
            className="self-start rounded-full bg-warning-soft px-2.5 py-1 text-[12px] font-semibold text-warning"
          >
            Modo demonstração · dados fictícios
          </p>
        ) : null}

        <div className="flex items-center gap-2 border-t border-border pt-3">
          <div className="min-w-0 flex-1">
            <p className="text-[11px] text-sidebar-muted">Equipe</p>
            <p
              data-testid="usuario-atual"
              title={nomeUsuario}
              className="truncate text-[13.5px] font-semibold text-foreground"
            >
              {nomeUsuario}
            </p>
          </div>
          {/* The hint is drawn by the page, not the web view's own tooltip, which would stay on
              the sign-in screen after the click: it goes with the button. */}
          <button
            type="button"
            aria-label="Sair"
            data-testid="botao-sair"
            onClick={aoSair}
            className="group relative inline-flex size-9 shrink-0 items-center justify-center rounded-[10px] text-sidebar-foreground transition-colors hover:bg-destructive-soft hover:text-destructive"
          >
            <LogOut aria-hidden="true" size={17} strokeWidth={1.75} />
            <span
              aria-hidden="true"
              data-testid="dica-sair"
              className="pointer-events-none absolute right-0 bottom-full mb-1.5 rounded-[6px] bg-foreground px-2 py-1 text-[12px] font-medium whitespace-nowrap text-white opacity-0 transition-opacity group-hover:opacity-100 group-focus-visible:opacity-100"
            >
              Sair
            </span>
          </button>
        </div>

        <button
          type="button"
          data-testid="suporte-whatsapp"
          onClick={() => {
            abrirExterno(linkSuporteWhatsApp(versao)).catch(() => undefined);
          }}
          className="inline-flex h-9 items-center justify-center gap-2 rounded-[10px] border border-success/40 text-[13px] font-semibold text-success transition-colors hover:bg-[#e6f5ec]"
        >
          <MessageCircle aria-hidden="true" size={16} strokeWidth={1.75} />
          Suporte no WhatsApp
        </button>
        <p className="text-center text-[11.5px] text-sidebar-muted">
          Suporte: {NUMERO_SUPORTE}
        </p>
      </div>
    </aside>
  );
}
