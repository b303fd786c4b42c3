// Backup statuses for the tests of the backup section and its cloud block.

import type { NuvemBackup, SituacaoBackup } from '../api/backup';

export const nuvemDesligada: NuvemBackup = {
  ativa: false,
  texto: null,
  por: null,
  em: null,
  ultimoEnvioEm: null,
  ultimoErro: null,
};

// A status of an office with backups on every 4 hours and nothing listed, changed by `mudar`.
export function situacaoBackup(mudar: Partial<SituacaoBackup> = {}): SituacaoBackup {
  return {
    disponivel: true,
    ativo: true,
    intervaloHoras: 4,
    pastaPadrao: '/dados/backups',
    pastaExtra: null,
    chaveId: 'k1',
    recuperacaoVistaEm: null,
    emAndamento: false,
    ultimoErro: null,
    ultimoAviso: null,
    caixaDaRede: false,
    backups: [],
    nuvem: nuvemDesligada,
    ...mudar,
  };
}
