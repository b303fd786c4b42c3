import { useState } from 'react';

import { Abas } from '../kit/Abas';
import type { Sessao } from '../tipos';
import { Agenda } from './Agenda';
import { Modelos } from './Modelos';

type Aba = 'agenda' | 'modelos';

const abas: readonly { aba: Aba; nome: string }[] = [
  { aba: 'agenda', nome: 'Agenda' },
  { aba: 'modelos', nome: 'Modelos de obrigação' },
];

interface Props {
  usuario: Sessao;
  aoSessaoPerdida: () => void;
}

// The "Obrigações" screen: the agenda of every client and the models it is generated from. Only
// the chosen tab exists: going back to the agenda starts it afresh.
export function TelaObrigacoes({ usuario, aoSessaoPerdida }: Props) {
  const [aba, setAba] = useState<Aba>('agenda');
  return (
    <div data-testid="tela-obrigacoes" data-aba={aba} className="flex flex-col gap-5">
      <header>
        <h1 className="font-titulo text-[24px] font-bold text-foreground">Obrigações</h1>
        <p className="mt-1 text-[14px] text-muted-foreground">
          Prazos de todos os clientes, gerados todo mês a partir dos modelos. Quem cuida de cada um
          vem do cadastro do cliente.
        </p>
      </header>
      <Abas
        rotulo="Partes das obrigações"
        abas={abas}
        atual={aba}
        aoEscolher={setAba}
        prefixoTestid="obrigacoes-aba"
      />
      <div role="tabpanel" aria-label={abas.find((item) => item.aba === aba)?.nome}>
        {aba === 'agenda' ? (
          <Agenda usuario={usuario} aoSessaoPerdida={aoSessaoPerdida} />
        ) : (
          <Modelos usuario={usuario} aoSessaoPerdida={aoSessaoPerdida} />
        )}
      </div>
    </div>
  );
}
