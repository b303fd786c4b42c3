// Updates of the program: the status, a check now and installing the version found.

import { chamarComando } from '../comandos';

export interface VersaoDisponivel {
  versao: string;
  notas: string;
  obrigatoria: boolean;
}

export interface SituacaoAtualizacao {
  versaoAtual: string;
  disponivel: VersaoDisponivel | null;
  instalando: boolean;
}

// The window event the About check raises after a check, so the banner reads the status again.
export const EVENTO_ATUALIZACAO = 'kx-atualizacao';

export const comandosAtualizacao = {
  situacao: () => chamarComando<SituacaoAtualizacao>('atualizacao_situacao'),
  procurar: () => chamarComando<SituacaoAtualizacao>('atualizacao_procurar'),
  instalar: () => chamarComando<null>('atualizacao_instalar'),
};
