import type { LinhaAgenda } from '../api/obrigacoes';
import { formatarData } from '../formatos';
import { estilos } from '../kit/estilos';
import { Marcador, type TomMarcador } from '../kit/Marcador';
import { mesEAno, nomeDaEsfera, nomesDeSituacao } from '../vocabulario';
import { linhaFechada } from './agenda';

const tons: Record<string, TomMarcador> = {
  pendente: 'info',
  em_andamento: 'aviso',
  entregue: 'ok',
  dispensada: 'neutro',
};

// The status pill: "Atrasada" when the row is overdue, else the status's name.
export function MarcadorDeSituacao({
  linha,
}: {
  linha: Pick<LinhaAgenda, 'situacao' | 'atrasada'>;
}) {
  if (linha.atrasada) return <Marcador tom="erro">Atrasada</Marcador>;
  return (
    <Marcador tom={tons[linha.situacao] ?? 'neutro'}>
      {nomesDeSituacao[linha.situacao] ?? linha.situacao}
    </Marcador>
  );
}

interface Props {
  linhas: LinhaAgenda[];
  // The client column appears in the agenda and is left out of the client's record.
  comCliente: boolean;
  aoAbrir: (linha: LinhaAgenda) => void;
  testid?: string;
}

// The obligations in the order received (due date, client, obligation), with the completion button.
export function TabelaDeObrigacoes({
  linhas,
  comCliente,
  aoAbrir,
  testid = 'tabela-obrigacoes',
}: Props) {
  return (
    <div className={`${estilos.cartao} overflow-hidden`}>
      <div className="overflow-x-auto">
        <table data-testid={testid} className="w-full text-left text-[14px]">
          <thead className="bg-muted text-[12px] font-semibold tracking-wide text-muted-foreground uppercase">
            <tr>
              <th className="px-3 py-2.5">Vencimento</th>
              <th className="px-3 py-2.5">Obrigação</th>
              {comCliente ? <th className="w-full px-3 py-2.5">Cliente</th> : null}
              <th className="px-3 py-2.5">Competência</th>
              <th className="px-3 py-2.5">Responsável</th>
              <th className="px-3 py-2.5">Situação</th>
              <th className="px-3 py-2.5">
                <span className="sr-only">Ações</span>
              </th>
            </tr>
          </thead>
          <tbody className="divide-y divide-border">
            {linhas.map((linha) => (
              <tr
                key={linha.id}
                data-testid={`obrigacao-linha-${linha.id}`}
                data-atrasada={linha.atrasada ? 'sim' : 'nao'}
                className={linha.atrasada ? 'bg-destructive-soft/50' : ''}
              >
                <td
                  className={`px-3 py-2.5 whitespace-nowrap ${linha.atrasada ? 'font-bold text-destructive' : ''}`}
                >
                  {formatarData(linha.vencimento)}
                </td>
                <td className="px-3 py-2.5">
                  <span className="block min-w-[230px] font-semibold text-foreground">
                    {linha.obrigacao}
                  </span>
                  <span className="block text-[12.5px] text-muted-foreground">
                    {nomeDaEsfera(linha.esfera)}
                  </span>
                </td>
                {comCliente ? (
                  <td className="max-w-0 px-3 py-2.5">
                    <span className="block truncate" title={linha.cliente}>
                      {linha.cliente}
                    </span>
                  </td>
                ) : null}
                <td className="px-3 py-2.5 whitespace-nowrap">{mesEAno(linha.competencia)}</td>
                <td className="px-3 py-2.5 whitespace-nowrap">
                  {linha.responsavel ?? <span className="text-warning">Sem responsável</span>}
                </td>
                <td className="px-3 py-2.5">
                  <MarcadorDeSituacao linha={linha} />
                  {linha.protocolo ? (
                    <span className="mt-0.5 block text-[12px] text-muted-foreground">
                      {linha.protocolo}
                    </span>
                  ) : null}
                </td>
                <td className="px-3 py-2.5 text-right">
                  <button
                    type="button"
                    data-testid={`obrigacao-abrir-${linha.id}`}
                    aria-label={`Atualizar ${linha.obrigacao} de ${linha.cliente}`}
                    className={estilos.secundarioPequeno}
                    onClick={() => aoAbrir(linha)}
                  >
                    {linhaFechada(linha) ? 'Ver' : 'Atualizar'}
                  </button>
                </td>
              </tr>
            ))}
          </tbody>
        </table>
      </div>
    </div>
  );
}
