import { describe, expect, it } from 'vitest';

import { instalarProgramaFalso } from '../teste/programaFalso';
import { comandosBackup } from './backup';
import { ouvirContaConfirmada } from './contaKx';
import { comandosGestao } from './gestao';

describe('conta KX confirmada', () => {
  it.each<[string, string, () => Promise<unknown>]>([
    [
      'código do backup na nuvem',
      'backup_nuvem_confirmar',
      () => comandosBackup.nuvemConfirmar('(47) 98765-4321', '123456'),
    ],
    [
      'código da recuperação da senha',
      'senha_recuperar_confirmar',
      () => comandosGestao.recuperarConfirmar('123456', 'socio', 'Senha-nova-1'),
    ],
  ])('%s: avisa a página só depois de confirmado', async (_, comando, confirmar) => {
    let vezes = 0;
    const parar = ouvirContaConfirmada(() => (vezes += 1));
    const programa = instalarProgramaFalso({
      [comando]: () => {
        throw 'Código errado ou vencido. Peça um código novo.';
      },
    });
    await expect(confirmar()).rejects.toBe('Código errado ou vencido. Peça um código novo.');
    expect(vezes).toBe(0);
    programa.responder(comando, () => ({ backups: [] }));
    await confirmar();
    expect(vezes).toBe(1);
    parar();
    await confirmar();
    expect(vezes).toBe(1);
  });
});
