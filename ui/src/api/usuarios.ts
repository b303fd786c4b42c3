// Team operations: list, register, change and reset the password.

import { chamarComando } from '../comandos';
import type { Perfil } from '../tipos';

// A team member as usuarios_listar returns them.
export interface UsuarioListado {
  id: number;
  login: string;
  nome: string;
  perfil: Perfil;
  ativo: boolean;
  bloqueado: boolean;
  acessos: string[];
  personalizado: boolean;
}

export interface NovoUsuario {
  login: string;
  nome: string;
  perfil: Perfil;
  senha: string;
  permissoes: string[] | null;
}

export interface AlteracaoUsuario {
  nome: string;
  perfil: Perfil;
  ativo: boolean;
  permissoes: string[] | null;
}

export const comandosUsuarios = {
  listar: () => chamarComando<UsuarioListado[]>('usuarios_listar'),
  // Resolves with the new user's id.
  criar: (usuario: NovoUsuario) => chamarComando<number>('usuarios_criar', { usuario }),
  alterar: (id: number, alteracao: AlteracaoUsuario) =>
    chamarComando<null>('usuarios_alterar', { id, alteracao }),
  redefinirSenha: (id: number, senha: string) =>
    chamarComando<null>('usuarios_redefinir_senha', { id, senha }),
};
