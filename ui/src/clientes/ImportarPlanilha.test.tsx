import { act } from 'react';
import { describe, expect, it, vi } from 'vitest';

import type { PreviaImportacao } from '../api/clientes';
import {
  clicar,
  esperar,
  montar,
  porTestid,
  talvezPorTestid,
  texto,
} from '../teste/montar';
import {
  adiada,
  instalarProgramaFalso,
  sessaoExpiradaEm,
  type Roteiro,
} from '../teste/programaFalso';
import { ImportarPlanilha } from './ImportarPlanilha';

const previa: PreviaImportacao = {
  validos: [
    {
      linha: 2,
      documento: '12.345.678/0001-95',
      razao_social: 'Padaria São João',
      regime: 'simples_nacional',
      ja_existe: false,
    },
    {
      linha: 3,
      documento: '529.982.247-25',
      razao_social: 'Márcia Lima',
      regime: 'pessoa_fisica',
      ja_existe: true,
    },
  ],
  recusados: [
    { linha: 4, documento: '', motivo: 'Digite um CPF (11 números) ou CNPJ (14 caracteres).' },
    { linha: 5, documento: '11111111111111', motivo: 'CNPJ inválido: confira o que foi digitado.' },
  ],
  novos: 1,
};

function programa(extra: Record<string, Roteiro> = {}) {
  return instalarProgramaFalso({
    clientes_importar_previa: () => previa,
    clientes_importar: () => ({ incluidos: 1, ja_existiam: [] }),
    ...extra,
  });
}

async function escolher(bytes: Uint8Array<ArrayBuffer> | null, tamanho?: number) {
  const campo = porTestid('importar-arquivo') as HTMLInputElement;
  const arquivos: File[] = [];
  if (bytes) {
    const arquivo = new File([bytes], 'carteira.csv', { type: 'text/csv' });
    if (tamanho !== undefined) Object.defineProperty(arquivo, 'size', { value: tamanho });
    arquivos.push(arquivo);
  }
  Object.defineProperty(campo, 'files', { value: arquivos, configurable: true });
  await act(async () => {
    campo.dispatchEvent(new Event('change', { bubbles: true }));
  });
  await esperar();
}

// "CNPJ;Razão social;Regime\n…;Padaria São João;Simples\n" saved by Excel in Windows-1252.
const csvWindows1252 = Uint8Array.from(
  Array.from('CNPJ;Razão social;Regime\n12345678000195;Padaria São João;Simples\n', (c) =>
    c.charCodeAt(0),
  ),
);

describe('prévia', () => {
  it('lê o CSV do Excel em Windows-1252 e manda o texto com acentos', async () => {
    const falso = programa();
    await montar(<ImportarPlanilha aoVoltar={vi.fn()} aoSessaoPerdida={vi.fn()} />);
    await escolher(csvWindows1252);
    expect(falso.de('clientes_importar_previa')).toEqual([
      { conteudo: 'CNPJ;Razão social;Regime\n12345678000195;Padaria São João;Simples\n' },
    ]);
  });

  it('mostra os contadores, as linhas com problema e as da planilha', async () => {
    programa();
    await montar(<ImportarPlanilha aoVoltar={vi.fn()} aoSessaoPerdida={vi.fn()} />);
    await escolher(new TextEncoder().encode('x'));
    expect(texto(porTestid('importar-novos'))).toBe('1');
    expect(texto(porTestid('importar-existentes'))).toBe('1');
    expect(texto(porTestid('importar-problemas'))).toBe('2');
    const recusada = [...porTestid('importar-recusado-4').querySelectorAll('td')].map((td) =>
      texto(td),
    );
    expect(recusada).toEqual(['4', '—', 'Digite um CPF (11 números) ou CNPJ (14 caracteres).']);
    const valida = [...porTestid('importar-valido-3').querySelectorAll('td')].map((td) =>
      texto(td),
    );
    expect(valida).toEqual(['3', 'Márcia Lima', '529.982.247-25', 'Pessoa física', 'Já existe']);
    expect(texto(porTestid('importar-valido-2').querySelectorAll('td')[4])).toBe('Novo');
    expect(texto(porTestid('importar-incluir'))).toBe('Incluir 1 cliente');
  });

  it('só linhas recusadas: 0 novos e o botão no plural, travado', async () => {
    programa({
      clientes_importar_previa: () => ({ validos: [], recusados: previa.recusados, novos: 0 }),
    });
    await montar(<ImportarPlanilha aoVoltar={vi.fn()} aoSessaoPerdida={vi.fn()} />);
    await escolher(new TextEncoder().encode('x'));
    const botao = porTestid('importar-incluir') as HTMLButtonElement;
    expect(texto(botao)).toBe('Incluir 0 clientes');
    expect(botao.disabled).toBe(true);
    expect(talvezPorTestid('importar-validos')).toBeNull();
  });

  it('um arquivo de exatamente 5 MB é lido; um byte a mais é recusado sem comando', async () => {
    const falso = programa();
    await montar(<ImportarPlanilha aoVoltar={vi.fn()} aoSessaoPerdida={vi.fn()} />);
    await escolher(new TextEncoder().encode('x'), 5242881);
    expect(texto(porTestid('importar-erro'))).toBe(
      'Arquivo grande demais (máximo de 5 MB). Divida a planilha em partes.',
    );
    expect(falso.chamadas).toHaveLength(0);
    await escolher(new TextEncoder().encode('x'), 5242880);
    expect(falso.de('clientes_importar_previa')).toHaveLength(1);
    expect(talvezPorTestid('importar-erro')).toBeNull();
  });

  it('enquanto lê, o campo trava e aparece "Lendo a planilha…"; a recusa vai para o erro', async () => {
    const resposta = adiada();
    programa({ clientes_importar_previa: () => resposta.promessa });
    await montar(<ImportarPlanilha aoVoltar={vi.fn()} aoSessaoPerdida={vi.fn()} />);
    await escolher(new TextEncoder().encode('x'));
    expect(texto(porTestid('importar-lendo'))).toBe('Lendo a planilha…');
    expect((porTestid('importar-arquivo') as HTMLInputElement).disabled).toBe(true);
    resposta.rejeitar(
      'Não achei as colunas obrigatórias: Regime. Confira o cabeçalho na primeira linha.',
    );
    await esperar();
    expect(talvezPorTestid('importar-lendo')).toBeNull();
    expect(texto(porTestid('importar-erro'))).toBe(
      'Não achei as colunas obrigatórias: Regime. Confira o cabeçalho na primeira linha.',
    );
  });
});

describe('inclusão', () => {
  it('manda o mesmo texto, mostra o resultado e tira a prévia', async () => {
    const falso = programa({
      clientes_importar: () => ({ incluidos: 1, ja_existiam: ['529.982.247-25'] }),
    });
    await montar(<ImportarPlanilha aoVoltar={vi.fn()} aoSessaoPerdida={vi.fn()} />);
    await escolher(csvWindows1252);
    await clicar(porTestid('importar-incluir'));
    expect(falso.de('clientes_importar')).toEqual(falso.de('clientes_importar_previa'));
    expect(texto(porTestid('importar-resultado'))).toBe(
      '1 cliente incluído. 1 já estavam no sistema e não foram alterados.',
    );
    expect(talvezPorTestid('importar-previa')).toBeNull();

    // Another file removes the result and shows the new preview.
    await escolher(new TextEncoder().encode('y'));
    expect(talvezPorTestid('importar-resultado')).toBeNull();
    expect(talvezPorTestid('importar-previa')).not.toBeNull();
  });

  it('a recusa da inclusão deixa a prévia para tentar de novo', async () => {
    programa({
      clientes_importar: () => {
        throw new Error('ponte caiu');
      },
    });
    await montar(<ImportarPlanilha aoVoltar={vi.fn()} aoSessaoPerdida={vi.fn()} />);
    await escolher(new TextEncoder().encode('x'));
    await clicar(porTestid('importar-incluir'));
    expect(texto(porTestid('importar-erro'))).toBe('Não foi possível importar.');
    expect(talvezPorTestid('importar-previa')).not.toBeNull();
  });
});

describe('sessão perdida', () => {
  it.each([
    ['na prévia', 'clientes_importar_previa'],
    ['na inclusão', 'clientes_importar'],
  ])('%s volta à entrada', async (_, comando) => {
    programa(sessaoExpiradaEm(comando));
    const aoSessaoPerdida = vi.fn();
    await montar(<ImportarPlanilha aoVoltar={vi.fn()} aoSessaoPerdida={aoSessaoPerdida} />);
    await escolher(csvWindows1252);
    if (comando === 'clientes_importar') await clicar(porTestid('importar-incluir'));
    expect(aoSessaoPerdida).toHaveBeenCalledTimes(1);
  });
});
