import { describe, expect, it, vi } from 'vitest';

import { acessosPadrao } from '../acessos';
import type { Nota, PaginaNotas, ResumoNotas } from '../api/notas';
import {
  clicar,
  desmontarTudo,
  digitar,
  esperar,
  montar,
  porTestid,
  talvezPorTestid,
  texto,
} from '../teste/montar';
import { adiada, instalarProgramaFalso, type Roteiro } from '../teste/programaFalso';
import type { Perfil } from '../tipos';
import { TelaNotas } from './TelaNotas';

function nota(id: number, campos: Partial<Nota> = {}): Nota {
  return {
    id,
    cliente_id: 1,
    cliente: 'Padaria Sol Ltda',
    chave: '3'.repeat(44),
    modelo: 55,
    numero: 1000 + id,
    serie: 1,
    emitida_em: '2026-03-10T10:00:00-03:00',
    fato_gerador: '2026-03-10T10:00:00-03:00',
    competencia: '2026-03',
    papel: 'emitida',
    contraparte_nome: 'Mercado Bom Ltda',
    contraparte_doc: '11444777000161',
    uf: 'SP',
    municipio: '3550308',
    crt: 3,
    valor_total: 123456,
    situacao: 'pendente',
    conferida_em: null,
    versao_calculadora: null,
    problemas: 0,
    ...campos,
  };
}

const resumo: ResumoNotas = {
  total: 12,
  pendentes: 3,
  ok: 5,
  divergentes: 4,
  dispensadas: 0,
  nao_suportadas: 0,
  clientes_com_divergencia: 2,
};

function pagina(linhas: Nota[], total = linhas.length): PaginaNotas {
  return { linhas, total, por_pagina: 100 };
}

function programa(linhas: Nota[], extra: Record<string, Roteiro> = {}) {
  return instalarProgramaFalso({
    notas_listar: () => pagina(linhas),
    notas_resumo: () => resumo,
    ...extra,
  });
}

function abrir(
  conferencia = false,
  perfil: Perfil = 'fiscal',
  liberada = true,
  aoSessaoPerdida: () => void = vi.fn(),
) {
  return montar(
    <TelaNotas
      usuario={{ nome: 'Caio', perfil, acessos: acessosPadrao(perfil) }}
      conferencia={conferencia}
      aoSessaoPerdida={aoSessaoPerdida}
      recursos={{ capturaNaReceita: false, conferenciaIbsCbs: liberada, redeComEstacoes: false }}
    />,
  );
}

// O texto de cada célula, com um espaço entre as linhas dela.
function celulas(linha: HTMLElement): string[] {
  return [...linha.querySelectorAll('td')].map((td) =>
    [...td.childNodes].map((filho) => (filho.textContent ?? "").trim()).join(' '),
  );
}

// Escolhe arquivos no seletor escondido.
async function escolher(arquivos: File[]) {
  const campo = porTestid('notas-arquivos') as HTMLInputElement;
  Object.defineProperty(campo, 'files', { value: arquivos, configurable: true });
  campo.dispatchEvent(new Event('change', { bubbles: true }));
  await esperar();
}

describe('lista e contadores', () => {
  it('linhas, contadores que filtram e o aviso de limite', async () => {
    const falso = programa([], { notas_listar: () => pagina([nota(1)], 250) });
    await abrir();
    expect(falso.de('notas_listar')).toEqual([
      { filtro: { competencia: null, situacao: null, busca: '', pagina: 0 } },
    ]);
    expect(falso.de('notas_resumo')).toEqual([{ clienteId: null, competencia: null }]);
    expect(celulas(porTestid('nota-1'))).toEqual([
      'NF-e 1.001 10/03/2026 · emitida · SP',
      'Padaria Sol Ltda',
      'Mercado Bom Ltda 11.444.777/0001-61',
      'R$ 1.234,56',
      'A conferir',
    ]);
    expect(texto(porTestid('notas-limite'))).toBe(
      'Mostrando 1 de 250. Use os filtros para achar as demais.',
    );
    expect(texto(porTestid('notas-pendentes'))).toBe('A conferir3');

    await clicar(porTestid('notas-pendentes'));
    expect(falso.de('notas_listar').at(-1)).toEqual({
      filtro: { competencia: null, situacao: 'pendente', busca: '', pagina: 0 },
    });
    expect((porTestid('notas-situacao') as HTMLSelectElement).value).toBe('pendente');
    await clicar(porTestid('notas-total'));
    expect(falso.de('notas_listar').at(-1)).toEqual({
      filtro: { competencia: null, situacao: null, busca: '', pagina: 0 },
    });
    await digitar(porTestid('notas-competencia'), '2026-03');
    expect(falso.de('notas_resumo').at(-1)).toEqual({ clienteId: null, competencia: '2026-03' });
  });

  it('NFS-e tomada, consumidor final e itens com problema', async () => {
    programa([
      nota(2, {
        modelo: 0,
        numero: 45,
        papel: 'recebida',
        contraparte_nome: null,
        contraparte_doc: null,
        problemas: 1,
        situacao: 'divergente',
      }),
      nota(3, { problemas: 2, situacao: 'nao_suportada' }),
    ]);
    await abrir();
    expect(celulas(porTestid('nota-2'))).toEqual([
      'NFS-e 45 10/03/2026 · tomada · SP',
      'Padaria Sol Ltda',
      'Consumidor final',
      'R$ 1.234,56',
      'Com divergência 1 item com problema',
    ]);
    expect(celulas(porTestid('nota-3'))[4]).toBe('Simples: ainda não conferida 2 itens com problema');
  });

  it('a busca espera 250 ms e uma resposta velha não vale', async () => {
    vi.useFakeTimers({ shouldAdvanceTime: true });
    const velha = adiada<PaginaNotas>();
    const falso = programa([nota(1)]);
    await abrir();
    falso.responder('notas_listar', (args) =>
      (args.filtro as { busca: string }).busca === 'pa' ? velha.promessa : pagina([nota(7)]),
    );
    await digitar(porTestid('notas-busca'), 'p');
    await digitar(porTestid('notas-busca'), 'pa');
    expect(falso.de('notas_listar')).toHaveLength(1);
    vi.advanceTimersByTime(250);
    await esperar();
    expect(falso.de('notas_listar')).toHaveLength(2);
    expect(falso.de('notas_listar').at(-1)).toEqual({
      filtro: { competencia: null, situacao: null, busca: 'pa', pagina: 0 },
    });
    await digitar(porTestid('notas-busca'), 'pad');
    vi.advanceTimersByTime(250);
    await esperar();
    expect(talvezPorTestid('nota-7')).not.toBeNull();
    velha.resolver(pagina([nota(8)]));
    await esperar();
    expect(talvezPorTestid('nota-8')).toBeNull();
    expect(talvezPorTestid('nota-7')).not.toBeNull();
  });

  it('lista vazia, linha do Simples e o erro de carga', async () => {
    programa([], {
      notas_resumo: () => ({ ...resumo, dispensadas: 2 }),
    });
    await abrir(true);
    expect(texto(porTestid('notas-vazia'))).toBe(
      'Nenhuma nota neste filtroMude a situação para ver as notas conferidas ou a conferir.',
    );
    expect(texto(porTestid('notas-simples'))).toBe(
      '2 notas de clientes do Simples em 2026, dispensados de destacar IBS/CBS (LC 214/2025, art. 348).',
    );
    await desmontarTudo();
    programa([], {
      notas_listar: () => {
        throw new Error('ponte');
      },
    });
    await abrir();
    expect(texto(porTestid('notas-erro'))).toBe('Não foi possível carregar as notas.');
    expect(texto(porTestid('notas-carregando'))).toBe('Carregando notas…');
  });
});

describe('importação', () => {
  it('envia os arquivos na ordem e mostra o resultado com as recusas', async () => {
    const falso = programa([], {
      notas_importar: () => ({
        importadas: 1,
        ja_estavam: 0,
        recusadas: [{ arquivo: 'b.xml', motivo: 'O arquivo não é um XML.' }],
      }),
    });
    await abrir();
    await escolher([new File(['<a/>'], 'a.xml'), new File(['oi'], 'b.xml')]);
    await esperar();
    expect(falso.de('notas_importar')).toEqual([
      {
        arquivos: [
          { nome: 'a.xml', conteudo: '<a/>' },
          { nome: 'b.xml', conteudo: 'oi' },
        ],
      },
    ]);
    expect(texto(porTestid('notas-importacao'))).toBe(
      '1 nota importada · 1 recusadasb.xml: O arquivo não é um XML.',
    );
    expect(falso.de('notas_listar')).toHaveLength(2);
  });

  it('um arquivo acima de 5 MB para tudo; a recusa do programa vai para a linha de erro', async () => {
    const falso = programa([], {
      notas_importar: () => {
        throw 'Seu usuário não tem permissão para esta ação.';
      },
    });
    await abrir();
    const grande = new File(['x'], 'grande.xml');
    Object.defineProperty(grande, 'size', { value: 6 * 1024 * 1024 });
    await escolher([new File(['<a/>'], 'a.xml'), grande, new File(['<c/>'], 'c.xml')]);
    expect(texto(porTestid('notas-erro'))).toBe(
      'Arquivo grande demais (máximo de 5 MB): grande.xml.',
    );
    expect(falso.de('notas_importar')).toEqual([]);
    await escolher([new File(['<a/>'], 'a.xml')]);
    await esperar();
    expect(texto(porTestid('notas-erro'))).toBe('Seu usuário não tem permissão para esta ação.');
  });

  it('uma pasta escolhida no seletor é dita pelo nome, e nada é importado', async () => {
    const falso = programa([]);
    await abrir();
    // What the web view hands over for a folder: a file whose content can't be read.
    const pasta = new File([], 'Notas de novembro');
    Object.defineProperty(pasta, 'text', {
      value: () => Promise.reject(new DOMException('A pasta não se lê', 'NotReadableError')),
    });
    await escolher([new File(['<a/>'], 'a.xml'), pasta]);
    await esperar();
    expect(texto(porTestid('notas-erro'))).toBe(
      'Não foi possível ler Notas de novembro: uma pasta não é um arquivo XML. Escolha os arquivos XML das notas.',
    );
    expect(falso.de('notas_importar')).toEqual([]);
    expect(talvezPorTestid('notas-importacao')).toBeNull();
  });

  it('sem importar_notas não há botão', async () => {
    programa([]);
    await abrir(false, 'operador');
    expect(talvezPorTestid('notas-importar')).toBeNull();
    await desmontarTudo();
    await abrir(true, 'operador');
    expect(talvezPorTestid('notas-conferir')).toBeNull();
  });
});

describe('conferência', () => {
  it('começa em "Com divergência"; confere e reabre o mês', async () => {
    const falso = programa([], {
      notas_conferir: () => ({ conferidas: 3, ok: 2, divergentes: 1, restantes: 1 }),
      notas_reabrir: () => 4,
    });
    await abrir(true);
    expect(falso.de('notas_listar')[0]).toEqual({
      filtro: { competencia: null, situacao: 'divergente', busca: '', pagina: 0 },
    });
    await clicar(porTestid('notas-conferir-de-novo'));
    expect(texto(porTestid('notas-erro'))).toBe('Escolha a competência para conferir de novo.');
    expect(falso.de('notas_reabrir')).toEqual([]);

    await clicar(porTestid('notas-conferir'));
    expect(falso.de('notas_conferir')).toEqual([{ clienteId: null, competencia: null }]);
    expect(texto(porTestid('notas-sucesso'))).toBe(
      '3 notas conferidas: 2 sem divergência e 1 com divergência. Faltam 1: clique em Conferir de novo.',
    );
    expect(talvezPorTestid('notas-erro')).toBeNull();

    await digitar(porTestid('notas-competencia'), '2026-03');
    await clicar(porTestid('notas-conferir-de-novo'));
    expect(falso.de('notas_reabrir')).toEqual([{ clienteId: null, competencia: '2026-03' }]);
    expect(texto(porTestid('notas-sucesso'))).toBe(
      '4 notas voltaram para "A conferir". Clique em Conferir pendentes.',
    );
  });

  it('"Trabalhando…" enquanto confere; com o interruptor desligado só o aviso', async () => {
    const resposta = adiada();
    programa([], { notas_conferir: () => resposta.promessa });
    await abrir(true);
    await clicar(porTestid('notas-conferir'));
    expect(texto(porTestid('notas-conferir'))).toBe('Trabalhando…');
    expect((porTestid('notas-conferir-de-novo') as HTMLButtonElement).disabled).toBe(true);
    resposta.rejeitar('A calculadora da Receita não foi iniciada.');
    await esperar();
    expect(texto(porTestid('notas-erro'))).toBe('A calculadora da Receita não foi iniciada.');
    expect(texto(porTestid('notas-conferir'))).toBe('Conferir pendentes');

    await desmontarTudo();
    await abrir(true, 'fiscal', false);
    expect(talvezPorTestid('notas-conferir')).toBeNull();
    expect(texto(porTestid('notas-em-breve'))).toBe(
      'A conferência automática do IBS e da CBS com a Calculadora da Receita ainda não está nesta versão. Este recurso chega numa próxima atualização, que o programa instala sozinho.',
    );
  });
});

describe('sessão perdida numa ação', () => {
  // The text stays on the screen's error line and the screen goes back to sign-in.
  it.each([
    ['importar', 'notas_importar'],
    ['conferir', 'notas_conferir'],
    ['reabrir', 'notas_reabrir'],
  ])('%s', async (acao, comando) => {
    programa([], {
      [comando]: () => {
        throw 'Sessão expirou. Entre de novo.';
      },
    });
    const aoSessaoPerdida = vi.fn();
    await abrir(acao !== 'importar', 'fiscal', true, aoSessaoPerdida);
    if (acao === 'importar') {
      await escolher([new File(['<a/>'], 'a.xml')]);
      await esperar();
    } else if (acao === 'conferir') {
      await clicar(porTestid('notas-conferir'));
    } else {
      await digitar(porTestid('notas-competencia'), '2026-03');
      await clicar(porTestid('notas-conferir-de-novo'));
    }
    expect(texto(porTestid('notas-erro'))).toBe('Sessão expirou. Entre de novo.');
    expect(aoSessaoPerdida).toHaveBeenCalledTimes(1);
  });
});

describe('detalhe', () => {
  it('abre a nota e volta à lista como estava, sem recarregar', async () => {
    const falso = programa([nota(1)], {
      nota_detalhe: () => ({ nota: nota(1), itens: [] }),
    });
    await abrir();
    await digitar(porTestid('notas-competencia'), '2026-03');
    const cargas = falso.de('notas_listar').length;
    await clicar(porTestid('nota-abrir-1'));
    expect(texto(porTestid('detalhe-titulo'))).toBe('NF-e 1.001');
    await clicar(porTestid('detalhe-voltar'));
    expect((porTestid('notas-competencia') as HTMLInputElement).value).toBe('2026-03');
    expect(talvezPorTestid('nota-1')).not.toBeNull();
    expect(falso.de('notas_listar')).toHaveLength(cargas);
  });
});
