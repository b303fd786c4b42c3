import { beforeEach, describe, expect, it, vi } from 'vitest';

import type { AvisoTempoReal, ServidorIce } from '../api/suporte';
import {
  adiada,
  instalarProgramaFalso,
  type ProgramaFalso,
  type Roteiro,
} from '../teste/programaFalso';
import {
  criarClienteSuporte,
  motivosDeFim,
  POR_TECLA_EMERGENCIA,
  textosSuporte,
  type ClienteSuporte,
  type EstadoSuporte,
} from './cliente';
import { SemTelaEscolhida, type MotivoDeFim, type Retornos } from './compartilhamento';
import {
  avisoTempoReal,
  ID_PEDIDO,
  OUTRO_ID_PEDIDO,
  pedidoSuporte,
  situacaoSuporte,
} from './exemplosDeTeste';

const ID = ID_PEDIDO;
const OUTRO_ID = OUTRO_ID_PEDIDO;
const pedido = pedidoSuporte;
const aviso = avisoTempoReal;
const situacao = situacaoSuporte;
const ice: ServidorIce[] = [{ urls: ['turn:turn.test:3478'], username: 'u', credential: 'c' }];


// A sharing session whose start, callbacks and calls the test drives.
interface SessaoFalsa {
  ice: ServidorIce[];
  retornos: Retornos;
  inicio: ReturnType<typeof adiada>;
  controlavel: boolean;
  avisos: boolean[];
  conferidas: number;
  encerrada: boolean;
}

interface Cena {
  programa: ProgramaFalso;
  cliente: ClienteSuporte;
  sessoes: SessaoFalsa[];
  canais: { aviso: AvisoTempoReal; avisar: () => void; parado: boolean }[];
  mudou: () => void;
  // Whether the client listens to suporte-mudou, the banner window's end and the account.
  ouvindo: () => boolean[];
  // "Encerrar" in the banner window; a code of the KX account confirmed.
  fimNaFaixa: () => void;
  contaConfirmada: () => void;
  estado: () => EstadoSuporte;
  sessao: () => SessaoFalsa;
}

let pendente: () => unknown;

function cena(roteiros: Record<string, Roteiro> = {}): Cena {
  pendente = () => ({ disponivel: true, motivo: null, pedido: null, aviso: null });
  const programa = instalarProgramaFalso({
    suporte_situacao: () => situacao(),
    suporte_pendente: () => pendente(),
    suporte_aceitar: () => ({ iceServers: ice }),
    suporte_recusar: () => null,
    suporte_encerrar: () => situacao(),
    suporte_atencao: () => null,
    suporte_controle: (args) =>
      situacao({ fase: 'em_andamento', controle: args.concedido === true, teclaEmergencia: true }),
    ...roteiros,
  });
  const sessoes: SessaoFalsa[] = [];
  const canais: Cena['canais'] = [];
  let ouvinte: (() => void) | null = null;
  let ouvinteFaixa: (() => void) | null = null;
  let ouvinteConta: (() => void) | null = null;
  const cliente = criarClienteSuporte({
    iniciar: (iceServers, retornos) => {
      const inicio = adiada();
      const sessao: SessaoFalsa = {
        ice: iceServers,
        retornos,
        inicio,
        controlavel: true,
        avisos: [],
        conferidas: 0,
        encerrada: false,
      };
      sessoes.push(sessao);
      return inicio.promessa.then(() => ({
        get controlavel() {
          return sessao.controlavel;
        },
        avisarControle: (concedido: boolean) => sessao.avisos.push(concedido),
        conferir: () => (sessao.conferidas += 1),
        encerrar: () => (sessao.encerrada = true),
      }));
    },
    abrirCanal: (a, avisar) => {
      const canal = { aviso: a, avisar, parado: false };
      canais.push(canal);
      return () => (canal.parado = true);
    },
    ouvirMudancas: (f) => {
      ouvinte = f;
      return () => (ouvinte = null);
    },
    ouvirFimNaFaixa: (f) => {
      ouvinteFaixa = f;
      return () => (ouvinteFaixa = null);
    },
    ouvirConta: (f) => {
      ouvinteConta = f;
      return () => (ouvinteConta = null);
    },
  });
  return {
    programa,
    cliente,
    sessoes,
    canais,
    mudou: () => ouvinte?.(),
    ouvindo: () => [ouvinte, ouvinteFaixa, ouvinteConta].map((o) => o !== null),
    fimNaFaixa: () => ouvinteFaixa?.(),
    contaConfirmada: () => ouvinteConta?.(),
    estado: () => cliente.vista().estado,
    sessao: () => sessoes[sessoes.length - 1],
  };
}

const passar = (ms: number) => vi.advanceTimersByTimeAsync(ms);
const comandos = (c: Cena) =>
  c.programa.chamadas.map((x) => x.comando).filter((x) => !x.startsWith('plugin:'));

// A client showing a request.
async function comPedido(roteiros: Record<string, Roteiro> = {}) {
  const c = cena(roteiros);
  pendente = () => ({ disponivel: true, motivo: null, pedido: pedido(), aviso: null });
  await passar(0);
  expect(c.estado().tipo).toBe('pedido');
  return c;
}

// A client whose attendant sees the screen.
async function emAndamento(roteiros: Record<string, Roteiro> = {}, controlavel = true) {
  const c = await comPedido(roteiros);
  pendente = () => ({ disponivel: true, motivo: null, pedido: null, aviso: null });
  const aceito = c.cliente.aceitar();
  await passar(0);
  c.sessao().controlavel = controlavel;
  c.sessao().inicio.resolver(undefined);
  await aceito;
  c.sessao().retornos.aoConectar();
  await passar(0);
  expect(c.estado().tipo).toBe('andamento');
  return c;
}

beforeEach(() => {
  vi.useFakeTimers();
  vi.setSystemTime(new Date('2026-03-10T12:00:00Z'));
});

describe('início e verificações', () => {
  it('lê a situação, verifica uma vez e depois a cada hora', async () => {
    const c = cena();
    await passar(0);
    expect(comandos(c)).toEqual(['suporte_situacao', 'suporte_pendente']);
    expect(c.ouvindo()).toEqual([true, true, true]);
    await passar(3_600_000 - 1);
    expect(c.programa.de('suporte_pendente')).toHaveLength(1);
    await passar(1);
    expect(c.programa.de('suporte_pendente')).toHaveLength(2);
    await passar(3_600_000);
    expect(c.programa.de('suporte_pendente')).toHaveLength(3);
  });

  it.each<[string, Roteiro, string[]]>([
    [
      'página recarregada no meio de um atendimento',
      () => situacao({ fase: 'em_andamento', id: ID }),
      ['suporte_situacao', 'suporte_encerrar', 'suporte_pendente'],
    ],
    [
      'atendimento aceito, ainda sem imagem',
      () => situacao({ fase: 'aceito', id: ID }),
      ['suporte_situacao', 'suporte_encerrar', 'suporte_pendente'],
    ],
    [
      'situação recusada',
      () => {
        throw 'Erro ao ler o suporte.';
      },
      ['suporte_situacao', 'suporte_pendente'],
    ],
  ])('%s', async (_, roteiro, esperado) => {
    const c = cena({ suporte_situacao: roteiro });
    await passar(0);
    expect(comandos(c)).toEqual(esperado);
  });

  it('um pedido aparece e traz a janela para frente; o mesmo de novo não muda nada; outro substitui', async () => {
    const c = await comPedido();
    expect(c.estado()).toEqual({ tipo: 'pedido', pedido: pedido() });
    expect(c.programa.de('suporte_atencao')).toHaveLength(1);
    await c.cliente.verificar();
    expect(c.programa.de('suporte_atencao')).toHaveLength(1);
    pendente = () => ({
      disponivel: true,
      motivo: null,
      pedido: pedido(OUTRO_ID, 'Rui'),
      aviso: null,
    });
    await c.cliente.verificar();
    expect(c.estado()).toEqual({ tipo: 'pedido', pedido: pedido(OUTRO_ID, 'Rui') });
    expect(c.programa.de('suporte_atencao')).toHaveLength(2);
  });

  it('o pedido some quando o atendente cancela; indisponível nunca mostra nem some', async () => {
    const c = await comPedido();
    pendente = () => ({ disponivel: false, motivo: 'x', pedido: null, aviso: null });
    await c.cliente.verificar();
    expect(c.estado().tipo).toBe('pedido');
    pendente = () => ({ disponivel: true, motivo: null, pedido: null, aviso: null });
    const resposta = await c.cliente.verificar();
    expect(resposta).toEqual({ disponivel: true, motivo: null, pedido: null, aviso: null });
    expect(c.estado()).toEqual({ tipo: 'parado' });
    expect(c.cliente.vista().mensagem).toBeNull();

    const d = cena();
    pendente = () => ({
      disponivel: false,
      motivo: 'Na demonstração não há suporte remoto: os dados são fictícios.',
      pedido: pedido(),
      aviso: null,
    });
    await passar(0);
    expect(d.estado().tipo).toBe('parado');
  });

  it('com um pedido na tela verifica a cada 20 s; para quando sai do pedido; outro pedido recomeça', async () => {
    const c = await comPedido();
    const contar = () => c.programa.de('suporte_pendente').length;
    const antes = contar();
    await passar(20_000);
    expect(contar()).toBe(antes + 1);
    await passar(10_000);
    pendente = () => ({ disponivel: true, motivo: null, pedido: pedido(OUTRO_ID), aviso: null });
    await c.cliente.verificar();
    const depois = contar();
    await passar(19_999);
    expect(contar()).toBe(depois);
    await passar(1);
    expect(contar()).toBe(depois + 1);
    await c.cliente.recusar();
    await passar(120_000);
    expect(contar()).toBe(depois + 1);
  });

  it('o canal em tempo real abre no aviso, reabre só quando ele muda e cada aviso verifica ou confere', async () => {
    const c = cena();
    pendente = () => ({ disponivel: true, motivo: null, pedido: null, aviso });
    await passar(0);
    await c.cliente.verificar();
    expect(c.canais.map((k) => k.aviso)).toEqual([aviso]);
    pendente = () => ({ disponivel: true, motivo: null, pedido: null, aviso: null });
    await c.cliente.verificar();
    expect(c.canais).toHaveLength(1);

    const antes = c.programa.de('suporte_pendente').length;
    c.canais[0].avisar();
    await passar(0);
    expect(c.programa.de('suporte_pendente')).toHaveLength(antes + 1);

    const novo = { ...aviso, canal: 'suporte:b' };
    pendente = () => ({ disponivel: true, motivo: null, pedido: null, aviso: novo });
    await c.cliente.verificar();
    expect(c.canais.map((k) => [k.aviso.canal, k.parado])).toEqual([
      ['suporte:a', true],
      ['suporte:b', false],
    ]);
    c.cliente.parar();
    expect(c.canais[1].parado).toBe(true);
  });

  it('sem conta KX a primeira verificação falha; a conta confirmada verifica já e entra no canal', async () => {
    const c = cena();
    pendente = () => {
      throw 'Entre na conta KX do sócio do escritório para ativar.';
    };
    await passar(0);
    expect(c.programa.de('suporte_pendente')).toHaveLength(1);
    expect(c.canais).toEqual([]);
    pendente = () => ({ disponivel: true, motivo: null, pedido: pedido(), aviso });
    c.contaConfirmada();
    await passar(0);
    expect(c.programa.de('suporte_pendente')).toHaveLength(2);
    expect(c.canais.map((x) => x.aviso)).toEqual([aviso]);
    expect(c.estado()).toEqual({ tipo: 'pedido', pedido: pedido() });
    expect(c.programa.de('suporte_atencao')).toHaveLength(1);
  });

  it('durante o atendimento, o aviso do canal confere a sessão em vez de verificar', async () => {
    const c = await emAndamento();
    pendente = () => ({ disponivel: true, motivo: null, pedido: pedido(OUTRO_ID), aviso });
    await c.cliente.verificar();
    expect(c.estado().tipo).toBe('andamento');
    const antes = c.programa.de('suporte_pendente').length;
    c.canais[0].avisar();
    await passar(0);
    expect(c.sessao().conferidas).toBe(1);
    expect(c.programa.de('suporte_pendente')).toHaveLength(antes);
  });
});

describe('aceitar e recusar', () => {
  it('aceitar: conectando, aceita com o id, compartilha com os servidores e passa a andamento ao conectar', async () => {
    const c = await comPedido({
      suporte_situacao: () => situacao({ teclaEmergencia: true }),
    });
    const aceito = c.cliente.aceitar();
    expect(c.estado()).toEqual({ tipo: 'conectando', atendente: 'Marina' });
    await passar(0);
    expect(c.programa.de('suporte_aceitar')).toEqual([{ id: ID }]);
    expect(c.sessao().ice).toEqual(ice);
    c.sessao().controlavel = false;
    c.sessao().inicio.resolver(undefined);
    await aceito;
    expect(c.estado().tipo).toBe('conectando');
    await passar(5_000);
    c.sessao().retornos.aoConectar();
    expect(c.estado()).toEqual({
      tipo: 'andamento',
      atendente: 'Marina',
      inicio: Date.parse('2026-03-10T12:00:05Z'),
      controle: false,
      controlavel: false,
      pedindoControle: false,
    });
    await passar(0);
    expect(c.cliente.vista().teclaEmergencia).toBe(true);
    expect(c.programa.de('suporte_encerrar')).toHaveLength(0);
  });

  it.each<[string, Record<string, Roteiro>, unknown, string]>([
    ['nenhuma tela escolhida', {}, new SemTelaEscolhida(), textosSuporte.semTela],
    [
      'descrição recusada',
      {},
      'Não há atendimento de suporte em andamento.',
      'Não há atendimento de suporte em andamento.',
    ],
    ['falha sem texto', {}, new Error('ponte'), textosSuporte.falhaAoAceitar],
    [
      'aceite recusado',
      {
        suporte_aceitar: () => {
          throw 'Este pedido de suporte não está mais disponível.';
        },
      },
      null,
      'Este pedido de suporte não está mais disponível.',
    ],
  ])('%s: parado, sessão do programa encerrada e a mensagem', async (_, roteiros, falha, mensagem) => {
    const c = await comPedido(roteiros);
    const aceito = c.cliente.aceitar();
    await passar(0);
    if (falha !== null) c.sessao().inicio.rejeitar(falha);
    await aceito;
    await passar(0);
    expect(c.estado()).toEqual({ tipo: 'parado' });
    expect(c.cliente.vista().mensagem).toBe(mensagem);
    expect(c.programa.de('suporte_encerrar')).toHaveLength(1);
  });

  it('"Cancelar" enquanto o seletor está aberto: encerra já; a falha que vem depois mostra a recusa', async () => {
    const c = await comPedido();
    const aceito = c.cliente.aceitar();
    await passar(0);
    c.cliente.encerrarPelaFaixa();
    expect(c.estado()).toEqual({ tipo: 'parado' });
    expect(c.cliente.vista().mensagem).toBeNull();
    expect(c.programa.de('suporte_encerrar')).toHaveLength(1);
    c.sessao().inicio.rejeitar('Não há atendimento de suporte em andamento.');
    await aceito;
    expect(c.cliente.vista().mensagem).toBe('Não há atendimento de suporte em andamento.');
    expect(c.estado()).toEqual({ tipo: 'parado' });
  });

  it('"Cancelar" depois da oferta: a sessão que chega é encerrada em silêncio; seus retornos não contam', async () => {
    const c = await comPedido();
    const aceito = c.cliente.aceitar();
    await passar(0);
    c.cliente.encerrarPelaFaixa();
    c.sessao().inicio.resolver(undefined);
    await aceito;
    expect(c.sessao().encerrada).toBe(true);
    expect(c.cliente.vista().mensagem).toBeNull();
    c.sessao().retornos.aoConectar();
    c.sessao().retornos.aoTerminar('conexao');
    await passar(0);
    expect(c.estado()).toEqual({ tipo: 'parado' });
    expect(c.cliente.vista().mensagem).toBeNull();
    expect(c.programa.de('suporte_encerrar')).toHaveLength(1);
  });

  it('recusar: parado na hora e avisa com o id; a falha vira mensagem', async () => {
    const c = await comPedido({
      suporte_recusar: () => {
        throw new Error('ponte');
      },
    });
    const recusa = c.cliente.recusar();
    expect(c.estado()).toEqual({ tipo: 'parado' });
    await recusa;
    expect(c.programa.de('suporte_recusar')).toEqual([{ id: ID }]);
    expect(c.cliente.vista().mensagem).toBe(textosSuporte.falhaAoRecusar);
  });
});

describe('controle', () => {
  it('tela que não é controlável: o atendente ouve "não" e nada é perguntado', async () => {
    const c = await emAndamento({}, false);
    c.sessao().retornos.aoPedirControle();
    expect(c.sessao().avisos).toEqual([false]);
    expect(c.estado()).toMatchObject({ pedindoControle: false });
    expect(c.programa.de('suporte_atencao')).toHaveLength(1);
  });

  it('pedido duas vezes: uma pergunta; "Não permitir" avisa que não', async () => {
    const c = await emAndamento();
    c.sessao().retornos.aoPedirControle();
    c.sessao().retornos.aoPedirControle();
    expect(c.estado()).toMatchObject({ pedindoControle: true, controle: false });
    await c.cliente.responderControle(false);
    expect(c.estado()).toMatchObject({ pedindoControle: false, controle: false });
    expect(c.sessao().avisos).toEqual([false]);
    expect(c.programa.de('suporte_controle')).toEqual([]);
  });

  it('"Permitir": concede, guarda a tecla e avisa; pedir de novo com controle ligado só repete "sim"', async () => {
    const c = await emAndamento();
    c.sessao().retornos.aoPedirControle();
    await c.cliente.responderControle(true);
    expect(c.programa.de('suporte_controle')).toEqual([{ concedido: true }]);
    expect(c.estado()).toMatchObject({ controle: true, pedindoControle: false });
    expect(c.cliente.vista().teclaEmergencia).toBe(true);
    expect(c.sessao().avisos).toEqual([true]);
    c.sessao().retornos.aoPedirControle();
    expect(c.sessao().avisos).toEqual([true, true]);
    expect(c.estado()).toMatchObject({ pedindoControle: false });
  });

  it('"Permitir" sem conexão: a mensagem do programa, controle desligado e o atendente avisado', async () => {
    const c = await emAndamento({
      suporte_controle: () => {
        throw 'Sem conexão com a Telmaris. Confira a internet e tente de novo.';
      },
    });
    c.sessao().retornos.aoPedirControle();
    await c.cliente.responderControle(true);
    expect(c.estado()).toMatchObject({ controle: false });
    expect(c.sessao().avisos).toEqual([false]);
    expect(c.cliente.vista().mensagem).toBe(
      'Sem conexão com a Telmaris. Confira a internet e tente de novo.',
    );
  });

  it('a concessão que responde depois do fim não liga nada', async () => {
    const resposta = adiada();
    const c = await emAndamento({ suporte_controle: () => resposta.promessa });
    c.sessao().retornos.aoPedirControle();
    const respondido = c.cliente.responderControle(true);
    await passar(0);
    c.sessao().retornos.aoTerminar('atendente');
    resposta.resolver(situacao({ fase: 'em_andamento', controle: true }));
    await respondido;
    expect(c.estado()).toEqual({ tipo: 'parado' });
    expect(c.sessao().avisos).toEqual([]);
  });

  it.each([
    ['pelo botão da faixa: o atendente é avisado', true],
    ['pelo atendente: ele não é avisado', false],
  ])('retirar %s', async (_, pelaFaixa) => {
    const c = await emAndamento();
    c.sessao().retornos.aoPedirControle();
    await c.cliente.responderControle(true);
    if (pelaFaixa) c.cliente.retirarControle();
    else c.sessao().retornos.aoSoltarControle();
    expect(c.estado()).toMatchObject({ controle: false, pedindoControle: false });
    expect(c.sessao().avisos).toEqual(pelaFaixa ? [true, false] : [true]);
    expect(c.programa.de('suporte_controle').at(-1)).toEqual({ concedido: false });
  });
});

describe('fim', () => {
  it.each<MotivoDeFim>(['atendente', 'captura', 'conexao', 'prazo'])(
    'a sessão termina por %s: parado, a mensagem e a sessão do programa encerrada',
    async (motivo) => {
      const c = await emAndamento();
      c.sessao().retornos.aoTerminar(motivo);
      expect(c.estado()).toEqual({ tipo: 'parado' });
      expect(c.cliente.vista().mensagem).toBe(motivosDeFim[motivo]);
      expect(c.programa.de('suporte_encerrar')).toHaveLength(1);
    },
  );

  it.each<[string, (c: Cena) => void, string | null]>([
    [
      '"Encerrar" na faixa',
      (c) => c.cliente.encerrarPelaFaixa(),
      textosSuporte.encerradoPeloUsuario,
    ],
    [
      '"Encerrar" na janela da faixa',
      (c) => c.fimNaFaixa(),
      textosSuporte.encerradoPeloUsuario,
    ],
    [
      'tecla de emergência',
      (c) => expect(c.cliente.teclaDeEmergencia()).toBe(true),
      textosSuporte.teclaEmergencia,
    ],
  ])('%s encerra a sessão com a mensagem', async (_, acao, mensagem) => {
    const c = await emAndamento();
    acao(c);
    expect(c.sessao().encerrada).toBe(true);
    expect(c.estado()).toEqual({ tipo: 'parado' });
    expect(c.cliente.vista().mensagem).toBe(mensagem);
    await passar(0);
    expect(c.programa.de('suporte_encerrar')).toHaveLength(1);
    expect(c.cliente.teclaDeEmergencia()).toBe(false);
    c.cliente.fecharMensagem();
    expect(c.cliente.vista().mensagem).toBeNull();
  });

  it('suporte-mudou com a fase livre encerra; com o controle retirado em outro lugar, desliga e avisa', async () => {
    let atual = situacao({ fase: 'em_andamento', id: ID, controle: false, teclaEmergencia: true });
    const c = await emAndamento({ suporte_situacao: () => atual });
    c.sessao().retornos.aoPedirControle();
    await c.cliente.responderControle(true);
    c.mudou();
    await passar(0);
    expect(c.estado()).toMatchObject({ tipo: 'andamento', controle: false });
    expect(c.sessao().avisos).toEqual([true, false]);
    expect(c.cliente.vista().teclaEmergencia).toBe(true);

    atual = situacao({ fase: 'livre' });
    c.mudou();
    await passar(0);
    expect(c.estado()).toEqual({ tipo: 'parado' });
    expect(c.cliente.vista().mensagem).toBe(textosSuporte.encerradoFora);
    expect(c.cliente.vista().teclaEmergencia).toBe(false);
    expect(c.sessao().encerrada).toBe(true);
  });

  it('a tecla de emergência do sistema encerra com a frase dela, não com a de um fim qualquer', async () => {
    let atual = situacao({ fase: 'em_andamento', id: ID, teclaEmergencia: true });
    const c = await emAndamento({ suporte_situacao: () => atual });
    atual = situacao({ fase: 'livre', encerradoPor: POR_TECLA_EMERGENCIA });
    c.mudou();
    await passar(0);
    expect(c.estado()).toEqual({ tipo: 'parado' });
    expect(c.cliente.vista().mensagem).toBe('Atendimento encerrado pela tecla de emergência.');
    expect(c.sessao().encerrada).toBe(true);
  });

  it('depois de parar, respostas e retornos atrasados não mudam nada', async () => {
    const resposta = adiada();
    const c = await comPedido();
    pendente = () => resposta.promessa;
    const verificacao = c.cliente.verificar();
    const aceito = c.cliente.aceitar();
    await passar(0);
    const vista = c.cliente.vista();
    const mudancas = vi.fn();
    c.cliente.assinar(mudancas);
    c.cliente.parar();
    expect(c.ouvindo()).toEqual([false, false, false]);
    resposta.resolver({ disponivel: true, motivo: null, pedido: pedido(OUTRO_ID), aviso });
    await verificacao;
    c.sessao().inicio.resolver(undefined);
    await aceito;
    expect(c.sessao().encerrada).toBe(true);
    c.sessao().retornos.aoConectar();
    c.sessao().retornos.aoTerminar('atendente');
    c.mudou();
    await passar(7_200_000);
    expect(c.cliente.vista()).toBe(vista);
    expect(mudancas).not.toHaveBeenCalled();
    expect(c.canais).toEqual([]);
    expect(c.programa.de('suporte_encerrar')).toHaveLength(0);
    expect(c.programa.de('suporte_pendente')).toHaveLength(2);
  });

  it('parar durante o atendimento encerra a sessão com calma', async () => {
    const c = await emAndamento();
    c.cliente.parar();
    expect(c.sessao().encerrada).toBe(true);
  });
});
