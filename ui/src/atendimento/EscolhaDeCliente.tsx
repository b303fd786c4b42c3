import { useEffect, useState } from 'react';

import { comandosClientes } from '../api/clientes';
import { CampoBusca } from '../kit/CampoBusca';
import { CampoSelecao } from '../kit/CampoSelecao';
import { useSequencia } from '../sequencia';

export interface ClienteEscolhido {
  id: number;
  nome: string;
}

interface Props {
  rotulo: string;
  testid: string;
  // A primeira opção, sem cliente ("Escolha…", "Todos os clientes").
  nenhum: string;
  escolhido: ClienteEscolhido | null;
  aoEscolher: (cliente: ClienteEscolhido | null) => void;
}

// A escolha de um cliente ativo: a busca pede ao programa os clientes cujo nome tem o texto
// digitado (a primeira página), e a lista de escolha mostra esses, sem perder o já escolhido.
export function EscolhaDeCliente({ rotulo, testid, nenhum, escolhido, aoEscolher }: Props) {
  const [busca, setBusca] = useState('');
  const [achados, setAchados] = useState<ClienteEscolhido[]>([]);
  const sequencia = useSequencia();

  useEffect(() => {
    const vale = sequencia.nova();
    comandosClientes
      .listar({ busca, regime: null, ativo: true, responsavelId: null, pagina: 0 })
      .then(
        (pagina) => {
          if (vale()) setAchados(pagina.linhas.map((l) => ({ id: l.id, nome: l.razao_social })));
        },
        () => {
          if (vale()) setAchados([]);
        },
      );
  }, [busca, sequencia]);

  const opcoes =
    escolhido && !achados.some((c) => c.id === escolhido.id) ? [escolhido, ...achados] : achados;
  return (
    <div className="grid grid-cols-1 gap-2 sm:grid-cols-2">
      <CampoBusca
        rotulo="Buscar cliente"
        testid={`${testid}-busca`}
        valor={busca}
        aoMudar={setBusca}
      />
      <CampoSelecao
        rotulo={rotulo}
        idTeste={testid}
        valor={escolhido ? String(escolhido.id) : ''}
        vazia={nenhum}
        opcoes={opcoes.map((c) => ({ valor: c.id, nome: c.nome }))}
        aoMudar={(valor) => {
          const id = Number(valor);
          aoEscolher(opcoes.find((c) => c.id === id) ?? null);
        }}
      />
    </div>
  );
}
