// Program operations for the whole application: information, office and integrity.

import { chamarComando } from '../comandos';
import type { InfoApp, Loja } from '../tipos';

// Result of checking the users' seals.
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
  // Id of the first broken audit entry, or null.
  conferirAuditoria: () => chamarComando<number | null>('auditoria_conferir'),
  situacaoSelo: () => chamarComando<SituacaoSelo | null>('selo_situacao'),
};
