import { act } from 'react';
import { describe, expect, it, vi } from 'vitest';

import type { NuvemBackup, SituacaoBackup } from '../api/backup';
import {
  botaoPorNome,
  botoesPorNome,
  clicar,
  digitar,
  enviar,
  esperar,
  montar,
  porTestid,
  talvezPorTestid,
  texto,
} from '../teste/montar';
import { adiada, instalarProgramaFalso, type Roteiro } from '../teste/programaFalso';
import { nuvemDesligada, situacaoBackup } from './exemplosBackup';
import { SecaoBackup } from './SecaoBackup';

function situacao(nuvem: NuvemBackup = nuvemDesligada, caixaDaRede = false): SituacaoBackup {
  return situacaoBackup({ nuvem, caixaDaRede });
}

function programa(roteiros: Record<string, Roteiro> = {}) {
  return instalarProgramaFalso({
    gestao_situacao: () => ({ nome: 'Ana', perfil: 'dono' }),
    backup_situacao: () => situacao(),
    ...roteiros,
  });
}

const cloud = [
  { id: 'n2', criadoEm: '2026-12-16T10:00:00Z', motivo: 'automatico', computador: 'SALA-1', tamanho: 3_400_000 },
  { id: 'n1', criadoEm: '2026-12-15T10:00:00Z', motivo: 'manual', computador: 'SALA-1', tamanho: 2048 },
];

describe('backup na nuvem', () => {
  it('na estação da rede o sócio não vê o bloco', async () => {
    programa({ backup_situacao: () => situacao(nuvemDesligada, true) });
    await montar(<SecaoBackup aoSessaoPerdida={vi.fn()} />);
    expect(talvezPorTestid('bloco-nuvem')).toBeNull();
  });

  it('ligar só depois do consentimento; ligado sem envio ainda', async () => {
    const falso = programa({
      backup_nuvem_ativar: () =>
        situacao({ ...nuvemDesligada, ativa: true, por: 'ana', em: '2026-12-17T10:00:00Z' }),
    });
    await montar(<SecaoBackup aoSessaoPerdida={vi.fn()} />);
    const ligar = porTestid('nuvem-ligar') as HTMLButtonElement;
    expect(ligar.disabled).toBe(true);
    await clicar(porTestid('nuvem-consentimento'));
    expect(ligar.disabled).toBe(false);
    await clicar(ligar);
    expect(falso.de('backup_nuvem_ativar')).toHaveLength(1);
    expect(porTestid('bloco-nuvem').dataset.ativa).toBe('true');
    expect(texto(porTestid('nuvem-envio'))).toMatch(
      /^Ainda nenhum envio: vai no próximo backup\. Ligado por ana em \d\d\/\d\d\/2026 \d\d:\d\d\.$/,
    );
  });

  it('desligar e apagar pergunta antes; cancelar não chama nada; a recusa vai à linha da seção', async () => {
    const ligada = { ...nuvemDesligada, ativa: true, ultimoEnvioEm: '2026-12-17T10:00:00Z' };
    let recusar = true;
    const falso = programa({
      backup_situacao: () => situacao(ligada),
      backup_nuvem_desativar: () => {
        if (recusar) throw 'Sem conexão com a Telmaris. Confira a internet e tente de novo.';
        return situacao();
      },
    });
    await montar(<SecaoBackup aoSessaoPerdida={vi.fn()} />);
    await clicar(botaoPorNome('Desligar e apagar da nuvem'));
    expect(botoesPorNome('Desligar')).toHaveLength(0);
    await clicar(botaoPorNome('Cancelar'));
    expect(falso.de('backup_nuvem_desativar')).toHaveLength(0);
    await clicar(botaoPorNome('Desligar e apagar da nuvem'));
    await clicar(botaoPorNome('Apagar tudo'));
    expect(texto(porTestid('backup-mensagem'))).toBe(
      'Sem conexão com a Telmaris. Confira a internet e tente de novo.',
    );
    expect(botoesPorNome('Apagar tudo')).toHaveLength(1);
    recusar = false;
    await clicar(botaoPorNome('Apagar tudo'));
    expect(falso.de('backup_nuvem_desativar')).toEqual([{ excluir: true }, { excluir: true }]);
    expect(porTestid('bloco-nuvem').dataset.ativa).toBe('false');
  });

  it('restaurar da nuvem: celular, código, lista, falha e voltar com a mesma escolha', async () => {
    const aoSessaoPerdida = vi.fn();
    const falso = programa({
      backup_nuvem_pedir_codigo: () => '(47) 98765-4321',
      backup_nuvem_confirmar: () => ({ backups: cloud }),
      backup_nuvem_restaurar: () => {
        throw 'O backup baixado não confere (arquivo incompleto ou alterado). Tente de novo.';
      },
    });
    await montar(<SecaoBackup aoSessaoPerdida={aoSessaoPerdida} />);
    await clicar(botaoPorNome('Restaurar da nuvem'));
    await enviar(porTestid('nuvem-enviar-codigo'));
    expect(falso.de('backup_nuvem_pedir_codigo')).toEqual([{ celular: null }]);
    expect(texto(porTestid('dialogo-nuvem'))).toContain(
      'Código de 6 números enviado pelo WhatsApp para (47) 98765-4321',
    );
    await digitar(porTestid('nuvem-codigo'), '12a45');
    expect((porTestid('nuvem-codigo') as HTMLInputElement).value).toBe('1245');
    await digitar(porTestid('nuvem-codigo'), '12345');
    expect((porTestid('nuvem-confirmar') as HTMLButtonElement).disabled).toBe(true);
    await digitar(porTestid('nuvem-codigo'), '123456');
    await enviar(porTestid('nuvem-confirmar'));
    expect(falso.de('backup_nuvem_confirmar')).toEqual([
      { celular: '(47) 98765-4321', codigo: '123456' },
    ]);
    const opcoes = () => [...document.querySelectorAll<HTMLInputElement>('[data-testid="nuvem-opcao"] input')];
    expect(opcoes().map((o) => o.checked)).toEqual([true, false]);
    expect(texto(porTestid('dialogo-nuvem'))).toContain('Automático · SALA-1 · 3,2 MB');
    await clicar(opcoes()[1]!);
    await enviar(porTestid('nuvem-restaurar'));
    expect(falso.de('backup_nuvem_restaurar')).toEqual([{ backupId: 'n1' }]);
    expect(texto(porTestid('nuvem-erro'))).toBe(
      'O backup baixado não confere (arquivo incompleto ou alterado). Tente de novo.',
    );
    await clicar(botaoPorNome('Voltar'));
    expect(opcoes().map((o) => o.checked)).toEqual([false, true]);
    expect(talvezPorTestid('nuvem-erro')).not.toBeNull();
    expect(aoSessaoPerdida).not.toHaveBeenCalled();
  });

  it('lista vazia: a frase e só Fechar; digitar o celular aplica a máscara', async () => {
    const falso = programa({
      backup_nuvem_pedir_codigo: (args) => args.celular,
      backup_nuvem_confirmar: () => ({ backups: [] }),
    });
    await montar(<SecaoBackup aoSessaoPerdida={vi.fn()} />);
    await clicar(botaoPorNome('Restaurar da nuvem'));
    await digitar(porTestid('nuvem-celular'), '4798765432199');
    expect((porTestid('nuvem-celular') as HTMLInputElement).value).toBe('(47) 98765-4321');
    await enviar(porTestid('nuvem-enviar-codigo'));
    expect(falso.de('backup_nuvem_pedir_codigo')).toEqual([{ celular: '(47) 98765-4321' }]);
    await digitar(porTestid('nuvem-codigo'), '654321');
    await enviar(porTestid('nuvem-confirmar'));
    expect(texto(porTestid('dialogo-nuvem'))).toContain('Não há backups deste escritório na nuvem.');
    expect(talvezPorTestid('nuvem-restaurar')).toBeNull();
    await clicar(botaoPorNome('Fechar'));
    expect(talvezPorTestid('dialogo-nuvem')).toBeNull();
  });

  it('sem conta KX: os passos do código e, confirmados, a ativação de novo', async () => {
    let semConta = true;
    const falso = programa({
      backup_nuvem_ativar: () => {
        if (semConta) throw 'Entre na conta KX do sócio do escritório para ativar.';
        return situacao({ ...nuvemDesligada, ativa: true });
      },
      backup_nuvem_pedir_codigo: () => '(47) 98765-4321',
      backup_nuvem_confirmar: () => {
        semConta = false;
        return { backups: [] };
      },
    });
    await montar(<SecaoBackup aoSessaoPerdida={vi.fn()} />);
    await clicar(porTestid('nuvem-consentimento'));
    await clicar(porTestid('nuvem-ligar'));
    expect(talvezPorTestid('dialogo-conta')).not.toBeNull();
    expect(talvezPorTestid('backup-mensagem')).toBeNull();
    await digitar(porTestid('conta-celular'), '47987654321');
    await enviar(porTestid('conta-enviar-codigo'));
    expect(falso.de('backup_nuvem_pedir_codigo')).toEqual([{ celular: '(47) 98765-4321' }]);
    await digitar(porTestid('conta-codigo'), '123456');
    await enviar(porTestid('conta-confirmar'));
    expect(falso.de('backup_nuvem_confirmar')).toEqual([
      { celular: '(47) 98765-4321', codigo: '123456' },
    ]);
    expect(talvezPorTestid('dialogo-conta')).toBeNull();
    expect(falso.de('backup_nuvem_ativar')).toHaveLength(2);
    expect(porTestid('bloco-nuvem').dataset.ativa).toBe('true');
  });

  it('desligar deixa a caixa de consentimento desmarcada', async () => {
    const ligada = { ...nuvemDesligada, ativa: true };
    programa({
      backup_situacao: () => situacao(nuvemDesligada),
      backup_nuvem_ativar: () => situacao(ligada),
      backup_nuvem_desativar: () => situacao(nuvemDesligada),
    });
    await montar(<SecaoBackup aoSessaoPerdida={vi.fn()} />);
    await clicar(porTestid('nuvem-consentimento'));
    await clicar(porTestid('nuvem-ligar'));
    await clicar(botaoPorNome('Desligar'));
    expect(porTestid('bloco-nuvem').dataset.ativa).toBe('false');
    expect((porTestid('nuvem-consentimento') as HTMLInputElement).checked).toBe(false);
    expect((porTestid('nuvem-ligar') as HTMLButtonElement).disabled).toBe(true);
  });

  it.each([
    ['Cancelar', async () => clicar(botaoPorNome('Cancelar'))],
    [
      'Esc',
      async () => {
        const evento = new KeyboardEvent('keydown', { key: 'Escape', bubbles: true });
        await act(async () => {
          porTestid('nuvem-celular').dispatchEvent(evento);
        });
      },
    ],
  ])('%s enquanto a confirmação de segurança espera fecha a janela dela', async (_nome, fechar) => {
    const pedido = adiada<string>();
    const falso = programa({
      backup_nuvem_pedir_codigo: () => pedido.promessa,
      confirmacao_cancelar: () => null,
    });
    await montar(<SecaoBackup aoSessaoPerdida={vi.fn()} />);
    await clicar(botaoPorNome('Restaurar da nuvem'));
    await enviar(porTestid('nuvem-enviar-codigo'));
    await fechar();
    await esperar();
    expect(talvezPorTestid('dialogo-nuvem')).toBeNull();
    expect(falso.de('confirmacao_cancelar')).toHaveLength(1);
    pedido.rejeitar('Confirmação de segurança cancelada.');
  });

  it('Cancelar sem pedido em curso não mexe na confirmação', async () => {
    const falso = programa({ confirmacao_cancelar: () => null });
    await montar(<SecaoBackup aoSessaoPerdida={vi.fn()} />);
    await clicar(botaoPorNome('Restaurar da nuvem'));
    await clicar(botaoPorNome('Cancelar'));
    expect(talvezPorTestid('dialogo-nuvem')).toBeNull();
    expect(falso.de('confirmacao_cancelar')).toHaveLength(0);
  });
});
