import { useEffect, useState } from 'react';

import { comandosObrigacoes, type Excecao, type LinhaAgenda } from '../api/obrigacoes';
import { Aviso } from '../kit/Aviso';
import { AvisoDeLimite } from '../kit/AvisoDeLimite';
import { estilos } from '../kit/estilos';
import { useRecusa, useSessaoPerdida } from '../recusa';
import { useSequencia } from '../sequencia';
import { limitesDeLista } from '../vocabulario';
import { DialogoDeBaixa } from './DialogoDeBaixa';
import { TabelaDeObrigacoes } from './TabelaDeObrigacoes';

interface Props {
  clienteId: number;
  // Who may dispense and generate again (in the record, whoever registers clients).
  podeDispensar: boolean;
  aoSessaoPerdida: () => void;
}

// The record's "Obrigações" tab: all the client's obligations and those not generated for them.
export function ObrigacoesDoCliente({ clienteId, podeDispensar, aoSessaoPerdida }: Props) {
  const [linhas, setLinhas] = useState<LinhaAgenda[] | null>(null);
  const [excecoes, setExcecoes] = useState<Excecao[]>([]);
  const [erro, setErro] = useState<string | null>(null);
  const [aberta, setAberta] = useState<LinhaAgenda | null>(null);
  const [removendo, setRemovendo] = useState<number | null>(null);
  const [vez, setVez] = useState(0);
  const sequenciaLista = useSequencia();
  const sequenciaExcecoes = useSequencia();
  const sequenciaRemocao = useSequencia();
  const recusar = useRecusa(aoSessaoPerdida, setErro, undefined, true);
  const perderSessao = useSessaoPerdida(aoSessaoPerdida);

  useEffect(() => {
    const listaVale = sequenciaLista.nova();
    comandosObrigacoes.listar({ cliente_id: clienteId }, false).then(
      (valor) => {
        if (listaVale()) setLinhas(Array.isArray(valor) ? valor : []);
      },
      (recusa) => {
        if (listaVale()) recusar(recusa);
      },
    );
    const excecoesVale = sequenciaExcecoes.nova();
    comandosObrigacoes.excecoes(clienteId).then(
      (valor) => {
        if (excecoesVale()) setExcecoes(Array.isArray(valor) ? valor : []);
      },
      (recusa) => {
        if (excecoesVale()) perderSessao(recusa);
      },
    );
  }, [clienteId, vez, sequenciaLista, sequenciaExcecoes, recusar, perderSessao]);

  async function voltarAGerar(modeloId: number) {
    const vale = sequenciaRemocao.nova();
    setRemovendo(modeloId);
    try {
      await comandosObrigacoes.removerExcecao(clienteId, modeloId);
      if (!vale()) return;
      setErro(null);
      setVez((atual) => atual + 1);
    } catch (recusa) {
      if (vale()) recusar(recusa);
    } finally {
      if (vale()) setRemovendo(null);
    }
  }

  return (
    <div data-testid="obrigacoes-do-cliente" className="flex flex-col gap-4">
      {erro ? (
        <Aviso tipo="erro" testid="cliente-obrigacoes-erro">
          {erro}
        </Aviso>
      ) : null}

      {linhas === null ? (
        <p
          data-testid="cliente-obrigacoes-carregando"
          className="text-[14px] text-muted-foreground"
        >
          Carregando obrigações…
        </p>
      ) : linhas.length === 0 ? (
        <p
          data-testid="cliente-obrigacoes-vazio"
          className={`${estilos.cartao} px-5 py-6 text-[14px] text-muted-foreground`}
        >
          Nenhuma obrigação gerada para este cliente. Confira o regime no cadastro e os modelos em
          Obrigações.
        </p>
      ) : (
        <div>
          <AvisoDeLimite
            quantidade={linhas.length}
            limite={limitesDeLista.agenda}
            dica="As mais antigas aparecem primeiro; veja as demais na Agenda."
          />
          <TabelaDeObrigacoes
            linhas={linhas}
            comCliente={false}
            aoAbrir={setAberta}
            testid="tabela-obrigacoes-cliente"
          />
        </div>
      )}

      {excecoes.length > 0 ? (
        <section
          aria-label="Não gerar para este cliente"
          data-testid="cliente-excecoes"
          className={`${estilos.cartao} p-5`}
        >
          <h2 className="mb-3 font-titulo text-[15px] font-bold text-foreground">
            Obrigações que não são geradas para este cliente
          </h2>
          <ul className="divide-y divide-border">
            {excecoes.map((excecao) => (
              <li
                key={excecao.modelo_id}
                data-testid={`cliente-excecao-${excecao.modelo_id}`}
                className="flex items-center justify-between gap-3 py-2.5"
              >
                <p className="min-w-0 text-[14px] text-foreground">
                  <strong className="font-semibold">{excecao.modelo}</strong>
                  <span className="text-muted-foreground"> · {excecao.motivo}</span>
                </p>
                {podeDispensar ? (
                  <button
                    type="button"
                    data-testid={`cliente-excecao-remover-${excecao.modelo_id}`}
                    className={`${estilos.secundarioPequeno} disabled:cursor-not-allowed disabled:opacity-50`}
                    disabled={removendo !== null}
                    onClick={() => voltarAGerar(excecao.modelo_id)}
                  >
                    {removendo === excecao.modelo_id ? 'Voltando a gerar…' : 'Voltar a gerar'}
                  </button>
                ) : null}
              </li>
            ))}
          </ul>
        </section>
      ) : null}

      {aberta ? (
        <DialogoDeBaixa
          linha={aberta}
          podeDispensar={podeDispensar}
          aoFechar={() => setAberta(null)}
          aoSessaoPerdida={aoSessaoPerdida}
          aoConcluir={() => {
            setAberta(null);
            setVez((atual) => atual + 1);
          }}
        />
      ) : null}
    </div>
  );
}
