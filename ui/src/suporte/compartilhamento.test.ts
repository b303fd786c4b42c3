import { beforeEach, describe, expect, it, vi } from 'vitest';

import {
  adiada,
  instalarProgramaFalso,
  type ProgramaFalso,
  type Roteiro,
} from '../teste/programaFalso';
import {
  classificarMensagem,
  iniciarCompartilhamento,
  PEDIDO_CAPTURA,
  SemTelaEscolhida,
  type CanalDeDados,
  type ConexaoPar,
  type FaixaCapturada,
  type FluxoCapturado,
  type Meios,
  type MotivoDeFim,
  type SessaoCompartilhada,
} from './compartilhamento';

const SDP_OFERTA = 'v=0\r\no=- 1 2 IN IP4 127.0.0.1\r\ns=-\r\nt=0 0\r\na=candidate:1\r\n';
const SDP_RESPOSTA = 'v=0\r\no=- 3 4 IN IP4 127.0.0.1\r\ns=-\r\nt=0 0\r\n';

class FaixaFalsa implements FaixaCapturada {
  parada = false;
  onended: ((evento: unknown) => void) | null = null;
  constructor(
    readonly kind: string,
    readonly label = 'screen:0:0',
    readonly ajustes: ReturnType<FaixaCapturada['getSettings']> = {
      width: 1920,
      height: 1080,
      displaySurface: 'monitor',
    },
  ) {}
  getSettings() {
    return this.ajustes;
  }
  stop() {
    this.parada = true;
  }
}

class FluxoFalso implements FluxoCapturado {
  constructor(readonly faixas: FaixaFalsa[]) {}
  getVideoTracks() {
    return this.faixas.filter((f) => f.kind === 'video');
  }
  getTracks() {
    return this.faixas;
  }
}

class CanalFalso implements CanalDeDados {
  readyState = 'connecting';
  enviados: unknown[] = [];
  onopen: ((evento: unknown) => void) | null = null;
  onmessage: ((evento: { data: unknown }) => void) | null = null;
  onclose: ((evento: unknown) => void) | null = null;
  constructor(
    readonly rotulo: string,
    readonly opcoes: { ordered: boolean },
  ) {}
  send(texto: string) {
    this.enviados.push(JSON.parse(texto));
  }
  abrir() {
    this.readyState = 'open';
    this.onopen?.({});
  }
  receber(dados: unknown) {
    this.onmessage?.({ data: dados });
  }
  fechar() {
    this.readyState = 'closed';
    this.onclose?.({});
  }
}

class ConexaoFalsa implements ConexaoPar {
  localDescription: { sdp: string } | null = null;
  remoteDescription: unknown = null;
  iceGatheringState = 'new';
  connectionState = 'new';
  onicegatheringstatechange: ((evento: unknown) => void) | null = null;
  onconnectionstatechange: ((evento: unknown) => void) | null = null;
  canais: CanalFalso[] = [];
  transceptores: unknown[][] = [];
  fechada = false;
  // Gathering: 'ja' completes when the offer is set, 'nunca' never completes.
  coleta: 'ja' | 'nunca' = 'ja';
  recusarResposta = false;
  constructor(readonly configuracao: unknown) {}
  createDataChannel(rotulo: string, opcoes: { ordered: boolean }) {
    const canal = new CanalFalso(rotulo, opcoes);
    this.canais.push(canal);
    return canal;
  }
  addTransceiver(...args: unknown[]) {
    this.transceptores.push(args);
    return {};
  }
  async createOffer() {
    return { type: 'offer', sdp: 'v=0\r\nsem candidatos\r\n' };
  }
  async setLocalDescription() {
    this.iceGatheringState = 'gathering';
    this.localDescription = { sdp: SDP_OFERTA };
    if (this.coleta === 'ja') {
      this.iceGatheringState = 'complete';
    }
  }
  async setRemoteDescription(descricao: { type: 'answer'; sdp: string }) {
    if (this.recusarResposta) throw new Error('resposta inválida');
    this.remoteDescription = descricao;
  }
  close() {
    this.fechada = true;
  }
  mudar(estado: string) {
    this.connectionState = estado;
    this.onconnectionstatechange?.({});
  }
}

interface Cena {
  programa: ProgramaFalso;
  faixa: FaixaFalsa;
  fluxo: FluxoFalso;
  conexoes: ConexaoFalsa[];
  pedidosDeCaptura: unknown[];
  meios: Meios;
  fins: MotivoDeFim[];
  eventos: string[];
  retornos: Parameters<typeof iniciarCompartilhamento>[1];
}

function cena(
  roteiros: Record<string, Roteiro> = {},
  ajuste: (c: ConexaoFalsa) => void = () => {},
): Cena {
  const programa = instalarProgramaFalso({
    suporte_captura: () => ({ controlavel: true }),
    suporte_oferta: () => null,
    suporte_estado: () => ({ status: 'aceito', resposta: null }),
    suporte_entrada: () => null,
    ...roteiros,
  });
  const faixa = new FaixaFalsa('video');
  const fluxo = new FluxoFalso([faixa]);
  const conexoes: ConexaoFalsa[] = [];
  const pedidosDeCaptura: unknown[] = [];
  const fins: MotivoDeFim[] = [];
  const eventos: string[] = [];
  return {
    programa,
    faixa,
    fluxo,
    conexoes,
    pedidosDeCaptura,
    fins,
    eventos,
    meios: {
      capturarTela: async (pedido) => {
        pedidosDeCaptura.push(pedido);
        return fluxo;
      },
      criarConexao: (configuracao) => {
        const conexao = new ConexaoFalsa(configuracao);
        ajuste(conexao);
        conexoes.push(conexao);
        return conexao;
      },
    },
    retornos: {
      aoConectar: () => eventos.push('conectou'),
      aoPedirControle: () => eventos.push('pediu'),
      aoSoltarControle: () => eventos.push('soltou'),
      aoTerminar: (motivo) => fins.push(motivo),
    },
  };
}

const ice = [{ urls: ['stun:stun.test:3478'] }];

async function iniciar(c: Cena): Promise<SessaoCompartilhada> {
  const sessao = iniciarCompartilhamento(ice, c.retornos, c.meios);
  await vi.advanceTimersByTimeAsync(0);
  return sessao;
}

const canal = (c: Cena) => c.conexoes[0].canais[0];
const passar = (ms: number) => vi.advanceTimersByTimeAsync(ms);

beforeEach(() => {
  vi.useFakeTimers();
});

describe('início', () => {
  it('captura, descreve a tela, oferece com todos os candidatos e diz olá quando o canal abre', async () => {
    const c = cena();
    const sessao = await iniciar(c);
    expect(c.pedidosDeCaptura).toEqual([PEDIDO_CAPTURA]);
    expect(PEDIDO_CAPTURA).toEqual({ video: { frameRate: 15, cursor: 'always' }, audio: false });
    const conexao = c.conexoes[0];
    expect(conexao.configuracao).toEqual({ iceServers: ice });
    expect(c.programa.de('suporte_captura')).toEqual([
      { captura: { superficie: 'monitor', rotulo: 'screen:0:0', largura: 1920, altura: 1080 } },
    ]);
    expect(conexao.canais.map((k) => [k.rotulo, k.opcoes])).toEqual([
      ['kx-suporte', { ordered: true }],
    ]);
    expect(conexao.transceptores).toEqual([
      [c.faixa, { direction: 'sendonly', streams: [c.fluxo] }],
    ]);
    expect(c.programa.de('suporte_oferta')).toEqual([{ sdp: SDP_OFERTA }]);
    expect(sessao.controlavel).toBe(true);

    canal(c).abrir();
    expect(canal(c).enviados).toEqual([
      { t: 'ola', largura: 1920, altura: 1080, controlavel: true },
    ]);
    expect(Object.keys(canal(c).enviados[0] as object)).toEqual([
      't',
      'largura',
      'altura',
      'controlavel',
    ]);
    expect(c.eventos).toEqual(['conectou']);
  });

  it('sem tipo de superfície nem tamanho: texto vazio e zeros; janela não é controlável', async () => {
    const c = cena({ suporte_captura: () => ({ controlavel: false }) });
    c.faixa.ajustes.displaySurface = undefined;
    c.faixa.ajustes.width = undefined;
    c.faixa.ajustes.height = undefined;
    const sessao = await iniciar(c);
    expect(c.programa.de('suporte_captura')[0]).toEqual({
      captura: { superficie: '', rotulo: 'screen:0:0', largura: 0, altura: 0 },
    });
    expect(sessao.controlavel).toBe(false);
    canal(c).abrir();
    expect(canal(c).enviados).toEqual([{ t: 'ola', largura: 0, altura: 0, controlavel: false }]);
  });

  it('a oferta espera a coleta dos candidatos no máximo 10 s', async () => {
    const c = cena({}, (conexao) => (conexao.coleta = 'nunca'));
    const sessao = iniciarCompartilhamento(ice, c.retornos, c.meios);
    await passar(9_999);
    expect(c.programa.de('suporte_oferta')).toEqual([]);
    await passar(1);
    expect(c.programa.de('suporte_oferta')).toEqual([{ sdp: SDP_OFERTA }]);
    await sessao;

    // Gathering that completes early sends the offer at once.
    const d = cena({}, (conexao) => (conexao.coleta = 'nunca'));
    const outra = iniciarCompartilhamento(ice, d.retornos, d.meios);
    await passar(2_000);
    const conexao = d.conexoes[0];
    conexao.iceGatheringState = 'complete';
    conexao.onicegatheringstatechange?.({});
    await passar(0);
    expect(d.programa.de('suporte_oferta')).toHaveLength(1);
    await outra;
  });

  it.each<[string, (c: Cena) => void, string | null]>([
    [
      'seletor fechado',
      (c) => (c.meios.capturarTela = () => Promise.reject(new DOMException('', 'NotAllowedError'))),
      null,
    ],
    ['sem faixa de vídeo', (c) => ((c.faixa as { kind: string }).kind = 'audio'), null],
    [
      'sem conexões par a par',
      (c) =>
        (c.meios.criarConexao = () => {
          throw new ReferenceError('RTCPeerConnection is not defined');
        }),
      null,
    ],
    [
      'descrição recusada',
      (c) =>
        c.programa.responder('suporte_captura', () => {
          throw 'Não há atendimento de suporte em andamento.';
        }),
      'Não há atendimento de suporte em andamento.',
    ],
    [
      'oferta recusada',
      (c) =>
        c.programa.responder('suporte_oferta', () => {
          throw 'Não foi possível preparar o compartilhamento da tela. Tente de novo.';
        }),
      'Não foi possível preparar o compartilhamento da tela. Tente de novo.',
    ],
  ])('%s: falha, a captura para e a conexão fecha', async (_, preparar, recusa) => {
    const c = cena();
    preparar(c);
    const resultado = iniciarCompartilhamento(ice, c.retornos, c.meios).catch((e: unknown) => e);
    await passar(0);
    const erro = await resultado;
    if (recusa === null) {
      expect(erro).toBeInstanceOf(SemTelaEscolhida);
      expect(c.programa.chamadas).toEqual([]);
    } else {
      expect(erro).toBe(recusa);
    }
    // Whatever was captured stops; a closed picker captured nothing.
    expect(c.faixa.parada).toBe(c.pedidosDeCaptura.length > 0);
    if (c.conexoes[0]) {
      expect(c.conexoes[0].fechada).toBe(false);
      await passar(250);
      expect(c.conexoes[0].fechada).toBe(true);
    }
    await passar(60_000);
    expect(c.programa.de('suporte_estado')).toEqual([]);
    expect(c.fins).toEqual([]);
  });
});

const MOUSE = '{"t":"mouse","a":"mover","x":0.5,"y":0.25}';
const RODA = '{"t":"roda","x":0,"y":0,"dx":0,"dy":-3}';
// Forwarded byte for byte: blanks included.
const TECLA = '{ "t" : "tecla", "code":"KeyA","a":"apertar"}';
// {"t":"tecla","code":""} has 23 bytes.
const TECLA_DE_512_BYTES = JSON.stringify({ t: 'tecla', code: 'x'.repeat(512 - 23) });

describe('canal de dados', () => {
  it.each<[string, unknown, ReturnType<typeof classificarMensagem>]>([
    ['mouse', MOUSE, { tipo: 'entrada', texto: MOUSE }],
    ['roda', RODA, { tipo: 'entrada', texto: RODA }],
    ['tecla com espaços guardados', TECLA, { tipo: 'entrada', texto: TECLA }],
    ['pedir_controle', '{"t":"pedir_controle"}', { tipo: 'pedir_controle' }],
    ['pedir_controle com outro membro', '{"t":"pedir_controle","x":1}', null],
    ['soltar_controle', '{"t":"soltar_controle"}', { tipo: 'soltar_controle' }],
    ['fim', '{"t":"fim"}', { tipo: 'fim' }],
    ['fim com outro membro', '{"t":"fim","motivo":"x"}', null],
    ['tipo desconhecido', '{"t":"arquivo"}', null],
    ['t que não é texto', '{"t":1}', null],
    ['sem t', '{"a":"mover"}', null],
    ['lista', '[{"t":"fim"}]', null],
    ['não é JSON', 'fim', null],
    ['null', 'null', null],
    ['binário', new ArrayBuffer(8), null],
    ['600 bytes', JSON.stringify({ t: 'tecla', code: 'x'.repeat(570) }), null],
    ['512 bytes exatos', TECLA_DE_512_BYTES, { tipo: 'entrada', texto: TECLA_DE_512_BYTES }],
    ['acentos contam em bytes', JSON.stringify({ t: 'tecla', code: 'é'.repeat(250) }), null],
  ])('%s', (_, dados, esperado) => {
    expect(classificarMensagem(dados)).toEqual(esperado);
  });

  it('leva cada mensagem ao seu destino; depois do fim nada mais conta', async () => {
    const c = cena();
    await iniciar(c);
    canal(c).abrir();
    const tecla = '{"t":"tecla","code":"KeyA","a":"apertar"}';
    canal(c).receber(tecla);
    canal(c).receber('{"t":"pedir_controle"}');
    canal(c).receber('{"t":"pedir_controle","x":1}');
    canal(c).receber('{"t":"soltar_controle"}');
    await passar(0);
    expect(c.programa.de('suporte_entrada')).toEqual([{ mensagem: tecla }]);
    expect(c.eventos).toEqual(['conectou', 'pediu', 'soltou']);

    canal(c).receber('{"t":"fim"}');
    expect(c.fins).toEqual(['atendente']);
    canal(c).receber(tecla);
    canal(c).receber('{"t":"pedir_controle"}');
    canal(c).fechar();
    c.conexoes[0].mudar('failed');
    await passar(0);
    expect(c.programa.de('suporte_entrada')).toHaveLength(1);
    expect(c.eventos).toEqual(['conectou', 'pediu', 'soltou']);
    expect(c.fins).toEqual(['atendente']);
    expect(c.faixa.parada).toBe(true);
  });

  it('uma entrada recusada pelo programa se perde sem mais', async () => {
    const c = cena({
      suporte_entrada: () => {
        throw 'O mouse e o teclado não estão liberados.';
      },
    });
    await iniciar(c);
    canal(c).abrir();
    canal(c).receber('{"t":"mouse","a":"apertar","x":0.1,"y":0.1,"botao":0}');
    await passar(0);
    expect(c.fins).toEqual([]);
  });

  it('avisa o controle só com o canal aberto e a sessão viva', async () => {
    const c = cena();
    const sessao = await iniciar(c);
    sessao.avisarControle(true);
    expect(canal(c).enviados).toEqual([]);
    canal(c).abrir();
    sessao.avisarControle(true);
    sessao.avisarControle(false);
    expect(canal(c).enviados.slice(1)).toEqual([
      { t: 'controle', concedido: true },
      { t: 'controle', concedido: false },
    ]);
    c.faixa.onended?.({});
    expect(c.fins).toEqual(['captura']);
    sessao.avisarControle(true);
    expect(canal(c).enviados).toHaveLength(3);
  });

  it('canal fechado pelo outro lado encerra por atendente, uma vez só', async () => {
    const c = cena();
    await iniciar(c);
    canal(c).abrir();
    canal(c).fechar();
    c.faixa.onended?.({});
    expect(c.fins).toEqual(['atendente']);
  });
});

describe('consultas do atendimento', () => {
  it('"aceito" por um minuto: consulta a cada 1,5 s; depois "expirado" encerra por prazo', async () => {
    let status = 'aceito';
    const c = cena({ suporte_estado: () => ({ status, resposta: null }) });
    await iniciar(c);
    await passar(1_499);
    expect(c.programa.de('suporte_estado')).toHaveLength(0);
    await passar(1);
    expect(c.programa.de('suporte_estado')).toHaveLength(1);
    await passar(60_000 - 1_500);
    expect(c.programa.de('suporte_estado')).toHaveLength(40);
    expect(c.fins).toEqual([]);
    status = 'expirado';
    await passar(1_500);
    expect(c.fins).toEqual(['prazo']);
    expect(c.faixa.parada).toBe(true);
    await passar(60_000);
    expect(c.programa.de('suporte_estado')).toHaveLength(41);
  });

  it('a resposta chega e se aplica uma vez; depois consulta a cada 10 s até "encerrado"', async () => {
    let status = 'aceito';
    const c = cena({
      suporte_estado: () => ({ status, resposta: status === 'em_andamento' ? SDP_RESPOSTA : null }),
    });
    await iniciar(c);
    await passar(3_000);
    status = 'em_andamento';
    await passar(1_500);
    const conexao = c.conexoes[0];
    expect(conexao.remoteDescription).toEqual({ type: 'answer', sdp: SDP_RESPOSTA });
    const depoisDaResposta = c.programa.de('suporte_estado').length;
    conexao.remoteDescription = 'marcada';
    await passar(9_999);
    expect(c.programa.de('suporte_estado')).toHaveLength(depoisDaResposta);
    await passar(1);
    expect(c.programa.de('suporte_estado')).toHaveLength(depoisDaResposta + 1);
    expect(conexao.remoteDescription).toBe('marcada');
    status = 'encerrado';
    await passar(10_000);
    expect(c.fins).toEqual(['atendente']);
  });

  it.each([
    ['recusado', 'atendente'],
    ['cancelado', 'atendente'],
    ['encerrado', 'atendente'],
    ['expirado', 'prazo'],
  ])('status %s encerra por %s', async (status, motivo) => {
    const c = cena({ suporte_estado: () => ({ status, resposta: null }) });
    await iniciar(c);
    await passar(1_500);
    expect(c.fins).toEqual([motivo]);
  });

  it('consulta que falha é ignorada; resposta que não se aplica encerra por conexão', async () => {
    let falhar = true;
    const c = cena(
      {
        suporte_estado: () => {
          if (falhar) throw 'Sem conexão com a Telmaris. Confira a internet e tente de novo.';
          return { status: 'em_andamento', resposta: SDP_RESPOSTA };
        },
      },
      (conexao) => (conexao.recusarResposta = true),
    );
    await iniciar(c);
    await passar(1_500 * 4);
    expect(c.programa.de('suporte_estado')).toHaveLength(4);
    expect(c.fins).toEqual([]);
    falhar = false;
    await passar(1_500);
    expect(c.fins).toEqual(['conexao']);
  });

  it('conferir consulta já, nunca duas ao mesmo tempo, e o ritmo segue', async () => {
    const respostas: ReturnType<typeof adiada>[] = [];
    const c = cena({
      suporte_estado: () => {
        const r = adiada();
        respostas.push(r);
        return r.promessa;
      },
    });
    const sessao = await iniciar(c);
    sessao.conferir();
    await passar(0);
    expect(respostas).toHaveLength(1);
    sessao.conferir();
    await passar(1_500);
    expect(respostas).toHaveLength(1);
    respostas[0].resolver({ status: 'aceito', resposta: null });
    await passar(0);
    await passar(1_500);
    expect(respostas).toHaveLength(2);
  });
});

describe('conexão e captura', () => {
  it('desconectada 10 s e de volta: segue; desconectada 13 s: encerra por conexão', async () => {
    const c = cena();
    await iniciar(c);
    const conexao = c.conexoes[0];
    conexao.mudar('disconnected');
    await passar(10_000);
    conexao.mudar('connected');
    await passar(60_000);
    expect(c.fins).toEqual([]);
    conexao.mudar('disconnected');
    await passar(11_999);
    expect(c.fins).toEqual([]);
    await passar(1_000);
    expect(c.fins).toEqual(['conexao']);
  });

  it('"failed" encerra na hora', async () => {
    const c = cena();
    await iniciar(c);
    c.conexoes[0].mudar('failed');
    expect(c.fins).toEqual(['conexao']);
    expect(c.conexoes[0].fechada).toBe(false);
    await passar(250);
    expect(c.conexoes[0].fechada).toBe(true);
  });

  it('o usuário para de compartilhar pelo controle do navegador: encerra por captura', async () => {
    const c = cena();
    await iniciar(c);
    c.faixa.onended?.({});
    expect(c.fins).toEqual(['captura']);
  });
});

describe('encerrar', () => {
  it('a imagem para já; o atendente recebe "fim" 1,5 s depois; nada é relatado', async () => {
    const c = cena();
    const sessao = await iniciar(c);
    canal(c).abrir();
    sessao.encerrar();
    expect(c.faixa.parada).toBe(true);
    canal(c).receber('{"t":"fim"}');
    await passar(1_499);
    expect(canal(c).enviados).toHaveLength(1);
    await passar(1);
    expect(canal(c).enviados.at(-1)).toEqual({ t: 'fim' });
    expect(c.conexoes[0].fechada).toBe(false);
    await passar(250);
    expect(c.conexoes[0].fechada).toBe(true);
    sessao.encerrar();
    c.conexoes[0].mudar('failed');
    await passar(60_000);
    expect(c.fins).toEqual([]);
    expect(canal(c).enviados).toHaveLength(2);
    expect(c.programa.de('suporte_estado')).toHaveLength(0);
  });

  it('com o canal ainda fechado, não há despedida', async () => {
    const c = cena();
    const sessao = await iniciar(c);
    sessao.encerrar();
    await passar(2_000);
    expect(canal(c).enviados).toEqual([]);
    expect(c.conexoes[0].fechada).toBe(true);
  });
});
