// Support records for the remote-support tests: request ids, a request, a realtime channel and
// the support situation (free unless the test says otherwise).

import type { AvisoTempoReal, PedidoSuporte, ServidorIce, SituacaoSuporte } from '../api/suporte';
import type { Roteiro } from '../teste/programaFalso';

export const ID_PEDIDO = '0b4c5a5e-7a8f-4c1e-9d3b-1f2e3d4c5b6a';
export const OUTRO_ID_PEDIDO = '9f8e7d6c-5b4a-4392-8170-6f5e4d3c2b1a';

export function pedidoSuporte(id = ID_PEDIDO, atendente = 'Marina'): PedidoSuporte {
  return { id, atendente, expiraEm: null };
}

export const avisoTempoReal: AvisoTempoReal = {
  url: 'wss://plataforma.test/realtime/v1/websocket?apikey=k&vsn=1.0.0',
  canal: 'suporte:a',
};

export function situacaoSuporte(extra: Partial<SituacaoSuporte> = {}): SituacaoSuporte {
  return {
    fase: 'livre',
    id: null,
    atendente: null,
    controle: false,
    controlavel: false,
    segundos: 0,
    teclaEmergencia: false,
    ...extra,
  };
}

// The fake program's support commands with a request waiting and the support free: accepting
// the request answers with `iceServers`.
export function roteiroComPedido(iceServers: ServidorIce[] = []): Record<string, Roteiro> {
  return {
    suporte_situacao: () => situacaoSuporte(),
    suporte_pendente: () => ({
      disponivel: true,
      motivo: null,
      pedido: pedidoSuporte(),
      aviso: null,
    }),
    suporte_aceitar: () => ({ iceServers }),
    suporte_atencao: () => null,
    suporte_encerrar: () => situacaoSuporte(),
  };
}
