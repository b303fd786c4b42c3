import { describe, expect, it, vi } from 'vitest';

import { linhaAgenda } from '../teste/exemplosDeTeste';
import {
  clicar,
  enviar,
  montar,
  porTestid,
  talvezPorTestid,
  texto,
} from '../teste/montar';
import { instalarProgramaFalso, sessaoExpiradaEm, type Roteiro } from '../teste/programaFalso';
import { ObrigacoesDoCliente } from './ObrigacoesDoCliente';

function programa(extra: Record<string, Roteiro> = {}) {
  let excecoes = [
    { modelo_id: 3, modelo: 'FGTS Digital', motivo: 'cliente sem funcionários' },
    { modelo_id: 5, modelo: 'eSocial — folha do mês', motivo: 'sem folha' },
  ];
  return instalarProgramaFalso({
    obrigacoes_listar: () => [linhaAgenda(1), linhaAgenda(2, { situacao: 'dispensada' })],
    obrigacoes_excecoes: () => excecoes,
    obrigacoes_remover_excecao: (args) => {
      excecoes = excecoes.filter((e) => e.modelo_id !== args.modeloId);
      return null;
    },
    obrigacao_baixar: () => null,
    ...extra,
  });
}

function abrir(podeDispensar = true, aoSessaoPerdida = vi.fn()) {
  return montar(
    <ObrigacoesDoCliente
      clienteId={7}
      podeDispensar={podeDispensar}
      aoSessaoPerdida={aoSessaoPerdida}
    />,
  );
}

describe('obrigações na ficha', () => {
  it('lista as do cliente sem a coluna do cliente e mostra as exceções', async () => {
    programa();
    await abrir();
    const cabecalho = [...porTestid('tabela-obrigacoes-cliente').querySelectorAll('th')].map((th) =>
      texto(th),
    );
    expect(cabecalho).toEqual([
      'Vencimento',
      'Obrigação',
      'Competência',
      'Responsável',
      'Situação',
      'Ações',
    ]);
    const cartao = porTestid('cliente-excecoes');
    expect(cartao.getAttribute('aria-label')).toBe('Não gerar para este cliente');
    expect(texto(porTestid('cliente-excecao-3').querySelector('p'))).toBe(
      'FGTS Digital · cliente sem funcionários',
    );
  });

  it('Voltar a gerar recarrega as obrigações e as exceções', async () => {
    const falso = programa();
    await abrir();
    await clicar(porTestid('cliente-excecao-remover-3'));
    expect(falso.de('obrigacoes_remover_excecao')).toEqual([{ clienteId: 7, modeloId: 3 }]);
    expect(falso.de('obrigacoes_listar')).toHaveLength(2);
    expect(falso.de('obrigacoes_excecoes')).toHaveLength(2);
    expect(talvezPorTestid('cliente-excecao-3')).toBeNull();
    expect(talvezPorTestid('cliente-excecao-5')).not.toBeNull();
  });

  it('sem a permissão não há Voltar a gerar nem Dispensada; a baixa recarrega a lista', async () => {
    const falso = programa();
    await abrir(false);
    expect(talvezPorTestid('cliente-excecao-remover-3')).toBeNull();
    await clicar(porTestid('obrigacao-abrir-1'));
    expect(talvezPorTestid('baixa-escolha-dispensada')).toBeNull();
    await enviar(porTestid('baixa-salvar'));
    expect(falso.de('obrigacao_baixar')).toHaveLength(1);
    expect(falso.de('obrigacoes_listar')).toHaveLength(2);
  });

  it('sem obrigações diz o que conferir; a recusa das exceções é ignorada', async () => {
    programa({
      obrigacoes_listar: () => [],
      obrigacoes_excecoes: () => {
        throw 'Seu usuário não tem permissão para esta ação.';
      },
    });
    await abrir();
    expect(texto(porTestid('cliente-obrigacoes-vazio'))).toBe(
      'Nenhuma obrigação gerada para este cliente. Confira o regime no cadastro e os modelos em Obrigações.',
    );
    expect(talvezPorTestid('cliente-obrigacoes-erro')).toBeNull();
    expect(talvezPorTestid('cliente-excecoes')).toBeNull();
  });

  it('a recusa da lista vai para a linha de erro da aba', async () => {
    programa({
      obrigacoes_listar: () => {
        throw 'Erro ao ler ou gravar no banco de dados.';
      },
    });
    await abrir();
    expect(texto(porTestid('cliente-obrigacoes-erro'))).toBe(
      'Erro ao ler ou gravar no banco de dados.',
    );
  });

  it.each([
    ['a lista', 'obrigacoes_listar'],
    ['as exceções', 'obrigacoes_excecoes'],
    ['Voltar a gerar', 'obrigacoes_remover_excecao'],
    ['a baixa', 'obrigacao_baixar'],
  ])('sessão perdida em %s volta à entrada', async (_, comando) => {
    programa(sessaoExpiradaEm(comando));
    const aoSessaoPerdida = vi.fn();
    await abrir(true, aoSessaoPerdida);
    if (comando === 'obrigacoes_remover_excecao') {
      await clicar(porTestid('cliente-excecao-remover-3'));
    } else if (comando === 'obrigacao_baixar') {
      await clicar(porTestid('obrigacao-abrir-1'));
      await enviar(porTestid('baixa-salvar'));
    }
    expect(aoSessaoPerdida).toHaveBeenCalledTimes(1);
  });
});
