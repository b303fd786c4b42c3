import { useState, type FormEvent } from 'react';

import type { Regime } from '../api/clientes';
import {
  comandosObrigacoes,
  type Ajuste,
  type Esfera,
  type ModeloEntrada,
  type Periodicidade,
  type Regra,
} from '../api/obrigacoes';
import { useEnvio } from '../envio';
import { Aviso } from '../kit/Aviso';
import { CampoSelecao } from '../kit/CampoSelecao';
import { CampoTexto } from '../kit/CampoTexto';
import { estilos } from '../kit/estilos';
import { RodapeFormulario } from '../kit/RodapeFormulario';
import { useSequencia } from '../sequencia';
import { opcoesDeEsfera, opcoesDeRegime } from '../vocabulario';
import {
  alternarRegime,
  lerUfs,
  mesesAbreviados,
  mudarPeriodicidade,
  numeroDaRegra,
  numeroDigitado,
  regraCom,
} from './modelos';

interface Props {
  // The model being edited; null for a new model.
  id: number | null;
  inicial: ModeloEntrada;
  aoCancelar: () => void;
  aoSalvar: () => void;
  aoSessaoPerdida: () => void;
}

// The form of an obligation model (new or being edited).
const opcoesDePeriodicidade = [
  { valor: 'mensal', nome: 'Mensal' },
  { valor: 'trimestral', nome: 'Trimestral (mar, jun, set, dez)' },
  { valor: 'anual', nome: 'Anual' },
];

const opcoesDeTipoPrazo = [
  { valor: 'dia', nome: 'Dia fixo do mês' },
  { valor: 'dia_util', nome: 'N-ésimo dia útil' },
  { valor: 'ultimo_dia_util', nome: 'Último dia útil' },
];

const opcoesDeAjuste = [
  { valor: 'antecipa', nome: 'Antecipa' },
  { valor: 'posterga', nome: 'Adia' },
];

export function FormularioModelo(props: Props) {
  const { id, inicial, aoCancelar, aoSalvar, aoSessaoPerdida } = props;
  const [modelo, setModelo] = useState<ModeloEntrada>(inicial);
  const { erro, enviar } = useEnvio(aoSessaoPerdida);
  const sequencia = useSequencia();
  const novo = id === null;
  const numero = numeroDaRegra(modelo.regra);

  function mudar(mudanca: Partial<ModeloEntrada>) {
    setModelo((atual) => ({ ...atual, ...mudanca }));
  }

  function salvar(evento: FormEvent<HTMLFormElement>) {
    evento.preventDefault();
    // The numeric fields' limits apply before sending.
    if (!evento.currentTarget.checkValidity()) {
      evento.currentTarget.reportValidity();
      return;
    }
    const vale = sequencia.nova();
    void enviar(async () => {
      await comandosObrigacoes.salvarModelo(id, modelo);
      if (vale()) aoSalvar();
    });
  }

  return (
    <form
      aria-label={novo ? 'Novo modelo' : 'Editar modelo'}
      data-testid="form-modelo"
      className={`${estilos.cartao} flex flex-col gap-4 p-5`}
      onSubmit={salvar}
    >
      <h2 className="font-titulo text-[18px] font-bold text-foreground">
        {novo ? 'Novo modelo de obrigação' : 'Editar modelo'}
      </h2>

      <div className="grid grid-cols-1 gap-4 md:grid-cols-3">
        <CampoTexto
          rotulo="Nome"
          className="md:col-span-3"
          idTeste="modelo-nome"
          valor={modelo.nome}
          aoMudar={(nome) => mudar({ nome })}
        />
        <CampoSelecao
          rotulo="Esfera"
          idTeste="modelo-esfera"
          valor={modelo.esfera}
          opcoes={opcoesDeEsfera}
          aoMudar={(valor) => mudar({ esfera: valor as Esfera })}
        />
        <CampoSelecao
          rotulo="Periodicidade"
          idTeste="modelo-periodicidade"
          valor={modelo.periodicidade}
          opcoes={opcoesDePeriodicidade}
          aoMudar={(valor) => setModelo((atual) => mudarPeriodicidade(atual, valor as Periodicidade))}
        />
        {modelo.periodicidade === 'anual' ? (
          <CampoSelecao
            rotulo="Competência que gera"
            idTeste="modelo-mes-referencia"
            valor={String(modelo.mes_referencia ?? 12)}
            opcoes={mesesAbreviados.map((mes, i) => ({ valor: i + 1, nome: mes }))}
            aoMudar={(valor) => mudar({ mes_referencia: Number(valor) })}
          />
        ) : (
          <div className="hidden md:block" />
        )}

        <CampoSelecao
          rotulo="Tipo de prazo"
          idTeste="modelo-tipo-prazo"
          valor={modelo.regra.tipo}
          opcoes={opcoesDeTipoPrazo}
          aoMudar={(valor) => mudar({ regra: regraCom(valor as Regra['tipo'], numero) })}
        />
        {modelo.regra.tipo !== 'ultimo_dia_util' ? (
          <CampoTexto
            rotulo={modelo.regra.tipo === 'dia' ? 'Dia' : 'Dia útil nº'}
            type="number"
            min={1}
            max={31}
            idTeste="modelo-dia"
            valor={String(numero)}
            aoMudar={(texto) =>
              mudar({ regra: regraCom(modelo.regra.tipo, numeroDigitado(texto)) })
            }
          />
        ) : null}
        <CampoTexto
          rotulo="Meses após a competência"
          type="number"
          min={0}
          max={12}
          idTeste="modelo-meses-depois"
          valor={String(modelo.meses_depois)}
          aoMudar={(texto) => mudar({ meses_depois: numeroDigitado(texto) })}
        />
        {modelo.regra.tipo === 'dia' ? (
          <CampoSelecao
            rotulo="Se cair em dia não útil"
            idTeste="modelo-ajuste"
            valor={modelo.ajuste}
            opcoes={opcoesDeAjuste}
            aoMudar={(valor) => mudar({ ajuste: valor as Ajuste })}
          />
        ) : null}
        <CampoTexto
          rotulo="Avisar com quantos dias"
          type="number"
          min={0}
          max={60}
          idTeste="modelo-dias-alerta"
          valor={String(modelo.dias_alerta)}
          aoMudar={(texto) => mudar({ dias_alerta: numeroDigitado(texto) })}
        />
        <CampoTexto
          rotulo="Estados (UF) dos clientes"
          className="md:col-span-3"
          dica="Deixe vazio para valer em todo o Brasil. Para regras estaduais, como o ICMS, informe as siglas separadas por vírgula (ex.: SP, RJ) e crie um modelo para cada prazo."
          idTeste="modelo-ufs"
          placeholder="Todas"
          valor={modelo.ufs.join(', ')}
          aoMudar={(texto) => mudar({ ufs: lerUfs(texto) })}
        />
      </div>

      <fieldset>
        <legend className="mb-2 text-[13px] font-medium text-muted-foreground">
          Regimes que têm esta obrigação
        </legend>
        <div className="flex flex-wrap gap-x-5 gap-y-2">
          {opcoesDeRegime.map((opcao) => (
            <label
              key={opcao.valor}
              className="inline-flex items-center gap-2 text-[14px] text-foreground"
            >
              <input
                type="checkbox"
                data-testid={`modelo-regime-${opcao.valor}`}
                className="size-4 accent-primary"
                checked={modelo.regimes.includes(opcao.valor)}
                onChange={(evento) =>
                  setModelo((atual) => ({
                    ...atual,
                    regimes: alternarRegime(
                      atual.regimes,
                      opcao.valor as Regime,
                      evento.target.checked,
                    ),
                  }))
                }
              />
              {opcao.nome}
            </label>
          ))}
        </div>
      </fieldset>

      {erro ? (
        <Aviso tipo="erro" testid="modelo-erro">
          {erro}
        </Aviso>
      ) : null}

      <RodapeFormulario
        idCancelar="modelo-cancelar"
        idConfirmar="modelo-salvar"
        rotulo="Salvar modelo"
        aoCancelar={aoCancelar}
      />
    </form>
  );
}
