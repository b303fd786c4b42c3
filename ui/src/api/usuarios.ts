// Operações da equipe: listar, cadastrar, alterar e redefinir a senha.

import { chamarComando } from '../comandos';
import type { Perfil } from '../tipos';

// Uma pessoa da equipe como usuarios_listar a devolve.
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
  // Resolve com o id do usuário novo.
  criar: (usuario: NovoUsuario) => chamarComando<number>('usuarios_criar', { usuario }),
  alterar: (id: number, alteracao: AlteracaoUsuario) =>
    chamarComando<null>('usuarios_alterar', { id, alteracao }),
  redefinirSenha: (id: number, senha: string) =>
    chamarComando<null>('usuarios_redefinir_senha', { id, senha }),
};
