import { describe, expect, it, vi } from 'vitest';

import { acessosPadrao } from '../acessos';
import type { UsuarioListado } from '../api/usuarios';
import { adiada, instalarProgramaFalso, type Roteiro } from '../teste/programaFalso';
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
import type { Perfil, Sessao } from '../tipos';
import { SecaoEquipe } from './SecaoEquipe';

let proximoId = 1;
function usuario(login: string, perfil: Perfil, extra: Partial<UsuarioListado> = {}): UsuarioListado {
  return {
    id: proximoId++,
    login,
    nome: login[0].toUpperCase() + login.slice(1),
    perfil,
    ativo: true,
    bloqueado: false,
    acessos: acessosPadrao(perfil),
    personalizado: false,
    ...extra,
  };
}

const equipe = [
  usuario('dora', 'dono'),
  usuario('gil', 'gerente'),
  usuario('gina', 'gerente'),
  usuario('fabio', 'fiscal', {
    personalizado: true,
    acessos: [...acessosPadrao('fiscal'), 'configurar_rede'],
  }),
  usuario('otto', 'operador', { bloqueado: true }),
  usuario('olga', 'operador', { ativo: false }),
];

function programaDe(sessao: Sessao, extra: Record<string, Roteiro> = {}) {
  return instalarProgramaFalso({
    gestao_situacao: () => sessao,
    usuarios_listar: () => equipe,
    sessao_tempo: () => 30,
    ...extra,
  });
}

const gil: Sessao = { nome: 'Gil', perfil: 'gerente', acessos: acessosPadrao('gerente') };
const dora: Sessao = { nome: 'Dora', perfil: 'dono', acessos: acessosPadrao('dono') };

function linha(login: string) {
  return porTestid(`equipe-usuario-${login}`);
}

describe('quem vê a seção', () => {
  it.each(['operador', 'fiscal'] as Perfil[])('%s não vê a seção, mesmo com gerenciar_usuarios', async (perfil) => {
    const programa = programaDe({ nome: 'X', perfil, acessos: [...acessosPadrao(perfil), 'gerenciar_usuarios'] });
    await montar(<SecaoEquipe aoSessaoPerdida={vi.fn()} />);
    expect(talvezPorTestid('secao-equipe')).toBeNull();
    expect(programa.de('usuarios_listar')).toHaveLength(0);
  });

  it('um coordenador sem gerenciar_usuarios vê a seção com a lista recusada', async () => {
    programaDe(
      { nome: 'Gil', perfil: 'gerente', acessos: ['ver_clientes', 'acessar_gerencia'] },
      {
        usuarios_listar: () => {
          throw 'Seu usuário não tem permissão para esta ação.';
        },
      },
    );
    await montar(<SecaoEquipe aoSessaoPerdida={vi.fn()} />);
    expect(texto(porTestid('equipe-mensagem'))).toBe('Seu usuário não tem permissão para esta ação.');
    expect(porTestid('equipe-lista').children).toHaveLength(0);
  });

  it('a situação com sessão perdida devolve à entrada', async () => {
    const aoSessaoPerdida = vi.fn();
    instalarProgramaFalso({
      gestao_situacao: () => {
        throw 'Sua sessão expirou. Entre de novo.';
      },
    });
    await montar(<SecaoEquipe aoSessaoPerdida={aoSessaoPerdida} />);
    expect(aoSessaoPerdida).toHaveBeenCalledTimes(1);
    expect(talvezPorTestid('secao-equipe')).toBeNull();
  });
});

describe('lista do coordenador', () => {
  it('mostra Senha e Editar só onde ele pode, e a sua própria Senha', async () => {
    programaDe(gil);
    await montar(<SecaoEquipe aoSessaoPerdida={vi.fn()} />);
    const botoes = (login: string) =>
      [...linha(login).querySelectorAll('button')].map((b) => b.getAttribute('aria-label'));
    expect(botoes('dora')).toEqual([]);
    expect(botoes('gina')).toEqual([]);
    expect(botoes('gil')).toEqual(['Senha de gil']);
    expect(botoes('fabio')).toEqual(['Senha de fabio', 'Editar fabio']);
    expect(botoes('otto')).toEqual(['Senha de otto', 'Editar otto']);
    expect(texto(linha('gil'))).toContain('Gil (você)');
    expect(texto(linha('fabio'))).toContain('fabio · Analista · acessos escolhidos');
    expect(texto(linha('otto'))).toContain('bloqueado por senha errada');
    expect(texto(linha('olga'))).toContain('desativado');
    expect(texto(porTestid('secao-equipe'))).toContain(
      'Coordenadores e sócios só podem ser cadastrados ou alterados pelo sócio.',
    );
    // The session time is the partner's alone.
    expect(talvezPorTestid('equipe-tempo-sessao')).toBeNull();
  });

  it('ao editar um analista com um acesso que ele não tem, a caixa vem marcada e travada e vai junto', async () => {
    const gilSemRede: Sessao = {
      ...gil,
      acessos: acessosPadrao('gerente').filter((c) => c !== 'configurar_rede'),
    };
    const programa = programaDe(gilSemRede, {
      usuarios_alterar: () => {
        throw 'Você só pode dar acessos que o seu usuário também tem.';
      },
    });
    await montar(<SecaoEquipe aoSessaoPerdida={vi.fn()} />);
    await clicar(botaoPorNome('Editar fabio'));
    const rede = porTestid('acesso-configurar_rede') as HTMLInputElement;
    expect(rede.checked).toBe(true);
    expect(rede.disabled).toBe(true);
    const perfis = [...(porTestid('usuario-perfil') as HTMLSelectElement).options].map((o) => o.text);
    expect(perfis).toEqual(['Assistente', 'Analista']);

    await enviar(porTestid('usuario-enviar'));
    const [chamada] = programa.de('usuarios_alterar');
    expect(chamada.id).toBe(equipe[3].id);
    expect((chamada.alteracao as { permissoes: string[] }).permissoes).toContain('configurar_rede');
    // The form stays open with the refusal.
    expect(texto(porTestid('equipe-mensagem-formulario'))).toBe(
      'Você só pode dar acessos que o seu usuário também tem.',
    );
    expect(talvezPorTestid('formulario-usuario')).not.toBeNull();
  });
});

describe('formulário', () => {
  it('cadastra com o padrão do perfil como null e lê a lista de novo', async () => {
    const programa = programaDe(dora, { usuarios_criar: () => 99 });
    await montar(<SecaoEquipe aoSessaoPerdida={vi.fn()} />);
    await clicar(porTestid('equipe-novo'));
    expect(texto(porTestid('formulario-usuario'))).toContain('Novo usuário');
    expect((porTestid('usuario-perfil') as HTMLSelectElement).value).toBe('operador');

    await digitar(porTestid('usuario-login'), ' Recepcao.Dois ');
    await digitar(porTestid('usuario-nome'), 'Recepção');
    await digitar(porTestid('usuario-perfil'), 'fiscal');
    // Changing the profile brings its default marks.
    expect((porTestid('acesso-importar_notas') as HTMLInputElement).checked).toBe(true);
    expect(texto(porTestid('formulario-usuario'))).toContain('Mínimo de 4 caracteres.');
    await digitar(porTestid('usuario-senha'), '123');
    await digitar(porTestid('usuario-repetir'), '124');
    await enviar(porTestid('usuario-enviar'));
    expect(texto(porTestid('equipe-mensagem-formulario'))).toBe('As senhas não conferem.');
    expect(programa.de('usuarios_criar')).toHaveLength(0);

    await digitar(porTestid('usuario-repetir'), '123');
    await enviar(porTestid('usuario-enviar'));
    expect(programa.de('usuarios_criar')).toEqual([
      {
        usuario: {
          login: ' Recepcao.Dois ',
          nome: 'Recepção',
          perfil: 'fiscal',
          senha: '123',
          permissoes: null,
        },
      },
    ]);
    expect(talvezPorTestid('formulario-usuario')).toBeNull();
    expect(texto(porTestid('equipe-mensagem'))).toBe('Usuário recepcao.dois cadastrado.');
    expect(programa.de('usuarios_listar')).toHaveLength(2);
  });

  it('uma marca a mais grava a lista escolhida', async () => {
    const programa = programaDe(dora, { usuarios_criar: () => 5 });
    await montar(<SecaoEquipe aoSessaoPerdida={vi.fn()} />);
    await clicar(porTestid('equipe-novo'));
    await digitar(porTestid('usuario-login'), 'ana');
    await clicar(porTestid('acesso-ver_honorarios'));
    await digitar(porTestid('usuario-senha'), '1234');
    await digitar(porTestid('usuario-repetir'), '1234');
    await enviar(porTestid('usuario-enviar'));
    const permissoes = (programa.de('usuarios_criar')[0].usuario as { permissoes: string[] }).permissoes;
    expect(permissoes).toContain('ver_honorarios');
    expect(permissoes).not.toContain('acessar_gerencia');
    expect(permissoes).toHaveLength(9);
  });

  it('o sócio no formulário tem tudo marcado e travado', async () => {
    programaDe(dora);
    await montar(<SecaoEquipe aoSessaoPerdida={vi.fn()} />);
    await clicar(botaoPorNome('Editar dora'));
    expect(texto(porTestid('usuario-acessos'))).toContain('O sócio tem acesso a tudo.');
    const caixas = [...porTestid('usuario-acessos').querySelectorAll('input')];
    expect(caixas).toHaveLength(23);
    expect(caixas.every((c) => c.checked && c.disabled)).toBe(true);
  });

  it('redefine a senha e diz para avisar a pessoa', async () => {
    const programa = programaDe(gil, { usuarios_redefinir_senha: () => null });
    await montar(<SecaoEquipe aoSessaoPerdida={vi.fn()} />);
    await clicar(botaoPorNome('Senha de otto'));
    expect(texto(porTestid('formulario-usuario'))).toContain('Nova senha para otto');
    await digitar(porTestid('usuario-senha'), 'nova1');
    await digitar(porTestid('usuario-repetir'), 'nova1');
    await enviar(porTestid('usuario-enviar'));
    expect(programa.de('usuarios_redefinir_senha')).toEqual([{ id: equipe[4].id, senha: 'nova1' }]);
    expect(texto(porTestid('equipe-mensagem'))).toBe('Senha de otto redefinida. Avise a pessoa.');
  });

  it('edita e desativa, com a mensagem de atualizado', async () => {
    const programa = programaDe(dora, { usuarios_alterar: () => null });
    await montar(<SecaoEquipe aoSessaoPerdida={vi.fn()} />);
    await clicar(botaoPorNome('Editar otto'));
    await clicar(porTestid('usuario-ativo'));
    await digitar(porTestid('usuario-nome'), 'Otto Lima');
    await enviar(porTestid('usuario-enviar'));
    expect(programa.de('usuarios_alterar')).toEqual([
      {
        id: equipe[4].id,
        alteracao: { nome: 'Otto Lima', perfil: 'operador', ativo: false, permissoes: null },
      },
    ]);
    expect(texto(porTestid('equipe-mensagem'))).toBe('Usuário otto atualizado.');
  });

  it('uma recusa de sessão perdida também devolve à entrada', async () => {
    const aoSessaoPerdida = vi.fn();
    programaDe(dora, {
      usuarios_redefinir_senha: () => {
        throw 'Entre com seu usuário e senha.';
      },
    });
    await montar(<SecaoEquipe aoSessaoPerdida={aoSessaoPerdida} />);
    await clicar(botaoPorNome('Senha de gil'));
    await digitar(porTestid('usuario-senha'), 'segredo');
    await digitar(porTestid('usuario-repetir'), 'segredo');
    await enviar(porTestid('usuario-enviar'));
    expect(aoSessaoPerdida).toHaveBeenCalledTimes(1);
  });

  it('Voltar fecha sem gravar', async () => {
    const programa = programaDe(dora);
    await montar(<SecaoEquipe aoSessaoPerdida={vi.fn()} />);
    await clicar(porTestid('equipe-novo'));
    await clicar(porTestid('usuario-voltar'));
    expect(talvezPorTestid('formulario-usuario')).toBeNull();
    expect(programa.chamadas.map((c) => c.comando)).not.toContain('usuarios_criar');
  });
});

describe('tempo de sessão', () => {
  it('o sócio escolhe Nunca e vê a mensagem', async () => {
    const programa = programaDe(dora, { sessao_definir_tempo: () => null });
    await montar(<SecaoEquipe aoSessaoPerdida={vi.fn()} />);
    const escolha = porTestid('equipe-tempo-sessao') as HTMLSelectElement;
    expect(escolha.value).toBe('30');
    expect([...escolha.options].map((o) => o.text)).toEqual([
      'Nunca (fica aberta até alguém clicar em Sair)',
      'Depois de 15 minutos sem uso',
      'Depois de 30 minutos sem uso',
      'Depois de 1 hora sem uso',
      'Depois de 2 horas sem uso',
    ]);
    await digitar(escolha, '0');
    expect(programa.de('sessao_definir_tempo')).toEqual([{ minutos: 0 }]);
    expect(texto(porTestid('equipe-mensagem'))).toBe('A sessão não fecha mais sozinha.');
    await digitar(escolha, '60');
    expect(texto(porTestid('equipe-mensagem'))).toBe('A sessão fecha depois de 60 minutos sem uso.');
  });

  it('uma recusa deixa o valor anterior', async () => {
    programaDe(dora, {
      sessao_definir_tempo: () => {
        throw 'Só o sócio muda o tempo de sessão.';
      },
    });
    await montar(<SecaoEquipe aoSessaoPerdida={vi.fn()} />);
    const escolha = porTestid('equipe-tempo-sessao') as HTMLSelectElement;
    await digitar(escolha, '15');
    expect(escolha.value).toBe('30');
    expect(texto(porTestid('equipe-mensagem'))).toBe('Só o sócio muda o tempo de sessão.');
  });

  it('um tempo gravado fora das opções aparece como é', async () => {
    programaDe(dora, { sessao_tempo: () => 45 });
    await montar(<SecaoEquipe aoSessaoPerdida={vi.fn()} />);
    const escolha = porTestid('equipe-tempo-sessao') as HTMLSelectElement;
    expect(escolha.selectedOptions[0].text).toBe('Depois de 45 minutos sem uso');
  });
});

describe('respostas atrasadas', () => {
  it('a lista velha que chega depois da nova é ignorada', async () => {
    const velha = adiada<UsuarioListado[]>();
    let vez = 0;
    const programa = programaDe(dora, {
      usuarios_listar: () => (vez++ === 0 ? velha.promessa : [usuario('nova', 'operador')]),
      usuarios_criar: () => 7,
    });
    await montar(<SecaoEquipe aoSessaoPerdida={vi.fn()} />);
    await clicar(porTestid('equipe-novo'));
    await digitar(porTestid('usuario-login'), 'nova');
    await digitar(porTestid('usuario-senha'), '1234');
    await digitar(porTestid('usuario-repetir'), '1234');
    await enviar(porTestid('usuario-enviar'));
    expect(programa.de('usuarios_listar')).toHaveLength(2);
    expect(talvezPorTestid('equipe-usuario-nova')).not.toBeNull();

    velha.resolver(equipe);
    await clicar(document.body);
    expect(talvezPorTestid('equipe-usuario-dora')).toBeNull();
    expect(botoesPorNome('Editar nova')).toHaveLength(1);
  });
});
