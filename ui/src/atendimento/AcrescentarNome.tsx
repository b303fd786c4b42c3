import { useState } from 'react';

import { CampoTexto } from '../kit/CampoTexto';
import { estilos } from '../kit/estilos';

interface Props {
  rotulo: string;
  testid: string;
  ocupado: boolean;
  className?: string;
  // Manda o nome como foi digitado; o campo se esvazia quando a promessa resolve.
  aoAcrescentar: (nome: string) => Promise<boolean>;
}

// O campo de um nome de documento (até 90 caracteres; as regras são do programa) com o botão
// "Acrescentar", desligado enquanto o campo está em branco.
export function AcrescentarNome({ rotulo, testid, ocupado, className = '', aoAcrescentar }: Props) {
  const [nome, setNome] = useState('');
  return (
    <form
      className={`flex items-end gap-2 ${className}`}
      onSubmit={(evento) => {
        evento.preventDefault();
        if (ocupado || nome.trim() === '') return;
        void aoAcrescentar(nome).then((feito) => {
          if (feito) setNome('');
        });
      }}
    >
      <CampoTexto
        rotulo={rotulo}
        className="flex-1"
        idTeste={`${testid}-nome`}
        maxLength={90}
        disabled={ocupado}
        valor={nome}
        aoMudar={setNome}
      />
      <button
        type="submit"
        data-testid={`${testid}-acrescentar`}
        className={estilos.secundario}
        disabled={ocupado || nome.trim() === ''}
      >
        Acrescentar
      </button>
    </form>
  );
}
