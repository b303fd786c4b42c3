// Team session operations: sign in, sign out, the partner's installation, session time and the
// partner's password recovery.

import { chamarComando } from '../comandos';
import { confirmandoConta } from './contaKx';
import type { Sessao } from '../tipos';

export const VERSAO_CONTRATO = '1.2';

export interface SituacaoRecuperacao {
  disponivel: boolean;
  motivo: string | null;
  celular: string | null;
  donos: { login: string; nome: string }[];
}

export const comandosGestao = {
  situacao: () => chamarComando<Sessao | null>('gestao_situacao'),
  entrar: (login: string, senha: string) =>
    chamarComando<Sessao>('gestao_entrar', { login, senha }),
  sair: () => chamarComando<null>('gestao_sair'),
  precisaDono: () => chamarComando<boolean>('instalacao_precisa_dono'),
  criarDono: (nome: string, login: string, senha: string) =>
    chamarComando<Sessao>('instalacao_criar_dono', { nome, login, senha, eula: VERSAO_CONTRATO }),
  sessaoTempo: () => chamarComando<number>('sessao_tempo'),
  definirSessaoTempo: (minutos: number) =>
    chamarComando<null>('sessao_definir_tempo', { minutos }),
  recuperacao: () => chamarComando<SituacaoRecuperacao>('senha_recuperar_situacao'),
  // Resolves with the (masked) mobile number the code went to.
  recuperarPedir: () => chamarComando<string>('senha_recuperar_pedir'),
  // A confirmed code also leaves the account session on this computer (the page is told).
  recuperarConfirmar: (codigo: string, login: string, senha: string) =>
    confirmandoConta(chamarComando<null>('senha_recuperar_confirmar', { codigo, login, senha })),
};
