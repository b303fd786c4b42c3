import { useState, type FormEvent } from 'react';

import { comandosBackup, type ItemBackup } from '../api/backup';
import { useEnvio } from '../envio';
import { Aviso } from '../kit/Aviso';
import { CampoTexto } from '../kit/CampoTexto';
import { Dialogo } from '../kit/Dialogo';
import { estilos } from '../kit/estilos';
import { useSequencia } from '../sequencia';
import { formatarMomento } from './backup';

// Both dialogs close only through their own buttons (or after a restore is prepared); while their
// command runs the submit button is disabled, so a second submission never starts.

interface PropsChave {
  aoFechar: () => void;
  // The key was shown: the section marks it as seen now.
  aoVer: () => void;
  aoSessaoPerdida: () => void;
}

// The partner's recovery key, after the own password.
export function DialogoChave({ aoFechar, aoVer, aoSessaoPerdida }: PropsChave) {
  const [senha, setSenha] = useState('');
  // The key lives only here: closing the dialog drops it.
  const [chave, setChave] = useState<string | null>(null);
  const { ocupado, erro, enviar } = useEnvio(aoSessaoPerdida);
  const sequencia = useSequencia();

  function mostrar(evento: FormEvent) {
    evento.preventDefault();
    if (ocupado || chave) return;
    const vale = sequencia.nova();
    void enviar(async () => {
      try {
        const resposta = await comandosBackup.chaveRecuperacao(senha);
        if (!vale()) return;
        setChave(resposta.chave);
        aoVer();
      } catch (recusa) {
        if (vale()) setSenha('');
        throw recusa;
      }
    });
  }

  return (
    <Dialogo
      rotulo="Chave de recuperação"
      testid="dialogo-chave"
      aoEnviar={mostrar}
      cabecalho={
        <h2 className="font-titulo text-[18px] font-bold text-foreground">Chave de recuperação</h2>
      }
      acoes={
        <div className="flex flex-col gap-4">
          {erro && !chave ? (
            <Aviso tipo="erro" testid="chave-erro">
              {erro}
            </Aviso>
          ) : null}
          <div className="flex justify-end gap-2">
            <button type="button" className={estilos.secundario} onClick={aoFechar}>
              {chave ? 'Já anotei' : 'Voltar'}
            </button>
            {chave ? null : (
              <button
                type="submit"
                data-testid="chave-mostrar"
                className={estilos.primario}
                disabled={ocupado}
              >
                Mostrar
              </button>
            )}
          </div>
        </div>
      }
    >
      <div className="flex flex-col gap-4">
        {chave ? (
          <>
            <p
              data-testid="chave-recuperacao"
              className="rounded-[10px] border border-border bg-muted px-4 py-3 font-mono text-[18px] font-bold break-all text-foreground"
            >
              {chave}
            </p>
            <p className="text-[13.5px] text-muted-foreground">
              Escreva num papel e guarde com o sócio, longe do computador. Quem tiver esta chave e
              um arquivo de backup consegue ler os dados do escritório: não envie por foto nem
              mensagem.
            </p>
          </>
        ) : (
          <>
            <p className="text-[13.5px] text-muted-foreground">Confirme com a sua senha de sócio.</p>
            <CampoTexto
              rotulo="Senha do sócio"
              type="password"
              autoFocus
              autoComplete="current-password"
              idTeste="chave-senha"
              valor={senha}
              aoMudar={setSenha}
            />
          </>
        )}
      </div>
    </Dialogo>
  );
}

interface PropsRestaurar {
  backup: ItemBackup;
  // The office's current key id: a backup made with another key needs the recovery key.
  chaveAtual: string | null;
  aoFechar: () => void;
  // The restore was prepared: the program restarts by itself.
  aoPreparar: () => void;
  aoSessaoPerdida: () => void;
}

// Replaces the office's data with a listed backup, after the partner's own password.
export function DialogoRestaurar(props: PropsRestaurar) {
  const { backup, chaveAtual, aoFechar, aoPreparar, aoSessaoPerdida } = props;
  const [senha, setSenha] = useState('');
  const [chave, setChave] = useState('');
  const { ocupado, erro, enviar } = useEnvio(aoSessaoPerdida);
  const sequencia = useSequencia();
  const outraChave = backup.chaveId !== chaveAtual;
  const momento = formatarMomento(backup.criadoEm);

  function restaurar(evento: FormEvent) {
    evento.preventDefault();
    if (ocupado) return;
    const digitada = chave.trim();
    const vale = sequencia.nova();
    void enviar(async () => {
      try {
        const chaveRecuperacao = outraChave && digitada ? digitada : null;
        await comandosBackup.restaurar(backup.arquivo, chaveRecuperacao, senha);
      } catch (recusa) {
        if (vale()) setSenha('');
        throw recusa;
      }
      if (vale()) aoPreparar();
    });
  }

  return (
    <Dialogo
      rotulo="Restaurar backup"
      testid="dialogo-restaurar"
      aoEnviar={restaurar}
      cabecalho={
        <h2 className="font-titulo text-[18px] font-bold text-foreground">
          Restaurar backup de {momento}
        </h2>
      }
      acoes={
        <div className="flex flex-col gap-4">
          {erro ? (
            <Aviso tipo="erro" testid="restaurar-erro">
              {erro}
            </Aviso>
          ) : null}
          <div className="flex justify-end gap-2">
            <button type="button" className={estilos.secundario} onClick={aoFechar}>
              Voltar
            </button>
            <button
              type="submit"
              data-testid="restaurar-confirmar"
              className={estilos.perigo}
              disabled={ocupado}
            >
              Restaurar
            </button>
          </div>
        </div>
      }
    >
      <div className="flex flex-col gap-4">
        <p className="rounded-[10px] bg-warning-soft px-3.5 py-2.5 text-[13.5px] leading-snug text-warning">
          Os dados atuais deste computador serão trocados pelos do backup ({backup.loja},{' '}
          {backup.computador}). Antes, é feito um backup do que está aqui agora. O programa reinicia
          no fim.
        </p>
        {outraChave ? (
          <CampoTexto
            rotulo="Chave de recuperação (backup feito com outra chave)"
            className="[&_input]:font-mono"
            placeholder="XXXX-XXXX-…"
            autoComplete="off"
            spellCheck={false}
            idTeste="restaurar-chave"
            valor={chave}
            aoMudar={setChave}
          />
        ) : null}
        <CampoTexto
          rotulo="Senha do sócio"
          type="password"
          autoFocus
          autoComplete="current-password"
          idTeste="restaurar-senha"
          valor={senha}
          aoMudar={setSenha}
        />
      </div>
    </Dialogo>
  );
}
