// Registros que o programa devolve e que a moldura da interface guarda.

export type Perfil = 'operador' | 'fiscal' | 'gerente' | 'dono';

// Quem está na gerência: resposta de gestao_entrar, gestao_situacao e instalacao_criar_dono.
// A interface não guarda senha, token nem relógio da sessão: quem decide é o programa.
export interface Sessao {
  nome: string;
  perfil: Perfil;
  acessos?: string[] | null;
}

// O escritório como obter_loja o devolve.
export interface Loja {
  nome: string;
  razao_social: string | null;
  cnpj: string | null;
  telefone: string | null;
  cep: string | null;
}

// Informações do programa (info_app).
export interface InfoApp {
  versao: string;
  demonstracao: boolean;
}
