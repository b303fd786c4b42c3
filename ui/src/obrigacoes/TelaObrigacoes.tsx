import { useState } from 'react';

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

// Tela "Obrigações": a agenda de todos os clientes e os modelos de que ela é gerada. Só a aba
// escolhida existe: voltar à agenda a começa de novo.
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
      <div
        role="tablist"
        aria-label="Partes das obrigações"
        className="flex gap-1 border-b border-border"
      >
        {abas.map((item) => (
          <button
            key={item.aba}
            type="button"
            role="tab"
            aria-selected={aba === item.aba}
            data-testid={`obrigacoes-aba-${item.aba}`}
            className={`-mb-px border-b-2 px-3.5 py-2 text-[14px] font-medium transition-colors ${
              aba === item.aba
                ? 'border-primary text-primary'
                : 'border-transparent text-muted-foreground hover:text-foreground'
            }`}
            onClick={() => setAba(item.aba)}
          >
            {item.nome}
          </button>
        ))}
      </div>
      <div role="tabpanel" aria-label={abas.find((item) => item.aba === aba)?.nome}>
        {aba === 'agenda' ? (
          <Agenda usuario={usuario} aoSessaoPerdida={aoSessaoPerdida} />
        ) : (
          <Modelos usuario={usuario} />
        )}
      </div>
    </div>
  );
}
