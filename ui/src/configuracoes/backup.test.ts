import { describe, expect, it } from 'vitest';

import type { ItemBackup } from '../api/backup';
import {
  formatarMomento,
  formatarTamanho,
  mascararCelular,
  rotuloIntervalo,
  rotuloMotivo,
  saudeDosBackups,
  somenteCodigo,
  textoDaSaude,
} from './backup';

const HORA = 3_600_000;
const agora = Date.UTC(2026, 11, 17, 15, 0);

function feitoHa(horas: number, motivo = 'automatico'): ItemBackup {
  return {
    arquivo: `/b/${horas}.kxbk`,
    nome: `${horas}.kxbk`,
    local: 'padrao',
    criadoEm: new Date(agora - horas * HORA).toISOString(),
    motivo,
    tamanho: 1,
    loja: 'Escritório',
    computador: 'SALA-1',
    app: '1.0.0',
    chaveId: 'k1',
  };
}

describe('backup: formatos e saúde', () => {
  it.each([
    [100, '1 KB'],
    [0, '1 KB'],
    [1536, '2 KB'],
    [1_048_575, '1024 KB'],
    [1_048_576, '1,0 MB'],
    [3_400_000, '3,2 MB'],
  ])('%d bytes: %s', (bytes, texto) => {
    expect(formatarTamanho(bytes)).toBe(texto);
  });

  it('momento local com dois dígitos', () => {
    const local = new Date(2026, 0, 5, 7, 3).toISOString();
    expect(formatarMomento(local)).toBe('05/01/2026 07:03');
    expect(formatarMomento('não é data')).toBe('não é data');
  });

  it.each([
    ['automatico', 'Automático'],
    ['fechamento', 'Fechamento do expediente'],
    ['antes-de-restaurar', 'Antes de restaurar'],
    ['antes_atualizar', 'Antes de atualizar'],
    ['outro', 'outro'],
  ])('motivo %s', (motivo, rotulo) => {
    expect(rotuloMotivo(motivo)).toBe(rotulo);
  });

  it.each([
    [4, 5, 'ok'],
    [4, 5.5, 'atrasado'],
    [24, 24.5, 'critico'],
    [24, 24, 'ok'],
    [1, 2.01, 'atrasado'],
    [4, -0.5, 'ok'], // slightly in the future: 0 hours old
  ])('intervalo %d, backup de %d h: %s', (intervalo, horas, saude) => {
    expect(saudeDosBackups([feitoHa(horas)], intervalo, agora)).toBe(saude);
  });

  it('sem backup é crítico, sem o sufixo; com backup velho, com o sufixo', () => {
    expect(saudeDosBackups([], 4, agora)).toBe('critico');
    expect(textoDaSaude([], 'critico')).toBe('Nenhum backup feito ainda');
    const velho = feitoHa(30, 'manual');
    expect(textoDaSaude([velho], 'critico')).toBe(
      `Último backup: ${formatarMomento(velho.criadoEm)} (Manual) — mais de 24 horas sem backup!`,
    );
    expect(textoDaSaude([feitoHa(1)], 'ok')).toMatch(/^Último backup: .* \(Automático\)$/);
  });

  it('intervalos', () => {
    expect(rotuloIntervalo(1)).toBe('1 hora');
    expect(rotuloIntervalo(12)).toBe('12 horas');
  });
});

describe('backup: campos do diálogo da nuvem', () => {
  it.each([
    ['47a98', '(47) 98'],
    ['4', '(4'],
    ['47', '(47'],
    ['4798765', '(47) 98765'],
    ['47987654', '(47) 98765-4'],
    ['479876543210', '(47) 98765-4321'],
    ['(47) 98765-4321', '(47) 98765-4321'],
    ['', ''],
    ['abc', ''],
  ])('celular %s', (digitado, mostrado) => {
    expect(mascararCelular(digitado)).toBe(mostrado);
  });

  it('código só com números, até 6', () => {
    expect(somenteCodigo('12a4b56789')).toBe('124567');
  });
});
