// What the interface knows about where each person may go and what they may do: the side bar's
// entries, this version's release switches, the permission catalogue, each profile's default
// sets and the test the screens use before offering an action. The program decides for real;
// here entries are only hidden and buttons locked.

import type { Perfil, Sessao } from './tipos';

export type Tela =
  | 'painel'
  | 'clientes'
  | 'obrigacoes'
  | 'tarefas'
  | 'simulador'
  | 'conferencia'
  | 'notas'
  | 'portal'
  | 'honorarios'
  | 'configuracoes';

export interface EntradaDeTela {
  tela: Tela;
  rotulo: string;
  grupo: string | null;
  acesso: string | null;
}

// Side bar entries, in the order they appear.
export const telas: readonly EntradaDeTela[] = [
  { tela: 'painel', rotulo: 'Painel do dia', grupo: null, acesso: null },
  { tela: 'clientes', rotulo: 'Clientes', grupo: null, acesso: 'ver_clientes' },
  { tela: 'obrigacoes', rotulo: 'Obrigações', grupo: null, acesso: 'ver_obrigacoes' },
  { tela: 'tarefas', rotulo: 'Tarefas', grupo: null, acesso: 'ver_tarefas' },
  { tela: 'simulador', rotulo: 'Simulador', grupo: 'Reforma tributária', acesso: 'simular_reforma' },
  {
    tela: 'conferencia',
    rotulo: 'Conferência de notas',
    grupo: 'Reforma tributária',
    acesso: 'ver_notas',
  },
  { tela: 'notas', rotulo: 'Notas fiscais', grupo: 'Rotina', acesso: 'ver_notas' },
  { tela: 'portal', rotulo: 'Documentos e mensagens', grupo: 'Rotina', acesso: 'ver_atendimento' },
  { tela: 'honorarios', rotulo: 'Honorários', grupo: 'Rotina', acesso: 'ver_honorarios' },
  { tela: 'configuracoes', rotulo: 'Configurações', grupo: 'Escritório', acesso: null },
];

export interface RecursosLiberados {
  capturaNaReceita: boolean;
  conferenciaIbsCbs: boolean;
  redeComEstacoes: boolean;
}

// This version's release switches: all three stay off. Browser tests through the driver's HTTP
// mode with the release gate open get a page flag that turns them on; the program never sets it.
const liberadosNaPagina =
  (globalThis as { __quorvel_recursos_liberados?: unknown }).__quorvel_recursos_liberados === true;

export const recursosLiberados: Readonly<RecursosLiberados> = {
  capturaNaReceita: liberadosNaPagina,
  conferenciaIbsCbs: liberadosNaPagina,
  redeComEstacoes: liberadosNaPagina,
};

export interface ItemDeAcesso {
  acao: string;
  nome: string;
}

export interface GrupoDeAcesso {
  grupo: string;
  itens: readonly ItemDeAcesso[];
}

// The 23 permissions that can be given to someone, in 7 groups (everyone may sign in).
export const gruposDeAcesso: readonly GrupoDeAcesso[] = [
  {
    grupo: 'Escritório',
    itens: [
      { acao: 'configurar_loja', nome: 'Dados do escritório' },
      { acao: 'gerenciar_usuarios', nome: 'Cadastrar usuários' },
      { acao: 'configurar_rede', nome: 'Rede e backup' },
    ],
  },
  {
    grupo: 'Clientes',
    itens: [
      { acao: 'ver_clientes', nome: 'Ver a carteira de clientes' },
      { acao: 'cadastrar_clientes', nome: 'Cadastrar, alterar e importar clientes' },
    ],
  },
  {
    grupo: 'Obrigações e prazos',
    itens: [
      { acao: 'ver_obrigacoes', nome: 'Ver a agenda' },
      { acao: 'baixar_obrigacoes', nome: 'Marcar como entregue ou em andamento' },
      { acao: 'gerar_obrigacoes', nome: 'Gerar o mês e dispensar obrigação' },
      { acao: 'gerenciar_modelos', nome: 'Alterar os modelos de obrigação' },
    ],
  },
  {
    grupo: 'Tarefas',
    itens: [
      { acao: 'ver_tarefas', nome: 'Ver o quadro de tarefas' },
      { acao: 'criar_tarefas', nome: 'Criar tarefas e mexer nas próprias' },
      { acao: 'gerenciar_tarefas', nome: 'Alterar tarefas de qualquer pessoa' },
    ],
  },
  {
    grupo: 'Notas e reforma tributária',
    itens: [
      { acao: 'ver_notas', nome: 'Ver as notas e a conferência' },
      { acao: 'importar_notas', nome: 'Importar XML de notas' },
      { acao: 'conferir_notas', nome: 'Conferir o IBS/CBS das notas' },
      { acao: 'capturar_notas', nome: 'Buscar notas com o certificado do cliente' },
      { acao: 'gerenciar_certificados', nome: 'Cadastrar e remover certificados A1' },
      { acao: 'simular_reforma', nome: 'Simular a reforma tributária' },
    ],
  },
  {
    grupo: 'Documentos e mensagens',
    itens: [
      { acao: 'ver_atendimento', nome: 'Ver pedidos, entregas e contatos' },
      { acao: 'registrar_atendimento', nome: 'Registrar documento recebido, entrega e contato' },
      { acao: 'configurar_atendimento', nome: 'Alterar a lista de documentos do mês' },
    ],
  },
  {
    grupo: 'Honorários',
    itens: [
      { acao: 'ver_honorarios', nome: 'Ver contratos, cobranças e inadimplência' },
      { acao: 'gerenciar_honorarios', nome: 'Contratos, cobranças, baixas e PIX' },
    ],
  },
];

export const ACESSAR_GERENCIA = 'acessar_gerencia';

// Every code, in the interface's order: the catalogue and, last, signing in.
export const todosOsAcessos: readonly string[] = [
  ...gruposDeAcesso.flatMap((grupo) => grupo.itens.map((item) => item.acao)),
  ACESSAR_GERENCIA,
];

export const perfis: readonly Perfil[] = ['operador', 'fiscal', 'gerente', 'dono'];

export const nomesDePerfil: Readonly<Record<Perfil, string>> = {
  operador: 'Assistente',
  fiscal: 'Analista',
  gerente: 'Coordenador',
  dono: 'Sócio',
};

const basicos = [
  ACESSAR_GERENCIA,
  'ver_clientes',
  'ver_obrigacoes',
  'baixar_obrigacoes',
  'ver_notas',
  'ver_tarefas',
  'criar_tarefas',
  'ver_atendimento',
  'registrar_atendimento',
];
const deAnalista = [
  'cadastrar_clientes',
  'gerar_obrigacoes',
  'simular_reforma',
  'importar_notas',
  'conferir_notas',
  'gerenciar_tarefas',
  'capturar_notas',
];

function naOrdem(codigos: Iterable<string>): string[] {
  const escolhidos = new Set(codigos);
  return todosOsAcessos.filter((codigo) => escolhidos.has(codigo));
}

const padroes: Readonly<Record<Perfil, readonly string[]>> = {
  operador: naOrdem(basicos),
  fiscal: naOrdem([...basicos, ...deAnalista]),
  gerente: [...todosOsAcessos],
  dono: [...todosOsAcessos],
};

// A profile's default set, in the interface's order.
export function acessosPadrao(perfil: Perfil): string[] {
  return [...(padroes[perfil] ?? padroes.operador)];
}

// The set in force for a profile with an optional list of its own: the partner has everything;
// with a list, its codes and signing in; without one, the profile's default.
export function acessosResolvidos(perfil: Perfil, lista?: readonly string[] | null): string[] {
  if (perfil === 'dono') return [...todosOsAcessos];
  if (lista) return naOrdem([...lista, ACESSAR_GERENCIA]);
  return acessosPadrao(perfil);
}

// The codes the signed-in person holds: the session's list or, without it, the profile's default.
export function acessosDaSessao(usuario: Sessao): string[] {
  return usuario.acessos ? [...usuario.acessos] : acessosPadrao(usuario.perfil);
}

// Whether the signed-in person holds the permission.
export function temAcesso(usuario: Sessao, acao: string): boolean {
  return acessosDaSessao(usuario).includes(acao);
}

function entradaPermitida(entrada: EntradaDeTela, acessos: readonly string[] | null | undefined) {
  return entrada.acesso === null || !acessos || acessos.includes(entrada.acesso);
}

// The entries the side bar shows to whoever holds `acessos` (absent: all of them).
export function entradasVisiveis(
  acessos: readonly string[] | null | undefined,
  recursos: RecursosLiberados = recursosLiberados,
): EntradaDeTela[] {
  return telas.filter(
    (entrada) =>
      entradaPermitida(entrada, acessos) &&
      (entrada.tela !== 'conferencia' || recursos.conferenciaIbsCbs),
  );
}

// The screen shown for the screen asked for: itself when allowed, else the first allowed one.
// Release switches play no part here: they only hide bar entries.
export function telaMostrada(tela: Tela, acessos: readonly string[] | null | undefined): Tela {
  const pedida = telas.find((entrada) => entrada.tela === tela);
  if (pedida && entradaPermitida(pedida, acessos)) return tela;
  return telas.find((entrada) => entradaPermitida(entrada, acessos))?.tela ?? 'configuracoes';
}

// The screen key of a text (the address's `tela` parameter), or null.
export function lerTela(texto: string | null): Tela | null {
  return telas.find((entrada) => entrada.tela === texto)?.tela ?? null;
}
