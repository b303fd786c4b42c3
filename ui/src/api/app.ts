// Operações do programa que valem para o aplicativo todo: informações, escritório e integridade.

import { chamarComando } from '../comandos';
import type { InfoApp, Loja } from '../tipos';

// Resultado da conferência dos selos dos usuários.
export interface SituacaoSelo {
  violados: number;
  refeito: boolean;
}

export const comandosApp = {
  infoApp: () => chamarComando<InfoApp>('info_app'),
  obterLoja: () => chamarComando<Loja | null>('obter_loja'),
  configurarNomeLoja: (nome: string) => chamarComando<Loja>('configurar_nome_loja', { nome }),
  alterarNomeEscritorio: (nome: string) =>
    chamarComando<Loja>('alterar_nome_escritorio', { nome }),
  // Id do primeiro registro de auditoria quebrado, ou null.
  conferirAuditoria: () => chamarComando<number | null>('auditoria_conferir'),
  situacaoSelo: () => chamarComando<SituacaoSelo | null>('selo_situacao'),
};
