import { describe, expect, it, vi } from 'vitest';

import type { FiltroClientes } from '../api/clientes';
import { digitarJa, linhaCliente, paginaDe, passarTempo } from '../teste/exemplosDeTeste';
import {
  botaoPorNome,
  clicar,
  desmontarTudo,
  digitar,
  esperar,
  montar,
  porTestid,
  talvezPorTestid,
  texto,
} from '../teste/montar';
import {
  adiada,
  instalarProgramaFalso,
  type Roteiro,
} from '../teste/programaFalso';
import { ListaClientes } from './ListaClientes';

const resumo = { ativos: 51, inativos: 2, sem_responsavel: 3, por_regime: [] };

function programa(extra: Record<string, Roteiro> = {}) {
  return instalarProgramaFalso({
    clientes_resumo: () => resumo,
    clientes_responsaveis: () => [
      { id: 2, nome: 'Gil Ramos' },
      { id: 5, nome: 'Ana Souza' },
    ],
    clientes_listar: () => paginaDe([linhaCliente(1)]),
    ...extra,
  });
}

function montarLista(props: Partial<Parameters<typeof ListaClientes>[0]> = {}) {
  return montar(
    <ListaClientes
      podeCadastrar
      aoSessaoPerdida={vi.fn()}
      aoAbrir={vi.fn()}
      aoNovo={vi.fn()}
      aoImportar={vi.fn()}
      {...props}
    />,
  );
}

describe('abertura', () => {
  it('pede resumo, responsáveis e a primeira página de ativos, e mostra o resumo', async () => {
    const falso = programa();
    await montarLista();
    expect(falso.de('clientes_listar')).toEqual([
      { busca: '', regime: null, ativo: true, responsavelId: null, pagina: 0 },
    ]);
    expect(falso.de('clientes_resumo')).toHaveLength(1);
    expect(texto(porTestid('clientes-resumo'))).toBe('51 ativos · 2 inativos · 3 sem responsável');
    const opcoes = [...porTestid('clientes-filtro-responsavel').querySelectorAll('option')].map(
      (o) => o.textContent,
    );
    expect(opcoes).toEqual(['Todos', 'Gil Ramos', 'Ana Souza']);
  });

  it('mostra "Carregando clientes…" até a primeira resposta', async () => {
    const lista = adiada();
    programa({ clientes_listar: () => lista.promessa, clientes_resumo: () => adiada().promessa });
    await montarLista();
    expect(texto(porTestid('clientes-carregando'))).toBe('Carregando clientes…');
    expect(texto(porTestid('clientes-resumo'))).toBe('Carteira do escritório');
    lista.resolver(paginaDe([linhaCliente(1)]));
    await esperar();
    expect(talvezPorTestid('cliente-linha-1')).not.toBeNull();
    expect(talvezPorTestid('clientes-carregando')).toBeNull();
  });

  it('linha: documento mascarado, regime com anexo, município ausente e sem responsável', async () => {
    programa({
      clientes_listar: () =>
        paginaDe([
          linhaCliente(1, {
            nome_fantasia: 'Aurora',
            regime: 'simples_nacional',
            anexo_simples: 3,
            municipio: null,
            uf: null,
            responsavel: null,
            ativo: false,
          }),
        ]),
    });
    await montarLista();
    const celulas = [...porTestid('cliente-linha-1').querySelectorAll('td')].map((td) =>
      [...td.childNodes].map((filho) => texto(filho as Element)).join(' | '),
    );
    expect(celulas).toEqual([
      'Cliente 1 | Aurora',
      '12.345.678/0001-95',
      'Simples Nacional · Anexo III',
      '—',
      'Sem responsável',
      'Inativo',
    ]);
  });

  it('sem Importar e Novo para quem não cadastra', async () => {
    programa();
    await montarLista({ podeCadastrar: false });
    expect(talvezPorTestid('clientes-novo')).toBeNull();
    expect(talvezPorTestid('clientes-importar')).toBeNull();
  });
});

describe('busca', () => {
  it('manda um pedido 250 ms depois da última tecla, voltando à página 0', async () => {
    const falso = programa({
      clientes_listar: (args) => paginaDe([linhaCliente(1)], 120, Number(args.pagina)),
    });
    await montarLista();
    await clicar(porTestid('clientes-pagina-proxima'));
    expect(falso.de('clientes_listar').at(-1)).toMatchObject({ pagina: 1 });

    vi.useFakeTimers();
    const busca = porTestid('clientes-busca');
    await digitarJa(busca, 'p');
    await passarTempo(100);
    await digitarJa(busca, 'pa');
    await passarTempo(100);
    await digitarJa(busca, 'pad');
    await passarTempo(249);
    expect(falso.de('clientes_listar')).toHaveLength(2);
    await passarTempo(1);
    expect(falso.de('clientes_listar')).toHaveLength(3);
    expect(falso.de('clientes_listar').at(-1)).toEqual({
      busca: 'pad',
      regime: null,
      ativo: true,
      responsavelId: null,
      pagina: 0,
    });
    // Stopped at the same text, nothing more is asked for.
    await passarTempo(1000);
    expect(falso.de('clientes_listar')).toHaveLength(3);
  });

  it('a resposta de um filtro antigo que chega tarde não troca as linhas', async () => {
    const pedidos: { filtro: FiltroClientes; resposta: ReturnType<typeof adiada> }[] = [];
    programa({
      clientes_listar: (args) => {
        const resposta = adiada();
        pedidos.push({ filtro: args as unknown as FiltroClientes, resposta });
        return resposta.promessa;
      },
    });
    await montarLista();
    vi.useFakeTimers();
    await digitarJa(porTestid('clientes-busca'), 'aurora');
    await passarTempo(250);
    expect(pedidos.map((p) => p.filtro.busca)).toEqual(['', 'aurora']);

    pedidos[1].resposta.resolver(paginaDe([linhaCliente(2, { razao_social: 'Aurora Ltda' })]));
    await passarTempo(0);
    pedidos[0].resposta.resolver(paginaDe([linhaCliente(1, { razao_social: 'Velha Ltda' })]));
    await passarTempo(0);
    expect(talvezPorTestid('cliente-linha-2')).not.toBeNull();
    expect(talvezPorTestid('cliente-linha-1')).toBeNull();
  });
});

describe('filtros e páginas', () => {
  it('regime, responsável e situação mudam o filtro e voltam à página 0', async () => {
    const falso = programa({
      clientes_listar: (args) => paginaDe([linhaCliente(1)], 200, Number(args.pagina)),
    });
    await montarLista();
    await clicar(porTestid('clientes-pagina-proxima'));
    await digitar(porTestid('clientes-filtro-regime'), 'mei');
    await digitar(porTestid('clientes-filtro-responsavel'), '5');
    await digitar(porTestid('clientes-filtro-situacao'), 'todos');
    expect(falso.de('clientes_listar').slice(1)).toEqual([
      { busca: '', regime: null, ativo: true, responsavelId: null, pagina: 1 },
      { busca: '', regime: 'mei', ativo: true, responsavelId: null, pagina: 0 },
      { busca: '', regime: 'mei', ativo: true, responsavelId: 5, pagina: 0 },
      { busca: '', regime: 'mei', ativo: null, responsavelId: 5, pagina: 0 },
    ]);
  });

  it('com 50 clientes não há barra; com 51, 1–50 de 51 e depois 51–51 de 51', async () => {
    let total = 50;
    programa({
      clientes_listar: (args) => paginaDe([linhaCliente(1)], total, Number(args.pagina)),
    });
    await montarLista();
    expect(talvezPorTestid('clientes-paginacao')).toBeNull();
    await desmontarTudo();

    total = 51;
    await montarLista();
    expect(texto(porTestid('clientes-pagina-texto'))).toBe('1–50 de 51');
    expect(botaoPorNome('Página anterior').disabled).toBe(true);
    expect(botaoPorNome('Próxima página').disabled).toBe(false);
    await clicar(botaoPorNome('Próxima página'));
    expect(texto(porTestid('clientes-pagina-texto'))).toBe('51–51 de 51');
    expect(botaoPorNome('Próxima página').disabled).toBe(true);
    await clicar(botaoPorNome('Página anterior'));
    expect(texto(porTestid('clientes-pagina-texto'))).toBe('1–50 de 51');
  });

  it('lista vazia: "cadastrado" sem filtros (mesmo em Inativos), "encontrado" com filtros', async () => {
    programa({ clientes_listar: () => paginaDe([]) });
    await montarLista();
    await digitar(porTestid('clientes-filtro-situacao'), 'inativos');
    const vazio = () =>
      [...porTestid('clientes-vazio').querySelectorAll('h2, p')].map((e) => texto(e));
    expect(vazio()).toEqual([
      'Nenhum cliente cadastrado',
      'Cadastre o primeiro cliente pelo CNPJ ou importe a carteira inteira de uma planilha.',
    ]);
    await digitar(porTestid('clientes-filtro-regime'), 'lucro_real');
    expect(vazio()).toEqual(['Nenhum cliente encontrado', 'Mude a busca ou os filtros.']);
  });
});

describe('recusas', () => {
  it('a recusa fica na linha de erro até a próxima resposta da lista', async () => {
    let recusar = true;
    programa({
      clientes_listar: () => {
        if (recusar) throw new Error('ponte caiu');
        return paginaDe([linhaCliente(1)]);
      },
    });
    await montarLista();
    expect(texto(porTestid('clientes-erro'))).toBe('Não foi possível carregar os clientes.');
    recusar = false;
    await digitar(porTestid('clientes-filtro-regime'), 'mei');
    expect(talvezPorTestid('clientes-erro')).toBeNull();
  });

  it('sessão perdida chama a volta à entrada e não aparece na linha de erro', async () => {
    const aoSessaoPerdida = vi.fn();
    programa({
      clientes_resumo: () => {
        throw 'Sua sessão expirou. Entre de novo.';
      },
    });
    await montarLista({ aoSessaoPerdida });
    expect(aoSessaoPerdida).toHaveBeenCalled();
    expect(talvezPorTestid('clientes-erro')).toBeNull();
  });

  it('um clique na linha ou no nome abre a ficha', async () => {
    const aoAbrir = vi.fn();
    programa();
    await montarLista({ aoAbrir });
    await clicar(porTestid('cliente-abrir-1'));
    await clicar(porTestid('cliente-linha-1'));
    expect(aoAbrir.mock.calls).toEqual([[1], [1]]);
  });
});
