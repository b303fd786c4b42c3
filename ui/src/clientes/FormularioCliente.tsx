import { ArrowLeft, Search } from 'lucide-react';
import { useEffect, useRef, useState, type FormEvent, type ReactNode } from 'react';

import {
  comandosClientes,
  type ClienteEntrada,
  type Regime,
  type Responsavel,
} from '../api/clientes';
import { useEnvio } from '../envio';
import { Aviso } from '../kit/Aviso';
import { Campo } from '../kit/Campo';
import { CampoData } from '../kit/CampoData';
import { CampoSelecao } from '../kit/CampoSelecao';
import { CampoTexto } from '../kit/CampoTexto';
import { estilos } from '../kit/estilos';
import { RodapeFormulario } from '../kit/RodapeFormulario';
import { useRecusa, useSessaoPerdida } from '../recusa';
import { useSequencia } from '../sequencia';
import {
  anexosDoSimples,
  clienteEmBranco,
  clienteParaFormulario,
  opcoesDeRegime,
  temAnexo,
  unidadesFederativas,
} from '../vocabulario';
import {
  aplicarConsultaCep,
  aplicarConsultaCnpj,
  mudarRegime,
  valorDigitado,
  type CampoDeTexto,
} from './formulario';

interface Props {
  // The client being edited; null for a new client.
  id: number | null;
  aoCancelar: () => void;
  aoSalvar: (id: number) => void;
  aoSessaoPerdida: () => void;
}

type Consulta = 'cnpj' | 'cep' | null;

function Secao({ titulo, children }: { titulo: string; children: ReactNode }) {
  return (
    <section aria-label={titulo} className={`${estilos.cartao} p-5`}>
      <h2 className="mb-4 font-titulo text-[15px] font-bold text-foreground">{titulo}</h2>
      <div className="grid grid-cols-1 gap-4 md:grid-cols-6">{children}</div>
    </section>
  );
}

// Registering and changing a client, with the CNPJ and CEP lookups that fill in the rest.
export function FormularioCliente({ id, aoCancelar, aoSalvar, aoSessaoPerdida }: Props) {
  const novo = id === null;
  const [form, setForm] = useState<ClienteEntrada | null>(novo ? { ...clienteEmBranco } : null);
  const [responsaveis, setResponsaveis] = useState<Responsavel[]>([]);
  const [consulta, setConsulta] = useState<Consulta>(null);
  const [mensagem, setMensagem] = useState<string | null>(null);
  // The save's refusal has its own default text; the reads and lookups put theirs on the same line.
  const {
    ocupado: salvando,
    erro,
    mostrarErro,
    enviar,
  } = useEnvio(aoSessaoPerdida, 'Não foi possível salvar o cliente.');
  const recusar = useRecusa(aoSessaoPerdida, mostrarErro, undefined, true);
  const perderSessao = useSessaoPerdida(aoSessaoPerdida);
  const formAtual = useRef(form);
  formAtual.current = form;
  const sequencia = useSequencia();
  const sequenciaConsulta = useSequencia();
  const sequenciaEnvio = useSequencia();

  useEffect(() => {
    const vale = sequencia.nova();
    comandosClientes.responsaveis().then(
      (lista) => {
        if (vale()) setResponsaveis(Array.isArray(lista) ? lista : []);
      },
      (recusa) => {
        if (vale()) perderSessao(recusa);
      },
    );
    if (id !== null) {
      comandosClientes.obter(id).then(
        (cliente) => {
          if (vale()) setForm(clienteParaFormulario(cliente));
        },
        (recusa) => {
          if (vale()) recusar(recusa);
        },
      );
    }
  }, [id, sequencia, recusar, perderSessao]);

  const titulo = novo ? 'Novo cliente' : 'Editar cliente';
  const cabecalho = (
    <header className="flex flex-col gap-2">
      <div>
        <button
          type="button"
          data-testid="cliente-voltar"
          className="inline-flex items-center gap-1.5 text-[13.5px] font-medium text-primary hover:underline"
          onClick={aoCancelar}
        >
          <ArrowLeft aria-hidden="true" size={15} strokeWidth={2} />
          Voltar
        </button>
      </div>
      <h1 className="font-titulo text-[24px] font-bold text-foreground">{titulo}</h1>
      <p className="text-[14px] text-muted-foreground">
        Digite o CNPJ e clique em Buscar na Receita para preencher o resto.
      </p>
    </header>
  );

  if (!form) {
    return (
      <div data-testid="form-cliente-tela" className="flex max-w-[1040px] flex-col gap-5">
        {cabecalho}
        {erro ? (
          <Aviso tipo="erro" testid="cliente-erro">
            {erro}
          </Aviso>
        ) : (
          <p data-testid="cliente-carregando" className="text-[14px] text-muted-foreground">
            Carregando cadastro…
          </p>
        )}
      </div>
    );
  }

  const pessoaFisica = form.regime === 'pessoa_fisica';

  function mudar(mudanca: Partial<ClienteEntrada>) {
    setForm((atual) => (atual ? { ...atual, ...mudanca } : atual));
  }

  function texto(
    campo: CampoDeTexto,
    rotulo: string,
    extra: { placeholder?: string; tipo?: string; largura?: string; dica?: string } = {},
  ) {
    return (
      <CampoTexto
        rotulo={rotulo}
        dica={extra.dica}
        className={extra.largura ?? 'md:col-span-2'}
        type={extra.tipo ?? 'text'}
        idTeste={`cliente-${campo}`}
        placeholder={extra.placeholder}
        valor={form![campo] ?? ''}
        aoMudar={(digitado) => mudar({ [campo]: valorDigitado(campo, digitado) })}
      />
    );
  }

  async function buscarCnpj() {
    const inicio = formAtual.current;
    if (!inicio || consulta) return;
    mostrarErro(null);
    setMensagem(null);
    setConsulta('cnpj');
    const vale = sequenciaConsulta.nova();
    try {
      const resposta = await comandosClientes.consultarCnpj(inicio.documento);
      if (!vale()) return;
      const atual = formAtual.current ?? inicio;
      const preenchido = aplicarConsultaCnpj(inicio, atual, resposta);
      setForm(preenchido.form);
      setMensagem(preenchido.mensagem);
    } catch (recusa) {
      if (vale()) recusar(recusa);
    } finally {
      if (vale()) setConsulta(null);
    }
  }

  async function buscarCep() {
    const inicio = formAtual.current;
    if (!inicio || consulta || !inicio.cep) return;
    mostrarErro(null);
    setConsulta('cep');
    const vale = sequenciaConsulta.nova();
    try {
      const resposta = await comandosClientes.consultarCep(inicio.cep);
      if (!vale()) return;
      setForm(aplicarConsultaCep(inicio, formAtual.current ?? inicio, resposta));
    } catch (recusa) {
      if (vale()) recusar(recusa);
    } finally {
      if (vale()) setConsulta(null);
    }
  }

  function salvar(evento: FormEvent<HTMLFormElement>) {
    evento.preventDefault();
    // The browser's own checks (e-mail and date) apply before sending.
    if (!evento.currentTarget.checkValidity()) {
      evento.currentTarget.reportValidity();
      return;
    }
    const registro = formAtual.current;
    if (!registro || salvando) return;
    const vale = sequenciaEnvio.nova();
    void enviar(async () => {
      const novoId = await comandosClientes.salvar(id, registro);
      if (vale()) aoSalvar(novoId);
    });
  }

  return (
    <div data-testid="form-cliente-tela" className="flex max-w-[1040px] flex-col gap-5">
      {cabecalho}
      <form
        aria-label={titulo}
        data-testid="form-cliente"
        className="flex flex-col gap-4"
        onSubmit={salvar}
      >
        <Secao titulo="Identificação">
          <div className="flex items-end gap-2 md:col-span-3">
            <CampoTexto
              rotulo={pessoaFisica ? 'CPF' : 'CNPJ ou CPF'}
              className="min-w-0 flex-1"
              idTeste="cliente-documento"
              placeholder="00.000.000/0000-00"
              autoFocus={novo}
              valor={form.documento}
              aoMudar={(digitado) =>
                mudar({ documento: valorDigitado('documento', digitado) ?? '' })
              }
            />
            {!pessoaFisica ? (
              <button
                type="button"
                data-testid="cliente-buscar-cnpj"
                className={estilos.secundario}
                disabled={consulta !== null || form.documento.trim() === ''}
                onClick={buscarCnpj}
              >
                <Search aria-hidden="true" size={16} strokeWidth={2} />
                {consulta === 'cnpj' ? 'Buscando…' : 'Buscar na Receita'}
              </button>
            ) : null}
          </div>
          {texto('razao_social', pessoaFisica ? 'Nome completo' : 'Razão social', {
            largura: 'md:col-span-3',
          })}
          {texto('nome_fantasia', 'Nome fantasia')}
          <CampoSelecao
            rotulo="Regime de tributação"
            className="md:col-span-2"
            idTeste="cliente-regime"
            valor={form.regime ?? ''}
            vazia="Escolha…"
            opcoes={opcoesDeRegime}
            aoMudar={(valor) =>
              setForm((atual) =>
                atual ? mudarRegime(atual, (valor || null) as Regime | null) : atual,
              )
            }
          />
          <CampoSelecao
            rotulo="Anexo do Simples"
            className="md:col-span-2"
            idTeste="cliente-anexo_simples"
            desligado={!temAnexo(form.regime)}
            valor={form.anexo_simples === null ? '' : String(form.anexo_simples)}
            vazia="—"
            opcoes={anexosDoSimples.map((numeral, i) => ({
              valor: i + 1,
              nome: `Anexo ${numeral}`,
            }))}
            aoMudar={(valor) => mudar({ anexo_simples: valor ? Number(valor) : null })}
          />
          {texto('cnae', 'CNAE principal', { placeholder: '0000-0/00' })}
          {texto('inscricao_estadual', 'Inscrição estadual')}
          {texto('inscricao_municipal', 'Inscrição municipal')}
        </Secao>

        <Secao titulo="Endereço">
          <div className="flex items-end gap-2 md:col-span-2">
            <CampoTexto
              rotulo="CEP"
              className="min-w-0 flex-1"
              idTeste="cliente-cep"
              placeholder="00000-000"
              valor={form.cep ?? ''}
              aoMudar={(digitado) => mudar({ cep: valorDigitado('cep', digitado) })}
            />
            <button
              type="button"
              data-testid="cliente-buscar-cep"
              className={estilos.secundario}
              disabled={consulta !== null || !form.cep}
              onClick={buscarCep}
            >
              <Search aria-hidden="true" size={16} strokeWidth={2} />
              {consulta === 'cep' ? 'Buscando…' : 'Buscar CEP'}
            </button>
          </div>
          {texto('logradouro', 'Logradouro', { largura: 'md:col-span-4' })}
          {texto('numero', 'Número', { largura: 'md:col-span-1' })}
          {texto('complemento', 'Complemento', { largura: 'md:col-span-2' })}
          {texto('bairro', 'Bairro', { largura: 'md:col-span-3' })}
          {texto('municipio', 'Município', { largura: 'md:col-span-4' })}
          <CampoSelecao
            rotulo="UF"
            className="md:col-span-2"
            idTeste="cliente-uf"
            valor={form.uf ?? ''}
            vazia="—"
            opcoes={unidadesFederativas.map((uf) => ({ valor: uf, nome: uf }))}
            aoMudar={(valor) => mudar({ uf: valor || null })}
          />
        </Secao>

        <Secao titulo="Contato e atendimento">
          {texto('contato', 'Pessoa de contato')}
          {texto('telefone', 'Telefone / WhatsApp', { placeholder: '(00) 00000-0000' })}
          {texto('email', 'E-mail', { tipo: 'email' })}
          <CampoSelecao
            rotulo="Responsável no escritório"
            className="md:col-span-3"
            idTeste="cliente-responsavel_id"
            valor={form.responsavel_id === null ? '' : String(form.responsavel_id)}
            vazia="Sem responsável"
            opcoes={responsaveis.map((pessoa) => ({ valor: pessoa.id, nome: pessoa.nome }))}
            aoMudar={(valor) => mudar({ responsavel_id: valor ? Number(valor) : null })}
          />
          <CampoData
            rotulo="Cliente desde"
            className="md:col-span-3"
            idTeste="cliente-inicio_atendimento"
            valor={form.inicio_atendimento ?? ''}
            aoMudar={(digitado) =>
              mudar({ inicio_atendimento: valorDigitado('inicio_atendimento', digitado) })
            }
          />
          <Campo rotulo="Observações" className="md:col-span-6">
            <textarea
              data-testid="cliente-observacoes"
              rows={3}
              maxLength={2000}
              className={`${estilos.input} h-auto py-2.5`}
              value={form.observacoes ?? ''}
              onChange={(evento) =>
                mudar({ observacoes: valorDigitado('observacoes', evento.target.value) })
              }
            />
          </Campo>
        </Secao>

        {mensagem ? (
          <Aviso tipo="info" testid="cliente-mensagem">
            {mensagem}
          </Aviso>
        ) : null}
        {erro ? (
          <Aviso tipo="erro" testid="cliente-erro" aVista>
            {erro}
          </Aviso>
        ) : null}

        <RodapeFormulario
          idCancelar="cliente-cancelar"
          idConfirmar="cliente-salvar"
          rotulo="Salvar cliente"
          rotuloOcupado="Salvando…"
          ocupado={salvando}
          aoCancelar={aoCancelar}
        />
      </form>
    </div>
  );
}
