import { ArrowLeft, FileSpreadsheet } from 'lucide-react';
import { useState, type ChangeEvent } from 'react';

import { comandosClientes, type PreviaImportacao, type ResultadoImportacao } from '../api/clientes';
import { Aviso } from '../kit/Aviso';
import { CartaoContador } from '../kit/CartaoContador';
import { estilos } from '../kit/estilos';
import { Marcador } from '../kit/Marcador';
import { RodapeFormulario } from '../kit/RodapeFormulario';
import { useRecusa } from '../recusa';
import { useSequencia } from '../sequencia';
import { nomeDoRegime } from '../vocabulario';
import {
  decodificarPlanilha,
  documentoDaPrevia,
  rotuloDeIncluir,
  TAMANHO_MAXIMO_PLANILHA,
  textoDoResultado,
} from './planilha';

type Ocupado = 'lendo' | 'incluindo' | null;

const ERRO_LEITURA = 'Não foi possível ler a planilha.';
const ERRO_INCLUSAO = 'Não foi possível importar.';

interface Props {
  aoVoltar: () => void;
  aoSessaoPerdida: () => void;
}

// Importing the portfolio from a CSV spreadsheet: a preview of what goes in, and the insertion.
export function ImportarPlanilha({ aoVoltar, aoSessaoPerdida }: Props) {
  const [conteudo, setConteudo] = useState<string | null>(null);
  const [previa, setPrevia] = useState<PreviaImportacao | null>(null);
  const [resultado, setResultado] = useState<ResultadoImportacao | null>(null);
  const [erro, setErro] = useState<string | null>(null);
  const [ocupado, setOcupado] = useState<Ocupado>(null);
  const sequencia = useSequencia();
  const recusarLeitura = useRecusa(aoSessaoPerdida, setErro, ERRO_LEITURA, true);
  const recusarInclusao = useRecusa(aoSessaoPerdida, setErro, ERRO_INCLUSAO, true);

  async function escolher(evento: ChangeEvent<HTMLInputElement>) {
    setErro(null);
    setPrevia(null);
    setResultado(null);
    setConteudo(null);
    const arquivo = evento.target.files?.[0];
    if (!arquivo) return;
    if (arquivo.size > TAMANHO_MAXIMO_PLANILHA) {
      setErro('Arquivo grande demais (máximo de 5 MB). Divida a planilha em partes.');
      return;
    }
    const vale = sequencia.nova();
    setOcupado('lendo');
    try {
      const texto = decodificarPlanilha(new Uint8Array(await arquivo.arrayBuffer()));
      if (!vale()) return;
      setConteudo(texto);
      const resposta = await comandosClientes.previaImportacao(texto);
      if (vale()) setPrevia(resposta);
    } catch (recusa) {
      if (vale()) recusarLeitura(recusa);
    } finally {
      if (vale()) setOcupado(null);
    }
  }

  async function incluir() {
    if (conteudo === null || ocupado) return;
    const vale = sequencia.nova();
    setOcupado('incluindo');
    setErro(null);
    try {
      const resposta = await comandosClientes.importar(conteudo);
      if (!vale()) return;
      setResultado(resposta);
      setPrevia(null);
    } catch (recusa) {
      if (vale()) recusarInclusao(recusa);
    } finally {
      if (vale()) setOcupado(null);
    }
  }

  const validos = previa?.validos ?? [];
  const recusados = previa?.recusados ?? [];

  return (
    <div data-testid="importar-planilha" className="flex max-w-[1040px] flex-col gap-5">
      <header className="flex flex-col gap-2">
        <div>
          <button
            type="button"
            data-testid="importar-voltar"
            className="inline-flex items-center gap-1.5 text-[13.5px] font-medium text-primary hover:underline"
            onClick={aoVoltar}
          >
            <ArrowLeft aria-hidden="true" size={15} strokeWidth={2} />
            Clientes
          </button>
        </div>
        <h1 className="font-titulo text-[24px] font-bold text-foreground">
          Importar clientes de planilha
        </h1>
        <p className="text-[14px] text-muted-foreground">
          No Excel, use Arquivo › Salvar como › CSV. A primeira linha precisa ter os nomes das
          colunas. Obrigatórias: CNPJ (ou CPF), Razão social e Regime. Clientes que já estão no
          sistema não são alterados.
        </p>
      </header>

      <section aria-label="Arquivo" className={`${estilos.cartao} flex items-start gap-4 p-5`}>
        <span className="inline-flex size-10 shrink-0 items-center justify-center rounded-[10px] bg-primary-soft text-primary">
          <FileSpreadsheet aria-hidden="true" size={20} strokeWidth={1.75} />
        </span>
        <div className="flex min-w-0 flex-1 flex-col gap-2">
          <label
            htmlFor="importar-arquivo"
            className="text-[13px] font-medium text-muted-foreground"
          >
            Planilha (.csv)
          </label>
          <p className="text-[12.5px] text-muted-foreground">
            Exemplo de cabeçalho:{' '}
            <code className="rounded bg-muted px-1.5 py-0.5 font-mono text-[12px] text-foreground">
              CNPJ;Razão social;Nome fantasia;Regime;Anexo;CNAE;Cidade;UF;E-mail;Telefone
            </code>
          </p>
          <input
            id="importar-arquivo"
            type="file"
            data-testid="importar-arquivo"
            accept=".csv,.txt,text/csv"
            disabled={ocupado !== null}
            className="text-[13.5px] file:mr-3 file:h-9 file:cursor-pointer file:rounded-[10px] file:border file:border-controle file:bg-card file:px-3 file:text-[13.5px] file:font-semibold file:text-foreground hover:file:border-primary disabled:opacity-50"
            onChange={escolher}
          />
        </div>
      </section>

      {ocupado === 'lendo' ? (
        <p data-testid="importar-lendo" role="status" className="text-[14px] text-muted-foreground">
          Lendo a planilha…
        </p>
      ) : null}
      {erro ? (
        <Aviso tipo="erro" testid="importar-erro">
          {erro}
        </Aviso>
      ) : null}
      {resultado ? (
        <Aviso tipo="ok" testid="importar-resultado">
          {textoDoResultado(resultado)}
        </Aviso>
      ) : null}

      {previa ? (
        <div data-testid="importar-previa" className="flex flex-col gap-4">
          <div className="flex flex-wrap gap-3">
            <CartaoContador
              className="flex-1"
              idTesteValor="importar-novos"
              rotulo="Novos para incluir"
              valor={previa.novos}
              cor="text-success"
            />
            <CartaoContador
              className="flex-1"
              idTesteValor="importar-existentes"
              rotulo="Já estão no sistema"
              valor={validos.length - previa.novos}
              cor="text-foreground"
            />
            <CartaoContador
              className="flex-1"
              idTesteValor="importar-problemas"
              rotulo="Linhas com problema"
              valor={recusados.length}
              cor={recusados.length > 0 ? 'text-destructive' : 'text-foreground'}
            />
          </div>

          {recusados.length > 0 ? (
            <section
              aria-label="Linhas com problema (não entram)"
              data-testid="importar-recusados"
              className={`${estilos.cartao} overflow-hidden`}
            >
              <h2 className="px-5 pt-4 pb-2 font-titulo text-[15px] font-bold text-foreground">
                Linhas com problema (não entram)
              </h2>
              <table className="w-full text-left text-[14px]">
                <thead className="bg-muted text-[12px] font-semibold tracking-wide text-muted-foreground uppercase">
                  <tr>
                    <th className="px-4 py-2">Linha</th>
                    <th className="px-4 py-2">CNPJ / CPF</th>
                    <th className="px-4 py-2">Motivo</th>
                  </tr>
                </thead>
                <tbody className="divide-y divide-border">
                  {recusados.map((linha) => (
                    <tr
                      key={`${linha.linha}-${linha.documento}`}
                      data-testid={`importar-recusado-${linha.linha}`}
                    >
                      <td className="px-4 py-2">{linha.linha}</td>
                      <td className="px-4 py-2">{linha.documento || '—'}</td>
                      <td className="px-4 py-2 text-destructive">{linha.motivo}</td>
                    </tr>
                  ))}
                </tbody>
              </table>
            </section>
          ) : null}

          {validos.length > 0 ? (
            <section
              aria-label="Clientes da planilha"
              data-testid="importar-validos"
              className={`${estilos.cartao} overflow-hidden`}
            >
              <div className="max-h-[380px] overflow-y-auto">
                <table className="w-full text-left text-[14px]">
                  <thead className="sticky top-0 bg-muted text-[12px] font-semibold tracking-wide text-muted-foreground uppercase">
                    <tr>
                      <th className="px-4 py-2">Linha</th>
                      <th className="px-4 py-2">Cliente</th>
                      <th className="px-4 py-2">CNPJ / CPF</th>
                      <th className="px-4 py-2">Regime</th>
                      <th className="px-4 py-2">Situação</th>
                    </tr>
                  </thead>
                  <tbody className="divide-y divide-border">
                    {validos.map((linha) => (
                      <tr
                        key={`${linha.linha}-${linha.documento}`}
                        data-testid={`importar-valido-${linha.linha}`}
                      >
                        <td className="px-4 py-2">{linha.linha}</td>
                        <td className="px-4 py-2">{linha.razao_social}</td>
                        <td className="px-4 py-2 whitespace-nowrap">
                          {documentoDaPrevia(linha.documento)}
                        </td>
                        <td className="px-4 py-2">{nomeDoRegime(linha.regime)}</td>
                        <td className="px-4 py-2">
                          {linha.ja_existe ? (
                            <Marcador tom="neutro">Já existe</Marcador>
                          ) : (
                            <Marcador tom="ok">Novo</Marcador>
                          )}
                        </td>
                      </tr>
                    ))}
                  </tbody>
                </table>
              </div>
            </section>
          ) : null}

          <RodapeFormulario
            idCancelar="importar-cancelar"
            idConfirmar="importar-incluir"
            rotulo={rotuloDeIncluir(previa.novos)}
            rotuloOcupado="Incluindo…"
            ocupado={ocupado === 'incluindo'}
            desligado={ocupado !== null || previa.novos === 0}
            aoCancelar={aoVoltar}
            aoConfirmar={incluir}
          />
        </div>
      ) : null}
    </div>
  );
}
