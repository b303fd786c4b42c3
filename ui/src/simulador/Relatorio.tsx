import { useState } from 'react';

import type { AnoCenario, Simulacao } from '../api/simulador';
import { semQuebra } from '../formatos';
import { CampoSelecao } from '../kit/CampoSelecao';
import { estilos } from '../kit/estilos';
import {
  anosDoRelatorio,
  apresentacaoDosCenarios,
  cargaSobreReceita,
  cenarioDestacado,
  cenariosDisponiveis,
  geometriaDoGrafico,
  grafico,
  linhaDoAno,
  percentual,
  reaisInteiros,
  textoInformativo,
} from './relatorio';

interface Props {
  simulacao: Simulacao;
  // "{razão social} · {documento}" do cliente escolhido, quando há.
  linhaCliente?: string | null;
}

const colunasDeImposto: readonly { chave: keyof AnoCenario; titulo: string }[] = [
  { chave: 'das', titulo: 'DAS' },
  { chave: 'cbs', titulo: 'CBS' },
  { chave: 'ibs', titulo: 'IBS' },
  { chave: 'icms_iss', titulo: 'ICMS/ISS' },
  { chave: 'irpj_csll', titulo: 'IRPJ/CSLL' },
  { chave: 'encargos_folha', titulo: 'Folha' },
];

const secao = `${estilos.cartao} etiqueta-impressao px-5 py-4 print:px-3 print:py-3`;
// The year-by-year cells: smaller on paper, so the nine columns fit an A4 page.
const celula = 'px-2 py-1 print:px-1.5';
const tituloSecao = 'mb-3 font-titulo text-[16px] font-bold text-foreground';

function GraficoCustoLiquido({ simulacao }: { simulacao: Simulacao }) {
  const geometria = geometriaDoGrafico(simulacao.resultado);
  return (
    <svg
      data-testid="relatorio-grafico"
      role="img"
      aria-label="Custo líquido por ano e cenário"
      viewBox={`0 0 ${grafico.largura} ${grafico.altura}`}
      className="w-full min-w-[520px]"
    >
      {geometria.grades.map((grade) => (
        <g key={grade.y}>
          <line
            x1={grafico.esquerda}
            x2={grafico.largura - grafico.direita}
            y1={grade.y}
            y2={grade.y}
            stroke="#e1e7ef"
            strokeWidth={1}
          />
          <text
            x={grafico.esquerda - 6}
            y={grade.y + 3.5}
            textAnchor="end"
            fontSize={10}
            fill="#5d6b80"
          >
            {grade.rotulo}
          </text>
        </g>
      ))}
      {geometria.grupos.map((grupo) => (
        <g key={grupo.ano}>
          {grupo.barras.map((barra) => (
            <rect
              key={barra.dica}
              data-testid="relatorio-barra"
              x={barra.x}
              y={barra.y}
              width={barra.largura}
              height={barra.altura}
              rx={2}
              ry={2}
              fill={barra.cor}
            >
              <title>{barra.dica}</title>
            </rect>
          ))}
          <text
            x={grupo.xRotulo}
            y={grupo.yRotulo}
            textAnchor="middle"
            fontSize={11}
            fill="#5d6b80"
          >
            {grupo.ano}
          </text>
        </g>
      ))}
    </svg>
  );
}

// O relatório de uma simulação: cartões do ano escolhido, conclusão, gráfico e tabelas por
// cenário. É a área que a impressão leva; o seletor de ano fica de fora.
export function Relatorio({ simulacao, linhaCliente }: Props) {
  const { resultado, entrada } = simulacao;
  const [ano, setAno] = useState(2027);
  const anos = anosDoRelatorio(resultado);
  const destacado = cenarioDestacado(resultado, ano);
  const disponiveis = cenariosDisponiveis(resultado);

  return (
    <article data-testid="relatorio" className="area-impressao space-y-4">
      <header>
        <h2 className="font-titulo text-[22px] font-bold text-foreground">
          Simulação da reforma tributária
        </h2>
        {linhaCliente ? (
          <p data-testid="relatorio-cliente" className="mt-1 text-[14px] text-muted-foreground">
            {linhaCliente}
          </p>
        ) : null}
      </header>
      <p
        data-testid="relatorio-informacao"
        className="rounded-[10px] bg-info-soft px-3.5 py-2.5 text-[13.5px] leading-snug text-info"
      >
        {textoInformativo(simulacao)}
      </p>

      {anos.length > 0 ? (
        <CampoSelecao
          rotulo="Ano dos cartões"
          className="w-[180px] print:hidden"
          idTeste="relatorio-ano"
          valor={String(ano)}
          opcoes={anos.map((opcao) => ({ valor: opcao, nome: String(opcao) }))}
          aoMudar={(escolhido) => setAno(Number(escolhido))}
        />
      ) : null}

      <div className="grid grid-cols-3 gap-3">
        {resultado.cenarios.map((cenario) => {
          const visual = apresentacaoDosCenarios[cenario.codigo];
          const linha = cenario.indisponivel === null ? linhaDoAno(cenario, ano) : undefined;
          const emDestaque = destacado === cenario.codigo;
          return (
            <section
              key={cenario.codigo}
              data-testid={`cartao-${cenario.codigo}`}
              data-destaque={emDestaque ? 'sim' : 'nao'}
              className={`${estilos.cartao} etiqueta-impressao border-t-4 px-4 py-3 ${
                emDestaque ? 'ring-2 ring-primary/40' : ''
              }`}
              style={{ borderTopColor: visual?.cor }}
            >
              {emDestaque ? (
                <p
                  data-testid="cartao-destaque"
                  className="mb-1 text-[11.5px] font-semibold uppercase text-primary"
                >
                  Menor custo em {ano}
                </p>
              ) : null}
              <h3 className="text-[15px] font-bold text-foreground">{cenario.nome}</h3>
              <p className="text-[12.5px] text-muted-foreground">{visual?.subtitulo}</p>
              {linha ? (
                <div className="mt-2 flex flex-col gap-0.5 text-[13px] text-foreground">
                  <p data-testid="cartao-total" className="font-titulo text-[24px] font-bold">
                    {reaisInteiros(linha.total)}
                  </p>
                  <p className="text-muted-foreground">
                    {`carga total em ${ano} · ${percentual(
                      cargaSobreReceita(linha.total, entrada.receita_anual),
                    )} da receita`}
                  </p>
                  <p>{`Crédito que o comprador recebe: ${reaisInteiros(linha.credito_comprador)}`}</p>
                  <p className="font-semibold">{`Custo líquido: ${reaisInteiros(linha.custo_liquido)}`}</p>
                </div>
              ) : (
                <p
                  data-testid="cartao-indisponivel"
                  className="mt-2 text-[13px] text-muted-foreground"
                >
                  {cenario.indisponivel ?? ''}
                </p>
              )}
            </section>
          );
        })}
      </div>

      <section data-testid="relatorio-conclusao" className={secao}>
        <h3 className={tituloSecao}>O que os números dizem</h3>
        <p className="text-[13.5px] leading-relaxed text-foreground">{resultado.explicacao}</p>
        {resultado.avisos.length > 0 ? (
          <ul className="mt-2 list-disc pl-5 text-[13px] text-foreground">
            {resultado.avisos.map((aviso) => (
              <li key={aviso}>{aviso}</li>
            ))}
          </ul>
        ) : null}
      </section>

      <section className={secao}>
        <h3 className={tituloSecao}>
          Custo líquido na transição (carga menos o crédito do comprador)
        </h3>
        <ul data-testid="relatorio-legenda" className="mb-2 flex flex-wrap gap-4 text-[12.5px]">
          {disponiveis.map((cenario) => (
            <li key={cenario.codigo} className="inline-flex items-center gap-1.5">
              <span
                aria-hidden="true"
                className="inline-block size-3 rounded-[3px]"
                style={{ background: apresentacaoDosCenarios[cenario.codigo]?.cor }}
              />
              {cenario.nome}
            </li>
          ))}
        </ul>
        <div className="rolagem-lateral overflow-x-auto">
          <GraficoCustoLiquido simulacao={simulacao} />
        </div>
      </section>

      {disponiveis.map((cenario) => (
        <section key={cenario.codigo} data-testid={`tabela-${cenario.codigo}`} className={secao}>
          <h3 className={tituloSecao}>{`${cenario.nome}: ano a ano`}</h3>
          <div className="rolagem-lateral overflow-x-auto">
            <table className="w-full text-right text-[12.5px] whitespace-nowrap print:text-[10.5px] print:whitespace-normal print:[overflow-wrap:anywhere]">
              <thead className="text-muted-foreground">
                <tr>
                  <th className={`${celula} text-left font-semibold`}>Ano</th>
                  {colunasDeImposto.map((coluna) => (
                    <th key={coluna.chave} className={`${celula} font-semibold`}>
                      {coluna.titulo}
                    </th>
                  ))}
                  <th className={`${celula} font-semibold`}>Total</th>
                  <th className={`${celula} font-semibold`}>Crédito ao comprador</th>
                </tr>
              </thead>
              <tbody>
                {cenario.anos.map((linha) => (
                  <tr key={linha.ano} className="border-t border-border">
                    <td className={`${celula} text-left font-semibold`}>{linha.ano}</td>
                    {colunasDeImposto.map((coluna) => (
                      <td key={coluna.chave} className={celula}>
                        {linha[coluna.chave] === 0
                          ? '—'
                          : semQuebra(reaisInteiros(linha[coluna.chave]))}
                      </td>
                    ))}
                    <td className={`${celula} font-semibold`}>
                      {semQuebra(reaisInteiros(linha.total))}
                    </td>
                    <td className={celula}>{semQuebra(reaisInteiros(linha.credito_comprador))}</td>
                  </tr>
                ))}
              </tbody>
            </table>
          </div>
        </section>
      ))}

      <p data-testid="relatorio-rodape" className="text-[12px] leading-snug text-muted-foreground">
        Simplificações: a carga do DAS não muda na transição; compras dão crédito pela alíquota
        cheia; saldo credor não passa para o ano seguinte; o fator R e o ICMS/ISS acima do sublimite
        não são calculados; em 2027 e 2028 o IBS de teste (0,1%) é tratado como zero. Relatório
        gerado pelo Quorvel · Telmaris.
      </p>
    </article>
  );
}
