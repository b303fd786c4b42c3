import { Calculator, Printer, Save } from 'lucide-react';
import { useCallback, useEffect, useState } from 'react';

import { temAcesso } from '../acessos';
import { comandosClientes, type LinhaCliente } from '../api/clientes';
import {
  comandosSimulador,
  type Atividade,
  type Classificacao,
  type Simulacao,
  type SimulacaoSalva,
  type SituacaoCalculadora,
} from '../api/simulador';
import { useBuscaAdiada } from '../busca';
import { formatarData } from '../formatos';
import { Aviso } from '../kit/Aviso';
import { CampoBusca } from '../kit/CampoBusca';
import { CampoSelecao } from '../kit/CampoSelecao';
import { CampoTexto } from '../kit/CampoTexto';
import { estilos } from '../kit/estilos';
import { Marcador, type TomMarcador } from '../kit/Marcador';
import { useRecusa, useSessaoPerdida } from '../recusa';
import { useSequencia } from '../sequencia';
import type { Sessao } from '../tipos';
import { mascaraDocumento, nomeDoAnexo } from '../vocabulario';
import {
  anexoDoCliente,
  atividades,
  conferirFormulario,
  formularioDaEntrada,
  formularioInicial,
  parametrosDeReferencia,
  reducoesManuais,
  type Formulario,
} from './formulario';
import { Relatorio } from './Relatorio';
import { nomeDoCenario, percentual } from './relatorio';

interface Props {
  usuario: Sessao;
  aoSessaoPerdida: () => void;
}

type ClienteDaSimulacao = Pick<LinhaCliente, 'id' | 'razao_social' | 'documento' | 'anexo_simples'>;
type Acao = 'simular' | 'salvar' | 'abrir';

const opcoesDeAnexo = [1, 2, 3, 4, 5].map((anexo) => ({
  valor: anexo,
  nome: nomeDoAnexo(anexo),
}));

// Os valores de 12 meses, em reais.
const camposDeValor: readonly {
  campo: 'receita' | 'folha' | 'compras';
  rotulo: string;
  placeholder: string;
}[] = [
  { campo: 'receita', rotulo: 'Receita de 12 meses (R$)', placeholder: '1.842.600,00' },
  { campo: 'folha', rotulo: 'Folha de 12 meses (R$)', placeholder: '0,00' },
  { campo: 'compras', rotulo: 'Compras com crédito, 12 meses (R$)', placeholder: '0,00' },
];

function linhaDoCliente(cliente: ClienteDaSimulacao): string {
  return `${cliente.razao_social} · ${mascaraDocumento(cliente.documento)}`;
}

function seloDaCalculadora(situacao: SituacaoCalculadora): { tom: TomMarcador; texto: string } {
  if (situacao.estado === 'pronta') {
    return { tom: 'ok', texto: `Calculadora da Receita ${situacao.versao}` };
  }
  if (situacao.estado === 'iniciando') {
    return { tom: 'aviso', texto: 'Calculadora da Receita iniciando…' };
  }
  return { tom: 'neutro', texto: 'Sem a calculadora da Receita: redução informada à mão' };
}

const padraoCbs = parametrosDeReferencia.find((p) => p.chave === 'cbs')!.padrao;
const padraoIbs = parametrosDeReferencia.find((p) => p.chave === 'ibs')!.padrao;
const DICA_FINAL =
  'Informe os números do cliente e clique em Simular. A alíquota efetiva do Simples é calculada ' +
  'pela receita de 12 meses (estimativa; a oficial vem do PGDAS-D). ' +
  `${percentual(padraoCbs, 1)} de CBS e ${percentual(padraoIbs, 1)} de IBS são os padrões.`;

// Tela "Simulador": os números anuais de uma empresa, o custo de três regimes de 2027 a 2033
// calculado pelo programa, o relatório para imprimir e as simulações salvas na ficha do cliente.
export function TelaSimulador({ usuario, aoSessaoPerdida }: Props) {
  const podeSimular = temAcesso(usuario, 'simular_reforma');
  const [calculadora, setCalculadora] = useState<SituacaoCalculadora | null>(null);
  const [classificacoes, setClassificacoes] = useState<Classificacao[]>([]);
  const [busca, setBusca] = useState('');
  const [opcoes, setOpcoes] = useState<ClienteDaSimulacao[]>([]);
  const [cliente, setCliente] = useState<ClienteDaSimulacao | null>(null);
  const [salvas, setSalvas] = useState<SimulacaoSalva[]>([]);
  const [formulario, setFormulario] = useState<Formulario>(formularioInicial);
  const [simulacao, setSimulacao] = useState<Simulacao | null>(null);
  // Cada simulação mostrada abre o relatório do começo (cartões de 2027).
  const [vezRelatorio, setVezRelatorio] = useState(0);
  const [rotuloAberta, setRotuloAberta] = useState<string | null>(null);
  const [erro, setErro] = useState<string | null>(null);
  const [sucesso, setSucesso] = useState<string | null>(null);
  const [ocupado, setOcupado] = useState<Acao | null>(null);
  // A simulação salva que está sendo aberta.
  const [abrindo, setAbrindo] = useState<number | null>(null);
  const sequenciaOpcoes = useSequencia();
  const sequenciaSalvas = useSequencia();
  const sequenciaAcao = useSequencia();
  const sequenciaAbertura = useSequencia();

  const recusar = useRecusa(aoSessaoPerdida, setErro);
  // The reads whose failures the screen ignores still go back to sign-in on a lost session.
  const perderSessao = useSessaoPerdida(aoSessaoPerdida);
  const comClassificacao = classificacoes.length > 0;

  // A situação da calculadora e as classificações são lidas uma vez, quando a tela abre.
  useEffect(() => {
    const vale = sequenciaAbertura.nova();
    comandosSimulador.situacaoCalculadora().then(
      (situacao) => {
        if (!vale()) return;
        setCalculadora(situacao);
        if (situacao?.estado !== 'pronta' || !podeSimular) return;
        comandosSimulador.classificacoes().then(
          (lista) => {
            if (vale()) setClassificacoes(Array.isArray(lista) ? lista : []);
          },
          (recusa) => {
            if (vale()) perderSessao(recusa);
          },
        );
      },
      (recusa) => {
        if (vale()) perderSessao(recusa);
      },
    );
  }, [sequenciaAbertura, podeSimular, perderSessao]);

  const carregarOpcoes = useCallback(
    (texto: string) => {
      const vale = sequenciaOpcoes.nova();
      comandosClientes
        .listar({ busca: texto, regime: null, ativo: true, responsavelId: null, pagina: 0 })
        .then(
          (pagina) => {
            if (vale() && Array.isArray(pagina?.linhas)) setOpcoes(pagina.linhas);
          },
          (recusa) => {
            if (vale()) perderSessao(recusa);
          },
        );
    },
    [sequenciaOpcoes, perderSessao],
  );
  useBuscaAdiada(busca, carregarOpcoes);

  const carregarSalvas = useCallback(
    (clienteId: number) => {
      const vale = sequenciaSalvas.nova();
      comandosSimulador.listar(clienteId).then(
        (linhas) => {
          if (vale() && Array.isArray(linhas)) setSalvas(linhas);
        },
        (recusa) => {
          if (vale()) perderSessao(recusa);
        },
      );
    },
    [sequenciaSalvas, perderSessao],
  );

  function mudar<K extends keyof Formulario>(campo: K, valor: Formulario[K]) {
    setFormulario((atual) => ({ ...atual, [campo]: valor }));
  }

  function escolherCliente(valor: string) {
    const escolhido = valor === '' ? null : (opcoes.find((o) => String(o.id) === valor) ?? cliente);
    setCliente(escolhido);
    setSimulacao(null);
    setRotuloAberta(null);
    setSucesso(null);
    setSalvas([]);
    sequenciaSalvas.encerrar();
    if (!escolhido) return;
    setFormulario((atual) => ({ ...atual, ...anexoDoCliente(atual, escolhido.anexo_simples) }));
    carregarSalvas(escolhido.id);
  }

  function mostrar(nova: Simulacao, rotulo: string | null) {
    setSimulacao(nova);
    setRotuloAberta(rotulo);
    setVezRelatorio((atual) => atual + 1);
  }

  function simular() {
    setErro(null);
    setSucesso(null);
    const conferida = conferirFormulario(formulario);
    if ('erro' in conferida) {
      setErro(conferida.erro);
      return;
    }
    const vale = sequenciaAcao.nova();
    setOcupado('simular');
    comandosSimulador
      .calcular(conferida.entrada, comClassificacao ? formulario.classificacao : null)
      .then(
        (resposta) => {
          if (vale()) mostrar(resposta, null);
        },
        (recusa) => {
          if (!vale()) return;
          setSimulacao(null);
          setRotuloAberta(null);
          recusar(recusa);
        },
      )
      .finally(() => setOcupado(null));
  }

  function salvar() {
    if (!cliente || !simulacao) return;
    setErro(null);
    setSucesso(null);
    const vale = sequenciaAcao.nova();
    const { id, razao_social } = cliente;
    setOcupado('salvar');
    comandosSimulador
      .salvar(id, simulacao.entrada, simulacao.cclasstrib)
      .then(
        () => {
          if (!vale()) return;
          setSucesso(`Simulação salva na ficha de ${razao_social}.`);
          carregarSalvas(id);
        },
        (recusa) => {
          if (vale()) recusar(recusa);
        },
      )
      .finally(() => setOcupado(null));
  }

  function abrir(salva: SimulacaoSalva) {
    setErro(null);
    setSucesso(null);
    const vale = sequenciaAcao.nova();
    setOcupado('abrir');
    setAbrindo(salva.id);
    comandosSimulador
      .abrir(salva.id)
      .then(
        (aberta) => {
          if (!vale()) return;
          setFormulario((atual) =>
            formularioDaEntrada(aberta.entrada, aberta.cclasstrib, atual.classificacao),
          );
          mostrar(
            {
              resultado: aberta.resultado,
              entrada: aberta.entrada,
              versao_calculadora: aberta.versao_calculadora,
              cclasstrib: aberta.cclasstrib,
            },
            `Simulação salva por ${aberta.criado_por} em ${formatarData(aberta.criado_em)}`,
          );
        },
        (recusa) => {
          if (vale()) recusar(recusa);
        },
      )
      .finally(() => {
        setOcupado(null);
        setAbrindo(null);
      });
  }

  // O cliente escolhido continua entre as opções mesmo quando a busca já não o traz.
  const opcoesDeCliente =
    cliente && !opcoes.some((o) => o.id === cliente.id) ? [cliente, ...opcoes] : opcoes;
  const escolhida = classificacoes.find((c) => c.codigo === formulario.classificacao);
  const selo = calculadora ? seloDaCalculadora(calculadora) : null;

  return (
    <div data-testid="tela-simulador" className="flex flex-col gap-5">
      <header data-testid="simulador-cabecalho" className="flex flex-wrap items-start gap-4 print:hidden">
        <div className="min-w-0 flex-1">
          <p className="text-[12.5px] font-medium text-muted-foreground">Reforma tributária ›</p>
          <h1 className="font-titulo text-[24px] font-bold text-foreground">
            Simulador de cenários
          </h1>
          <p className="mt-1 text-[14px] text-muted-foreground">
            Simples puro, Simples híbrido e Lucro Presumido, de 2027 a 2033.
          </p>
        </div>
        {selo ? (
          <span data-testid="simulador-calculadora">
            <Marcador tom={selo.tom}>{selo.texto}</Marcador>
          </span>
        ) : null}
      </header>

      {podeSimular ? (
        <section
          aria-label="Dados da simulação"
          data-testid="simulador-formulario"
          className={`${estilos.cartao} flex flex-col gap-4 px-5 py-4 print:hidden`}
        >
          <h2 className="font-titulo text-[16px] font-bold text-foreground">Dados da simulação</h2>
          <div className="grid grid-cols-2 gap-4">
            <CampoBusca
              rotulo="Buscar cliente"
              testid="simulador-busca"
              valor={busca}
              aoMudar={setBusca}
              placeholder="Nome ou CNPJ"
            />
            <CampoSelecao
              rotulo="Cliente"
              idTeste="simulador-cliente"
              valor={cliente ? String(cliente.id) : ''}
              vazia="Sem cliente (simulação avulsa)"
              opcoes={opcoesDeCliente.map((o) => ({ valor: o.id, nome: linhaDoCliente(o) }))}
              aoMudar={escolherCliente}
            />
          </div>
          <div className="grid grid-cols-3 gap-4">
            {camposDeValor.map((campo) => (
              <CampoTexto
                key={campo.campo}
                rotulo={campo.rotulo}
                idTeste={`simulador-${campo.campo}`}
                inputMode="decimal"
                placeholder={campo.placeholder}
                valor={formulario[campo.campo]}
                aoMudar={(texto) => mudar(campo.campo, texto)}
              />
            ))}
          </div>
          <div className="grid grid-cols-3 gap-4">
            <CampoTexto
              rotulo="Vendas para empresas (%)"
              idTeste="simulador-vendas"
              inputMode="decimal"
              dica="Clientes que aproveitam crédito de IBS/CBS"
              valor={formulario.vendasEmpresas}
              aoMudar={(texto) => mudar('vendasEmpresas', texto)}
            />
            <CampoSelecao
              rotulo="Anexo do Simples"
              idTeste="simulador-anexo"
              valor={String(formulario.anexo)}
              opcoes={opcoesDeAnexo}
              aoMudar={(valor) => mudar('anexo', Number(valor))}
            />
            <CampoSelecao
              rotulo="Atividade"
              idTeste="simulador-atividade"
              valor={formulario.atividade}
              opcoes={atividades}
              aoMudar={(valor) => mudar('atividade', valor as Atividade)}
            />
          </div>
          {comClassificacao ? (
            <CampoSelecao
              rotulo="Classificação tributária (cClassTrib)"
              idTeste="simulador-classificacao"
              valor={formulario.classificacao}
              opcoes={classificacoes.map((c) => ({
                valor: c.codigo,
                nome: `${c.codigo} · ${Array.from(c.descricao).slice(0, 90).join('')}`,
              }))}
              dica={
                escolhida
                  ? `${escolhida.tratamento} · redução conferida na calculadora da Receita`
                  : null
              }
              aoMudar={(valor) => mudar('classificacao', valor)}
            />
          ) : (
            <CampoSelecao
              rotulo="Redução de alíquota de IBS/CBS"
              idTeste="simulador-reducao"
              valor={String(formulario.reducao)}
              opcoes={reducoesManuais}
              dica="Informada à mão (sem a calculadora da Receita)"
              aoMudar={(valor) => mudar('reducao', Number(valor))}
            />
          )}
          <details data-testid="simulador-parametros" className="rounded-[10px] bg-muted px-4 py-3">
            <summary className="cursor-pointer text-[13.5px] font-semibold text-foreground">
              Parâmetros da simulação (alíquotas de referência e encargos)
            </summary>
            <div className="mt-3 grid grid-cols-3 gap-4">
              {parametrosDeReferencia.map((parametro) => (
                <CampoTexto
                  key={parametro.chave}
                  rotulo={`${parametro.rotulo} (%)`}
                  idTeste={`simulador-parametro-${parametro.chave}`}
                  inputMode="decimal"
                  valor={formulario.parametros[parametro.chave]}
                  aoMudar={(texto) =>
                    mudar('parametros', { ...formulario.parametros, [parametro.chave]: texto })
                  }
                />
              ))}
            </div>
            <p className="mt-3 text-[12px] leading-snug text-muted-foreground">
              CBS de 11,3%: cálculo do TCU para 2027 (acórdão de 28/10/2026); o Senado ainda pode
              fixar outro valor por resolução. IBS de 17,7%: hipótese, porque a alíquota de
              referência do IBS ainda não foi definida. Ajuste conforme a norma mais recente.
            </p>
          </details>
          {erro ? (
            <Aviso tipo="erro" testid="simulador-erro">
              {erro}
            </Aviso>
          ) : null}
          <div>
            <button
              type="button"
              data-testid="simulador-simular"
              className={estilos.primario}
              disabled={ocupado !== null}
              onClick={simular}
            >
              <Calculator aria-hidden="true" size={16} strokeWidth={2.25} />
              {ocupado === 'simular' ? 'Simulando…' : 'Simular'}
            </button>
          </div>
        </section>
      ) : (
        <>
          <Aviso tipo="info" testid="simulador-sem-acesso" className="print:hidden">
            Seu usuário consulta as simulações salvas na ficha do cliente, mas não cria novas.
          </Aviso>
          {erro ? (
            <Aviso tipo="erro" testid="simulador-erro" className="print:hidden">
              {erro}
            </Aviso>
          ) : null}
        </>
      )}

      {simulacao ? (
        <>
          <div className="flex flex-wrap items-center gap-3 print:hidden">
            {rotuloAberta ? (
              <span data-testid="simulador-rotulo-salva" className="text-[13.5px] text-foreground">
                {rotuloAberta}
              </span>
            ) : null}
            <button
              type="button"
              data-testid="simulador-imprimir"
              className={estilos.secundario}
              onClick={() => window.print()}
            >
              <Printer aria-hidden="true" size={16} strokeWidth={2.25} />
              Imprimir ou salvar em PDF
            </button>
            {podeSimular ? (
              <button
                type="button"
                data-testid="simulador-salvar"
                className={estilos.secundario}
                disabled={!cliente || rotuloAberta !== null || ocupado !== null}
                title={cliente ? undefined : 'Escolha um cliente para salvar'}
                onClick={salvar}
              >
                <Save aria-hidden="true" size={16} strokeWidth={2.25} />
                {ocupado === 'salvar' ? 'Salvando…' : 'Salvar na ficha do cliente'}
              </button>
            ) : null}
          </div>
          {sucesso ? (
            <Aviso tipo="ok" testid="simulador-sucesso" className="print:hidden">
              {sucesso}
            </Aviso>
          ) : null}
          <Relatorio
            key={vezRelatorio}
            simulacao={simulacao}
            linhaCliente={cliente ? linhaDoCliente(cliente) : null}
          />
        </>
      ) : null}

      {cliente && salvas.length > 0 ? (
        <section
          data-testid="simulador-salvas"
          className={`${estilos.cartao} px-5 py-4 print:hidden`}
        >
          <h2 className="mb-2 font-titulo text-[16px] font-bold text-foreground">
            Simulações salvas deste cliente
          </h2>
          <ul className="flex flex-col divide-y divide-border">
            {salvas.map((salva) => (
              <li
                key={salva.id}
                data-testid={`simulador-salva-${salva.id}`}
                className="flex items-center gap-3 py-2"
              >
                <span className="min-w-0 flex-1 text-[13.5px] text-foreground">
                  {`${formatarData(salva.criado_em)} · por ${salva.criado_por} · indicado em 2027: `}
                  <strong>{nomeDoCenario(salva.indicado_2027)}</strong>
                  {salva.versao_calculadora ? ` · calculadora ${salva.versao_calculadora}` : ''}
                </span>
                <button
                  type="button"
                  className={estilos.secundarioPequeno}
                  disabled={ocupado !== null}
                  onClick={() => abrir(salva)}
                >
                  {abrindo === salva.id ? 'Abrindo…' : 'Abrir'}
                </button>
              </li>
            ))}
          </ul>
        </section>
      ) : null}

      {simulacao ? null : (
        <p data-testid="simulador-dica" className="text-[13px] text-muted-foreground print:hidden">
          {DICA_FINAL}
        </p>
      )}
    </div>
  );
}
