// Records the program returns and the interface's frame keeps.

export type Perfil = 'operador' | 'fiscal' | 'gerente' | 'dono';

// Who is signed in: the reply of gestao_entrar, gestao_situacao and instalacao_criar_dono. The
// interface keeps no password, token or session clock: the program decides.
export interface Sessao {
  nome: string;
  perfil: Perfil;
  acessos?: string[] | null;
}

// The office as obter_loja returns it.
export interface Loja {
  nome: string;
  razao_social: string | null;
  cnpj: string | null;
  telefone: string | null;
  cep: string | null;
}

// The program's information (info_app).
export interface InfoApp {
  versao: string;
  demonstracao: boolean;
}
