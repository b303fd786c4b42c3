import { describe, expect, it, vi } from 'vitest';

import { acessosPadrao } from '../acessos';
import type { Cliente } from '../api/clientes';
import { clienteGravado, linhaAgenda, linhaCliente, paginaDe } from '../teste/exemplosDeTeste';
import {
  clicar,
  enviar,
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
import type { Perfil, Sessao } from '../tipos';
import { TelaClientes } from './TelaClientes';

function sessao(perfil: Perfil): Sessao {
  return { nome: 'Ana Souza', perfil, acessos: acessosPadrao(perfil) };
}

// An office with one client, which can be deactivated and reactivated.
function escritorio(extra: Record<string, Roteiro> = {}) {
  let cliente: Cliente = clienteGravado();
  return instalarProgramaFalso({
    clientes_resumo: () => ({
      ativos: cliente.ativo ? 1 : 0,
      inativos: cliente.ativo ? 0 : 1,
      sem_responsavel: 0,
      por_regime: [],
    }),
    clientes_responsaveis: () => [{ id: 2, nome: 'Gil Ramos' }],
    clientes_listar: (args) =>
      paginaDe(
        args.ativo === false || !cliente.ativo
          ? []
          : [linhaCliente(7, { razao_social: cliente.razao_social })],
      ),
    cliente_obter: () => cliente,
    cliente_definir_ativo: (args) => {
      cliente = { ...cliente, ativo: Boolean(args.ativo) };
      return null;
    },
    cliente_salvar: () => 7,
    obrigacoes_listar: () => [linhaAgenda(1)],
    obrigacoes_excecoes: () => [],
    ...extra,
  });
}

describe('ficha', () => {
  it('inativar pela ficha e voltar mostra a lista padrão sem o cliente e o resumo novo', async () => {
    const programa = escritorio();
    await montar(<TelaClientes usuario={sessao('gerente')} aoSessaoPerdida={vi.fn()} />);
    await clicar(porTestid('cliente-abrir-7'));
    expect(texto(porTestid('ficha-linha'))).toBe(
      'CNPJ 12.345.678/0001-95 · Simples Nacional · Anexo I · Campinas/SP',
    );
    await clicar(porTestid('ficha-situacao'));
    const faixa = porTestid('ficha-confirmacao');
    expect(faixa.getAttribute('aria-label')).toBe('Confirmar situação do cliente');
    expect(texto(faixa)).toContain(
      'Inativar este cliente? Ele sai da lista principal e das próximas obrigações, mas o histórico fica guardado.',
    );
    await clicar(porTestid('ficha-confirmacao-sim'));
    expect(programa.de('cliente_definir_ativo')).toEqual([{ id: 7, ativo: false }]);
    expect(programa.de('cliente_obter')).toHaveLength(2);
    expect(talvezPorTestid('ficha-confirmacao')).toBeNull();
    expect(texto(porTestid('ficha-titulo'))).toContain('Inativo');
    expect(texto(porTestid('ficha-situacao'))).toBe('Reativar');

    await clicar(porTestid('ficha-voltar'));
    expect(programa.de('clientes_listar').at(-1)).toEqual({
      busca: '',
      regime: null,
      ativo: true,
      responsavelId: null,
      pagina: 0,
    });
    expect(talvezPorTestid('cliente-linha-7')).toBeNull();
    expect(texto(porTestid('clientes-resumo'))).toBe('0 ativos · 1 inativos');
  });

  it('a recusa da troca de situação fica na linha de erro e a faixa continua aberta', async () => {
    escritorio({
      cliente_definir_ativo: () => {
        throw 'Seu usuário não tem permissão para esta ação.';
      },
    });
    await montar(<TelaClientes usuario={sessao('gerente')} aoSessaoPerdida={vi.fn()} />);
    await clicar(porTestid('cliente-abrir-7'));
    await clicar(porTestid('ficha-situacao'));
    await clicar(porTestid('ficha-confirmacao-sim'));
    expect(texto(porTestid('ficha-erro'))).toBe('Seu usuário não tem permissão para esta ação.');
    expect(talvezPorTestid('ficha-confirmacao')).not.toBeNull();
  });

  it('enquanto lê mostra "Carregando ficha…"; a recusa mostra o erro e Voltar para a lista', async () => {
    const leitura = adiada();
    escritorio({ cliente_obter: () => leitura.promessa });
    await montar(<TelaClientes usuario={sessao('operador')} aoSessaoPerdida={vi.fn()} />);
    await clicar(porTestid('cliente-abrir-7'));
    expect(texto(porTestid('ficha-carregando'))).toBe('Carregando ficha…');
    leitura.rejeitar('Cliente não encontrado.');
    await esperar();
    expect(texto(porTestid('ficha-erro'))).toBe('Cliente não encontrado.');
    await clicar(porTestid('ficha-voltar-lista'));
    expect(porTestid('tela-clientes').dataset.estado).toBe('lista');
  });

  it('o assistente não vê Inativar nem Editar; as abas que faltam dizem quando chegam', async () => {
    escritorio();
    await montar(<TelaClientes usuario={sessao('operador')} aoSessaoPerdida={vi.fn()} />);
    expect(talvezPorTestid('clientes-novo')).toBeNull();
    await clicar(porTestid('cliente-abrir-7'));
    expect(talvezPorTestid('ficha-situacao')).toBeNull();
    expect(talvezPorTestid('ficha-editar')).toBeNull();
    const abas = [...porTestid('ficha-cliente').querySelectorAll('[role="tab"]')].map((aba) =>
      texto(aba),
    );
    expect(abas).toEqual([
      'Resumo',
      'Obrigações',
      'Notas fiscais',
      'Documentos',
      'Honorários',
      'Reforma tributária',
    ]);
    await clicar(porTestid('ficha-aba-honorarios'));
    expect(texto(porTestid('ficha-aba-em-breve').querySelector('h2'))).toBe('Honorários');
    expect(texto(porTestid('ficha-aba-em-breve').querySelector('p'))).toBe(
      'Esta parte da ficha chega junto com o módulo de honorários.',
    );
    await clicar(porTestid('ficha-aba-reforma'));
    expect(texto(porTestid('ficha-aba-em-breve').querySelector('p'))).toBe(
      'Esta parte da ficha chega junto com o módulo de reforma tributária.',
    );
  });

  it('o resumo mostra os três cartões, "—" no que falta e as observações com quebras', async () => {
    escritorio();
    await montar(<TelaClientes usuario={sessao('operador')} aoSessaoPerdida={vi.fn()} />);
    await clicar(porTestid('cliente-abrir-7'));
    const pares = (testid: string) =>
      [...porTestid(testid).querySelectorAll('dt')].map(
        (dt) => `${texto(dt)}: ${texto(dt.nextElementSibling)}`,
      );
    expect(pares('ficha-cadastro')).toEqual([
      'Razão social: Padaria Aurora Ltda',
      'Nome fantasia: Padaria Aurora',
      'Regime: Simples Nacional',
      'CNAE: 1091-1/02',
      'Inscr. estadual: —',
      'Inscr. municipal: 4455',
    ]);
    expect(pares('ficha-endereco')).toEqual([
      'Endereço: Rua Barão de Jaguara, 120',
      'Bairro e cidade: Centro · Campinas/SP',
      'CEP: 13015-000',
      'Contato: Márcia',
      'Telefone: (19) 99876-5432',
      'E-mail: contato@aurora.com.br',
    ]);
    expect(pares('ficha-atendimento')).toEqual([
      'Responsável: Gil Ramos',
      'Cliente desde: 01/03/2021',
      'Atualizado em: 03/02/2025',
    ]);
    expect(porTestid('ficha-observacoes').textContent).toBe('Entrega documentos\nsempre no dia 5.');
  });

  it('a aba Obrigações lista as do cliente', async () => {
    const programa = escritorio();
    await montar(<TelaClientes usuario={sessao('operador')} aoSessaoPerdida={vi.fn()} />);
    await clicar(porTestid('cliente-abrir-7'));
    await clicar(porTestid('ficha-aba-obrigacoes'));
    expect(programa.de('obrigacoes_listar')).toEqual([
      { filtro: { cliente_id: 7 }, minhas: false },
    ]);
    expect(programa.de('obrigacoes_excecoes')).toEqual([{ clienteId: 7 }]);
    expect(talvezPorTestid('obrigacao-linha-1')).not.toBeNull();
  });
});

describe('sessão perdida na ficha', () => {
  it.each([
    ['ao ler o cliente', 'cliente_obter'],
    ['ao trocar a situação', 'cliente_definir_ativo'],
  ])('%s volta à entrada', async (_, comando) => {
    const programa = escritorio();
    const aoSessaoPerdida = vi.fn();
    await montar(<TelaClientes usuario={sessao('gerente')} aoSessaoPerdida={aoSessaoPerdida} />);
    programa.responder(comando, () => {
      throw 'Sua sessão expirou. Entre de novo.';
    });
    await clicar(porTestid('cliente-abrir-7'));
    if (comando === 'cliente_definir_ativo') {
      await clicar(porTestid('ficha-situacao'));
      await clicar(porTestid('ficha-confirmacao-sim'));
    }
    expect(aoSessaoPerdida).toHaveBeenCalledTimes(1);
  });
});

describe('formulário a partir da tela', () => {
  it('salvar leva à ficha do id devolvido; cancelar um novo volta à lista, uma edição à ficha', async () => {
    escritorio();
    await montar(<TelaClientes usuario={sessao('dono')} aoSessaoPerdida={vi.fn()} />);
    await clicar(porTestid('clientes-novo'));
    expect(porTestid('tela-clientes').dataset.estado).toBe('form');
    await clicar(porTestid('cliente-cancelar'));
    expect(porTestid('tela-clientes').dataset.estado).toBe('lista');

    await clicar(porTestid('cliente-abrir-7'));
    await clicar(porTestid('ficha-editar'));
    expect(texto(porTestid('form-cliente-tela').querySelector('h1'))).toBe('Editar cliente');
    await clicar(porTestid('cliente-voltar'));
    expect(porTestid('tela-clientes').dataset.estado).toBe('ficha');

    await clicar(porTestid('ficha-editar'));
    await enviar(porTestid('form-cliente'));
    expect(porTestid('tela-clientes').dataset.estado).toBe('ficha');
    expect(porTestid('ficha-cliente').dataset.cliente).toBe('7');
  });

  it('Importar planilha abre a importação, e Clientes volta', async () => {
    escritorio();
    await montar(<TelaClientes usuario={sessao('fiscal')} aoSessaoPerdida={vi.fn()} />);
    await clicar(porTestid('clientes-importar'));
    expect(porTestid('tela-clientes').dataset.estado).toBe('importar');
    await clicar(porTestid('importar-voltar'));
    expect(porTestid('tela-clientes').dataset.estado).toBe('lista');
  });
});
