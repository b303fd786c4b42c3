import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';

import { canalTempoReal, ehAviso, type SocketTempoReal } from './canalTempoReal';

const aviso = {
  url: 'wss://plataforma.test/realtime/v1/websocket?apikey=k&vsn=1.0.0',
  canal: 'suporte:abc',
};
const topico = 'realtime:suporte:abc';

// A WebSocket that the test opens, feeds and drops by hand.
class SocketFalso implements SocketTempoReal {
  onopen: ((evento: unknown) => void) | null = null;
  onmessage: ((evento: { data: unknown }) => void) | null = null;
  onerror: ((evento: unknown) => void) | null = null;
  onclose: ((evento: unknown) => void) | null = null;
  enviados: unknown[] = [];
  fechado = false;
  constructor(readonly url: string) {}
  send(texto: string) {
    this.enviados.push(JSON.parse(texto));
  }
  close() {
    this.fechado = true;
  }
  abrir() {
    this.onopen?.({});
  }
  receber(dados: unknown) {
    this.onmessage?.({ data: typeof dados === 'string' ? dados : JSON.stringify(dados) });
  }
  cair() {
    this.onerror?.({});
    this.onclose?.({});
  }
}

function broadcast(evento: string, topic = topico) {
  return {
    topic,
    event: 'broadcast',
    payload: { type: 'broadcast', event: evento, payload: {} },
    ref: null,
  };
}

let sockets: SocketFalso[];
let avisos: number;
let parar: () => void;

function ligar() {
  parar = canalTempoReal(
    aviso,
    () => (avisos += 1),
    (url) => {
      const socket = new SocketFalso(url);
      sockets.push(socket);
      return socket;
    },
  );
}

const ultimo = () => sockets[sockets.length - 1];

beforeEach(() => {
  vi.useFakeTimers();
  sockets = [];
  avisos = 0;
});

afterEach(() => parar());

describe('mensagens', () => {
  it('conecta já, entra no canal ao abrir e bate a cada 25 s; ref conta pela vida toda', () => {
    ligar();
    expect(sockets.map((s) => s.url)).toEqual([aviso.url]);
    ultimo().abrir();
    vi.advanceTimersByTime(50_000);
    expect(ultimo().enviados).toEqual([
      {
        topic: topico,
        event: 'phx_join',
        payload: {
          config: {
            broadcast: { ack: false, self: false },
            presence: { key: '' },
            postgres_changes: [],
          },
        },
        ref: '1',
      },
      { topic: 'phoenix', event: 'heartbeat', payload: {}, ref: '2' },
      { topic: 'phoenix', event: 'heartbeat', payload: {}, ref: '3' },
    ]);
    const chaves = Object.keys(ultimo().enviados[0] as object);
    expect(chaves).toEqual(['topic', 'event', 'payload', 'ref']);

    ultimo().cair();
    vi.advanceTimersByTime(5_000);
    ultimo().abrir();
    expect((ultimo().enviados[0] as { ref: string }).ref).toBe('4');
  });

  it('uma falha ao enviar é ignorada', () => {
    ligar();
    ultimo().send = () => {
      throw new Error('fechando');
    };
    expect(() => ultimo().abrir()).not.toThrow();
  });

  it.each([
    ['pedido no tópico', JSON.stringify(broadcast('pedido')), true],
    ['mudou no tópico', JSON.stringify(broadcast('mudou')), true],
    ['outro evento', JSON.stringify(broadcast('outro')), false],
    ['outro tópico', JSON.stringify(broadcast('pedido', 'realtime:suporte:xyz')), false],
    [
      'resposta do join',
      JSON.stringify({ topic: topico, event: 'phx_reply', payload: { status: 'ok' }, ref: '1' }),
      false,
    ],
    [
      'presença',
      JSON.stringify({ topic: topico, event: 'presence_state', payload: {}, ref: null }),
      false,
    ],
    [
      'evento que não é texto',
      JSON.stringify({ ...broadcast('x'), payload: { event: 1 } }),
      false,
    ],
    ['sem payload', JSON.stringify({ topic: topico, event: 'broadcast' }), false],
    ['lista', JSON.stringify([broadcast('pedido')]), false],
    ['texto malformado', '{"topic":', false],
    ['não é texto', new ArrayBuffer(4), false],
    [
      '5000 caracteres',
      JSON.stringify({ ...broadcast('pedido'), enchimento: 'x'.repeat(4900) }),
      false,
    ],
    [
      '4096 caracteres fora do plano básico contam um cada',
      JSON.stringify({ ...broadcast('pedido'), enchimento: '😀'.repeat(2100) }),
      true,
    ],
  ])('%s', (_, dados, conta) => {
    expect(ehAviso(dados, topico)).toBe(conta);
  });
});

describe('avisos', () => {
  it('dez avisos em um segundo: um já e mais um 3 s depois', () => {
    ligar();
    ultimo().abrir();
    for (let i = 0; i < 10; i++) {
      ultimo().receber(broadcast('pedido'));
      vi.advanceTimersByTime(100);
    }
    expect(avisos).toBe(1);
    vi.advanceTimersByTime(1_999);
    expect(avisos).toBe(1);
    vi.advanceTimersByTime(1);
    expect(avisos).toBe(2);
    vi.advanceTimersByTime(60_000);
    expect(avisos).toBe(2);
    // Counted from the delayed notice: 3 s after it, one goes at once.
    ultimo().receber(broadcast('mudou'));
    expect(avisos).toBe(3);
  });

  it('mensagens que não são aviso não chamam nada', () => {
    ligar();
    ultimo().abrir();
    ultimo().receber(broadcast('outro'));
    ultimo().receber(broadcast('pedido', 'realtime:outro'));
    ultimo().receber({ ...broadcast('pedido'), enchimento: 'x'.repeat(5000) });
    expect(avisos).toBe(0);
  });

  it('parar com um aviso adiado: ele não chega', () => {
    ligar();
    ultimo().abrir();
    ultimo().receber(broadcast('pedido'));
    ultimo().receber(broadcast('pedido'));
    parar();
    vi.advanceTimersByTime(10_000);
    expect(avisos).toBe(1);
  });
});

describe('religação', () => {
  it('a espera dobra a cada tentativa até 5 min e volta a 5 s depois de abrir', () => {
    ligar();
    const esperas: number[] = [];
    for (let i = 0; i < 8; i++) {
      const antes = sockets.length;
      ultimo().cair();
      let passados = 0;
      while (sockets.length === antes) {
        vi.advanceTimersByTime(1_000);
        passados += 1_000;
      }
      esperas.push(passados / 1000);
    }
    expect(esperas).toEqual([5, 10, 20, 40, 80, 160, 300, 300]);

    ultimo().abrir();
    ultimo().cair();
    vi.advanceTimersByTime(4_999);
    const antes = sockets.length;
    vi.advanceTimersByTime(1);
    expect(sockets.length).toBe(antes + 1);
  });

  it('depois de cair, religa em 5 s e avisa uma vez logo depois de entrar de novo', () => {
    ligar();
    ultimo().abrir();
    expect(avisos).toBe(0);
    ultimo().cair();
    vi.advanceTimersByTime(5_000);
    expect(sockets).toHaveLength(2);
    expect(avisos).toBe(0);
    ultimo().abrir();
    expect(avisos).toBe(1);
    expect(ultimo().enviados).toHaveLength(1);
    // The old socket's heartbeat stopped with it.
    vi.advanceTimersByTime(25_000);
    expect(sockets[0].enviados).toHaveLength(1);
    expect(ultimo().enviados).toHaveLength(2);
  });

  it('um construtor que lança agenda nova tentativa', () => {
    let tentativas = 0;
    parar = canalTempoReal(aviso, () => undefined, () => {
      tentativas += 1;
      throw new Error('endereço recusado');
    });
    expect(tentativas).toBe(1);
    vi.advanceTimersByTime(5_000);
    expect(tentativas).toBe(2);
    vi.advanceTimersByTime(10_000);
    expect(tentativas).toBe(3);
  });

  it('parar com religação agendada: nenhuma tentativa mais; o socket aberto fecha sem religar', () => {
    ligar();
    ultimo().cair();
    parar();
    vi.advanceTimersByTime(600_000);
    expect(sockets).toHaveLength(1);

    sockets = [];
    ligar();
    ultimo().abrir();
    const socket = ultimo();
    parar();
    expect(socket.fechado).toBe(true);
    expect(socket.onclose).toBeNull();
    vi.advanceTimersByTime(600_000);
    expect(sockets).toHaveLength(1);
    expect(socket.enviados).toHaveLength(1);
  });
});
