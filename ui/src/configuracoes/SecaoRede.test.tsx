import { describe, expect, it, vi } from 'vitest';

import type { SituacaoRede } from '../api/rede';
import { passarTempo } from '../teste/exemplosDeTeste';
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
import { instalarProgramaFalso, type Roteiro } from '../teste/programaFalso';
import { ESPERA_RECARREGAR_MS, SecaoRede } from './SecaoRede';

function situacao(mudar: Partial<SituacaoRede> = {}): SituacaoRede {
  return {
    papel: 'sozinho',
    porta: 47800,
    computador: 'SALA-1',
    minhaImpressao: null,
    enderecoLocal: null,
    servidor: null,
    estacoes: [],
    codigo: null,
    ...mudar,
  };
}

const servidor = situacao({
  papel: 'servidor',
  minhaImpressao: 'AAAA-BBBB-CCCC-DDDD',
  enderecoLocal: '192.168.0.10:47800',
  codigo: { codigo: '123456', segundos: 599, tentativas: 5 },
  estacoes: [
    {
      id: 'e1',
      nome: 'Caixa 1',
      impressao: '1111-1111-1111-1111',
      ultimoIp: '192.168.0.21',
      ultimoContato: new Date().toISOString(),
      removidaEm: null,
    },
    {
      id: 'e2',
      nome: 'Balcão',
      impressao: '2222-2222-2222-2222',
      ultimoIp: null,
      ultimoContato: null,
      removidaEm: '2026-12-01T10:00:00Z',
    },
  ],
});

function programa(roteiros: Record<string, Roteiro> = {}, perfil = 'dono') {
  return instalarProgramaFalso({
    gestao_situacao: () => ({ nome: 'Ana', perfil }),
    rede_situacao: () => situacao(),
    rede_firewall: () => ({ regra: true, perfilRede: null }),
    ...roteiros,
  });
}

describe('seção da rede do escritório', () => {
  it('o analista não vê a seção', async () => {
    const falso = programa({}, 'fiscal');
    await montar(<SecaoRede aoSessaoPerdida={vi.fn()} />);
    expect(talvezPorTestid('secao-rede')).toBeNull();
    expect(falso.de('rede_situacao')).toHaveLength(0);
  });

  it('sozinho: porta só com números, parear só com endereço e 6 números', async () => {
    programa();
    await montar(<SecaoRede aoSessaoPerdida={vi.fn()} />);
    await digitar(porTestid('rede-porta'), '4a78001');
    expect((porTestid('rede-porta') as HTMLInputElement).value).toBe('47800');
    const parear = porTestid('rede-parear') as HTMLButtonElement;
    await digitar(porTestid('rede-codigo'), '12345');
    await digitar(porTestid('rede-endereco'), '192.168.0.10');
    expect(parear.disabled).toBe(true);
    await digitar(porTestid('rede-codigo'), '123456');
    expect(parear.disabled).toBe(false);
    await digitar(porTestid('rede-endereco'), '   ');
    expect(parear.disabled).toBe(true);
  });

  it('procurar: versão diferente avisa e o clique preenche o endereço', async () => {
    programa({
      rede_procurar: () => [
        { loja: '', computador: 'SERVIDOR', endereco: '192.168.0.10:47800', versao: 2 },
      ],
    });
    await montar(<SecaoRede aoSessaoPerdida={vi.fn()} />);
    await clicar(porTestid('rede-procurar'));
    const achado = porTestid('rede-achado');
    expect(texto(achado)).toBe(
      'Servidor do escritório · SERVIDOR · 192.168.0.10:47800Versão diferente: atualize os dois computadores.',
    );
    await clicar(achado);
    expect((porTestid('rede-endereco') as HTMLInputElement).value).toBe('192.168.0.10:47800');
  });

  it('parear: a mensagem, o código apagado e a recarga 3 s depois', async () => {
    const recarregar = vi.fn();
    const falso = programa({ rede_parear: () => situacao() });
    await montar(<SecaoRede aoSessaoPerdida={vi.fn()} recarregar={recarregar} />);
    const adiar = vi.spyOn(window, 'setTimeout');
    await digitar(porTestid('rede-endereco'), ' 192.168.0.10 ');
    await digitar(porTestid('rede-codigo'), '123456');
    await enviar(porTestid('rede-parear'));
    expect(falso.de('rede_parear')).toEqual([{ endereco: ' 192.168.0.10 ', codigo: '123456' }]);
    expect(texto(porTestid('rede-mensagem'))).toBe(
      'Estação pareada com o servidor. O programa vai recarregar: entre com um usuário do servidor.',
    );
    expect((porTestid('rede-codigo') as HTMLInputElement).value).toBe('');
    expect(adiar).toHaveBeenCalledWith(recarregar, ESPERA_RECARREGAR_MS);
    adiar.mockRestore();
  });

  it('servidor: estações, código, remover com pergunta e desligar travado', async () => {
    const falso = programa({
      rede_situacao: () => servidor,
      rede_remover_estacao: () => ({
        ...servidor,
        estacoes: servidor.estacoes.map((e) => ({ ...e, removidaEm: '2026-12-17T10:00:00Z' })),
      }),
    });
    await montar(<SecaoRede aoSessaoPerdida={vi.fn()} />);
    const secao = porTestid('secao-rede');
    expect(texto(secao)).toContain('Estações pareadas (1)');
    expect(texto(secao)).toContain(
      'Digite este código na estação. Vale por 9:59 e para uma estação só (5 tentativas).',
    );
    expect(texto(porTestid('rede-endereco-local'))).toBe(
      'Endereço para as estações: 192.168.0.10:47800 · chave AAAA-BBBB-CCCC-DDDD',
    );
    const linhas = document.querySelectorAll('[data-testid="rede-estacao"]');
    expect(texto(linhas[0]!)).toContain('ligado');
    expect(texto(linhas[1]!)).toContain('sem IP · chave 2222-2222-2222-2222 · último contato nunca');
    expect(texto(linhas[1]!)).toContain('removido');
    const desligar = porTestid('rede-desligar-servidor') as HTMLButtonElement;
    expect(desligar.disabled).toBe(true);
    expect(desligar.title).toBe('Remova as estações antes');

    await clicar(botaoPorNome('Remover Caixa 1'));
    expect(texto(linhas[0]!)).toContain('Remover Caixa 1? Ele não entra mais até parear de novo.');
    await clicar(botaoPorNome('Voltar'));
    expect(falso.de('rede_remover_estacao')).toHaveLength(0);
    await clicar(botaoPorNome('Remover Caixa 1'));
    await clicar(botoesPorNome('Remover', linhas[0]!)[0]!);
    expect(falso.de('rede_remover_estacao')).toEqual([{ id: 'e1' }]);
    expect(texto(porTestid('rede-mensagem'))).toBe('Caixa 1 removido.');
    expect((porTestid('rede-desligar-servidor') as HTMLButtonElement).disabled).toBe(false);
  });

  it.each([
    [{ regra: true, perfilRede: 'pública' }, true, false],
    [{ regra: false, perfilRede: 'domínio' }, false, true],
    [{ regra: true, perfilRede: null }, false, false],
  ])('firewall %j: aviso de rede pública %s, botão %s', async (estado, publica, botao) => {
    programa({ rede_situacao: () => servidor, rede_firewall: () => estado });
    await montar(<SecaoRede aoSessaoPerdida={vi.fn()} />);
    const bloco = texto(porTestid('rede-firewall'));
    expect(bloco.includes('está marcada como Pública')).toBe(publica);
    expect(botoesPorNome('Liberar no firewall')).toHaveLength(botao ? 1 : 0);
  });

  it('estação: sem ligação mostra o aviso e os pendentes; relê a cada 5 s', async () => {
    const falso = programa({
      rede_situacao: () =>
        situacao({
          papel: 'caixa',
          servidor: {
            endereco: '192.168.0.10:47800',
            nome: 'Contábil Silva',
            impressao: 'A1B2-C3D4-E5F6-0718',
            conectado: false,
            aviso: 'O servidor não respondeu. Confira se ele está ligado e na mesma rede.',
            pendentes: 3,
            ultimaSinc: null,
          },
        }),
    });
    vi.useFakeTimers({ toFake: ['setInterval', 'clearInterval'] });
    await montar(<SecaoRede aoSessaoPerdida={vi.fn()} />);
    expect(texto(porTestid('rede-ligacao'))).toBe(
      'Sem ligação com o servidor' +
        '192.168.0.10:47800 · chave do servidor A1B2-C3D4-E5F6-0718' +
        'O servidor não respondeu. Confira se ele está ligado e na mesma rede.' +
        'A estação continua mostrando os dados; o que ficar pendente vai quando a ligação voltar.' +
        '3 registro(s) esperando envio · última sincronização nunca',
    );
    await passarTempo(5000);
    expect(falso.de('rede_situacao')).toHaveLength(2);
  });

  // Where the program runs on Linux, nothing of the section names Windows.
  it.each<[string, Roteiro, Roteiro, string[]]>([
    [
      'sozinho',
      () => situacao(),
      () => ({ regra: true, perfilRede: null }),
      [
        'Use um computador que fica sempre ligado (normalmente o da gerência). Se o firewall estiver ligado, libere o Quorvel nele depois de ligar o servidor: o sistema pede a senha de administrador.',
      ],
    ],
    [
      'servidor liberado',
      () => servidor,
      () => ({ regra: true, perfilRede: 'pública' }),
      [
        'O servidor liga junto com a sessão. Ao fechar a janela, ele continua funcionando no ícone ao lado do relógio (para desligar de vez: clique com o botão direito no ícone › Sair).',
        'Firewall: liberado para o Quorvel na porta do servidor.',
        'as estações não conseguem se ligar. No firewall do sistema, ponha a rede do escritório numa zona privada (home, work ou internal) e escolha Privada.',
      ],
    ],
    [
      'servidor sem a regra',
      () => servidor,
      () => ({ regra: false, perfilRede: null }),
      [
        'Falta liberar o Quorvel no firewall deste computador (a porta do servidor). O sistema vai pedir a senha de administrador uma vez.',
      ],
    ],
  ])('textos do Linux: %s', async (_caso, rede, firewall, frases) => {
    programa({ rede_situacao: rede, rede_firewall: firewall });
    await montar(<SecaoRede aoSessaoPerdida={vi.fn()} />);
    const tudo = texto(porTestid('secao-rede'));
    for (const frase of frases) expect(tudo).toContain(frase);
    expect(tudo).not.toContain('Windows');
    expect(tudo).not.toContain('Administrador');
  });

  it('liberar no firewall no Linux: a mensagem não fala de redes privadas', async () => {
    programa({
      rede_situacao: () => servidor,
      rede_firewall: () => ({ regra: false, perfilRede: null }),
      rede_liberar_firewall: () => ({ regra: true, perfilRede: null }),
    });
    await montar(<SecaoRede aoSessaoPerdida={vi.fn()} />);
    await clicar(botaoPorNome('Liberar no firewall'));
    expect(texto(porTestid('secao-rede'))).toContain('Firewall liberado para o Quorvel.');
  });
});
