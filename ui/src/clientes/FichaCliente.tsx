import { ArrowLeft, Pencil, Power } from 'lucide-react';
import { useCallback, useEffect, useState, type ReactNode } from 'react';

import { comandosClientes, type Cliente } from '../api/clientes';
import { useEnvio } from '../envio';
import { formatarData } from '../formatos';
import { Abas } from '../kit/Abas';
import { Aviso } from '../kit/Aviso';
import { estilos } from '../kit/estilos';
import { Marcador } from '../kit/Marcador';
import { ObrigacoesDoCliente } from '../obrigacoes/ObrigacoesDoCliente';
import { useSequencia } from '../sequencia';
import { mascaraCep, mascaraCnae, mascaraTelefone, nomeDoRegime } from '../vocabulario';
import { bairroECidade, enderecoDaFicha, linhaDaFicha } from './lista';

type Aba = 'resumo' | 'obrigacoes' | 'notas' | 'documentos' | 'honorarios' | 'reforma';

const abas: readonly { aba: Aba; nome: string }[] = [
  { aba: 'resumo', nome: 'Resumo' },
  { aba: 'obrigacoes', nome: 'Obrigações' },
  { aba: 'notas', nome: 'Notas fiscais' },
  { aba: 'documentos', nome: 'Documentos' },
  { aba: 'honorarios', nome: 'Honorários' },
  { aba: 'reforma', nome: 'Reforma tributária' },
];

interface Props {
  id: number;
  podeCadastrar: boolean;
  aoVoltar: () => void;
  aoEditar: () => void;
  aoSessaoPerdida: () => void;
}

function Valor({ children }: { children: ReactNode }) {
  const vazio = children === null || children === undefined || children === '';
  return <dd className="min-w-0 break-words text-foreground">{vazio ? '—' : children}</dd>;
}

function Cartao({
  titulo,
  testid,
  children,
}: {
  titulo: string;
  testid: string;
  children: ReactNode;
}) {
  return (
    <section aria-label={titulo} data-testid={testid} className={`${estilos.cartao} p-5`}>
      <h2 className="mb-3 font-titulo text-[15px] font-bold text-foreground">{titulo}</h2>
      {children}
    </section>
  );
}

function Lista({ itens }: { itens: [string, ReactNode][] }) {
  return (
    <dl className="grid grid-cols-[140px_1fr] gap-x-3 gap-y-2 text-[14px]">
      {itens.map(([rotulo, valor]) => (
        <div key={rotulo} className="contents">
          <dt className="text-muted-foreground">{rotulo}</dt>
          <Valor>{valor}</Valor>
        </div>
      ))}
    </dl>
  );
}

// A client's record: data, status (deactivate and reactivate) and the record's parts in tabs.
export function FichaCliente({ id, podeCadastrar, aoVoltar, aoEditar, aoSessaoPerdida }: Props) {
  const [cliente, setCliente] = useState<Cliente | null>(null);
  const { ocupado: mudando, erro, mostrarErro, recusar, enviar } = useEnvio(aoSessaoPerdida);
  const [confirmando, setConfirmando] = useState(false);
  const [aba, setAba] = useState<Aba>('resumo');
  const sequencia = useSequencia();

  const ler = useCallback(() => {
    const vale = sequencia.nova();
    return comandosClientes.obter(id).then(
      (valor) => {
        if (vale()) setCliente(valor);
        return vale();
      },
      (recusa) => {
        if (vale()) recusar(recusa);
        return false;
      },
    );
  }, [id, sequencia, recusar]);

  useEffect(() => {
    ler();
  }, [ler]);

  // The error line is emptied only once the record was read again.
  function confirmar() {
    if (!cliente) return;
    void enviar(
      async () => {
        await comandosClientes.definirAtivo(cliente.id, !cliente.ativo);
        if (await ler()) {
          setConfirmando(false);
          mostrarErro(null);
        }
      },
      { manterErro: true },
    );
  }

  const voltar = (
    <button
      type="button"
      data-testid="ficha-voltar"
      className="inline-flex items-center gap-1.5 text-[13.5px] font-medium text-primary hover:underline"
      onClick={aoVoltar}
    >
      <ArrowLeft aria-hidden="true" size={15} strokeWidth={2} />
      Clientes
    </button>
  );

  if (!cliente) {
    return (
      <div data-testid="ficha-cliente" className="flex flex-col gap-4">
        {erro ? (
          <>
            <Aviso tipo="erro" testid="ficha-erro">
              {erro}
            </Aviso>
            <div>
              <button
                type="button"
                data-testid="ficha-voltar-lista"
                className={estilos.secundario}
                onClick={aoVoltar}
              >
                Voltar para a lista
              </button>
            </div>
          </>
        ) : (
          <p data-testid="ficha-carregando" className="text-[14px] text-muted-foreground">
            Carregando ficha…
          </p>
        )}
      </div>
    );
  }

  const cidade = bairroECidade(cliente);

  return (
    <div data-testid="ficha-cliente" data-cliente={cliente.id} className="flex flex-col gap-5">
      <div>{voltar}</div>
      <header className="flex flex-wrap items-start justify-between gap-3">
        <div className="min-w-0">
          <h1
            data-testid="ficha-titulo"
            className="flex flex-wrap items-center gap-2.5 font-titulo text-[24px] font-bold text-foreground"
          >
            <span className="min-w-0 break-words">{cliente.razao_social}</span>
            {cliente.ativo ? (
              <Marcador tom="ok">Ativo</Marcador>
            ) : (
              <Marcador tom="neutro">Inativo</Marcador>
            )}
          </h1>
          <p data-testid="ficha-linha" className="mt-1 text-[14px] text-muted-foreground">
            {linhaDaFicha(cliente)}
          </p>
        </div>
        {podeCadastrar ? (
          <div className="flex gap-2">
            <button
              type="button"
              data-testid="ficha-situacao"
              className={estilos.secundario}
              onClick={() => setConfirmando(true)}
            >
              <Power aria-hidden="true" size={16} strokeWidth={2} />
              {cliente.ativo ? 'Inativar' : 'Reativar'}
            </button>
            <button
              type="button"
              data-testid="ficha-editar"
              className={estilos.primario}
              onClick={aoEditar}
            >
              <Pencil aria-hidden="true" size={16} strokeWidth={2} />
              Editar cadastro
            </button>
          </div>
        ) : null}
      </header>

      {confirmando ? (
        <div
          role="dialog"
          aria-label="Confirmar situação do cliente"
          data-testid="ficha-confirmacao"
          className="flex flex-wrap items-center justify-between gap-3 rounded-[12px] border border-warning/30 bg-warning-soft px-4 py-3"
        >
          <p className="text-[14px] text-foreground">
            {cliente.ativo
              ? 'Inativar este cliente? Ele sai da lista principal e das próximas obrigações, mas o histórico fica guardado.'
              : 'Reativar este cliente? Ele volta para a lista principal de clientes.'}
          </p>
          <div className="flex gap-2">
            <button
              type="button"
              data-testid="ficha-confirmacao-cancelar"
              className={estilos.secundario}
              onClick={() => setConfirmando(false)}
            >
              Cancelar
            </button>
            <button
              type="button"
              data-testid="ficha-confirmacao-sim"
              className={estilos.primario}
              disabled={mudando}
              onClick={confirmar}
            >
              {cliente.ativo
                ? mudando
                  ? 'Inativando…'
                  : 'Sim, inativar'
                : mudando
                  ? 'Reativando…'
                  : 'Sim, reativar'}
            </button>
          </div>
        </div>
      ) : null}

      {erro ? (
        <Aviso tipo="erro" testid="ficha-erro">
          {erro}
        </Aviso>
      ) : null}

      <Abas
        rotulo="Partes da ficha"
        abas={abas}
        atual={aba}
        aoEscolher={setAba}
        prefixoTestid="ficha-aba"
        className="flex-wrap"
      />

      <div role="tabpanel" aria-label={abas.find((item) => item.aba === aba)?.nome}>
        {aba === 'resumo' ? (
          <div className="grid grid-cols-1 gap-4 xl:grid-cols-3">
            <Cartao titulo="Cadastro" testid="ficha-cadastro">
              <Lista
                itens={[
                  ['Razão social', cliente.razao_social],
                  ['Nome fantasia', cliente.nome_fantasia],
                  ['Regime', nomeDoRegime(cliente.regime)],
                  ['CNAE', mascaraCnae(cliente.cnae)],
                  ['Inscr. estadual', cliente.inscricao_estadual],
                  ['Inscr. municipal', cliente.inscricao_municipal],
                ]}
              />
            </Cartao>
            <Cartao titulo="Endereço e contato" testid="ficha-endereco">
              <Lista
                itens={[
                  ['Endereço', enderecoDaFicha(cliente)],
                  ['Bairro e cidade', cidade],
                  ['CEP', mascaraCep(cliente.cep)],
                  ['Contato', cliente.contato],
                  ['Telefone', mascaraTelefone(cliente.telefone)],
                  ['E-mail', cliente.email],
                ]}
              />
            </Cartao>
            <Cartao titulo="Atendimento" testid="ficha-atendimento">
              <Lista
                itens={[
                  [
                    'Responsável',
                    cliente.responsavel ?? <span className="text-warning">Sem responsável</span>,
                  ],
                  [
                    'Cliente desde',
                    cliente.inicio_atendimento ? formatarData(cliente.inicio_atendimento) : null,
                  ],
                  [
                    'Atualizado em',
                    cliente.atualizado_em ? formatarData(cliente.atualizado_em) : null,
                  ],
                ]}
              />
              {cliente.observacoes ? (
                <p
                  data-testid="ficha-observacoes"
                  className="mt-4 rounded-[10px] bg-muted px-3 py-2.5 text-[13.5px] whitespace-pre-line text-foreground"
                >
                  {cliente.observacoes}
                </p>
              ) : null}
            </Cartao>
          </div>
        ) : aba === 'obrigacoes' ? (
          <ObrigacoesDoCliente
            clienteId={cliente.id}
            podeDispensar={podeCadastrar}
            aoSessaoPerdida={aoSessaoPerdida}
          />
        ) : (
          <EmBreveNaFicha nome={abas.find((item) => item.aba === aba)!.nome} />
        )}
      </div>
    </div>
  );
}

// The record's parts that arrive with their modules.
function EmBreveNaFicha({ nome }: { nome: string }) {
  return (
    <section aria-label={nome} data-testid="ficha-aba-em-breve" className={`${estilos.cartao} p-5`}>
      <h2 className="font-titulo text-[15px] font-bold text-foreground">{nome}</h2>
      <p className="mt-1.5 text-[14px] text-muted-foreground">
        Esta parte da ficha chega junto com o módulo de {nome.toLowerCase()}.
      </p>
    </section>
  );
}
