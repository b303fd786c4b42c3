import { describe, expect, it } from 'vitest';

import { clicar, digitar, enviar, montar, porTestid, talvezPorTestid, texto } from '../teste/montar';
import { adiada, instalarProgramaFalso, type Roteiro } from '../teste/programaFalso';
import { SecaoSuporte } from './SecaoSuporte';

const pedido = { id: 'p1', atendente: 'Bia da Telmaris', expiraEm: null };

describe('seção do suporte remoto', () => {
  it.each<[string, Roteiro, string, string]>([
    [
      'pedido',
      () => ({ disponivel: true, motivo: null, pedido, aviso: null }),
      'ok',
      'Bia da Telmaris pediu para ver a sua tela. Responda na pergunta que apareceu.',
    ],
    [
      'sem pedido',
      () => ({ disponivel: true, motivo: null, pedido: null, aviso: null }),
      'ok',
      'Nenhum pedido de suporte no momento. Combine com o atendente e clique de novo quando ele pedir.',
    ],
    [
      'indisponível com motivo',
      () => ({
        disponivel: false,
        motivo: 'Na demonstração não há suporte remoto: os dados são fictícios.',
        pedido: null,
        aviso: null,
      }),
      'status',
      'Na demonstração não há suporte remoto: os dados são fictícios.',
    ],
    [
      'indisponível sem motivo',
      () => ({ disponivel: false, motivo: null, pedido: null, aviso: null }),
      'status',
      'O suporte remoto não está disponível neste computador.',
    ],
    [
      'falha da ponte',
      () => Promise.reject(new Error('ponte')),
      'alert',
      'Não foi possível verificar agora. Confira a internet e tente de novo.',
    ],
  ])('verificar: %s', async (_caso, roteiro, papel, mensagem) => {
    instalarProgramaFalso({ suporte_historico: () => [], suporte_pendente: roteiro });
    await montar(<SecaoSuporte />);
    await clicar(porTestid('suporte-verificar'));
    expect(texto(porTestid('suporte-resultado'))).toBe(mensagem);
    expect(porTestid('suporte-resultado').getAttribute('role')).toBe(
      papel === 'ok' ? 'status' : papel,
    );
  });

  it('o botão trava enquanto verifica', async () => {
    const resposta = adiada();
    const falso = instalarProgramaFalso({
      suporte_historico: () => [],
      suporte_pendente: () => resposta.promessa,
    });
    await montar(<SecaoSuporte />);
    await clicar(porTestid('suporte-verificar'));
    expect(texto(porTestid('suporte-verificar'))).toBe('Verificando…');
    await clicar(porTestid('suporte-verificar'));
    expect(falso.de('suporte_pendente')).toHaveLength(1);
    resposta.resolver({ disponivel: true, motivo: null, pedido: null, aviso: null });
    await clicar(document.body);
    expect(texto(porTestid('suporte-verificar'))).toBe('Verificar pedido de suporte');
  });

  it('histórico: a recusa no lugar da lista, a lista vazia e as marcas de cada linha', async () => {
    instalarProgramaFalso({
      suporte_historico: () => {
        throw 'Sua sessão expirou. Entre de novo.';
      },
    });
    const recusado = await montar(<SecaoSuporte />);
    expect(texto(recusado)).toContain('Atendimentos da sua contaSua sessão expirou. Entre de novo.');

    instalarProgramaFalso({ suporte_historico: () => [] });
    const vazio = await montar(<SecaoSuporte />);
    expect(texto(vazio)).toContain('Nenhum atendimento remoto até agora.');

    instalarProgramaFalso({
      suporte_historico: () => [
        {
          id: 'a1',
          status: 'encerrado',
          atendente: 'Bia',
          computador: 'SALA-1',
          pedidoEm: null,
          iniciadoEm: '2026-12-17T14:00:00Z',
          encerradoEm: '2026-12-17T15:07:00Z',
          controle: true,
        },
      ],
    });
    const cheio = await montar(<SecaoSuporte />);
    const linha = cheio.querySelector('[data-testid="suporte-atendimento"]');
    expect(texto(linha)).toMatch(
      /^\d\d\/12\/2026 \d\d:\d\d ?Bia · computador SALA-1 · 1 h 07 min ?Usou mouse e teclado ?Atendido$/,
    );
  });

  it('a linha de cuidado leva o ícone de aviso', async () => {
    instalarProgramaFalso({ suporte_historico: () => [] });
    await montar(<SecaoSuporte />);
    const linha = porTestid('suporte-cuidado');
    expect(linha.querySelector('svg')).not.toBeNull();
    expect(texto(linha)).toBe(
      'A KX nunca liga pedindo acesso. Só aceite se foi você quem chamou o suporte.',
    );
  });

  // The two code steps of the account, then the action again.
  async function entrarNaConta() {
    await enviar(porTestid('conta-enviar-codigo'));
    await digitar(porTestid('conta-codigo'), '123456');
    await enviar(porTestid('conta-confirmar'));
  }

  it('sem conta KX: verificar oferece os passos do código e verifica de novo', async () => {
    let semConta = true;
    const falso = instalarProgramaFalso({
      suporte_historico: () => [],
      suporte_pendente: () => {
        if (semConta) throw 'Entre na conta KX do sócio do escritório para ativar.';
        return { disponivel: true, motivo: null, pedido: null, aviso: null };
      },
      backup_nuvem_pedir_codigo: () => '(47) 98765-4321',
      backup_nuvem_confirmar: () => {
        semConta = false;
        return { backups: [] };
      },
    });
    await montar(<SecaoSuporte />);
    await clicar(porTestid('suporte-verificar'));
    expect(talvezPorTestid('dialogo-conta')).not.toBeNull();
    await entrarNaConta();
    expect(talvezPorTestid('dialogo-conta')).toBeNull();
    expect(falso.de('suporte_pendente')).toHaveLength(2);
    expect(texto(porTestid('suporte-resultado'))).toBe(
      'Nenhum pedido de suporte no momento. Combine com o atendente e clique de novo quando ele pedir.',
    );
  });

  it('sem conta KX: os atendimentos oferecem a entrada na conta e carregam de novo', async () => {
    let semConta = true;
    const falso = instalarProgramaFalso({
      suporte_historico: () => {
        if (semConta) throw 'Entre de novo na conta KX.';
        return [];
      },
      backup_nuvem_pedir_codigo: () => '(47) 98765-4321',
      backup_nuvem_confirmar: () => {
        semConta = false;
        return { backups: [] };
      },
    });
    await montar(<SecaoSuporte />);
    expect(texto(porTestid('suporte-historico-erro'))).toBe('Entre de novo na conta KX.');
    await clicar(porTestid('suporte-entrar-conta'));
    await entrarNaConta();
    expect(falso.de('suporte_historico')).toHaveLength(2);
    expect(texto(porTestid('secao-suporte'))).toContain('Nenhum atendimento remoto até agora.');
    expect(talvezPorTestid('suporte-entrar-conta')).toBeNull();
  });

  it('outra recusa dos atendimentos não oferece a conta', async () => {
    instalarProgramaFalso({
      suporte_historico: () => {
        throw 'Na demonstração não há suporte remoto: os dados são fictícios.';
      },
    });
    await montar(<SecaoSuporte />);
    expect(talvezPorTestid('suporte-entrar-conta')).toBeNull();
  });
});
