import { ChevronLeft, ChevronRight, Plus, Upload, UsersRound } from 'lucide-react';
import { useCallback, useEffect, useState } from 'react';

import {
  comandosClientes,
  type FiltroClientes,
  type PaginaClientes,
  type Regime,
  type Responsavel,
  type ResumoClientes,
} from '../api/clientes';
import { useBuscaAdiada } from '../busca';
import { Aviso } from '../kit/Aviso';
import { CampoBusca } from '../kit/CampoBusca';
import { CampoSelecao } from '../kit/CampoSelecao';
import { estilos } from '../kit/estilos';
import { Marcador } from '../kit/Marcador';
import { useRecusa } from '../recusa';
import { useSequencia } from '../sequencia';
import { mascaraDocumento, opcoesDeRegime } from '../vocabulario';
import {
  filtroEscolhido,
  filtroPadrao,
  linhaDoResumo,
  municipioEUf,
  paginacao,
  regimeComAnexo,
} from './lista';

const ERRO_PADRAO = 'Não foi possível carregar os clientes.';

interface Props {
  podeCadastrar: boolean;
  aoSessaoPerdida: () => void;
  aoAbrir: (id: number) => void;
  aoNovo: () => void;
  aoImportar: () => void;
}

// The portfolio: summary, filters, the page of clients and the page bar.
const opcoesDeSituacao = [
  { valor: 'ativos', nome: 'Ativos' },
  { valor: 'inativos', nome: 'Inativos' },
  { valor: 'todos', nome: 'Todos' },
];

export function ListaClientes({
  podeCadastrar,
  aoSessaoPerdida,
  aoAbrir,
  aoNovo,
  aoImportar,
}: Props) {
  const [filtro, setFiltro] = useState<FiltroClientes>(filtroPadrao);
  const [textoBusca, setTextoBusca] = useState('');
  const [pagina, setPagina] = useState<PaginaClientes | null>(null);
  const [resumo, setResumo] = useState<ResumoClientes | null>(null);
  const [responsaveis, setResponsaveis] = useState<Responsavel[]>([]);
  const [erro, setErro] = useState<string | null>(null);
  const sequenciaLista = useSequencia();
  const sequenciaInicio = useSequencia();

  const recusar = useRecusa(aoSessaoPerdida, setErro, ERRO_PADRAO);

  useEffect(() => {
    const vale = sequenciaInicio.nova();
    comandosClientes.resumo().then(
      (valor) => {
        if (vale()) setResumo(valor);
      },
      (recusa) => {
        if (vale()) recusar(recusa);
      },
    );
    comandosClientes.responsaveis().then(
      (lista) => {
        if (vale()) setResponsaveis(Array.isArray(lista) ? lista : []);
      },
      (recusa) => {
        if (vale()) recusar(recusa);
      },
    );
  }, [sequenciaInicio, recusar]);

  useEffect(() => {
    const vale = sequenciaLista.nova();
    comandosClientes.listar(filtro).then(
      (valor) => {
        if (!vale()) return;
        setPagina(valor);
        setErro(null);
      },
      (recusa) => {
        if (vale()) recusar(recusa);
      },
    );
  }, [filtro, sequenciaLista, recusar]);

  const aplicarBusca = useCallback((texto: string) => {
    setFiltro((atual) => (atual.busca === texto ? atual : { ...atual, busca: texto, pagina: 0 }));
  }, []);
  useBuscaAdiada(textoBusca, aplicarBusca);

  function mudar(mudanca: Partial<FiltroClientes>) {
    setFiltro((atual) => ({ ...atual, ...mudanca, pagina: 0 }));
  }

  const paginas = pagina ? paginacao(pagina) : null;

  const barraDePaginas = paginas?.mostrar ? (
    <div
      data-testid="clientes-paginacao"
      className="flex items-center justify-end gap-3 border-t border-border px-4 py-2.5"
    >
      <span data-testid="clientes-pagina-texto" className="text-[13px] text-muted-foreground">
        {paginas.primeira}–{paginas.ultima} de {paginas.total}
      </span>
      <button
        type="button"
        aria-label="Página anterior"
        title="Página anterior"
        data-testid="clientes-pagina-anterior"
        className={`${estilos.secundarioPequeno} w-8 px-0 disabled:cursor-not-allowed disabled:opacity-50`}
        disabled={filtro.pagina <= 0}
        onClick={() => setFiltro((atual) => ({ ...atual, pagina: atual.pagina - 1 }))}
      >
        <ChevronLeft aria-hidden="true" size={16} strokeWidth={2} />
      </button>
      <button
        type="button"
        aria-label="Próxima página"
        title="Próxima página"
        data-testid="clientes-pagina-proxima"
        className={`${estilos.secundarioPequeno} w-8 px-0 disabled:cursor-not-allowed disabled:opacity-50`}
        disabled={filtro.pagina >= paginas.ultimaPagina}
        onClick={() => setFiltro((atual) => ({ ...atual, pagina: atual.pagina + 1 }))}
      >
        <ChevronRight aria-hidden="true" size={16} strokeWidth={2} />
      </button>
    </div>
  ) : null;

  return (
    <div data-testid="clientes-lista" className="flex flex-col gap-5">
      <header className="flex flex-wrap items-start justify-between gap-3">
        <div>
          <h1 className="font-titulo text-[24px] font-bold text-foreground">Clientes</h1>
          <p data-testid="clientes-resumo" className="mt-1 text-[14px] text-muted-foreground">
            {resumo ? linhaDoResumo(resumo) : 'Carteira do escritório'}
          </p>
        </div>
        {podeCadastrar ? (
          <div className="flex gap-2">
            <button
              type="button"
              data-testid="clientes-importar"
              className={estilos.secundario}
              onClick={aoImportar}
            >
              <Upload aria-hidden="true" size={16} strokeWidth={2} />
              Importar planilha
            </button>
            <button
              type="button"
              data-testid="clientes-novo"
              className={estilos.primario}
              onClick={aoNovo}
            >
              <Plus aria-hidden="true" size={16} strokeWidth={2} />
              Novo cliente
            </button>
          </div>
        ) : null}
      </header>

      <div
        className={`${estilos.cartao} grid grid-cols-1 gap-3 p-4 md:grid-cols-[2fr_1fr_1fr_1fr]`}
      >
        <CampoBusca
          rotulo="Buscar"
          testid="clientes-busca"
          placeholder="Razão social, nome fantasia ou CNPJ/CPF"
          valor={textoBusca}
          aoMudar={setTextoBusca}
        />
        <CampoSelecao
          rotulo="Regime"
          idTeste="clientes-filtro-regime"
          valor={filtro.regime ?? ''}
          vazia="Todos"
          opcoes={opcoesDeRegime}
          aoMudar={(valor) => mudar({ regime: (valor || null) as Regime | null })}
        />
        <CampoSelecao
          rotulo="Responsável"
          idTeste="clientes-filtro-responsavel"
          valor={filtro.responsavelId === null ? '' : String(filtro.responsavelId)}
          vazia="Todos"
          opcoes={responsaveis.map((pessoa) => ({ valor: pessoa.id, nome: pessoa.nome }))}
          aoMudar={(valor) => mudar({ responsavelId: valor ? Number(valor) : null })}
        />
        <CampoSelecao
          rotulo="Situação"
          idTeste="clientes-filtro-situacao"
          valor={filtro.ativo === null ? 'todos' : filtro.ativo ? 'ativos' : 'inativos'}
          opcoes={opcoesDeSituacao}
          aoMudar={(valor) => mudar({ ativo: valor === 'todos' ? null : valor === 'ativos' })}
        />
      </div>

      {erro ? (
        <Aviso tipo="erro" testid="clientes-erro">
          {erro}
        </Aviso>
      ) : null}

      {!pagina ? (
        <p data-testid="clientes-carregando" className="text-[14px] text-muted-foreground">
          Carregando clientes…
        </p>
      ) : pagina.linhas.length === 0 ? (
        <div
          data-testid="clientes-vazio"
          className={`${estilos.cartao} flex flex-col items-center gap-2 px-6 py-12 text-center`}
        >
          <UsersRound
            aria-hidden="true"
            size={28}
            strokeWidth={1.5}
            className="text-muted-foreground"
          />
          {filtroEscolhido(filtro) ? (
            <>
              <h2 className="font-titulo text-[18px] font-bold text-foreground">
                Nenhum cliente encontrado
              </h2>
              <p className="text-[14px] text-muted-foreground">Mude a busca ou os filtros.</p>
            </>
          ) : (
            <>
              <h2 className="font-titulo text-[18px] font-bold text-foreground">
                Nenhum cliente cadastrado
              </h2>
              <p className="max-w-[460px] text-[14px] text-muted-foreground">
                Cadastre o primeiro cliente pelo CNPJ ou importe a carteira inteira de uma planilha.
              </p>
            </>
          )}
          {barraDePaginas}
        </div>
      ) : (
        <div className={`${estilos.cartao} overflow-hidden`}>
          <div className="overflow-x-auto">
            <table data-testid="clientes-tabela" className="w-full text-left text-[14px]">
              <thead className="bg-muted text-[12px] font-semibold tracking-wide text-muted-foreground uppercase">
                <tr>
                  <th className="w-full px-4 py-2.5">Cliente</th>
                  <th className="px-4 py-2.5">CNPJ / CPF</th>
                  <th className="px-4 py-2.5">Regime</th>
                  <th className="px-4 py-2.5">Município</th>
                  <th className="px-4 py-2.5">Responsável</th>
                  <th className="px-4 py-2.5">Situação</th>
                </tr>
              </thead>
              <tbody className="divide-y divide-border">
                {pagina.linhas.map((linha) => (
                  <tr
                    key={linha.id}
                    data-testid={`cliente-linha-${linha.id}`}
                    className="cursor-pointer transition-colors hover:bg-muted/60"
                    onClick={() => aoAbrir(linha.id)}
                  >
                    <td className="max-w-0 px-4 py-2.5">
                      <button
                        type="button"
                        data-testid={`cliente-abrir-${linha.id}`}
                        className="block max-w-full truncate text-left font-semibold text-primary hover:underline"
                        onClick={(evento) => {
                          evento.stopPropagation();
                          aoAbrir(linha.id);
                        }}
                      >
                        {linha.razao_social}
                      </button>
                      {linha.nome_fantasia ? (
                        <span className="block truncate text-[12.5px] text-muted-foreground">
                          {linha.nome_fantasia}
                        </span>
                      ) : null}
                    </td>
                    <td className="px-4 py-2.5 whitespace-nowrap">
                      {mascaraDocumento(linha.documento)}
                    </td>
                    <td className="px-4 py-2.5 whitespace-nowrap">
                      {regimeComAnexo(linha.regime, linha.anexo_simples)}
                    </td>
                    <td className="px-4 py-2.5">
                      {municipioEUf(linha.municipio, linha.uf) || '—'}
                    </td>
                    <td className="px-4 py-2.5 whitespace-nowrap">
                      {linha.responsavel ?? <span className="text-warning">Sem responsável</span>}
                    </td>
                    <td className="px-4 py-2.5">
                      {linha.ativo ? (
                        <Marcador tom="ok">Ativo</Marcador>
                      ) : (
                        <Marcador tom="neutro">Inativo</Marcador>
                      )}
                    </td>
                  </tr>
                ))}
              </tbody>
            </table>
          </div>
          {barraDePaginas}
        </div>
      )}
    </div>
  );
}
