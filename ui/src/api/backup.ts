// Backup operations: the status, its settings, a backup at once, the recovery key, restoring a
// listed backup, and cloud backup (switching it, and restoring a cloud copy after a code).

import { chamarComando } from '../comandos';
import { confirmandoConta } from './contaKx';

// One backup file found on this computer.
export interface ItemBackup {
  arquivo: string;
  nome: string;
  local: 'padrao' | 'extra';
  criadoEm: string;
  motivo: string;
  tamanho: number;
  loja: string;
  computador: string;
  app: string;
  chaveId: string;
}

export interface NuvemBackup {
  ativa: boolean;
  texto: string | null;
  por: string | null;
  em: string | null;
  ultimoEnvioEm: string | null;
  ultimoErro: string | null;
}

export interface SituacaoBackup {
  disponivel: boolean;
  ativo: boolean;
  intervaloHoras: number;
  pastaPadrao: string;
  pastaExtra: string | null;
  chaveId: string | null;
  recuperacaoVistaEm: string | null;
  emAndamento: boolean;
  ultimoErro: string | null;
  ultimoAviso: string | null;
  caixaDaRede: boolean;
  backups: ItemBackup[];
  nuvem: NuvemBackup;
}

// A backup kept in the cloud, as the confirmation lists it.
export interface BackupNuvem {
  id: string;
  criadoEm: string;
  motivo: string;
  computador: string;
  tamanho: number;
}

export const comandosBackup = {
  situacao: () => chamarComando<SituacaoBackup>('backup_situacao'),
  configurar: (ativo: boolean, intervaloHoras: number, pastaExtra: string | null) =>
    chamarComando<SituacaoBackup>('backup_configurar', { ativo, intervaloHoras, pastaExtra }),
  fazerAgora: () => chamarComando<SituacaoBackup>('backup_fazer_agora'),
  chaveRecuperacao: (senha: string) =>
    chamarComando<{ chave: string }>('backup_chave_recuperacao', { senha }),
  restaurar: (arquivo: string, chaveRecuperacao: string | null, senha: string) =>
    chamarComando<null>('backup_restaurar', { arquivo, chaveRecuperacao, senha }),
  nuvemAtivar: () => chamarComando<SituacaoBackup>('backup_nuvem_ativar'),
  nuvemDesativar: (excluir: boolean) =>
    chamarComando<SituacaoBackup>('backup_nuvem_desativar', { excluir }),
  // Resolves with the mobile number, in display form, the code went to.
  nuvemPedirCodigo: (celular: string | null) =>
    chamarComando<string>('backup_nuvem_pedir_codigo', { celular }),
  // A confirmed code leaves the account session on this computer (the page is told).
  nuvemConfirmar: (celular: string, codigo: string) =>
    confirmandoConta(
      chamarComando<{ backups: BackupNuvem[] }>('backup_nuvem_confirmar', { celular, codigo }),
    ),
  // The dialog that asked for a code was closed: the human-check window closes and the pending
  // code request ends as cancelled.
  cancelarConfirmacao: () => chamarComando<null>('confirmacao_cancelar'),
  nuvemRestaurar: (backupId: string) => chamarComando<null>('backup_nuvem_restaurar', { backupId }),
};
