import { useState } from 'react';

import { temAcesso } from '../acessos';
import type { Sessao } from '../tipos';
import { FichaCliente } from './FichaCliente';
import { FormularioCliente } from './FormularioCliente';
import { ImportarPlanilha } from './ImportarPlanilha';
import { ListaClientes } from './ListaClientes';

type Estado =
  | { estado: 'lista' }
  | { estado: 'ficha'; id: number }
  | { estado: 'form'; id: number | null }
  | { estado: 'importar' };

interface Props {
  usuario: Sessao;
  aoSessaoPerdida: () => void;
}

// The "Clientes" screen: the list, a client's record, the form and the spreadsheet import.
// Each part starts afresh when entered.
export function TelaClientes({ usuario, aoSessaoPerdida }: Props) {
  const [podeCadastrar] = useState(() => temAcesso(usuario, 'cadastrar_clientes'));
  const [atual, setAtual] = useState<Estado>({ estado: 'lista' });
  const lista = () => setAtual({ estado: 'lista' });

  let conteudo;
  if (atual.estado === 'ficha') {
    conteudo = (
      <FichaCliente
        key={`ficha-${atual.id}`}
        id={atual.id}
        podeCadastrar={podeCadastrar}
        aoVoltar={lista}
        aoEditar={() => setAtual({ estado: 'form', id: atual.id })}
        aoSessaoPerdida={aoSessaoPerdida}
      />
    );
  } else if (atual.estado === 'form') {
    const id = atual.id;
    conteudo = (
      <FormularioCliente
        key={`form-${id ?? 'novo'}`}
        id={id}
        aoCancelar={() => setAtual(id === null ? { estado: 'lista' } : { estado: 'ficha', id })}
        aoSalvar={(salvo) => setAtual({ estado: 'ficha', id: salvo })}
        aoSessaoPerdida={aoSessaoPerdida}
      />
    );
  } else if (atual.estado === 'importar') {
    conteudo = <ImportarPlanilha aoVoltar={lista} aoSessaoPerdida={aoSessaoPerdida} />;
  } else {
    conteudo = (
      <ListaClientes
        podeCadastrar={podeCadastrar}
        aoSessaoPerdida={aoSessaoPerdida}
        aoAbrir={(id) => setAtual({ estado: 'ficha', id })}
        aoNovo={() => setAtual({ estado: 'form', id: null })}
        aoImportar={() => setAtual({ estado: 'importar' })}
      />
    );
  }

  return (
    <div data-testid="tela-clientes" data-estado={atual.estado}>
      {conteudo}
    </div>
  );
}
