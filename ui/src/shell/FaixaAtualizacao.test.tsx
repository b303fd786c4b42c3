import { act } from 'react';
import { describe, expect, it, vi } from 'vitest';

import type { SituacaoAtualizacao } from '../api/atualizacao';
import { passarTempo } from '../teste/exemplosDeTeste';
import {
  botaoPorNome,
  botoesPorNome,
  clicar,
  montar,
  porTestid,
  talvezPorTestid,
  texto,
} from '../teste/montar';
import { adiada, instalarProgramaFalso } from '../teste/programaFalso';
import { FaixaAtualizacao, INTERVALO_ATUALIZACAO_MS } from './FaixaAtualizacao';

function situacao(versao: string | null, obrigatoria = false, notas = ''): SituacaoAtualizacao {
  return {
    versaoAtual: '1.0.0',
    disponivel: versao ? { versao, notas, obrigatoria } : null,
    instalando: false,
  };
}

describe('faixa de atualização', () => {
  it('sem versão nova não aparece; lê de novo a cada 10 minutos e no evento da verificação', async () => {
    let atual = situacao(null);
    const falso = instalarProgramaFalso({ atualizacao_situacao: () => atual });
    // Only the frame's timer: mounting waits on real timeouts.
    vi.useFakeTimers({ toFake: ['setInterval', 'clearInterval'] });
    await montar(<FaixaAtualizacao podeInstalar />);
    await passarTempo(0);
    expect(talvezPorTestid('faixa-atualizacao')).toBeNull();
    atual = situacao('1.1.0');
    await passarTempo(INTERVALO_ATUALIZACAO_MS - 1);
    expect(falso.de('atualizacao_situacao')).toHaveLength(1);
    await passarTempo(1);
    expect(texto(porTestid('faixa-atualizacao'))).toContain('Nova versão 1.1.0 disponível.');
    atual = situacao('1.2.0');
    await act(async () => {
      window.dispatchEvent(new Event('kx-atualizacao'));
    });
    await passarTempo(0);
    expect(falso.de('atualizacao_situacao')).toHaveLength(3);
    expect(texto(porTestid('faixa-atualizacao'))).toContain('Nova versão 1.2.0 disponível.');
  });

  it('lembrar mais tarde esconde até a moldura voltar, salvo versão obrigatória', async () => {
    let atual = situacao('1.1.0');
    instalarProgramaFalso({ atualizacao_situacao: () => atual });
    // Only the frame's timer: mounting waits on real timeouts.
    vi.useFakeTimers({ toFake: ['setInterval', 'clearInterval'] });
    await montar(<FaixaAtualizacao podeInstalar />);
    await passarTempo(0);
    await clicar(botaoPorNome('Lembrar mais tarde'));
    expect(talvezPorTestid('faixa-atualizacao')).toBeNull();
    atual = situacao('1.2.0');
    await passarTempo(INTERVALO_ATUALIZACAO_MS);
    expect(talvezPorTestid('faixa-atualizacao')).toBeNull();
    atual = situacao('2.0.0', true);
    await passarTempo(INTERVALO_ATUALIZACAO_MS);
    expect(texto(porTestid('faixa-atualizacao'))).toContain(
      'Atualização obrigatória: versão 2.0.0 (você está na 1.0.0).',
    );
    expect(botoesPorNome('Lembrar mais tarde')).toHaveLength(0);
  });

  it('obrigatória: o diálogo fecha com Fechar e a faixa fica; notas vazias viram o texto padrão', async () => {
    instalarProgramaFalso({ atualizacao_situacao: () => situacao('2.0.0', true) });
    await montar(<FaixaAtualizacao podeInstalar />);
    await clicar(botaoPorNome('Ver novidades'));
    expect(texto(porTestid('novidades-notas'))).toBe('Melhorias e correções.');
    await clicar(botaoPorNome('Fechar'));
    expect(talvezPorTestid('dialogo-novidades')).toBeNull();
    expect(talvezPorTestid('faixa-atualizacao')).not.toBeNull();
  });

  it('quem não pode instalar lê o pedido ao coordenador', async () => {
    instalarProgramaFalso({
      atualizacao_situacao: () => situacao('1.1.0', false, 'Linha 1\nLinha 2'),
    });
    await montar(<FaixaAtualizacao podeInstalar={false} />);
    await clicar(botaoPorNome('Ver novidades'));
    expect(porTestid('novidades-notas').textContent).toBe('Linha 1\nLinha 2');
    expect(talvezPorTestid('atualizar-agora')).toBeNull();
    expect(texto(porTestid('dialogo-novidades'))).toContain(
      'Peça ao coordenador ou ao sócio para atualizar.',
    );
  });

  it('atualizar: ocupado até reiniciar; a recusa aparece e libera o botão', async () => {
    const resposta = adiada<null>();
    let vez = 0;
    const falso = instalarProgramaFalso({
      atualizacao_situacao: () => situacao('1.1.0'),
      atualizacao_instalar: () => {
        vez += 1;
        if (vez === 1) throw 'A atualização já está em andamento.';
        if (vez === 2) return Promise.reject(new Error('ponte'));
        return resposta.promessa;
      },
    });
    await montar(<FaixaAtualizacao podeInstalar />);
    await clicar(botaoPorNome('Ver novidades'));
    const botao = () => porTestid('atualizar-agora') as HTMLButtonElement;
    await clicar(botao());
    expect(texto(porTestid('novidades-erro'))).toBe('A atualização já está em andamento.');
    await clicar(botao());
    expect(texto(porTestid('novidades-erro'))).toBe('Não foi possível atualizar agora.');
    await clicar(botao());
    expect(talvezPorTestid('novidades-erro')).toBeNull();
    expect(botao().disabled).toBe(true);
    expect(texto(botao())).toBe('Atualizando… não desligue o computador');
    resposta.resolver(null);
    await clicar(document.body);
    expect(botao().disabled).toBe(true);
    expect(falso.de('atualizacao_instalar')).toHaveLength(3);
  });
});
