import { beforeEach, describe, expect, it } from 'vitest';

import { acessosPadrao } from '../acessos';
import type { Perfil, Sessao } from '../tipos';
import { adiada, instalarProgramaFalso, type Roteiro } from '../teste/programaFalso';
import {
  clicar,
  digitar,
  enviar,
  montar,
  porTestid,
  talvezPorTestid,
  texto,
} from '../teste/montar';
import { Principal } from './Principal';

const loja = { nome: 'Contábil Aurora', razao_social: null, cnpj: null, telefone: null, cep: null };
const info = { versao: '1.0.0', demonstracao: false };

function sessao(perfil: Perfil, nome = 'Ana Souza'): Sessao {
  return { nome, perfil, acessos: acessosPadrao(perfil) };
}

// The program of an office already installed, with someone (or nobody) signed in.
function escritorio(gestao: Sessao | null, extra: Record<string, Roteiro> = {}) {
  return instalarProgramaFalso({
    obter_loja: () => loja,
    info_app: () => info,
    gestao_situacao: () => {
      if (!gestao) throw 'Entre com seu usuário e senha.';
      return gestao;
    },
    instalacao_precisa_dono: () => false,
    auditoria_conferir: () => null,
    selo_situacao: () => null,
    usuarios_listar: () => [],
    sessao_tempo: () => 0,
    ...extra,
  });
}

function rotulosDaBarra(): string[] {
  const nav = porTestid('barra-lateral').querySelector('nav')!;
  return [...nav.children].map((filho) =>
    filho.tagName === 'BUTTON' ? texto(filho) : `# ${texto(filho)}`,
  );
}

beforeEach(() => {
  window.history.replaceState(null, '', '/');
  document.title = '';
});

describe('abertura', () => {
  it('mostra "Abrindo o Quorvel…" até as quatro respostas chegarem', async () => {
    const loja_ = adiada();
    const programa = escritorio(null, { obter_loja: () => loja_.promessa });
    const caixa = await montar(<Principal />);
    expect(texto(caixa)).toBe('Abrindo o Quorvel…');
    const pedidos = programa.chamadas.filter((c) => !c.comando.startsWith('plugin:'));
    expect(pedidos.map((c) => c.comando).sort()).toEqual([
      'gestao_situacao',
      'info_app',
      'instalacao_precisa_dono',
      'obter_loja',
    ]);
    loja_.resolver(loja);
    await clicar(document.body);
    expect(talvezPorTestid('entrada')).not.toBeNull();
  });

  it('sem ninguém na gerência vai para a entrada, com o nome do escritório', async () => {
    escritorio(null);
    await montar(<Principal />);
    expect(texto(porTestid('entrada-escritorio'))).toBe('Contábil Aurora');
    expect(talvezPorTestid('tela-erro')).toBeNull();
    expect(document.title).toBe('Contábil Aurora — Quorvel');
  });

  it.each([
    ['Sua sessão expirou. Entre de novo.'],
    [null],
  ])('a situação %j também quer dizer ninguém na gerência', async (resposta) => {
    escritorio(null, {
      gestao_situacao: () => {
        if (resposta) throw resposta;
        return null;
      },
    });
    await montar(<Principal />);
    expect(talvezPorTestid('entrada')).not.toBeNull();
  });

  it('uma recusa que não é de sessão perdida mostra a tela de erro', async () => {
    escritorio(null, {
      gestao_situacao: () => {
        throw 'A sessão ficou indisponível. Entre de novo.';
      },
    });
    await montar(<Principal />);
    expect(texto(porTestid('tela-erro'))).toContain('A sessão ficou indisponível. Entre de novo.');
    expect(texto(porTestid('tela-erro'))).toContain(
      'Feche e abra o programa. Se continuar, chame o suporte:',
    );
  });

  it('uma falha que não é texto usa a frase da abertura', async () => {
    escritorio(null, {
      info_app: () => {
        throw new Error('ponte caiu');
      },
    });
    await montar(<Principal />);
    expect(texto(porTestid('tela-erro'))).toContain('Não foi possível abrir os dados do escritório.');
  });

  it('com alguém na gerência abre a moldura no painel', async () => {
    escritorio(sessao('dono'));
    await montar(<Principal />);
    expect(porTestid('area-da-tela').dataset.tela).toBe('painel');
    expect(texto(porTestid('usuario-atual'))).toBe('Ana Souza');
  });
});

describe('instalação', () => {
  it('num computador novo cria o escritório e o sócio e entra na moldura', async () => {
    const criado = { ...loja, nome: 'Contábil Aurora' };
    const programa = instalarProgramaFalso({
      obter_loja: () => null,
      info_app: () => info,
      gestao_situacao: () => {
        throw 'Entre com seu usuário e senha.';
      },
      instalacao_precisa_dono: () => true,
      configurar_nome_loja: () => criado,
      instalacao_criar_dono: () => sessao('dono', 'Beatriz Lima'),
      auditoria_conferir: () => null,
      selo_situacao: () => null,
    });
    await montar(<Principal />);
    expect(porTestid('instalacao').dataset.passo).toBe('1');
    expect(document.title).toBe('Quorvel');

    await digitar(porTestid('instalacao-nome-escritorio'), '  Contábil   Aurora ');
    expect(texto(porTestid('previa-nome'))).toBe('Contábil Aurora');
    await enviar(porTestid('instalacao-continuar'));
    expect(programa.de('configurar_nome_loja')).toEqual([{ nome: '  Contábil   Aurora ' }]);
    expect(porTestid('instalacao').dataset.passo).toBe('2');
    expect(document.title).toBe('Contábil Aurora — Quorvel');
    expect(texto(porTestid('etapa-1'))).toContain('✓');
    expect(porTestid('etapa-2').getAttribute('aria-current')).toBe('step');

    await digitar(porTestid('instalacao-nome-socio'), 'Beatriz Lima');
    await digitar(porTestid('instalacao-login'), 'Beatriz');
    await digitar(porTestid('instalacao-senha'), 'segredo1');
    await digitar(porTestid('instalacao-repetir'), 'segredo1');
    await clicar(porTestid('instalacao-contrato'));
    await enviar(porTestid('instalacao-criar'));
    expect(programa.de('instalacao_criar_dono')).toEqual([
      { nome: 'Beatriz Lima', login: 'Beatriz', senha: 'segredo1', eula: '1.2' },
    ]);
    expect(porTestid('area-da-tela').dataset.tela).toBe('painel');
    expect(texto(porTestid('usuario-atual'))).toBe('Beatriz Lima');
  });

  it('com escritório e sem usuários começa no passo 2', async () => {
    escritorio(null, { instalacao_precisa_dono: () => true });
    await montar(<Principal />);
    expect(porTestid('instalacao').dataset.passo).toBe('2');
  });

  it('se já há usuários, o passo 1 leva à entrada', async () => {
    escritorio(null, { obter_loja: () => null, configurar_nome_loja: () => loja });
    await montar(<Principal />);
    await digitar(porTestid('instalacao-nome-escritorio'), 'Contábil Aurora');
    await enviar(porTestid('instalacao-continuar'));
    expect(talvezPorTestid('entrada')).not.toBeNull();
  });
});

describe('barra lateral e telas', () => {
  it('o analista vê só as suas entradas, e Honorários do endereço vira o painel', async () => {
    window.history.replaceState(null, '', '/?tela=honorarios');
    escritorio(sessao('fiscal'));
    await montar(<Principal />);
    expect(rotulosDaBarra()).toEqual([
      'Painel do dia',
      'Clientes',
      'Obrigações',
      'Tarefas',
      '# Reforma tributária',
      'Simulador',
      '# Rotina',
      'Notas fiscais',
      'Documentos e mensagens',
      '# Escritório',
      'Configurações',
    ]);
    expect(porTestid('area-da-tela').dataset.tela).toBe('painel');
    expect(porTestid('menu-painel').getAttribute('aria-current')).toBe('page');
  });

  it('o assistente não vê Reforma tributária nem Honorários', async () => {
    escritorio(sessao('operador'));
    await montar(<Principal />);
    expect(rotulosDaBarra()).not.toContain('# Reforma tributária');
    expect(rotulosDaBarra()).not.toContain('Honorários');
  });

  it('um clique muda a tela', async () => {
    escritorio(sessao('gerente'));
    await montar(<Principal />);
    await clicar(porTestid('menu-honorarios'));
    expect(porTestid('area-da-tela').dataset.tela).toBe('honorarios');
    expect(texto(porTestid('tela-honorarios').querySelector('h1'))).toBe('Honorários');
    expect(porTestid('menu-honorarios').getAttribute('aria-current')).toBe('page');
  });

  it('Sair volta para a entrada na hora, sem esperar a resposta', async () => {
    const nunca = adiada();
    const programa = escritorio(sessao('dono'), { gestao_sair: () => nunca.promessa });
    await montar(<Principal />);
    await clicar(porTestid('botao-sair'));
    expect(programa.de('gestao_sair')).toHaveLength(1);
    expect(talvezPorTestid('entrada')).not.toBeNull();
  });

  it('a sessão perdida numa tela volta à entrada, e a tela volta depois de entrar', async () => {
    window.history.replaceState(null, '', '/?tela=configuracoes');
    const programa = escritorio(sessao('dono'), {
      alterar_nome_escritorio: () => {
        throw 'Sua sessão expirou. Entre de novo.';
      },
      gestao_entrar: () => sessao('dono'),
    });
    await montar(<Principal />);
    await digitar(porTestid('escritorio-nome'), 'Outro Nome');
    await enviar(porTestid('escritorio-salvar'));
    expect(talvezPorTestid('entrada')).not.toBeNull();

    await digitar(porTestid('entrada-usuario'), 'ana');
    await digitar(porTestid('entrada-senha'), 'segredo1');
    await enviar(porTestid('entrada-entrar'));
    expect(programa.de('gestao_entrar')).toEqual([{ login: 'ana', senha: 'segredo1' }]);
    expect(porTestid('area-da-tela').dataset.tela).toBe('configuracoes');
  });

  // After signing out or a lost session, only the same person finds his screen again; anybody
  // else starts at the day's dashboard.
  it.each([
    { caso: 'Sair, e entra outra pessoa', pelaBarra: true, quem: 'Bruno Lima', tela: 'painel' },
    {
      caso: 'Sair, e entra a mesma pessoa',
      pelaBarra: true,
      quem: 'Ana Souza',
      tela: 'configuracoes',
    },
    { caso: 'sessão perdida, e entra outra', pelaBarra: false, quem: 'Bruno Lima', tela: 'painel' },
    {
      caso: 'sessão perdida, e entra a mesma',
      pelaBarra: false,
      quem: 'Ana Souza',
      tela: 'configuracoes',
    },
  ])('em Configurações, $caso: abre $tela', async ({ pelaBarra, quem, tela }) => {
    window.history.replaceState(null, '', '/?tela=configuracoes');
    escritorio(sessao('dono'), {
      alterar_nome_escritorio: () => {
        throw 'Sua sessão expirou. Entre de novo.';
      },
      gestao_entrar: () => sessao('gerente', quem),
    });
    await montar(<Principal />);
    expect(porTestid('area-da-tela').dataset.tela).toBe('configuracoes');
    if (pelaBarra) {
      await clicar(porTestid('botao-sair'));
    } else {
      await digitar(porTestid('escritorio-nome'), 'Outro Nome');
      await enviar(porTestid('escritorio-salvar'));
    }
    await digitar(porTestid('entrada-usuario'), 'bruno');
    await digitar(porTestid('entrada-senha'), 'segredo1');
    await enviar(porTestid('entrada-entrar'));
    expect(porTestid('area-da-tela').dataset.tela).toBe(tela);
  });

  it('cada tela abre do seu começo, qualquer que fosse a rolagem da anterior', async () => {
    escritorio(sessao('dono'));
    await montar(<Principal />);
    porTestid('area-da-tela').scrollTop = 51;
    expect(porTestid('area-da-tela').scrollTop).toBe(51);
    await clicar(porTestid('menu-configuracoes'));
    expect(porTestid('area-da-tela').dataset.tela).toBe('configuracoes');
    expect(porTestid('area-da-tela').scrollTop).toBe(0);
  });

  it('a dica de Sair é da página e sai com o botão', async () => {
    escritorio(sessao('dono'));
    await montar(<Principal />);
    const botao = porTestid('botao-sair');
    // The web view's own tooltip (a title) would stay on the sign-in screen after the click.
    expect(botao.hasAttribute('title')).toBe(false);
    expect(texto(porTestid('dica-sair'))).toBe('Sair');
    await clicar(botao);
    expect(talvezPorTestid('dica-sair')).toBeNull();
  });

  it('quem entra depois sem a permissão da tela vai para o painel', async () => {
    window.history.replaceState(null, '', '/?tela=clientes');
    escritorio(null, {
      gestao_entrar: () => ({ nome: 'Caio', perfil: 'operador', acessos: ['acessar_gerencia'] }),
    });
    await montar(<Principal />);
    await digitar(porTestid('entrada-usuario'), 'caio');
    await digitar(porTestid('entrada-senha'), '1234');
    await enviar(porTestid('entrada-entrar'));
    expect(porTestid('area-da-tela').dataset.tela).toBe('painel');
  });

  it('trocar o nome do escritório troca o título da janela', async () => {
    window.history.replaceState(null, '', '/?tela=configuracoes');
    const programa = escritorio(sessao('gerente'), {
      alterar_nome_escritorio: (args) => ({ ...loja, nome: String(args.nome).trim() }),
    });
    await montar(<Principal />);
    await digitar(porTestid('escritorio-nome'), 'Aurora Contabilidade');
    await enviar(porTestid('escritorio-salvar'));
    expect(document.title).toBe('Aurora Contabilidade — Quorvel');
    expect(programa.de('plugin:window|set_title').at(-1)).toEqual({
      titulo: 'Aurora Contabilidade — Quorvel',
    });
    expect(texto(porTestid('barra-escritorio'))).toBe('Aurora Contabilidade');
  });
});

describe('alerta de auditoria e selo', () => {
  it('aparece para o sócio com as mensagens na ordem', async () => {
    escritorio(sessao('dono'), {
      auditoria_conferir: () => 42,
      selo_situacao: () => ({ violados: 2, refeito: false }),
    });
    await montar(<Principal />);
    const alerta = porTestid('alerta-integridade');
    expect(alerta.getAttribute('role')).toBe('alert');
    expect(texto(alerta)).toMatch(
      /^Atenção: O registro de auditoria nº 42 foi apagado ou alterado por fora do programa\. 2 usuários foram alterados por fora do programa e não podem entrar\. Faça um backup e fale com a Telmaris:/,
    );
  });

  it('uma conferência recusada não conta, e sem nada a dizer não há barra', async () => {
    escritorio(sessao('gerente'), {
      auditoria_conferir: () => {
        throw 'Erro ao ler ou gravar no banco de dados.';
      },
      selo_situacao: () => ({ violados: 0, refeito: false }),
    });
    await montar(<Principal />);
    expect(talvezPorTestid('alerta-integridade')).toBeNull();
  });

  it.each(['fiscal', 'operador'] as Perfil[])('%s nunca vê a barra nem faz as conferências', async (perfil) => {
    const programa = escritorio(sessao(perfil), { auditoria_conferir: () => 1 });
    await montar(<Principal />);
    expect(talvezPorTestid('alerta-integridade')).toBeNull();
    expect(programa.de('auditoria_conferir')).toHaveLength(0);
    expect(programa.de('selo_situacao')).toHaveLength(0);
  });

  it('confere de novo a cada entrada', async () => {
    const programa = escritorio(sessao('dono'), { gestao_entrar: () => sessao('dono') });
    await montar(<Principal />);
    await clicar(porTestid('botao-sair'));
    await digitar(porTestid('entrada-usuario'), 'ana');
    await digitar(porTestid('entrada-senha'), 'segredo1');
    await enviar(porTestid('entrada-entrar'));
    expect(programa.de('auditoria_conferir')).toHaveLength(2);
  });
});
