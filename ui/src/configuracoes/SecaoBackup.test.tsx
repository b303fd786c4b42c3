import { describe, expect, it, vi } from 'vitest';

import type { ItemBackup, SituacaoBackup } from '../api/backup';
import {
  botaoPorNome,
  botoesPorNome,
  clicar,
  digitar,
  enviar,
  montar,
  porTestid,
  talvezPorTestid,
  texto,
} from '../teste/montar';
import { adiada, instalarProgramaFalso, type Roteiro } from '../teste/programaFalso';
import { situacaoBackup } from './exemplosBackup';
import { SecaoBackup } from './SecaoBackup';

const backup: ItemBackup = {
  arquivo: '/dados/backups/a.kxbk',
  nome: 'a.kxbk',
  local: 'extra',
  criadoEm: new Date(Date.now() - 3_600_000).toISOString(),
  motivo: 'manual',
  tamanho: 3_400_000,
  loja: 'Contábil Aurora',
  computador: 'SALA-1',
  app: '1.0.0',
  chaveId: 'k1',
};

function situacao(mudar: Partial<SituacaoBackup> = {}): SituacaoBackup {
  return situacaoBackup({ backups: [backup], ...mudar });
}

function programa(perfil: string, roteiros: Record<string, Roteiro> = {}) {
  return instalarProgramaFalso({
    gestao_situacao: () => ({ nome: 'Ana', perfil }),
    backup_situacao: () => situacao(),
    ...roteiros,
  });
}

describe('seção de backup', () => {
  it.each(['operador', 'fiscal'])('o perfil %s não vê a seção nem lê o backup', async (perfil) => {
    const falso = programa(perfil);
    await montar(<SecaoBackup aoSessaoPerdida={vi.fn()} />);
    expect(talvezPorTestid('secao-backup')).toBeNull();
    expect(falso.de('backup_situacao')).toHaveLength(0);
  });

  it('o coordenador não vê chave, nuvem nem restaurar; o sócio vê', async () => {
    programa('gerente');
    await montar(<SecaoBackup aoSessaoPerdida={vi.fn()} />);
    const secao = porTestid('secao-backup');
    expect(talvezPorTestid('backup-caixa-chave')).toBeNull();
    expect(botoesPorNome('Restaurar', secao)).toHaveLength(0);
    expect(texto(porTestid('backup-lista'))).toContain('Manual · 3,2 MB · pasta extra · SALA-1');
    expect(texto(secao)).toContain('Backups (1)');
  });

  it('demonstração: só o cabeçalho, botão desligado e a frase', async () => {
    programa('dono', { backup_situacao: () => situacao({ disponivel: false, backups: [] }) });
    await montar(<SecaoBackup aoSessaoPerdida={vi.fn()} />);
    expect((porTestid('backup-agora') as HTMLButtonElement).disabled).toBe(true);
    expect(texto(porTestid('secao-backup'))).toContain(
      'No modo demonstração do programa não há backup.',
    );
    expect(talvezPorTestid('backup-saude')).toBeNull();
  });

  it('salvar manda a pasta aparada ou null e recarrega o formulário', async () => {
    const falso = programa('gerente', {
      backup_configurar: (args) =>
        situacao({
          ativo: args.ativo as boolean,
          intervaloHoras: args.intervaloHoras as number,
          pastaExtra: args.pastaExtra as string | null,
        }),
    });
    await montar(<SecaoBackup aoSessaoPerdida={vi.fn()} />);
    await clicar(porTestid('backup-ativo'));
    await digitar(porTestid('backup-intervalo'), '12');
    await digitar(porTestid('backup-pasta-extra'), '   ');
    await enviar(porTestid('backup-salvar'));
    await digitar(porTestid('backup-pasta-extra'), '  /mnt/pen  ');
    await enviar(porTestid('backup-salvar'));
    expect(falso.de('backup_configurar')).toEqual([
      { ativo: false, intervaloHoras: 12, pastaExtra: null },
      { ativo: false, intervaloHoras: 12, pastaExtra: '/mnt/pen' },
    ]);
    expect((porTestid('backup-pasta-extra') as HTMLInputElement).value).toBe('/mnt/pen');
    expect(texto(porTestid('backup-mensagem'))).toBe('Configuração do backup salva.');
  });

  it('uma recusa fica na linha de mensagem e o formulário guarda o digitado', async () => {
    programa('gerente', {
      backup_configurar: () => {
        throw 'Informe a pasta completa, por exemplo /media/backup/Quorvel.';
      },
    });
    await montar(<SecaoBackup aoSessaoPerdida={vi.fn()} />);
    await digitar(porTestid('backup-pasta-extra'), 'pen');
    await enviar(porTestid('backup-salvar'));
    expect(texto(porTestid('backup-mensagem'))).toBe(
      'Informe a pasta completa, por exemplo /media/backup/Quorvel.',
    );
    expect((porTestid('backup-pasta-extra') as HTMLInputElement).value).toBe('pen');
  });

  it('fazer backup agora trava o botão enquanto roda', async () => {
    const resposta = adiada<SituacaoBackup>();
    programa('gerente', { backup_fazer_agora: () => resposta.promessa });
    await montar(<SecaoBackup aoSessaoPerdida={vi.fn()} />);
    await clicar(porTestid('backup-agora'));
    expect(texto(porTestid('backup-agora'))).toBe('Fazendo backup…');
    expect((porTestid('backup-agora') as HTMLButtonElement).disabled).toBe(true);
    resposta.resolver(situacao({ backups: [backup, { ...backup, arquivo: '/b/2.kxbk' }] }));
    await clicar(document.body);
    expect(texto(porTestid('backup-mensagem'))).toBe('Backup feito e conferido.');
    expect(texto(porTestid('secao-backup'))).toContain('Backups (2)');
  });

  it('chave de recuperação: senha errada esvazia o campo; a chave aparece e a caixa perde o aviso', async () => {
    let vezes = 0;
    const falso = programa('dono', {
      backup_chave_recuperacao: () => {
        vezes += 1;
        if (vezes === 1) throw 'Usuário ou senha incorretos.';
        return { chave: 'ABCD-EFGH', id: 'k1' };
      },
    });
    await montar(<SecaoBackup aoSessaoPerdida={vi.fn()} />);
    expect(texto(porTestid('backup-caixa-chave'))).toContain('Anote a chave de recuperação');
    await clicar(porTestid('backup-ver-chave'));
    await digitar(porTestid('chave-senha'), 'errada');
    await enviar(porTestid('chave-mostrar'));
    expect(texto(porTestid('chave-erro'))).toBe('Usuário ou senha incorretos.');
    expect((porTestid('chave-senha') as HTMLInputElement).value).toBe('');
    await digitar(porTestid('chave-senha'), 'certa');
    await enviar(porTestid('chave-mostrar'));
    expect(falso.de('backup_chave_recuperacao')).toEqual([{ senha: 'errada' }, { senha: 'certa' }]);
    expect(texto(porTestid('chave-recuperacao'))).toBe('ABCD-EFGH');
    expect(talvezPorTestid('chave-erro')).toBeNull();
    expect(talvezPorTestid('chave-mostrar')).toBeNull();
    await clicar(botaoPorNome('Já anotei'));
    expect(talvezPorTestid('dialogo-chave')).toBeNull();
    expect(texto(porTestid('backup-caixa-chave'))).toContain(
      'A chave de recuperação já foi anotada.',
    );
  });

  it.each([
    ['mesma chave', 'k1', null, null],
    ['outra chave, digitada com espaços', 'k2', '  ABCD-EFGH  ', 'ABCD-EFGH'],
    ['outra chave, só espaços', 'k2', '   ', null],
  ])('restaurar (%s)', async (_caso, chaveId, digitada, enviada) => {
    const falso = programa('dono', {
      backup_situacao: () => situacao({ backups: [{ ...backup, chaveId }] }),
      backup_restaurar: () => null,
    });
    await montar(<SecaoBackup aoSessaoPerdida={vi.fn()} />);
    await clicar(botoesPorNome('Restaurar', porTestid('backup-lista'))[0]!);
    const dialogo = porTestid('dialogo-restaurar');
    expect(texto(dialogo)).toContain('(Contábil Aurora, SALA-1)');
    if (digitada === null) expect(talvezPorTestid('restaurar-chave')).toBeNull();
    else await digitar(porTestid('restaurar-chave'), digitada);
    await digitar(porTestid('restaurar-senha'), 'senha');
    await enviar(porTestid('restaurar-confirmar'));
    expect(falso.de('backup_restaurar')).toEqual([
      { arquivo: backup.arquivo, chaveRecuperacao: enviada, senha: 'senha' },
    ]);
    expect(talvezPorTestid('dialogo-restaurar')).toBeNull();
    expect(texto(porTestid('backup-mensagem'))).toBe(
      'Restauração preparada. O programa vai reiniciar com os dados do backup.',
    );
  });

  it('restaurar com senha errada: a chave digitada fica, a senha some, o botão trava enquanto roda', async () => {
    const resposta = adiada<null>();
    programa('dono', {
      backup_situacao: () => situacao({ backups: [{ ...backup, chaveId: 'k2' }] }),
      backup_restaurar: () => resposta.promessa,
    });
    await montar(<SecaoBackup aoSessaoPerdida={vi.fn()} />);
    await clicar(botoesPorNome('Restaurar', porTestid('backup-lista'))[0]!);
    await digitar(porTestid('restaurar-chave'), 'ABCD');
    await digitar(porTestid('restaurar-senha'), 'errada');
    await enviar(porTestid('restaurar-confirmar'));
    expect((porTestid('restaurar-confirmar') as HTMLButtonElement).disabled).toBe(true);
    resposta.rejeitar('Usuário ou senha incorretos.');
    await clicar(document.body);
    expect(texto(porTestid('restaurar-erro'))).toBe('Usuário ou senha incorretos.');
    expect((porTestid('restaurar-senha') as HTMLInputElement).value).toBe('');
    expect((porTestid('restaurar-chave') as HTMLInputElement).value).toBe('ABCD');
  });

  it('sessão perdida ao abrir ou no diálogo devolve à entrada', async () => {
    const aoSessaoPerdida = vi.fn();
    programa('dono', {
      backup_chave_recuperacao: () => {
        throw 'Sua sessão expirou. Entre de novo.';
      },
    });
    await montar(<SecaoBackup aoSessaoPerdida={aoSessaoPerdida} />);
    await clicar(porTestid('backup-ver-chave'));
    await enviar(porTestid('chave-mostrar'));
    expect(aoSessaoPerdida).toHaveBeenCalledTimes(1);

    const outra = vi.fn();
    programa('dono', {
      backup_situacao: () => {
        throw 'Sua sessão expirou. Entre de novo.';
      },
    });
    await montar(<SecaoBackup aoSessaoPerdida={outra} />);
    expect(outra).toHaveBeenCalledTimes(1);
  });

  it('numa estação da rede: a linha da estação, sem formulário nem bloco da nuvem', async () => {
    const aoSessaoPerdida = vi.fn();
    programa('dono', {
      backup_situacao: () => {
        throw 'Este computador é uma estação da rede: faça isso no servidor do escritório (os dados ficam lá).';
      },
    });
    await montar(<SecaoBackup aoSessaoPerdida={aoSessaoPerdida} />);
    expect(texto(porTestid('backup-estacao'))).toBe(
      'Este computador é uma estação da rede: o backup do escritório é feito no servidor.',
    );
    expect((porTestid('backup-agora') as HTMLButtonElement).disabled).toBe(true);
    expect(talvezPorTestid('bloco-nuvem')).toBeNull();
    expect(talvezPorTestid('backup-salvar')).toBeNull();
    expect(aoSessaoPerdida).not.toHaveBeenCalled();
  });

  it('o exemplo da pasta extra é um caminho do Linux', async () => {
    programa('gerente');
    await montar(<SecaoBackup aoSessaoPerdida={vi.fn()} />);
    expect(porTestid('backup-pasta-extra').getAttribute('placeholder')).toBe(
      'ex.: /media/backup/Quorvel',
    );
  });
});
