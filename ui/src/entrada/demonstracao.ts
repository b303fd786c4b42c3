// Dois usuários da demonstração que a tela de entrada sugere: o coordenador e o analista, com
// as senhas do conjunto de dados fictícios.
export const usuariosDaDemonstracao = {
  coordenador: { login: 'marcos', senha: '5724' },
  analista: { login: 'juliana', senha: '9361' },
};

export function dicaDaDemonstracao(): string {
  const { coordenador, analista } = usuariosDaDemonstracao;
  return (
    `Na demonstração, entre como ${coordenador.login} (coordenador, senha ${coordenador.senha}) ` +
    `ou ${analista.login} (analista, senha ${analista.senha}).`
  );
}
