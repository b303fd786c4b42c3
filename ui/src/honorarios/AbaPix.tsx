import { useEffect, useState } from 'react';

import { comandosHonorarios } from '../api/honorarios';
import { useEnvio } from '../envio';
import { Aviso } from '../kit/Aviso';
import { CampoTexto } from '../kit/CampoTexto';
import { estilos } from '../kit/estilos';
import { useSequencia } from '../sequencia';

interface Props {
  socio: boolean;
  // A recusa ao ler os dados vai para a tela (que cuida da sessão perdida).
  aoRecusar: (recusa: unknown) => void;
  aoSalvar: () => void;
  // A recusa de sessão perdida ao gravar aparece na aba e leva a tela de volta à entrada.
  aoSessaoPerdida: () => void;
}

// Aba "PIX": a chave, quem recebe e a cidade do escritório; só o sócio grava, com a senha.
export function AbaPix({ socio, aoRecusar, aoSalvar, aoSessaoPerdida }: Props) {
  const [chave, setChave] = useState('');
  const [recebedor, setRecebedor] = useState('');
  const [cidade, setCidade] = useState('');
  const [senha, setSenha] = useState('');
  const [sucesso, setSucesso] = useState(false);
  const { ocupado, erro, enviar } = useEnvio(aoSessaoPerdida);
  const sequencia = useSequencia();

  useEffect(() => {
    const vale = sequencia.nova();
    comandosHonorarios.pixObter().then(
      (config) => {
        if (!vale() || !config) return;
        setChave(config.chave_pix);
        setRecebedor(config.recebedor);
        setCidade(config.cidade);
      },
      (recusa) => {
        if (vale()) aoRecusar(recusa);
      },
    );
  }, [sequencia, aoRecusar]);

  function salvar() {
    setSucesso(false);
    void enviar(async () => {
      const salvo = await comandosHonorarios.pixSalvar(
        { chave_pix: chave, recebedor, cidade },
        senha,
      );
      setChave(salvo.chave_pix);
      setRecebedor(salvo.recebedor);
      setCidade(salvo.cidade);
      setSenha('');
      setSucesso(true);
      aoSalvar();
    });
  }

  return (
    <form
      data-testid="aba-pix"
      noValidate
      className={`${estilos.cartao} flex max-w-[720px] flex-col gap-3 p-5`}
      onSubmit={(evento) => {
        evento.preventDefault();
        salvar();
      }}
    >
      <p className="text-[14px] text-foreground">
        Com a chave PIX do escritório, cada cobrança ganha um PIX copia e cola e um QR Code com o
        valor certo. O dinheiro cai direto na conta do escritório, sem intermediário.
      </p>
      {erro ? (
        <Aviso tipo="erro" testid="pix-erro">
          {erro}
        </Aviso>
      ) : sucesso ? (
        <Aviso tipo="ok" testid="pix-sucesso">
          Dados do PIX salvos.
        </Aviso>
      ) : null}
      <CampoTexto
        rotulo="Chave PIX do escritório"
        dica="CPF, CNPJ, e-mail, celular com +55 e DDD, ou a chave aleatória."
        idTeste="pix-chave"
        maxLength={90}
        valor={chave}
        aoMudar={setChave}
      />
      <div className="grid grid-cols-1 gap-3 md:grid-cols-2">
        <CampoTexto
          rotulo="Nome de quem recebe"
          dica="No PIX vão os 25 primeiros caracteres, sem acento."
          idTeste="pix-recebedor"
          maxLength={60}
          valor={recebedor}
          aoMudar={setRecebedor}
        />
        <CampoTexto
          rotulo="Cidade"
          dica="Até 15 caracteres, sem acento."
          idTeste="pix-cidade"
          maxLength={40}
          valor={cidade}
          aoMudar={setCidade}
        />
      </div>
      <p className="text-[12.5px] text-muted-foreground">
        Confira a chave com atenção: o programa confere o formato, mas não consulta o banco para
        saber de quem ela é. Quem paga sempre vê, no aplicativo do banco, o nome do sócio da chave
        antes de confirmar. Faça um PIX de teste de valor baixo.
      </p>
      {socio ? (
        <>
          <CampoTexto
            rotulo="Sua senha, para confirmar"
            dica="A chave decide em que conta os clientes pagam."
            idTeste="pix-senha"
            type="password"
            autoComplete="off"
            valor={senha}
            aoMudar={setSenha}
          />
          <div>
            <button
              type="submit"
              data-testid="pix-salvar"
              className={estilos.primario}
              disabled={ocupado}
            >
              Salvar dados do PIX
            </button>
          </div>
        </>
      ) : (
        <Aviso tipo="info" testid="pix-so-socio">
          Só o sócio cadastra ou troca a chave PIX do escritório.
        </Aviso>
      )}
    </form>
  );
}
