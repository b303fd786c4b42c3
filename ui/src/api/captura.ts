// NF-e capture operations: each client with its A1 certificate and capture state, the notes that
// came only as a summary, a capture run and saving or removing a certificate. Each one only passes
// its fixed arguments to the program. Money in centavos; dates AAAA-MM-DD.

import { chamarComando } from '../comandos';

export type Validade = 'valido' | 'vencendo' | 'vencido' | 'futuro';

export interface ClienteCaptura {
  cliente_id: number;
  cliente: string;
  cliente_documento: string;
  titular: string | null;
  certificado_documento: string | null;
  valido_de: string | null;
  valido_ate: string | null;
  cadastrado_por: string | null;
  ult_nsu: number;
  max_nsu: number;
  proxima_consulta: number | null;
  ultimo_cstat: number | null;
  ultimo_motivo: string | null;
  ultima_em: string | null;
  notas_importadas: number;
  resumos_pendentes: number;
  validade: Validade | null;
  espera_segundos: number | null;
}

export interface ResumoCapturado {
  chave: string;
  cliente_id: number;
  cliente: string;
  emitente_doc: string;
  emitente_nome: string;
  emitida_em: string;
  valor: number;
  situacao: number;
}

export interface ResultadoCaptura {
  fim: 'em_dia' | 'ha_mais' | 'rejeitada';
  lotes: number;
  notas_importadas: number;
  ja_estavam: number;
  resumos: number;
  eventos: number;
  ignorados: number;
  cstat: number;
  motivo: string;
  espera_segundos: number;
}

export const comandosCaptura = {
  listar: () => chamarComando<ClienteCaptura[]>('captura_listar'),
  resumos: () => chamarComando<ResumoCapturado[]>('captura_resumos', { clienteId: null }),
  executar: (clienteId: number) =>
    chamarComando<ResultadoCaptura>('captura_executar', { clienteId }),
  salvarCertificado: (clienteId: number, arquivo: string, senha: string) =>
    chamarComando<unknown>('certificado_salvar', { clienteId, arquivo, senha }),
  removerCertificado: (clienteId: number) =>
    chamarComando<unknown>('certificado_remover', { clienteId }),
};
