import { describe, expect, it, vi } from 'vitest';

import { acessosPadrao } from '../acessos';
import type { Entrega, ItemPedido, Pedido } from '../api/atendimento';
import { linhaCliente, paginaDe } from '../teste/exemplosDeTeste';
import {
  botaoPorNome,
  clicar,
  digitar,
  enviar,
  montar,
  porTestid,
  talvezPorTestid,
  texto,
} from '../teste/montar';
import { instalarProgramaFalso, type Roteiro } from '../teste/programaFalso';
import type { Perfil } from '../tipos';
import { TelaAtendimento } from './TelaAtendimento';

function pedido(id: number, extra: Partial<Pedido> = {}): Pedido {
  return {
    id,
    cliente_id: 10 + id,
    cliente: `Cliente ${id}`,
    telefone: '(19) 99812-3401',
    email: null,
    contato: 'Bia',
    competencia: '2026-02',
    itens_total: 2,
    itens_recebidos: 1,
    itens_pendentes: 1,
    contatos: 0,
    ultimo_contato_em: null,
    ...extra,
  };
}

const itens: ItemPedido[] = [
  { id: 1, nome: 'Extratos', situacao: 'recebido', recebido_em: '2026-03-02', observacao: null },
  { id: 2, nome: 'Notas de compra', situacao: 'pendente', recebido_em: null, observacao: null },
  { id: 3, nome: 'Folha', situacao: 'dispensado', recebido_em: null, observacao: null },
];

function programa(extra: Record<string, Roteiro> = {}) {
  return instalarProgramaFalso({
    atendimento_painel: () => ({
      hoje: '2026-03-10',
      competencia_padrao: '2026-02',
      resumo: {
        clientes_com_pendencia: 1,
        documentos_pendentes: 1,
        clientes_em_dia: 1,
        entregas_sem_confirmacao: 0,
      },
    }),
    solicitacoes_listar: () => [
      pedido(1),
      pedido(2, { itens_recebidos: 0, itens_pendentes: 2 }),
      pedido(3, {
        itens_pendentes: 0,
        itens_recebidos: 2,
        contatos: 2,
        ultimo_contato_em: '2026-03-09T14:00:00.000Z',
      }),
    ],
    solicitacao_detalhe: () => ({ solicitacao: pedido(1), itens }),
    solicitacoes_gerar: () => 0,
    entregas_listar: () => [],
    contatos_listar: () => [],
    documentos_padrao_listar: () => [
      { id: 1, nome: 'Extratos', ativo: true },
      { id: 2, nome: 'Folha', ativo: false },
    ],
    clientes_listar: () => paginaDe([linhaCliente(11)]),
    contato_registrar: () => 1,
    solicitacao_marcar_item: () => null,
    ...extra,
  });
}

function abrir(perfil: Perfil = 'gerente', aoSessaoPerdida: () => void = vi.fn()) {
  return montar(
    <TelaAtendimento
      usuario={{ nome: 'Ana', perfil, acessos: acessosPadrao(perfil) }}
      nomeEscritorio="Horizonte"
      aoSessaoPerdida={aoSessaoPerdida}
    />,
  );
}

const SESSAO_EXPIRADA = 'Sessão expirou. Entre de novo.';

const entrega: Entrega = {
  id: 5,
  cliente_id: 11,
  cliente: 'Cliente 1',
  telefone: '(19) 99812-3401',
  email: null,
  contato: 'Bia',
  titulo: 'DAS de 02/2026',
  competencia: '2026-02',
  vencimento: '2026-03-20',
  valor: 12345,
  canal: 'whatsapp',
  enviado_em: '2026-03-09T14:00:00.000Z',
  enviado_por: 'ana',
  confirmado_em: null,
  confirmado_por: null,
  observacao: null,
};

describe('documentos do mês', () => {
  it('sem mês escolhido mostra o mês anterior e gera os pedidos dele', async () => {
    const falso = programa();
    await abrir();
    expect(falso.de('atendimento_painel')).toEqual([{ competencia: null }]);
    expect(falso.de('solicitacoes_listar')).toEqual([
      { competencia: '2026-02', soPendentes: false, busca: '' },
    ]);
    expect(falso.de('entregas_listar')).toEqual([{ filtro: {} }]);
    expect(falso.de('contatos_listar')).toEqual([{ clienteId: null }]);
    expect(texto(porTestid('atendimento-card-pendencia'))).toBe(
      'Clientes com documento pendente1mês de 02/2026',
    );
    expect((porTestid('atendimento-mes') as HTMLInputElement).value).toBe('2026-02');

    const linhas = [...porTestid('tabela-pedidos').querySelectorAll('tbody tr')].map((tr) =>
      [...tr.querySelectorAll('td')].map((td) => texto(td)),
    );
    expect(linhas).toEqual([
      ['Cliente 1', 'Faltam 1 de 2', 'ainda não cobrado', 'Marcar e cobrar'],
      ['Cliente 2', 'Faltam 2 de 2', 'ainda não cobrado', 'Marcar e cobrar'],
      ['Cliente 3', 'Tudo recebido', 'cobrado 2× · última em 09/03/2026', 'Ver'],
    ]);

    await clicar(porTestid('atendimento-gerar'));
    expect(falso.de('solicitacoes_gerar')).toEqual([{ competencia: '2026-02' }]);
    expect(texto(porTestid('atendimento-mensagem'))).toBe(
      'Todos os clientes ativos já têm pedido de 02/2026.',
    );
    expect(falso.de('atendimento_painel')).toHaveLength(2);
  });

  it('o diálogo do pedido cobra só o que falta e registra o contato', async () => {
    const falso = programa();
    await abrir();
    await clicar(botaoPorNome('Abrir documentos de Cliente 1'));
    const dialogo = porTestid('dialogo-pedido');
    expect(texto(porTestid('dialogo-pedido-subtitulo'))).toBe(
      'Cliente 1 · mês de 02/2026 · 1 de 2 recebidos',
    );
    expect(texto(porTestid('item-1'))).toBe('ExtratosRecebido em 02/03/2026');
    expect(texto(porTestid('item-3'))).toBe('FolhaNão se aplicaVoltar a pedir');
    expect((porTestid('compositor-texto') as HTMLTextAreaElement).value.split('\n')).toEqual([
      'Olá, Bia! Aqui é da Horizonte.',
      'Para fechar o mês de 02/2026, ainda precisamos destes documentos:',
      '- Notas de compra',
      'Pode nos enviar por aqui mesmo? Obrigado!',
    ]);
    expect(porTestid('compositor-whatsapp').getAttribute('href')).toMatch(
      /^https:\/\/wa\.me\/5519998123401\?text=Ol%C3%A1%2C%20Bia!/,
    );
    expect(talvezPorTestid('compositor-email')).toBeNull();
    expect(texto(porTestid('compositor-nota'))).toBe(
      'O programa abre o WhatsApp ou o e-mail com o texto pronto; quem envia é você.' +
        ' Sem e-mail no cadastro do cliente.',
    );

    await clicar(botaoPorNome('Falei por telefone', dialogo));
    expect(falso.de('contato_registrar')).toEqual([
      {
        contato: {
          cliente_id: 11,
          canal: 'telefone',
          assunto: 'Pedido de documentos de 02/2026',
          texto: '',
          solicitacao_id: 1,
          entrega_id: null,
        },
      },
    ]);
    expect(texto(porTestid('dialogo-pedido-sucesso'))).toBe(
      'Contato registrado no histórico (Telefone).',
    );

    await clicar(botaoPorNome('Notas de compra não se aplica', dialogo));
    expect(falso.de('solicitacao_marcar_item')).toEqual([
      { itemId: 2, situacao: 'dispensado', observacao: '' },
    ]);
  });

  it('com tudo recebido não há mensagem; quem não configura vê a lista sem botões', async () => {
    programa({
      solicitacao_detalhe: () => ({
        solicitacao: pedido(1, { itens_pendentes: 0, itens_recebidos: 1, itens_total: 1 }),
        itens: [itens[0], itens[2]],
      }),
    });
    await abrir('operador');
    await clicar(botaoPorNome('Abrir documentos de Cliente 1'));
    expect(texto(porTestid('dialogo-pedido-tudo'))).toBe('Este cliente já mandou tudo deste mês.');
    expect(talvezPorTestid('compositor')).toBeNull();

    const lista = porTestid('documentos-padrao');
    expect(texto(lista.querySelector('summary'))).toBe('Lista de documentos pedidos todo mês (1)');
    expect(lista.querySelectorAll('button')).toHaveLength(0);
    expect(texto(lista)).toContain('Só o coordenador e o sócio alteram esta lista.');
  });
});

describe('recusas nos diálogos', () => {
  it('o nome acrescentado ao pedido fica no campo quando o programa recusa', async () => {
    let recusa: string | null = 'Este documento já está no pedido.';
    const falso = programa({
      solicitacao_adicionar_item: () => {
        if (recusa) throw recusa;
        return null;
      },
    });
    await abrir();
    await clicar(botaoPorNome('Abrir documentos de Cliente 1'));
    const campo = porTestid('dialogo-pedido-nome') as HTMLInputElement;
    await digitar(campo, 'Extrato da poupança');
    await enviar(campo);
    expect(texto(porTestid('dialogo-pedido-erro'))).toBe('Este documento já está no pedido.');
    expect(campo.value).toBe('Extrato da poupança');

    recusa = null;
    await enviar(campo);
    expect(falso.de('solicitacao_adicionar_item')).toHaveLength(2);
    expect(talvezPorTestid('dialogo-pedido-erro')).toBeNull();
    expect(campo.value).toBe('');
  });

  // The dialogs show refusals on their own line; a lost session must still lead to sign-in.
  it.each([
    ['pedido', 'solicitacao_marcar_item'],
    ['aviso', 'contato_registrar'],
  ])('sessão perdida no diálogo "%s" volta à entrada', async (dialogo, comando) => {
    programa({
      entregas_listar: () => [entrega],
      [comando]: () => {
        throw SESSAO_EXPIRADA;
      },
    });
    const aoSessaoPerdida = vi.fn();
    await abrir('gerente', aoSessaoPerdida);
    if (dialogo === 'pedido') {
      await clicar(botaoPorNome('Abrir documentos de Cliente 1'));
      await clicar(botaoPorNome('Notas de compra não se aplica', porTestid('dialogo-pedido')));
    } else {
      await clicar(porTestid('atendimento-aba-entregas'));
      await clicar(porTestid('entrega-avisar-5'));
      await clicar(botaoPorNome('Falei por telefone', porTestid('dialogo-aviso')));
    }
    expect(texto(porTestid(`dialogo-${dialogo}-erro`))).toBe(SESSAO_EXPIRADA);
    expect(aoSessaoPerdida).toHaveBeenCalledTimes(1);
  });
});
