// The office's first run and its team, in a real browser against the real program on a fresh
// data folder: the two set-up steps, signing out and in, each profile's sidebar, the staff
// section, the session time, renaming the office and the alert after the data folder was
// changed behind the program's back. The tests run in order on the same office.

import assert from 'node:assert/strict';
import { execFileSync } from 'node:child_process';
import path from 'node:path';
import { after, before, describe, it } from 'node:test';

import type { Browser, Page } from 'playwright-core';

import {
  abrir,
  abrirNavegador,
  aguardar,
  chamadasDe,
  chamarPelaPagina,
  entrar,
  irPara,
  paginasDoTeste,
  sair,
  semChamadasPendentes,
  texto,
  textos,
  valorPelaPagina,
} from './navegador.ts';
import { iniciarPrograma, type Programa } from './programa.ts';

const ESCRITORIO = 'Contábil Silva';
const SOCIO = { nome: 'Ana Paula Silva', login: 'ana.paula', senha: 'segredo1' };
const ANALISTA = { nome: 'Bruno Lima', login: 'bruno.lima', senha: '1234', novaSenha: 'nova1' };
const ASSISTENTE = { nome: 'Carla Souza', login: 'carla.souza', senha: '4321' };

const dicaDaSenha = (minimo: number) =>
  `Mínimo de ${minimo} caracteres. Redefinir a senha também desbloqueia o usuário.`;

// The sidebar as the user reads it: group headings and entries, in order.
async function barraLateral(pagina: Page): Promise<string[]> {
  return textos(pagina.locator('nav[aria-label="Telas"] > *'));
}

const entradasDoSocio = [
  'Painel do dia',
  'Clientes',
  'Obrigações',
  'Tarefas',
  'Reforma tributária',
  'Simulador',
  'Rotina',
  'Notas fiscais',
  'Documentos e mensagens',
  'Honorários',
  'Escritório',
  'Configurações',
];
const entradasDoAnalista = entradasDoSocio.filter((e) => e !== 'Honorários');
const entradasDoAssistente = entradasDoAnalista.filter(
  (e) => e !== 'Reforma tributária' && e !== 'Simulador',
);

// The codes whose boxes are ticked in the user form.
async function marcados(pagina: Page): Promise<string[]> {
  return pagina
    .getByTestId('usuario-acessos')
    .locator('input[type="checkbox"]:checked')
    .evaluateAll((caixas) =>
      caixas.map((c) => (c.getAttribute('data-testid') ?? '').replace(/^acesso-/, '')),
    );
}

// The user row as listed by the program.
interface UsuarioListado {
  id: number;
  login: string;
  nome: string;
  perfil: string;
  ativo: boolean;
  personalizado: boolean;
  acessos: string[];
}

async function usuarioListado(pagina: Page, login: string): Promise<UsuarioListado | undefined> {
  const usuarios = await valorPelaPagina<UsuarioListado[]>(pagina, 'usuarios_listar');
  return usuarios.find((u) => u.login === login);
}

// sqlite3 on the office database, as somebody outside the program would use it.
function sqlite(programa: Programa, sql: string): string {
  const banco = path.join(programa.pastaDados!, 'loja.db');
  return execFileSync('sqlite3', ['-cmd', '.timeout 10000', banco, sql], {
    encoding: 'utf8',
  }).trim();
}

describe('instalação, entrada e equipe num escritório novo', () => {
  let navegador: Browser;
  let programa: Programa;

  before(async () => {
    [programa, navegador] = await Promise.all([iniciarPrograma(), abrirNavegador()]);
  });

  after(async () => {
    await navegador?.close();
    await programa?.encerrar();
  });

  const paginas = paginasDoTeste(() => ({ navegador, programa }));
  const pagina = paginas.nova;
  const fecharPagina = paginas.fechar;

  it('os dois passos da instalação criam o escritório e o sócio e levam à moldura', async () => {
    const { pagina: p, chamadas } = await pagina();
    await p.getByText('Como seu escritório se chama?').waitFor();
    assert.equal(await p.getByTestId('instalacao').getAttribute('data-passo'), '1');
    assert.equal(await p.title(), 'Quorvel');

    // The name checks run before anything is sent.
    const nome = p.getByTestId('instalacao-nome-escritorio');
    const continuar = p.getByTestId('instalacao-continuar');
    await nome.fill('E'.repeat(41));
    await continuar.click();
    await p.getByText('O nome do escritório pode ter no máximo 40 caracteres.').waitFor();
    await nome.fill('   ');
    await continuar.click();
    await p.getByText('Digite o nome do escritório.').waitFor();
    assert.deepEqual(chamadasDe(chamadas, 'configurar_nome_loja'), []);

    // The preview follows the name with its blanks collapsed; the back end collapses them too.
    await nome.fill('  Contábil   Silva ');
    assert.equal(await texto(p.getByTestId('previa-nome')), ESCRITORIO);
    await continuar.click();
    await p.getByText('Crie o usuário do sócio').waitFor();
    assert.equal(await p.getByTestId('instalacao').getAttribute('data-passo'), '2');
    assert.equal(await p.title(), `${ESCRITORIO} — Quorvel`);
    assert.equal(await texto(p.getByTestId('etapa-1').locator('span').first()), '✓');
    assert.equal(await p.getByTestId('etapa-2').getAttribute('aria-current'), 'step');

    // Step 2: the password length first, then the repetition, then the agreement.
    await p.getByTestId('instalacao-nome-socio').fill(SOCIO.nome);
    await p.getByTestId('instalacao-login').fill(SOCIO.login);
    const senha = p.getByTestId('instalacao-senha');
    const repetir = p.getByTestId('instalacao-repetir');
    const criar = p.getByTestId('instalacao-criar');
    const erro = p.getByTestId('instalacao-erro');
    await senha.fill('12345');
    await repetir.fill('12345');
    await criar.click();
    assert.equal(await texto(erro), 'A senha do sócio precisa ter pelo menos 6 caracteres.');
    await senha.fill(SOCIO.senha);
    await repetir.fill('segredo2');
    await criar.click();
    assert.equal(await texto(erro), 'As duas senhas não são iguais.');
    await repetir.fill(SOCIO.senha);
    await criar.click();
    assert.equal(await texto(erro), 'Para continuar, leia e aceite o contrato de licença.');
    assert.deepEqual(chamadasDe(chamadas, 'instalacao_criar_dono'), []);

    // The agreement can be read before it is accepted.
    await p.getByTestId('instalacao-ler-contrato').click();
    const contrato = p.getByRole('dialog', { name: 'Contrato de licença' });
    await contrato.waitFor();
    await contrato.getByRole('button', { name: 'Fechar' }).click();
    await contrato.waitFor({ state: 'detached' });

    await p.getByTestId('instalacao-contrato').check();
    await criar.click();
    await p.getByTestId('moldura').waitFor();
    const [pedido] = chamadasDe(chamadas, 'instalacao_criar_dono');
    assert.deepEqual(pedido.args, { ...SOCIO, eula: '1.2' });

    // Signed in as the partner, on the day's dashboard, with every entry of the sidebar.
    assert.equal(await texto(p.getByTestId('usuario-atual')), SOCIO.nome);
    assert.equal(await texto(p.getByTestId('barra-escritorio')), ESCRITORIO);
    assert.equal(await p.getByTestId('area-da-tela').getAttribute('data-tela'), 'painel');
    assert.match(
      await texto(p.getByTestId('painel-saudacao')),
      /^(Bom dia|Boa tarde|Boa noite), Ana$/,
    );
    assert.deepEqual(await barraLateral(p), entradasDoSocio);
    assert.equal(await p.getByTestId('menu-painel').getAttribute('aria-current'), 'page');
    assert.equal(await p.getByTestId('pilula-demonstracao').count(), 0);

    // The program keeps the session: opening the page again lands in the frame.
    await abrir(p, programa);
    await p.getByTestId('moldura').waitFor();
    await fecharPagina();
  });

  it('sair volta à entrada; a senha errada é recusada; a certa volta à mesma tela', async () => {
    const { pagina: p } = await pagina();
    await irPara(p, 'clientes');
    await sair(p);
    assert.equal(await texto(p.getByTestId('entrada-escritorio')), ESCRITORIO);
    await p.getByRole('heading', { name: 'Entrar' }).waitFor();
    assert.deepEqual(await chamarPelaPagina(p, 'gestao_situacao'), {
      erro: 'Entre com seu usuário e senha.',
    });

    // Opening the page with nobody signed in shows the sign-in screen, not the error screen.
    await abrir(p, programa);
    await p.getByTestId('entrada').waitFor();
    assert.equal(await p.getByTestId('tela-erro').count(), 0);

    await p.getByTestId('entrada-usuario').fill(SOCIO.login);
    await p.getByTestId('entrada-senha').fill('errada1');
    await p.getByTestId('entrada-entrar').click();
    assert.equal(await texto(p.getByTestId('entrada-erro')), 'Usuário ou senha incorretos.');
    assert.equal(await p.getByTestId('entrada-senha').inputValue(), '');
    assert.equal(await p.getByTestId('entrada-usuario').inputValue(), SOCIO.login);

    await entrar(p, SOCIO.login, SOCIO.senha);
    assert.equal(await texto(p.getByTestId('usuario-atual')), SOCIO.nome);
    await fecharPagina();

    // Signing out from the clients screen and in again shows the clients screen.
    const segunda = await pagina();
    await irPara(segunda.pagina, 'clientes');
    await sair(segunda.pagina);
    await entrar(segunda.pagina, SOCIO.login, SOCIO.senha);
    assert.equal(
      await segunda.pagina.getByTestId('area-da-tela').getAttribute('data-tela'),
      'clientes',
    );

    // The session ends behind the page's back: the next refusal of a screen brings the sign-in
    // screen, and signing in again shows the same screen.
    const p2 = segunda.pagina;
    assert.deepEqual(await programa.chamar('gestao_sair'), { ok: null });
    await p2.getByTestId('clientes-filtro-situacao').selectOption({ label: 'Inativos' });
    await p2.getByTestId('entrada').waitFor();
    await entrar(p2, SOCIO.login, SOCIO.senha);
    assert.equal(await p2.getByTestId('area-da-tela').getAttribute('data-tela'), 'clientes');
    await fecharPagina();
  });

  it('a seção da equipe cadastra, altera e redefine a senha com a grade de acessos', async () => {
    const { pagina: p, chamadas } = await pagina();
    await irPara(p, 'configuracoes');
    const secao = p.getByTestId('secao-equipe');
    await secao.getByRole('heading', { name: 'Equipe e acessos' }).waitFor();
    const linhaDoSocio = p.getByTestId(`equipe-usuario-${SOCIO.login}`);
    await linhaDoSocio.waitFor();
    assert.equal(await texto(linhaDoSocio.locator('p').first()), `${SOCIO.nome} (você)`);
    assert.equal(await texto(linhaDoSocio.locator('p').nth(1)), `${SOCIO.login} · Sócio`);

    const dialogo = p.getByRole('dialog', { name: 'Usuário' });
    const mensagemDoDialogo = p.getByTestId('equipe-mensagem-formulario');
    const mensagem = p.getByTestId('equipe-mensagem');

    // A new user starts as an assistant with the assistant's defaults.
    await p.getByTestId('equipe-novo').click();
    await dialogo.getByRole('heading', { name: 'Novo usuário' }).waitFor();
    assert.equal(await p.getByTestId('usuario-perfil').inputValue(), 'operador');
    await dialogo
      .getByText('Consulta clientes, prazos e notas; cria e conclui as próprias tarefas.')
      .waitFor();
    const padraoDoAssistente = [
      'ver_clientes',
      'ver_obrigacoes',
      'baixar_obrigacoes',
      'ver_tarefas',
      'criar_tarefas',
      'ver_notas',
      'ver_atendimento',
      'registrar_atendimento',
    ];
    assert.deepEqual((await marcados(p)).sort(), [...padraoDoAssistente].sort());
    await dialogo.getByText(dicaDaSenha(4)).waitFor();

    // Choosing the analyst profile replaces the ticks by the analyst's defaults.
    await p.getByTestId('usuario-login').fill('Bruno.Lima');
    await p.getByTestId('usuario-nome').fill(ANALISTA.nome);
    await p.getByTestId('usuario-perfil').selectOption({ label: 'Analista' });
    await dialogo
      .getByText('Tudo do assistente e cadastra clientes, importa notas e faz a conferência.')
      .waitFor();
    const padraoDoAnalista = [
      ...padraoDoAssistente,
      'cadastrar_clientes',
      'gerar_obrigacoes',
      'simular_reforma',
      'importar_notas',
      'conferir_notas',
      'gerenciar_tarefas',
      'capturar_notas',
    ];
    assert.deepEqual((await marcados(p)).sort(), [...padraoDoAnalista].sort());

    // Different passwords are caught before anything is sent.
    await p.getByTestId('usuario-senha').fill(ANALISTA.senha);
    await p.getByTestId('usuario-repetir').fill('9999');
    await p.getByTestId('usuario-enviar').click();
    assert.equal(await texto(mensagemDoDialogo), 'As senhas não conferem.');
    assert.deepEqual(chamadasDe(chamadas, 'usuarios_criar'), []);

    await p.getByTestId('usuario-repetir').fill(ANALISTA.senha);
    await p.getByTestId('usuario-enviar').click();
    await dialogo.waitFor({ state: 'detached' });
    assert.equal(await texto(mensagem), `Usuário ${ANALISTA.login} cadastrado.`);
    // Sent as typed; ticks equal to the profile's defaults go as no list of his own.
    assert.deepEqual(chamadasDe(chamadas, 'usuarios_criar')[0].args, {
      usuario: {
        login: 'Bruno.Lima',
        nome: ANALISTA.nome,
        perfil: 'fiscal',
        senha: ANALISTA.senha,
        permissoes: null,
      },
    });
    const linhaDoAnalista = p.getByTestId(`equipe-usuario-${ANALISTA.login}`);
    await linhaDoAnalista.waitFor();
    assert.equal(await texto(linhaDoAnalista.locator('p').nth(1)), `${ANALISTA.login} · Analista`);

    // An assistant with a too short password: the back end's sentence, and the form stays.
    await p.getByTestId('equipe-novo').click();
    await p.getByTestId('usuario-login').fill(ASSISTENTE.login);
    await p.getByTestId('usuario-nome').fill(ASSISTENTE.nome);
    await p.getByTestId('usuario-senha').fill('123');
    await p.getByTestId('usuario-repetir').fill('123');
    await p.getByTestId('usuario-enviar').click();
    await mensagemDoDialogo.waitFor();
    assert.equal(
      await texto(mensagemDoDialogo),
      'A senha de operador precisa ter de 4 a 64 caracteres.',
    );
    await p.getByTestId('usuario-senha').fill(ASSISTENTE.senha);
    await p.getByTestId('usuario-repetir').fill(ASSISTENTE.senha);
    await p.getByTestId('usuario-enviar').click();
    await dialogo.waitFor({ state: 'detached' });
    assert.equal(await texto(mensagem), `Usuário ${ASSISTENTE.login} cadastrado.`);

    // Editing: a permission beyond the profile's defaults makes a list of his own.
    const linhaDaAssistente = p.getByTestId(`equipe-usuario-${ASSISTENTE.login}`);
    await linhaDaAssistente.getByRole('button', { name: `Editar ${ASSISTENTE.login}` }).click();
    await dialogo.getByRole('heading', { name: `Editar ${ASSISTENTE.login}` }).waitFor();
    assert.equal(await p.getByTestId('usuario-nome').inputValue(), ASSISTENTE.nome);
    assert.equal(await p.getByTestId('usuario-ativo').isChecked(), true);
    assert.equal(await p.getByTestId('usuario-login').count(), 0);
    assert.equal(await p.getByTestId('usuario-senha').count(), 0);
    await p.getByTestId('usuario-nome').fill('Carla Souza Reis');
    await p.getByTestId('acesso-cadastrar_clientes').check();
    await p.getByTestId('usuario-enviar').click();
    await dialogo.waitFor({ state: 'detached' });
    assert.equal(await texto(mensagem), `Usuário ${ASSISTENTE.login} atualizado.`);
    await aguardar(
      async () => (await texto(linhaDaAssistente)).includes('acessos escolhidos'),
      'a linha mostra os acessos escolhidos',
    );
    assert.equal(
      await texto(linhaDaAssistente.locator('p').nth(1)),
      `${ASSISTENTE.login} · Assistente · acessos escolhidos`,
    );
    let gravado = await usuarioListado(p, ASSISTENTE.login);
    assert.equal(gravado?.nome, 'Carla Souza Reis');
    assert.equal(gravado?.personalizado, true);
    assert.ok(gravado?.acessos.includes('cadastrar_clientes'));

    // Unticking it again gives back exactly the defaults: no list of her own any more.
    await linhaDaAssistente.getByRole('button', { name: `Editar ${ASSISTENTE.login}` }).click();
    assert.equal(await p.getByTestId('acesso-cadastrar_clientes').isChecked(), true);
    await p.getByTestId('usuario-nome').fill(ASSISTENTE.nome);
    await p.getByTestId('acesso-cadastrar_clientes').uncheck();
    await p.getByTestId('usuario-enviar').click();
    await dialogo.waitFor({ state: 'detached' });
    await aguardar(
      async () => !(await texto(linhaDaAssistente)).includes('acessos escolhidos'),
      'a linha deixa de mostrar os acessos escolhidos',
    );
    gravado = await usuarioListado(p, ASSISTENTE.login);
    assert.equal(gravado?.personalizado, false);
    assert.equal(gravado?.nome, ASSISTENTE.nome);

    // A coordinator needs 6 characters; deactivating him dims the row with its pill.
    await p.getByTestId('equipe-novo').click();
    await p.getByTestId('usuario-login').fill('diego.rocha');
    await p.getByTestId('usuario-nome').fill('Diego Rocha');
    await p.getByTestId('usuario-perfil').selectOption('gerente');
    await dialogo.getByText(dicaDaSenha(6)).waitFor();
    assert.equal((await marcados(p)).length, 23);
    await p.getByTestId('usuario-senha').fill('coord123');
    await p.getByTestId('usuario-repetir').fill('coord123');
    await p.getByTestId('usuario-enviar').click();
    await dialogo.waitFor({ state: 'detached' });
    const linhaDoCoordenador = p.getByTestId('equipe-usuario-diego.rocha');
    await linhaDoCoordenador.getByRole('button', { name: 'Editar diego.rocha' }).click();
    await p.getByTestId('usuario-ativo').uncheck();
    await p.getByTestId('usuario-enviar').click();
    await dialogo.waitFor({ state: 'detached' });
    await linhaDoCoordenador.getByText('desativado').waitFor();

    // A new password for the analyst.
    await linhaDoAnalista.getByRole('button', { name: `Senha de ${ANALISTA.login}` }).click();
    await dialogo.getByRole('heading', { name: `Nova senha para ${ANALISTA.login}` }).waitFor();
    assert.equal(await p.getByTestId('usuario-perfil').count(), 0);
    await dialogo.getByText(dicaDaSenha(4)).waitFor();
    await p.getByTestId('usuario-senha').fill(ANALISTA.novaSenha);
    await p.getByTestId('usuario-repetir').fill(ANALISTA.novaSenha);
    await p.getByTestId('usuario-enviar').click();
    await dialogo.waitFor({ state: 'detached' });
    assert.equal(await texto(mensagem), `Senha de ${ANALISTA.login} redefinida. Avise a pessoa.`);

    // The list as the program keeps it: active first, then by profile.
    const logins = await p
      .getByTestId('equipe-lista')
      .locator('li')
      .evaluateAll((linhas) =>
        linhas.map((l) => (l.getAttribute('data-testid') ?? '').replace(/^equipe-usuario-/, '')),
      );
    assert.deepEqual(logins, [SOCIO.login, ANALISTA.login, ASSISTENTE.login, 'diego.rocha']);
    await fecharPagina();
  });

  it('o analista e a assistente veem só as entradas do seu perfil', async () => {
    const { pagina: p, chamadas } = await pagina();
    await sair(p);

    await entrar(p, ANALISTA.login, ANALISTA.novaSenha);
    assert.equal(await texto(p.getByTestId('usuario-atual')), ANALISTA.nome);
    assert.deepEqual(await barraLateral(p), entradasDoAnalista);
    // The settings: the office name locked with its note, no staff section.
    const perguntasAntes = chamadasDe(chamadas, 'gestao_situacao').length;
    await irPara(p, 'configuracoes');
    assert.equal(await p.getByTestId('escritorio-nome').isDisabled(), true);
    await p.getByText('Só o sócio ou o coordenador pode trocar o nome.').waitFor();
    assert.equal(await p.getByTestId('escritorio-salvar').count(), 0);
    // The section asks who is signed in and then stays away.
    await aguardar(
      () =>
        chamadasDe(chamadas, 'gestao_situacao')
          .slice(perguntasAntes)
          .some((c) => c.respondida),
      'a seção pergunta quem entrou',
    );
    await semChamadasPendentes(p, chamadas);
    assert.equal(await p.getByTestId('secao-equipe').count(), 0);
    await sair(p);

    await entrar(p, ASSISTENTE.login, ASSISTENTE.senha);
    assert.deepEqual(await barraLateral(p), entradasDoAssistente);
    // A screen she may not see, asked in the address, gives the dashboard.
    await abrir(p, programa, '?tela=honorarios');
    await p.getByTestId('moldura').waitFor();
    assert.equal(await p.getByTestId('area-da-tela').getAttribute('data-tela'), 'painel');
    await sair(p);

    // The deactivated coordinator cannot sign in.
    await p.getByTestId('entrada-usuario').fill('diego.rocha');
    await p.getByTestId('entrada-senha').fill('coord123');
    await p.getByTestId('entrada-entrar').click();
    await p.getByTestId('entrada-erro').waitFor();
    assert.equal(await p.getByTestId('moldura').count(), 0);

    await entrar(p, SOCIO.login, SOCIO.senha);
    await fecharPagina();
  });

  it('o tempo da sessão e o novo nome do escritório, que muda o título da janela', async () => {
    const { pagina: p, chamadas } = await pagina();
    await irPara(p, 'configuracoes');
    const tempo = p.getByTestId('equipe-tempo-sessao');
    await tempo.waitFor();
    assert.deepEqual(await textos(tempo.locator('option')), [
      'Nunca (fica aberta até alguém clicar em Sair)',
      'Depois de 15 minutos sem uso',
      'Depois de 30 minutos sem uso',
      'Depois de 1 hora sem uso',
      'Depois de 2 horas sem uso',
    ]);
    await p
      .getByText(
        'Com "Nunca", lembre a equipe de clicar em Sair ao deixar o caixa: quem chegar usa o programa com o usuário que ficou aberto.',
      )
      .waitFor();
    const mensagem = p.getByTestId('equipe-mensagem');

    await tempo.selectOption('0');
    await mensagem.getByText('A sessão não fecha mais sozinha.').waitFor();
    assert.deepEqual(await chamarPelaPagina(p, 'sessao_tempo'), { ok: 0 });
    await tempo.selectOption('15');
    await mensagem.getByText('A sessão fecha depois de 15 minutos sem uso.').waitFor();
    assert.deepEqual(await chamarPelaPagina(p, 'sessao_tempo'), { ok: 15 });

    // The office name: blanks around the current name change nothing; too long is caught here.
    const nome = p.getByTestId('escritorio-nome');
    const salvarNome = p.getByTestId('escritorio-salvar');
    assert.equal(await nome.inputValue(), ESCRITORIO);
    assert.equal(await salvarNome.isDisabled(), true);
    await nome.fill(`  Contábil    Silva  `);
    assert.equal(await salvarNome.isDisabled(), true);
    await nome.fill('N'.repeat(41));
    await salvarNome.click();
    assert.equal(
      await texto(p.getByTestId('escritorio-mensagem')),
      'O nome do escritório pode ter no máximo 40 caracteres.',
    );
    assert.deepEqual(chamadasDe(chamadas, 'alterar_nome_escritorio'), []);

    await nome.fill('Contábil  Silva & Filhos');
    await salvarNome.click();
    await p.getByText('Nome alterado. Ele já aparece em todas as telas.').waitFor();
    assert.equal(await nome.inputValue(), 'Contábil Silva & Filhos');
    assert.equal(await p.title(), 'Contábil Silva & Filhos — Quorvel');
    assert.equal(await texto(p.getByTestId('barra-escritorio')), 'Contábil Silva & Filhos');

    // Both stay: the sign-in screen, a new page and the settings show them.
    await sair(p);
    assert.equal(await texto(p.getByTestId('entrada-escritorio')), 'Contábil Silva & Filhos');
    await abrir(p, programa, '?tela=configuracoes');
    assert.equal(await p.title(), 'Contábil Silva & Filhos — Quorvel');
    await entrar(p, SOCIO.login, SOCIO.senha);
    assert.equal(await p.getByTestId('area-da-tela').getAttribute('data-tela'), 'configuracoes');
    await p.getByTestId('equipe-tempo-sessao').waitFor();
    assert.equal(await p.getByTestId('equipe-tempo-sessao').inputValue(), '15');
    await fecharPagina();
  });

  it('o alerta aparece para o sócio depois de um registro de auditoria adulterado', async () => {
    const { pagina: p, chamadas } = await pagina();
    // An intact chain: the frame's two checks answer and no bar is shown.
    await aguardar(
      () =>
        chamadasDe(chamadas, 'auditoria_conferir').length === 1 &&
        chamadasDe(chamadas, 'selo_situacao').length === 1,
      'a moldura confere a auditoria e o selo',
    );
    await semChamadasPendentes(p, chamadas);
    assert.deepEqual(await chamarPelaPagina(p, 'auditoria_conferir'), { ok: null });
    assert.equal(await p.getByTestId('alerta-integridade').count(), 0);
    await fecharPagina();

    // Somebody changes an audit row with sqlite3, removing the guard first.
    const id = Number(sqlite(programa, 'SELECT min(id) FROM auditoria;'));
    assert.ok(id > 0, 'há registros de auditoria');
    sqlite(
      programa,
      'DROP TRIGGER auditoria_sem_update; ' +
        `UPDATE auditoria SET detalhe = '{"adulterado":true}' WHERE id = ${id};`,
    );

    const { pagina: q, chamadas: chamadasDeQ } = await pagina();
    const numero = (await texto(q.getByText(/^Suporte: /))).replace(/^Suporte: /, '');
    const alerta = q.getByTestId('alerta-integridade');
    await alerta.waitFor();
    assert.equal(await alerta.getAttribute('role'), 'alert');
    assert.equal(
      await texto(alerta),
      `Atenção: O registro de auditoria nº ${id} foi apagado ou alterado por fora do programa. ` +
        `Faça um backup e fale com a Telmaris: ${numero}`,
    );

    // An analyst never sees the bar; the partner sees it again at the next sign-in.
    await sair(q);
    await entrar(q, ANALISTA.login, ANALISTA.novaSenha);
    await semChamadasPendentes(q, chamadasDeQ);
    assert.equal(await q.getByTestId('alerta-integridade').count(), 0);
    await sair(q);
    await entrar(q, SOCIO.login, SOCIO.senha);
    await q.getByTestId('alerta-integridade').waitFor();
    await fecharPagina();

    // A user row changed by hand as well (checked when the program starts): both messages, in
    // order, in one bar; and that user cannot sign in.
    sqlite(programa, `UPDATE usuarios SET perfil = 'gerente' WHERE login = '${ASSISTENTE.login}';`);
    await programa.reiniciar();
    const { pagina: r } = await pagina();
    await entrar(r, SOCIO.login, SOCIO.senha);
    const barra = r.getByTestId('alerta-integridade');
    await aguardar(
      async () => (await barra.count()) > 0 && (await texto(barra)).includes('usuário'),
      'o alerta fala do usuário alterado',
    );
    assert.equal(
      await texto(barra),
      `Atenção: O registro de auditoria nº ${id} foi apagado ou alterado por fora do programa. ` +
        '1 usuário foi alterado por fora do programa e não pode entrar. ' +
        `Faça um backup e fale com a Telmaris: ${numero}`,
    );
    await sair(r);
    await r.getByTestId('entrada-usuario').fill(ASSISTENTE.login);
    await r.getByTestId('entrada-senha').fill(ASSISTENTE.senha);
    await r.getByTestId('entrada-entrar').click();
    await r.getByTestId('entrada-erro').waitFor();
    assert.equal(await r.getByTestId('moldura').count(), 0);
    await entrar(r, SOCIO.login, SOCIO.senha);
    await fecharPagina();
  });
});
