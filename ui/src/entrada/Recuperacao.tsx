import { KeyRound } from 'lucide-react';
import { useEffect, useState, type FormEvent } from 'react';

import { comandosGestao, type SituacaoRecuperacao } from '../api/gestao';
import { textoDoErro } from '../erros';
import { Aviso } from '../kit/Aviso';
import { CampoSelecao } from '../kit/CampoSelecao';
import { CampoTexto } from '../kit/CampoTexto';
import { estilos } from '../kit/estilos';
import { fecharPedidoDeCodigo } from '../configuracoes/CodigoDaConta';
import { useSequencia } from '../sequencia';
import { NUMERO_SUPORTE } from '../suporte';

// Digits only, six at most: the code that arrives on WhatsApp.
export function limparCodigo(texto: string): string {
  return texto.replace(/[^0-9]/g, '').slice(0, 6);
}

interface Props {
  // Back to sign-in, with the success message or without a message.
  aoVoltar: (mensagem: string | null) => void;
}

// Card for recovering the partner's password through a code on the account's WhatsApp.
export function Recuperacao({ aoVoltar }: Props) {
  const [situacao, setSituacao] = useState<SituacaoRecuperacao | null>(null);
  const [conferindo, setConferindo] = useState(true);
  const [celularEnviado, setCelularEnviado] = useState<string | null>(null);
  const [pedindo, setPedindo] = useState(false);
  const [login, setLogin] = useState('');
  const [codigo, setCodigo] = useState('');
  const [senha, setSenha] = useState('');
  const [repetir, setRepetir] = useState('');
  const [trocando, setTrocando] = useState(false);
  const [erro, setErro] = useState<string | null>(null);
  const sequenciaSituacao = useSequencia();
  const sequenciaPedido = useSequencia();
  const sequenciaTroca = useSequencia();

  useEffect(() => {
    const vale = sequenciaSituacao.nova();
    comandosGestao.recuperacao().then(
      (resposta) => {
        if (!vale()) return;
        setSituacao(resposta);
        setLogin(resposta?.donos?.[0]?.login ?? '');
        setConferindo(false);
      },
      (recusa) => {
        if (!vale()) return;
        setErro(textoDoErro(recusa, 'Não foi possível conferir a recuperação de senha.'));
        setConferindo(false);
      },
    );
  }, [sequenciaSituacao]);

  async function pedirCodigo() {
    if (pedindo) return;
    const vale = sequenciaPedido.nova();
    setPedindo(true);
    setErro(null);
    try {
      const celular = await comandosGestao.recuperarPedir();
      if (vale()) setCelularEnviado(typeof celular === 'string' ? celular : '');
    } catch (recusa) {
      if (vale()) setErro(textoDoErro(recusa, 'Não foi possível mandar o código.'));
    } finally {
      if (vale()) setPedindo(false);
    }
  }

  async function trocar(evento: FormEvent) {
    evento.preventDefault();
    if (trocando || codigo.length !== 6 || senha === '') return;
    if (senha !== repetir) {
      setErro('As duas senhas não são iguais.');
      return;
    }
    const vale = sequenciaTroca.nova();
    setTrocando(true);
    setErro(null);
    try {
      await comandosGestao.recuperarConfirmar(codigo, login, senha);
      if (vale()) aoVoltar('Senha trocada. Entre com a senha nova.');
    } catch (recusa) {
      if (vale()) setErro(textoDoErro(recusa, 'Não foi possível trocar a senha.'));
    } finally {
      if (vale()) setTrocando(false);
    }
  }

  const donos = situacao?.donos ?? [];
  const escolhido = donos.find((dono) => dono.login === login);

  let corpo = null;
  if (conferindo) {
    corpo = <p className="text-[13.5px] text-muted-foreground">Conferindo…</p>;
  } else if (situacao && !situacao.disponivel) {
    corpo = (
      <Aviso tipo="info" testid="recuperacao-motivo">
        {situacao.motivo ?? ''}
      </Aviso>
    );
  } else if (situacao && celularEnviado === null) {
    corpo = (
      <div className="flex flex-col gap-3">
        <p className="text-[13.5px] leading-relaxed">
          Vamos mandar um código de 6 números para o WhatsApp{' '}
          <strong>{situacao.celular ?? ''}</strong>, o celular do sócio cadastrado na conta deste
          programa.
        </p>
        <p className="text-[12.5px] text-muted-foreground">
          É funcionário e esqueceu a senha? Peça ao sócio ou ao coordenador: eles trocam a sua senha
          em Configurações › Usuários.
        </p>
        <button
          type="button"
          data-testid="recuperacao-pedir"
          className={estilos.primario}
          disabled={pedindo}
          onClick={pedirCodigo}
        >
          {pedindo ? 'Enviando…' : 'Mandar o código no WhatsApp'}
        </button>
      </div>
    );
  } else if (situacao) {
    corpo = (
      <form onSubmit={trocar} className="flex flex-col gap-3.5">
        <Aviso tipo="ok" testid="recuperacao-enviado">
          Código enviado para {celularEnviado}. Ele vale por alguns minutos.
        </Aviso>
        {donos.length > 1 ? (
          <CampoSelecao
            rotulo="Usuário do sócio"
            idTeste="recuperacao-socio"
            valor={login}
            opcoes={donos.map((dono) => ({
              valor: dono.login,
              nome: `${dono.nome} (${dono.login})`,
            }))}
            aoMudar={setLogin}
          />
        ) : escolhido ? (
          <p className="text-[13.5px]">
            Usuário do sócio: <strong>{escolhido.login}</strong> ({escolhido.nome})
          </p>
        ) : null}
        <CampoTexto
          rotulo="Código do WhatsApp"
          idTeste="recuperacao-codigo"
          autoFocus
          autoComplete="one-time-code"
          inputMode="numeric"
          maxLength={6}
          valor={codigo}
          aoMudar={(digitado) => setCodigo(limparCodigo(digitado))}
        />
        <CampoTexto
          rotulo="Senha nova"
          dica="Pelo menos 6 caracteres."
          type="password"
          idTeste="recuperacao-senha"
          autoComplete="new-password"
          valor={senha}
          aoMudar={setSenha}
        />
        <CampoTexto
          rotulo="Repita a senha nova"
          type="password"
          idTeste="recuperacao-repetir"
          autoComplete="new-password"
          valor={repetir}
          aoMudar={setRepetir}
        />
        <button
          type="submit"
          data-testid="recuperacao-trocar"
          className={estilos.primario}
          disabled={trocando || codigo.length !== 6 || senha === ''}
        >
          {trocando ? 'Conferindo…' : 'Trocar a senha'}
        </button>
        <button
          type="button"
          data-testid="recuperacao-outro-codigo"
          className={`${estilos.link} self-center text-[13px]`}
          disabled={pedindo}
          onClick={pedirCodigo}
        >
          Não chegou? Mandar outro código
        </button>
      </form>
    );
  }

  return (
    <div data-testid="recuperacao" className="flex flex-col gap-4">
      <div className="flex items-center gap-3">
        <span className="inline-flex size-10 items-center justify-center rounded-[10px] bg-primary-soft text-primary">
          <KeyRound aria-hidden="true" size={20} strokeWidth={1.75} />
        </span>
        <div>
          <h1 className="font-titulo text-[19px] font-bold text-foreground">
            Recuperar a senha do sócio
          </h1>
          <p className="text-[13px] text-muted-foreground">Com um código no WhatsApp da conta.</p>
        </div>
      </div>
      {corpo}
      {erro ? (
        <Aviso tipo="erro" testid="recuperacao-erro">
          {erro}
        </Aviso>
      ) : null}
      <p className="text-[12px] leading-relaxed text-muted-foreground">
        Trocou de celular ou não tem mais acesso ao WhatsApp? Fale com o suporte da Telmaris:{' '}
        {NUMERO_SUPORTE}. A KX nunca pede o código que chega no seu WhatsApp.
      </p>
      <button
        type="button"
        data-testid="recuperacao-voltar"
        className={`${estilos.link} self-center text-[13px]`}
        onClick={() => {
          // A code request waiting on the human check ends with its window.
          sequenciaPedido.nova();
          fecharPedidoDeCodigo(pedindo, () => aoVoltar(null));
        }}
      >
        Voltar para a entrada
      </button>
    </div>
  );
}
