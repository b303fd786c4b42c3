import { describe, expect, it, vi } from 'vitest';

import { botaoPorNome, clicar, montar, porTestid, texto } from '../teste/montar';
import { instalarProgramaFalso } from '../teste/programaFalso';
import { linkContato, SecaoSobre } from './SecaoSobre';

describe('sobre o Quorvel', () => {
  it('a versão vem do programa; sem ela fica "…"', async () => {
    instalarProgramaFalso({ info_app: () => ({ versao: '1.0.0', demonstracao: false }) });
    await montar(<SecaoSobre />);
    expect(texto(porTestid('sobre-versao'))).toBe('Versão 1.0.0');
  });

  it('o e-mail leva o assunto com a versão', () => {
    expect(linkContato('1.0.0')).toBe('mailto:contato@telmaris.com.br?subject=Quorvel%201.0.0');
    expect(linkContato('…')).toBe('mailto:contato@telmaris.com.br?subject=Quorvel%20%E2%80%A6');
  });

  it.each([
    [
      'novo',
      () => ({
        versaoAtual: '1.0.0',
        disponivel: { versao: '1.1.0', notas: '', obrigatoria: false },
        instalando: false,
      }),
      'Versão 1.1.0 disponível. Use "Atualizar agora" na faixa do alto da tela (coordenador ou sócio).',
    ],
    [
      'ok',
      () => ({ versaoAtual: '1.0.0', disponivel: null, instalando: false }),
      'Você já está na versão mais nova (1.0.0).',
    ],
    [
      'erro',
      () => {
        throw 'Na demonstração não há atualização para procurar.';
      },
      'Na demonstração não há atualização para procurar.',
    ],
    [
      'erro',
      () => Promise.reject(new Error('ponte')),
      'Não foi possível procurar agora. Confira a internet e tente de novo.',
    ],
  ])('procurar agora: %s', async (tipo, roteiro, mensagem) => {
    instalarProgramaFalso({ info_app: () => ({ versao: '1.0.0' }), atualizacao_procurar: roteiro });
    const ouvinte = vi.fn();
    window.addEventListener('kx-atualizacao', ouvinte);
    await montar(<SecaoSobre />);
    await clicar(porTestid('sobre-procurar'));
    window.removeEventListener('kx-atualizacao', ouvinte);
    expect(porTestid('sobre-mensagem').dataset.tipo).toBe(tipo);
    expect(texto(porTestid('sobre-mensagem'))).toBe(mensagem);
    expect(ouvinte).toHaveBeenCalledTimes(tipo === 'erro' ? 0 : 1);
  });

  it('os contatos abrem pelo programa com a versão', async () => {
    const falso = instalarProgramaFalso({ info_app: () => ({ versao: '1.0.0' }) });
    await montar(<SecaoSobre />);
    await clicar(botaoPorNome('contato@telmaris.com.br'));
    expect(falso.de('abrir_externo')).toEqual([
      { url: 'mailto:contato@telmaris.com.br?subject=Quorvel%201.0.0' },
    ]);
  });
});
