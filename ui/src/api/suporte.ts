// Remote-support operations: waiting requests, accepting and refusing, the screen-sharing
// signalling, control, the session's end, the attendant's input, the support situation and the
// history; the program's nudge `suporte-mudou`, which only says "ask the situation again"; and
// the banner window's word to the main window that the user ended the session there.
// None of them needs a signed-in user except the history.

import { chamarComando } from '../comandos';
import { emitirEventoPara, ouvirEvento } from '../eventos';
import { JANELA_PRINCIPAL } from '../janela';

// A support request waiting for this computer's answer.
export interface PedidoSuporte {
  id: string;
  atendente: string;
  expiraEm: string | null;
}

// Where the platform's realtime socket connects and which channel it joins.
export interface AvisoTempoReal {
  url: string;
  canal: string;
}

export interface RespostaPendente {
  disponivel: boolean;
  motivo: string | null;
  pedido: PedidoSuporte | null;
  aviso: AvisoTempoReal | null;
}

// A relay server for the peer connection, as the platform hands it over.
export interface ServidorIce {
  urls: string | string[];
  username?: string;
  credential?: string;
}

// What the user chose to share, as the web view describes it.
export interface DescricaoCaptura {
  superficie: string;
  rotulo: string;
  largura: number;
  altura: number;
}

export type FaseSuporte = 'livre' | 'aceito' | 'em_andamento';

// The support session as the program sees it.
export interface SituacaoSuporte {
  fase: FaseSuporte;
  id: string | null;
  atendente: string | null;
  controle: boolean;
  controlavel: boolean;
  segundos: number;
  teclaEmergencia: boolean;
  // In `livre`: how the last session was ended here ("cliente", "tecla de emergência"), or null.
  encerradoPor?: string | null;
}

export interface EstadoDoAtendimento {
  status: string;
  resposta: string | null;
}

export interface AtendimentoPassado {
  id: string;
  status: string;
  atendente: string;
  computador: string | null;
  pedidoEm: string | null;
  iniciadoEm: string | null;
  encerradoEm: string | null;
  controle: boolean;
}

export const comandosSuporte = {
  pendente: () => chamarComando<RespostaPendente>('suporte_pendente'),
  aceitar: (id: string) =>
    chamarComando<{ iceServers: ServidorIce[] }>('suporte_aceitar', { id }),
  recusar: (id: string) => chamarComando<null>('suporte_recusar', { id }),
  captura: (captura: DescricaoCaptura) =>
    chamarComando<{ controlavel: boolean }>('suporte_captura', { captura }),
  oferta: (sdp: string) => chamarComando<null>('suporte_oferta', { sdp }),
  estado: () => chamarComando<EstadoDoAtendimento>('suporte_estado'),
  controle: (concedido: boolean) =>
    chamarComando<SituacaoSuporte>('suporte_controle', { concedido }),
  retirarControle: () => chamarComando<SituacaoSuporte>('suporte_retirar_controle'),
  encerrar: () => chamarComando<unknown>('suporte_encerrar'),
  historico: () => chamarComando<AtendimentoPassado[]>('suporte_historico'),
  entrada: (mensagem: string) => chamarComando<null>('suporte_entrada', { mensagem }),
  situacao: () => chamarComando<SituacaoSuporte>('suporte_situacao'),
  atencao: () => chamarComando<null>('suporte_atencao'),
};

// A monitor of the desktop the program can share, in the window system's order.
export interface MonitorDaTela {
  nome: string;
  largura: number;
  altura: number;
}

// An event of the sharing session the program runs itself.
export interface EventoTelaNativa {
  t: 'conectado' | 'pedir_controle' | 'soltar_controle' | 'fim';
  motivo?: string;
}

// The screen sharing the program runs itself where the web view has no peer connection.
export const comandosTelaNativa = {
  monitores: () => chamarComando<MonitorDaTela[]>('suporte_tela_monitores'),
  // null: no screen could be captured.
  iniciar: (iceServers: ServidorIce[], monitor: number) =>
    chamarComando<{ controlavel: boolean } | null>('suporte_tela_iniciar', {
      iceServers,
      monitor,
    }),
  eventos: () => chamarComando<{ eventos: EventoTelaNativa[] }>('suporte_tela_eventos'),
  controle: (concedido: boolean) => chamarComando<null>('suporte_tela_controle', { concedido }),
  conferir: () => chamarComando<null>('suporte_tela_conferir'),
  encerrar: () => chamarComando<null>('suporte_tela_encerrar'),
};

// Calls `ouvinte` on each event `nome` (its payload ignored); returns the function that stops.
// A subscription the program refuses is simply absent.
function ouvirSemCarga(nome: string, ouvinte: () => void): () => void {
  let parado = false;
  let parar: (() => void) | null = null;
  ouvirEvento(nome, () => {
    if (!parado) ouvinte();
  }).then(
    (fim) => {
      if (parado) fim();
      else parar = fim;
    },
    () => undefined,
  );
  return () => {
    parado = true;
    parar?.();
    parar = null;
  };
}

// Calls `ouvinte` on each `suporte-mudou`; returns the function that stops.
export function ouvirSuporteMudou(ouvinte: () => void): () => void {
  return ouvirSemCarga('suporte-mudou', ouvinte);
}

// The user pressed "Encerrar" in the banner window: the main window ends its side with the
// sentence of an end by the user (it would otherwise only see the session gone).
export const EVENTO_ENCERRADO_NA_FAIXA = 'suporte-encerrado-na-faixa';

export function avisarEncerradoNaFaixa(): Promise<void> {
  return emitirEventoPara(JANELA_PRINCIPAL, EVENTO_ENCERRADO_NA_FAIXA);
}

export function ouvirEncerradoNaFaixa(ouvinte: () => void): () => void {
  return ouvirSemCarga(EVENTO_ENCERRADO_NA_FAIXA, ouvinte);
}
