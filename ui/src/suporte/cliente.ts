// The remote-support client of the main window, without its drawing: finds waiting requests
// (once an hour, every 20 s while one is shown, on each realtime notice, once a code of the KX
// account is confirmed and on demand), accepts
// or refuses them, starts the sharing session, carries the control question and ends everything
// when either side ends it. The component ClienteSuporte draws what `vista` says.
//
// Everything runs on the page's single thread; command calls overlap freely. Callbacks that
// arrive late act on the current state, never on the state at the time they were issued, and
// nothing acts after `parar`.

import { ouvirContaConfirmada } from '../api/contaKx';
import {
  comandosSuporte,
  ouvirEncerradoNaFaixa,
  ouvirSuporteMudou,
  type AvisoTempoReal,
  type MonitorDaTela,
  type PedidoSuporte,
  type RespostaPendente,
  type ServidorIce,
} from '../api/suporte';
import { textoDoErro } from '../erros';
import { canalTempoReal } from './canalTempoReal';
import {
  SemTelaEscolhida,
  type MotivoDeFim,
  type Retornos,
  type SessaoCompartilhada,
} from './compartilhamento';
import {
  escolherCaminho,
  InicioInterrompido,
  type EscolherMonitor,
} from './compartilhamentoNativo';

export type EstadoSuporte =
  | { tipo: 'parado' }
  | { tipo: 'pedido'; pedido: PedidoSuporte }
  | { tipo: 'conectando'; atendente: string }
  | {
      tipo: 'andamento';
      atendente: string;
      inicio: number;
      controle: boolean;
      controlavel: boolean;
      pedindoControle: boolean;
    };

export interface VistaSuporte {
  estado: EstadoSuporte;
  mensagem: string | null;
  teclaEmergencia: boolean;
  // The monitors offered in the picker of the program's own sharing, while it is open.
  monitores: MonitorDaTela[] | null;
}

export const motivosDeFim: Record<MotivoDeFim, string> = {
  atendente: 'O atendente encerrou o atendimento. Ninguém mais está vendo a sua tela.',
  captura: 'Você parou de compartilhar a tela. O atendimento foi encerrado.',
  conexao:
    'A ligação com o atendente caiu. O atendimento foi encerrado; se ainda precisar, peça ao atendente para pedir de novo.',
  prazo: 'O atendente não conectou a tempo. Se ainda precisar, peça a ele para pedir de novo.',
};

export const textosSuporte = {
  semTela:
    'Você não escolheu uma tela para mostrar, então o atendimento não começou. Se ainda precisar, peça ao atendente para pedir de novo.',
  falhaAoAceitar: 'Não foi possível começar o atendimento. Peça ao atendente para pedir de novo.',
  falhaAoRecusar: 'Não foi possível avisar o atendente da recusa. Nada foi compartilhado.',
  falhaAoLiberar: 'Não foi possível liberar o mouse e o teclado. Tente de novo.',
  encerradoFora: 'O atendimento de suporte foi encerrado. Ninguém mais está vendo a sua tela.',
  encerradoPeloUsuario: 'Atendimento encerrado. Ninguém mais está vendo a sua tela.',
  teclaEmergencia: 'Atendimento encerrado pela tecla de emergência.',
};

// How the program reports a session ended by its system-wide emergency key (`encerradoPor`).
export const POR_TECLA_EMERGENCIA = 'tecla de emergência';

export const VERIFICACAO_HORARIA_MS = 3_600_000;
export const VERIFICACAO_COM_PEDIDO_MS = 20_000;

// What the client uses from outside (the tests replace them).
export interface OpcoesCliente {
  iniciar?: (iceServers: ServidorIce[], retornos: Retornos) => Promise<SessaoCompartilhada>;
  abrirCanal?: (aviso: AvisoTempoReal, avisar: () => void) => () => void;
  ouvirMudancas?: (ouvinte: () => void) => () => void;
  // "Encerrar" pressed in the banner window.
  ouvirFimNaFaixa?: (ouvinte: () => void) => () => void;
  // A code of the office's KX account confirmed on this page.
  ouvirConta?: (ouvinte: () => void) => () => void;
}

export interface ClienteSuporte {
  vista(): VistaSuporte;
  // Calls `ouvinte` after every change of the view; returns the function that stops.
  assinar(ouvinte: () => void): () => void;
  verificar(): Promise<RespostaPendente>;
  aceitar(): Promise<void>;
  recusar(): Promise<void>;
  responderControle(permitir: boolean): Promise<void>;
  // The banner's "Retirar mouse e teclado".
  retirarControle(): void;
  // The banner's "Cancelar" / "Encerrar".
  encerrarPelaFaixa(): void;
  // The picker's answer: the monitor's place in the list, or null ("Cancelar").
  escolherMonitor(indice: number | null): void;
  // The emergency key inside the page; true when it was taken.
  teclaDeEmergencia(): boolean;
  fecharMensagem(): void;
  parar(): void;
}

function ignorar() {}

// Creates the client and starts it: the start-up checks, the hourly check and the subscription.
export function criarClienteSuporte(opcoes: OpcoesCliente = {}): ClienteSuporte {
  // The picker of the program's own sharing: the one waiting answer.
  let escolha: { resolver: (indice: number | null) => void; desistir: () => void } | null =
    null;
  const escolher: EscolherMonitor = (monitores) =>
    new Promise((resolver, rejeitar) => {
      escolha?.desistir();
      escolha = { resolver, desistir: () => rejeitar(new InicioInterrompido()) };
      mudar({ monitores });
    });
  // The user's answer, or (`interrompida`) the attendance ended while the picker was open.
  function responderEscolha(indice: number | null, interrompida = false) {
    const aberta = escolha;
    escolha = null;
    if (vista.monitores !== null) mudar({ monitores: null });
    if (interrompida) aberta?.desistir();
    else aberta?.resolver(indice);
  }
  // The road is chosen once: the web view's peer connection, or the program's.
  const iniciar = opcoes.iniciar ?? escolherCaminho(escolher);
  const abrirCanal = opcoes.abrirCanal ?? canalTempoReal;
  const ouvirMudancas = opcoes.ouvirMudancas ?? ouvirSuporteMudou;
  const ouvirFimNaFaixa = opcoes.ouvirFimNaFaixa ?? ouvirEncerradoNaFaixa;
  const ouvirConta = opcoes.ouvirConta ?? ouvirContaConfirmada;

  let vivo = true;
  let vista: VistaSuporte = {
    estado: { tipo: 'parado' },
    mensagem: null,
    teclaEmergencia: false,
    monitores: null,
  };
  const ouvintes = new Set<() => void>();
  let sessao: SessaoCompartilhada | null = null;
  // The latest acceptance; callbacks of an older or ended one change nothing.
  let tentativa: { encerrada: boolean } | null = null;
  let aviso: AvisoTempoReal | null = null;
  let pararCanal: (() => void) | null = null;
  let repeticaoDoPedido: ReturnType<typeof setInterval> | null = null;
  let idRepetido: string | null = null;

  function mudar(parcial: Partial<VistaSuporte>) {
    if (!vivo) return;
    vista = { ...vista, ...parcial };
    acompanharPedido();
    for (const ouvinte of [...ouvintes]) ouvinte();
  }

  function mudarEstado(estado: EstadoSuporte) {
    mudar({ estado });
  }

  // The 20 s check runs while a request is shown, restarted for each request shown.
  function acompanharPedido() {
    const estado = vista.estado;
    const id = vivo && estado.tipo === 'pedido' ? estado.pedido.id : null;
    if (id === idRepetido) return;
    if (repeticaoDoPedido !== null) clearInterval(repeticaoDoPedido);
    repeticaoDoPedido = null;
    idRepetido = id;
    if (id !== null) {
      repeticaoDoPedido = setInterval(() => {
        verificar().catch(ignorar);
      }, VERIFICACAO_COM_PEDIDO_MS);
    }
  }

  function avisarControle(concedido: boolean) {
    sessao?.avisarControle(concedido);
  }

  function trocarCanal(novo: AvisoTempoReal) {
    if (aviso && aviso.url === novo.url && aviso.canal === novo.canal) return;
    aviso = { url: novo.url, canal: novo.canal };
    pararCanal?.();
    pararCanal = abrirCanal(aviso, () => {
      if (!vivo) return;
      if (sessao) sessao.conferir();
      else verificar().catch(ignorar);
    });
  }

  async function verificar(): Promise<RespostaPendente> {
    const resposta = await comandosSuporte.pendente();
    if (!vivo || !resposta) return resposta;
    if (resposta.aviso) trocarCanal(resposta.aviso);
    const estado = vista.estado;
    if (resposta.disponivel && resposta.pedido) {
      const novo = resposta.pedido;
      if (estado.tipo === 'parado' || (estado.tipo === 'pedido' && estado.pedido.id !== novo.id)) {
        mudarEstado({ tipo: 'pedido', pedido: novo });
        comandosSuporte.atencao().catch(ignorar);
      }
    } else if (!resposta.pedido && resposta.disponivel && estado.tipo === 'pedido') {
      mudarEstado({ tipo: 'parado' });
    }
    return resposta;
  }

  function encerrarAtendimento(texto?: string) {
    if (!vivo) return;
    if (tentativa) tentativa.encerrada = true;
    responderEscolha(null, true);
    sessao?.encerrar();
    sessao = null;
    mudar({ estado: { tipo: 'parado' }, ...(texto ? { mensagem: texto } : {}) });
    comandosSuporte.encerrar().catch(ignorar);
  }

  function lerTecla() {
    comandosSuporte.situacao().then((situacao) => {
      if (vivo && situacao) mudar({ teclaEmergencia: situacao.teclaEmergencia === true });
    }, ignorar);
  }

  function retirar(avisar: boolean) {
    const estado = vista.estado;
    if (estado.tipo !== 'andamento') return;
    mudarEstado({ ...estado, controle: false, pedindoControle: false });
    if (avisar) avisarControle(false);
    comandosSuporte.controle(false).catch(ignorar);
  }

  function retornosDa(minha: { encerrada: boolean }): Retornos {
    const atual = () => vivo && minha === tentativa && !minha.encerrada;
    return {
      aoConectar: () => {
        const estado = vista.estado;
        if (!atual() || estado.tipo !== 'conectando') return;
        mudarEstado({
          tipo: 'andamento',
          atendente: estado.atendente,
          inicio: Date.now(),
          controle: false,
          controlavel: sessao?.controlavel ?? false,
          pedindoControle: false,
        });
        lerTecla();
      },
      aoPedirControle: () => {
        const estado = vista.estado;
        if (!atual() || estado.tipo !== 'andamento') return;
        if (!estado.controlavel || estado.controle) {
          avisarControle(estado.controlavel && estado.controle);
          return;
        }
        mudarEstado({ ...estado, pedindoControle: true });
        comandosSuporte.atencao().catch(ignorar);
      },
      aoSoltarControle: () => {
        if (atual()) retirar(false);
      },
      aoTerminar: (motivo) => {
        if (atual()) encerrarAtendimento(motivosDeFim[motivo]);
      },
    };
  }

  async function aceitar() {
    const estado = vista.estado;
    if (!vivo || estado.tipo !== 'pedido') return;
    const minha = { encerrada: false };
    tentativa = minha;
    mudarEstado({ tipo: 'conectando', atendente: estado.pedido.atendente });
    try {
      const aceito = await comandosSuporte.aceitar(estado.pedido.id);
      const nova = await iniciar(aceito?.iceServers ?? [], retornosDa(minha));
      if (!vivo || minha !== tentativa || minha.encerrada || vista.estado.tipo !== 'conectando') {
        // Cancelled while it started: the new session ends at once.
        nova.encerrar();
        return;
      }
      sessao = nova;
    } catch (falha) {
      if (!vivo || minha !== tentativa || falha instanceof InicioInterrompido) return;
      if (vista.estado.tipo === 'conectando') mudarEstado({ tipo: 'parado' });
      comandosSuporte.encerrar().catch(ignorar);
      mudar({
        mensagem:
          falha instanceof SemTelaEscolhida
            ? textosSuporte.semTela
            : textoDoErro(falha, textosSuporte.falhaAoAceitar),
      });
    }
  }

  async function recusar() {
    const estado = vista.estado;
    if (!vivo || estado.tipo !== 'pedido') return;
    mudarEstado({ tipo: 'parado' });
    try {
      await comandosSuporte.recusar(estado.pedido.id);
    } catch (falha) {
      mudar({ mensagem: textoDoErro(falha, textosSuporte.falhaAoRecusar) });
    }
  }

  async function responderControle(permitir: boolean) {
    const estado = vista.estado;
    if (!vivo || estado.tipo !== 'andamento') return;
    mudarEstado({ ...estado, pedindoControle: false });
    if (!permitir) {
      avisarControle(false);
      return;
    }
    try {
      const situacao = await comandosSuporte.controle(true);
      const controle = situacao?.controle === true;
      mudar({ teclaEmergencia: situacao?.teclaEmergencia === true });
      const agora = vista.estado;
      if (agora.tipo === 'andamento') mudarEstado({ ...agora, controle });
      if (vivo) avisarControle(controle);
    } catch (falha) {
      if (!vivo) return;
      avisarControle(false);
      mudar({ mensagem: textoDoErro(falha, textosSuporte.falhaAoLiberar) });
    }
  }

  function aoMudarNoPrograma() {
    comandosSuporte.situacao().then((situacao) => {
      if (!vivo || !situacao) return;
      mudar({ teclaEmergencia: situacao.teclaEmergencia === true });
      const estado = vista.estado;
      const emCurso = estado.tipo === 'conectando' || estado.tipo === 'andamento';
      if (situacao.fase === 'livre' && sessao && emCurso) {
        // The system-wide emergency key: the program says it ended the session.
        encerrarAtendimento(
          situacao.encerradoPor === POR_TECLA_EMERGENCIA
            ? textosSuporte.teclaEmergencia
            : textosSuporte.encerradoFora,
        );
      } else if (estado.tipo === 'andamento' && estado.controle && !situacao.controle) {
        mudarEstado({ ...estado, controle: false });
        avisarControle(false);
      }
    }, ignorar);
  }

  // The banner's "Cancelar" / "Encerrar", in this window or in the banner window: the user ended
  // it, and is told so.
  function encerrarPeloUsuario() {
    const tipo = vista.estado.tipo;
    if (tipo === 'andamento') encerrarAtendimento(textosSuporte.encerradoPeloUsuario);
    else if (tipo === 'conectando') encerrarAtendimento();
  }

  // Start-up: a session left by a reloaded page is ended, then one check.
  (async () => {
    try {
      const situacao = await comandosSuporte.situacao();
      if (vivo && situacao && situacao.fase !== 'livre' && !sessao) {
        await comandosSuporte.encerrar();
      }
    } catch {
      // The next check tries again.
    }
    if (vivo) await verificar().catch(ignorar);
  })();
  const horaria = setInterval(() => {
    verificar().catch(ignorar);
  }, VERIFICACAO_HORARIA_MS);
  const pararDeOuvir = ouvirMudancas(aoMudarNoPrograma);
  const pararDeOuvirFaixa = ouvirFimNaFaixa(encerrarPeloUsuario);
  // The account session may have been missing at the first check: with it, the realtime channel
  // is joined and a waiting request shows at once.
  const pararDeOuvirConta = ouvirConta(() => {
    verificar().catch(ignorar);
  });

  return {
    vista: () => vista,
    assinar(ouvinte) {
      ouvintes.add(ouvinte);
      return () => ouvintes.delete(ouvinte);
    },
    verificar,
    aceitar,
    recusar,
    responderControle,
    retirarControle: () => retirar(true),
    encerrarPelaFaixa: encerrarPeloUsuario,
    teclaDeEmergencia: () => {
      const tipo = vista.estado.tipo;
      if (!vivo || (tipo !== 'conectando' && tipo !== 'andamento')) return false;
      encerrarAtendimento(textosSuporte.teclaEmergencia);
      return true;
    },
    fecharMensagem: () => mudar({ mensagem: null }),
    escolherMonitor: (indice) => responderEscolha(indice),
    parar() {
      if (!vivo) return;
      responderEscolha(null, true);
      sessao?.encerrar();
      sessao = null;
      vivo = false;
      clearInterval(horaria);
      acompanharPedido();
      pararDeOuvir();
      pararDeOuvirFaixa();
      pararDeOuvirConta();
      pararCanal?.();
      pararCanal = null;
      ouvintes.clear();
    },
  };
}
