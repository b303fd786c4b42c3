// The office network: the status, becoming the server, pairing codes, stations, pairing this
// computer as a station, finding servers, the firewall and leaving the network.

import { chamarComando } from '../comandos';

export interface EstacaoRede {
  id: string;
  nome: string;
  impressao: string;
  ultimoIp: string | null;
  ultimoContato: string | null;
  removidaEm: string | null;
}

export interface ServidorDaEstacao {
  endereco: string;
  nome: string;
  impressao: string;
  conectado: boolean;
  aviso: string | null;
  pendentes: number;
  ultimaSinc: string | null;
}

export interface SituacaoRede {
  papel: 'sozinho' | 'servidor' | 'caixa';
  porta: number;
  computador: string;
  minhaImpressao: string | null;
  enderecoLocal: string | null;
  servidor: ServidorDaEstacao | null;
  estacoes: EstacaoRede[];
  codigo: { codigo: string; segundos: number; tentativas: number } | null;
}

export interface FirewallSituacao {
  regra: boolean;
  perfilRede: string | null;
}

export interface ServidorEncontrado {
  loja: string;
  computador: string;
  endereco: string;
  versao: number;
}

export const comandosRede = {
  situacao: () => chamarComando<SituacaoRede>('rede_situacao'),
  firewall: () => chamarComando<FirewallSituacao>('rede_firewall'),
  liberarFirewall: () => chamarComando<FirewallSituacao>('rede_liberar_firewall'),
  virarServidor: (porta: number) => chamarComando<SituacaoRede>('rede_virar_servidor', { porta }),
  gerarCodigo: () => chamarComando<SituacaoRede>('rede_gerar_codigo'),
  removerEstacao: (id: string) => chamarComando<SituacaoRede>('rede_remover_estacao', { id }),
  procurar: () => chamarComando<ServidorEncontrado[]>('rede_procurar'),
  parear: (endereco: string, codigo: string) =>
    chamarComando<SituacaoRede>('rede_parear', { endereco, codigo }),
  sozinho: () => chamarComando<SituacaoRede>('rede_sozinho'),
  sincronizar: () => chamarComando<SituacaoRede>('rede_sincronizar'),
};
