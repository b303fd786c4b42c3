import type { Contato } from '../api/atendimento';
import { formatarData } from '../formatos';
import { AvisoDeLimite } from '../kit/AvisoDeLimite';
import { estilos } from '../kit/estilos';
import { limitesDeLista } from '../vocabulario';
import { EscolhaDeCliente, type ClienteEscolhido } from './EscolhaDeCliente';
import { nomeDoCanal } from './mensagens';

interface Props {
  contatos: Contato[] | null;
  cliente: ClienteEscolhido | null;
  // Trocar o cliente faz a tela recarregar com o histórico dele.
  aoEscolherCliente: (cliente: ClienteEscolhido | null) => void;
}

// Aba "Histórico de contatos": o que foi falado com cada cliente, o mais novo primeiro.
export function Historico({ contatos, cliente, aoEscolherCliente }: Props) {
  return (
    <div data-testid="atendimento-historico" className="flex flex-col gap-4">
      <div className="max-w-[720px]">
        <EscolhaDeCliente
          rotulo="Cliente"
          testid="historico-cliente"
          nenhum="Todos os clientes"
          escolhido={cliente}
          aoEscolher={aoEscolherCliente}
        />
      </div>
      {contatos === null ? null : contatos.length === 0 ? (
        <p data-testid="historico-vazio" className="text-[14px] text-muted-foreground">
          Nenhum contato registrado.
        </p>
      ) : (
        <div>
          <AvisoDeLimite
            quantidade={contatos.length}
            limite={limitesDeLista.historico}
            dica="Escolha um cliente para ver o histórico dele."
          />
          <ul className="flex flex-col gap-2.5">
            {contatos.map((c) => (
              <li
                key={c.id}
                data-testid={`contato-${c.id}`}
                className={`${estilos.cartao} px-4 py-3`}
              >
                <p className="text-[14px] font-semibold">{c.assunto}</p>
                <p className="text-[12.5px] text-muted-foreground">
                  {c.cliente} · {nomeDoCanal(c.canal)} · {formatarData(c.registrado_em)} · por{' '}
                  {c.registrado_por}
                </p>
                {c.texto ? (
                  <p className="mt-1.5 text-[13.5px] whitespace-pre-line">{c.texto}</p>
                ) : null}
              </li>
            ))}
          </ul>
        </div>
      )}
    </div>
  );
}
