import { describe, expect, it } from 'vitest';

import type { ClienteCaptura, ResultadoCaptura } from '../api/captura';
import {
  base64DeBytes,
  conferirCertificado,
  minutosDeEspera,
  relatoDaCaptura,
  seloDeValidade,
} from './textos';

function resultado(campos: Partial<ResultadoCaptura> = {}): ResultadoCaptura {
  return {
    fim: 'em_dia',
    lotes: 1,
    notas_importadas: 0,
    ja_estavam: 0,
    resumos: 0,
    eventos: 0,
    ignorados: 0,
    cstat: 137,
    motivo: 'Nenhum documento localizado',
    espera_segundos: 3600,
    ...campos,
  };
}

describe('relato de uma captura', () => {
  const emDia =
    'Está em dia. Pela regra da Receita, a próxima busca só pode ser feita daqui a 1 hora.';
  it.each([
    [resultado(), 'ok', `0 nota(s) nova(s) no cofre. ${emDia}`],
    [
      resultado({ notas_importadas: 3, ja_estavam: 2, resumos: 1, eventos: 4 }),
      'ok',
      '3 nota(s) nova(s) no cofre, 2 já estavam, 1 só com o resumo (falta a ciência do cliente), ' +
        `4 evento(s). ${emDia}`,
    ],
    [
      resultado({ fim: 'ha_mais', cstat: 138, notas_importadas: 1 }),
      'ok',
      '1 nota(s) nova(s) no cofre. Ainda há documentos: clique em "Buscar notas" de novo.',
    ],
    [
      resultado({ fim: 'rejeitada', cstat: 215, motivo: 'Falha no schema' }),
      'erro',
      '0 nota(s) nova(s) no cofre. A Receita recusou a consulta: 215 Falha no schema',
    ],
    [
      resultado({ cstat: 656, motivo: 'Consumo indevido' }),
      'erro',
      '0 nota(s) nova(s) no cofre. A Receita bloqueou este CNPJ por 1 hora (consumo indevido): ' +
        'outro sistema pode estar consultando as notas dele.',
    ],
  ])('%#', (r, tom, texto) => {
    expect(relatoDaCaptura(r)).toEqual({ tom, texto });
  });
});

describe('espera e validade', () => {
  it.each([
    [null, 0],
    [0, 0],
    [1, 1],
    [60, 1],
    [61, 2],
    [3600, 60],
  ])('%s segundos dão %s min', (segundos, minutos) => {
    expect(minutosDeEspera(segundos)).toBe(minutos);
  });

  const linha = {
    valido_de: '2026-01-02',
    valido_ate: '2027-03-04',
  } as ClienteCaptura;
  it.each([
    ['valido', { tom: 'ok', texto: 'Válido até 04/03/2027' }],
    ['vencendo', { tom: 'aviso', texto: 'Vence em 04/03/2027' }],
    ['vencido', { tom: 'erro', texto: 'Venceu em 04/03/2027' }],
    ['futuro', { tom: 'neutro', texto: 'Só vale a partir de 02/01/2026' }],
    [null, null],
  ] as const)('%s', (validade, selo) => {
    expect(seloDeValidade({ ...linha, validade })).toEqual(selo);
  });
});

describe('conferência do diálogo do certificado', () => {
  const arquivo = { size: 2000 };
  it.each([
    [null, arquivo, 'x', 'Escolha o cliente.'],
    [1, null, 'x', 'Escolha o arquivo do certificado (.pfx ou .p12).'],
    [1, arquivo, '', 'Digite a senha do certificado.'],
    [1, { size: 131_073 }, 'x', 'Arquivo grande demais para ser um certificado A1.'],
    [1, { size: 131_072 }, 'x', null],
  ])('%#', (cliente, escolhido, senha, erro) => {
    expect(conferirCertificado(cliente, escolhido, senha)).toBe(erro);
  });

  it('codifica os bytes em Base64 padrão, também acima de um bloco', () => {
    expect(base64DeBytes(new Uint8Array([0xfb, 0xff, 0x00]))).toBe('+/8A');
    const grande = new Uint8Array(70_000).map((_, i) => i % 256);
    expect(atob(base64DeBytes(grande)).length).toBe(70_000);
  });
});
