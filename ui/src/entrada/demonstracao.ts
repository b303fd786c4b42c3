// Two demonstration users the sign-in screen suggests: the coordinator and the analyst, with
// the passwords of the fictitious data set.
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
