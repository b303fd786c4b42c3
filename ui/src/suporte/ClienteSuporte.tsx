import { Headset, Monitor, MousePointer2, TriangleAlert } from 'lucide-react';
import {
  createContext,
  useContext,
  useEffect,
  useRef,
  useState,
  useSyncExternalStore,
  type ReactNode,
} from 'react';

import { comandosSuporte, type RespostaPendente } from '../api/suporte';
import { dentroDoPrograma } from '../comandos';
import { estilos } from '../kit/estilos';
import { ehTeclaDeEmergencia } from '../sistema';
import { criarClienteSuporte, type ClienteSuporte as Cliente, type OpcoesCliente } from './cliente';
import { FaixaSuporte, NOME_TECLA_EMERGENCIA } from './FaixaSuporte';

export const TITULO_ESCOLHA_DE_TELA = 'Qual tela o atendente vai ver?';

// A monitor as the picker names it: its place, the system's name and its size.
export function rotuloDoMonitor(indice: number, nome: string, largura: number, altura: number) {
  return `Tela ${indice + 1}: ${nome} (${largura} × ${altura})`;
}

// A monitor of the picker: the primary button's look, as wide as the dialog, its text wrapping.
const BOTAO_DE_TELA =
  'flex min-h-10 w-full items-center gap-2 rounded-[10px] bg-primary px-4 py-2 text-left ' +
  'text-[14px] leading-snug font-semibold text-primary-foreground transition-colors outline-none ' +
  'hover:bg-primary-hover focus-visible:ring-2 focus-visible:ring-primary/30 ' +
  '[overflow-wrap:anywhere]';

export const LINHA_DE_CUIDADO =
  'A KX nunca liga pedindo acesso. Só aceite se foi você quem chamou o suporte.';

const VerificarContexto = createContext<(() => Promise<RespostaPendente>) | null>(null);

// The check for a waiting request: the client's, so that a request found is also asked; outside
// a client, a plain call.
export function useVerificarSuporte(): () => Promise<RespostaPendente> {
  return useContext(VerificarContexto) ?? comandosSuporte.pendente;
}

const PedidoMostradoContexto = createContext<string | null | undefined>(undefined);

// The id of the request whose question the client shows now; null when it shows none, undefined
// outside a client.
export function usePedidoMostrado(): string | null | undefined {
  return useContext(PedidoMostradoContexto);
}

function LinhaDeCuidado() {
  return (
    <p className="mt-4 flex items-start gap-2 rounded-[10px] bg-warning-soft px-3.5 py-2.5 text-[13px] leading-snug text-warning">
      <TriangleAlert aria-hidden="true" size={16} strokeWidth={2} className="mt-0.5 shrink-0" />
      <span>{LINHA_DE_CUIDADO}</span>
    </p>
  );
}

interface PropsPergunta {
  titulo: string;
  icone: ReactNode;
  children: ReactNode;
  testid: string;
  // The safe button first: it takes the focus.
  botoes: { rotulo: string; primario?: boolean; aoClicar: () => void }[];
}

// A modal alert over everything else of the window; clicking outside does nothing.
function Pergunta({ titulo, icone, children, testid, botoes }: PropsPergunta) {
  const seguro = useRef<HTMLButtonElement>(null);
  useEffect(() => {
    seguro.current?.focus();
  }, []);
  return (
    <div className="fixed inset-0 z-[70] flex items-center justify-center bg-[#0f172b]/45 p-4">
      <div
        role="alertdialog"
        aria-modal="true"
        aria-label={titulo}
        data-testid={testid}
        className="max-h-[calc(100vh-32px)] w-full max-w-[540px] overflow-y-auto rounded-[16px] bg-card p-6 shadow-[0_20px_50px_-12px_rgba(15,23,43,0.35)]"
      >
        <div className="flex items-start gap-3">
          <span className="flex size-10 shrink-0 items-center justify-center rounded-[10px] bg-primary-soft text-primary">
            {icone}
          </span>
          <h2 className="pt-1.5 font-titulo text-[17px] leading-snug font-bold text-foreground">
            {titulo}
          </h2>
        </div>
        <div className="mt-3 text-[14px] leading-relaxed text-foreground">{children}</div>
        <div className="mt-5 flex flex-wrap justify-end gap-2">
          {botoes.map((botao, i) => (
            <button
              key={botao.rotulo}
              ref={i === 0 ? seguro : undefined}
              type="button"
              onClick={botao.aoClicar}
              className={botao.primario ? estilos.primario : estilos.secundario}
            >
              {botao.rotulo}
            </button>
          ))}
        </div>
      </div>
    </div>
  );
}

interface Props {
  children: ReactNode;
  // Starts a sharing session (the web view's by default).
  iniciar?: OpcoesCliente['iniciar'];
  // Replaces the realtime socket and the program's event (tests).
  abrirCanal?: OpcoesCliente['abrirCanal'];
  ouvirMudancas?: OpcoesCliente['ouvirMudancas'];
}

const parado = { vista: () => null, assinar: () => () => undefined };

// Wraps the main window's interface: the support banner above it and the support questions over
// it. Outside the program (a plain browser) it only shows what it wraps.
export function ClienteSuporte({ children, iniciar, abrirCanal, ouvirMudancas }: Props) {
  const [cliente, setCliente] = useState<Cliente | null>(null);
  const opcoes = useRef<OpcoesCliente>({ iniciar, abrirCanal, ouvirMudancas });

  useEffect(() => {
    if (!dentroDoPrograma()) return;
    const novo = criarClienteSuporte(opcoes.current);
    setCliente(novo);
    return () => novo.parar();
  }, []);

  const fonte = cliente ?? parado;
  const vista = useSyncExternalStore(fonte.assinar, fonte.vista);
  const estado = vista?.estado.tipo ?? 'parado';
  const emCurso = estado === 'conectando' || estado === 'andamento';

  useEffect(() => {
    if (!cliente || !emCurso) return;
    const tecla = (evento: KeyboardEvent) => {
      if (!ehTeclaDeEmergencia(evento)) return;
      if (!cliente.teclaDeEmergencia()) return;
      evento.preventDefault();
      evento.stopPropagation();
    };
    window.addEventListener('keydown', tecla, true);
    return () => window.removeEventListener('keydown', tecla, true);
  }, [cliente, emCurso]);

  let faixa: ReactNode = null;
  let pergunta: ReactNode = null;
  let aviso: ReactNode = null;
  if (cliente && vista) {
    const { estado: e, teclaEmergencia, mensagem } = vista;
    if (e.tipo === 'conectando' || e.tipo === 'andamento') {
      faixa = (
        <FaixaSuporte
          atendente={e.atendente}
          inicio={e.tipo === 'andamento' ? e.inicio : null}
          controle={e.tipo === 'andamento' && e.controle}
          teclaEmergencia={teclaEmergencia}
          aoEncerrar={cliente.encerrarPelaFaixa}
          aoRetirarControle={cliente.retirarControle}
        />
      );
    }
    if (e.tipo === 'pedido') {
      pergunta = (
        <Pergunta
          testid="suporte-pedido"
          titulo={`${e.pedido.atendente}, da Telmaris, pede para ver a sua tela`}
          icone={<Headset aria-hidden="true" size={20} />}
          botoes={[
            { rotulo: 'Recusar', aoClicar: () => void cliente.recusar() },
            { rotulo: 'Aceitar', primario: true, aoClicar: () => void cliente.aceitar() },
          ]}
        >
          <p>
            Se você aceitar, vai escolher qual tela mostrar. O atendente só <em>vê</em> a tela:
            para usar o mouse e o teclado ele precisa pedir de novo, e você decide.
          </p>
          <LinhaDeCuidado />
        </Pergunta>
      );
    }
    if (e.tipo === 'andamento' && e.pedindoControle) {
      pergunta = (
        <Pergunta
          testid="suporte-controle"
          titulo={`${e.atendente} pede para usar o mouse e o teclado deste computador`}
          icone={<MousePointer2 aria-hidden="true" size={20} />}
          botoes={[
            { rotulo: 'Não permitir', aoClicar: () => void cliente.responderControle(false) },
            {
              rotulo: 'Permitir',
              primario: true,
              aoClicar: () => void cliente.responderControle(true),
            },
          ]}
        >
          <p>
            Ele vai poder clicar e digitar aqui enquanto você acompanha. Para tirar o mouse e o
            teclado dele, use o botão da faixa vermelha
            {teclaEmergencia
              ? ` ou aperte ${NOME_TECLA_EMERGENCIA}, que encerra o atendimento na hora.`
              : '.'}
          </p>
          <LinhaDeCuidado />
        </Pergunta>
      );
    }
    if (vista.monitores !== null && e.tipo === 'conectando') {
      // One full-width button a monitor, one under the other, whatever their number and the
      // length of their names (a name too long for a line wraps inside its button).
      pergunta = (
        <Pergunta
          testid="suporte-escolha-tela"
          titulo={TITULO_ESCOLHA_DE_TELA}
          icone={<Monitor aria-hidden="true" size={20} />}
          botoes={[{ rotulo: 'Cancelar', aoClicar: () => cliente.escolherMonitor(null) }]}
        >
          <p>O atendente vai ver a tela inteira que você escolher, com tudo o que estiver nela.</p>
          <div role="group" aria-label="Telas" className="mt-4 flex flex-col gap-2">
            {vista.monitores.map((m, i) => (
              <button
                key={i}
                type="button"
                onClick={() => cliente.escolherMonitor(i)}
                className={BOTAO_DE_TELA}
              >
                <Monitor aria-hidden="true" size={16} className="shrink-0" />
                <span className="min-w-0">
                  {rotuloDoMonitor(i, m.nome, m.largura, m.altura)}
                </span>
              </button>
            ))}
          </div>
        </Pergunta>
      );
    }
    if (mensagem !== null && e.tipo !== 'pedido') {
      aviso = (
        <Pergunta
          testid="suporte-mensagem"
          titulo="Suporte remoto"
          icone={<Headset aria-hidden="true" size={20} />}
          botoes={[{ rotulo: 'Entendi', primario: true, aoClicar: cliente.fecharMensagem }]}
        >
          <p>{mensagem}</p>
        </Pergunta>
      );
    }
  }

  // The request whose question is on screen, for the settings section's line about it.
  let mostrado: string | null | undefined;
  if (cliente) mostrado = vista?.estado.tipo === 'pedido' ? vista.estado.pedido.id : null;
  return (
    <VerificarContexto.Provider value={cliente ? cliente.verificar : null}>
      <PedidoMostradoContexto.Provider value={mostrado}>
        <div className="flex h-full flex-col">
          {faixa}
          <div className="min-h-0 flex-1">{children}</div>
        </div>
      </PedidoMostradoContexto.Provider>
      {aviso}
      {pergunta}
    </VerificarContexto.Provider>
  );
}
