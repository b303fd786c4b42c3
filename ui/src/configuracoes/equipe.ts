// Rules of the team section: who manages whom, the passwords' minimum length, the profiles'
// descriptions, the permission list that is stored and the session time's options.

import { ACESSAR_GERENCIA, acessosPadrao, perfis, todosOsAcessos } from '../acessos';
import type { Perfil } from '../tipos';

// Whether the signed-in person may register and change people of the other profile.
export function podeGerirPerfil(meuPerfil: Perfil, outro: Perfil): boolean {
  if (meuPerfil === 'dono') return true;
  if (meuPerfil === 'gerente') return outro === 'operador' || outro === 'fiscal';
  return false;
}

// The profiles the signed-in person may register, from the lowest to the highest.
export function perfisGeridos(meuPerfil: Perfil): Perfil[] {
  return perfis.filter((perfil) => podeGerirPerfil(meuPerfil, perfil));
}

export function tamanhoMinimoSenha(perfil: Perfil): number {
  return perfil === 'gerente' || perfil === 'dono' ? 6 : 4;
}

export const descricoesDePerfil: Readonly<Record<Perfil, string>> = {
  operador: 'Consulta clientes, prazos e notas; cria e conclui as próprias tarefas.',
  fiscal: 'Tudo do assistente e cadastra clientes, importa notas e faz a conferência.',
  gerente:
    'Tudo do analista e cuida de honorários, certificados e rede; cadastra assistentes e analistas.',
  dono: 'Tudo, inclusive cadastrar coordenadores e outros sócios.',
};

// The `permissoes` sent: null when the profile's default applies (always for the partner), else
// the codes marked, without signing in, in the catalogue's order.
export function acessosParaGravar(perfil: Perfil, marcados: readonly string[]): string[] | null {
  if (perfil === 'dono') return null;
  const escolhidos = new Set(marcados.filter((codigo) => codigo !== ACESSAR_GERENCIA));
  const padrao = acessosPadrao(perfil).filter((codigo) => codigo !== ACESSAR_GERENCIA);
  if (escolhidos.size === padrao.length && padrao.every((codigo) => escolhidos.has(codigo))) {
    return null;
  }
  const ordenados = todosOsAcessos.filter((codigo) => escolhidos.has(codigo));
  // A code the interface doesn't know goes along, after the known ones.
  const desconhecidos = [...escolhidos].filter((codigo) => !todosOsAcessos.includes(codigo));
  return [...ordenados, ...desconhecidos];
}

export interface OpcaoTempo {
  minutos: number;
  rotulo: string;
}

export const opcoesTempoSessao: readonly OpcaoTempo[] = [
  { minutos: 0, rotulo: 'Nunca (fica aberta até alguém clicar em Sair)' },
  { minutos: 15, rotulo: 'Depois de 15 minutos sem uso' },
  { minutos: 30, rotulo: 'Depois de 30 minutos sem uso' },
  { minutos: 60, rotulo: 'Depois de 1 hora sem uso' },
  { minutos: 120, rotulo: 'Depois de 2 horas sem uso' },
];

// The message after changing the session time.
export function mensagemTempoSessao(minutos: number): string {
  return minutos === 0
    ? 'A sessão não fecha mais sozinha.'
    : `A sessão fecha depois de ${minutos} minutos sem uso.`;
}
