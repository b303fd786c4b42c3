import { useState } from 'react';

import { comandosCaptura, type ClienteCaptura } from '../api/captura';
import { useEnvio } from '../envio';
import { Campo } from '../kit/Campo';
import { CampoSelecao } from '../kit/CampoSelecao';
import { CampoTexto } from '../kit/CampoTexto';
import { Dialogo } from '../kit/Dialogo';
import { estilos } from '../kit/estilos';
import {
  SENHA_MAXIMA_CERTIFICADO,
  base64DeBytes,
  conferirCertificado,
} from './textos';

interface Props {
  clientes: readonly ClienteCaptura[];
  // The client the dialog was opened for (locked); null lets the user choose.
  clientePreso: number | null;
  aoFechar: () => void;
  aoGuardar: () => void;
  aoSessaoPerdida: () => void;
}

// Saves a client's A1 certificate: the file and its password go to the program and nowhere else;
// the password field is emptied after every attempt.
export function DialogoCertificado(props: Props) {
  const { clientes, clientePreso, aoFechar, aoGuardar, aoSessaoPerdida } = props;
  const [clienteId, setClienteId] = useState<number | null>(clientePreso);
  const [arquivo, setArquivo] = useState<File | null>(null);
  const [senha, setSenha] = useState('');
  const { ocupado, erro, mostrarErro, enviar } = useEnvio(aoSessaoPerdida);

  const opcoes = [...clientes]
    .sort((a, b) => a.cliente.localeCompare(b.cliente, 'pt-BR'))
    .map((linha) => ({ valor: linha.cliente_id, nome: linha.cliente }));

  function guardar() {
    const problema = conferirCertificado(clienteId, arquivo, senha);
    if (problema !== null) {
      mostrarErro(problema);
      return;
    }
    void enviar(
      async () => {
        const bytes = new Uint8Array(await arquivo!.arrayBuffer());
        await comandosCaptura.salvarCertificado(clienteId!, base64DeBytes(bytes), senha);
        aoGuardar();
      },
      { aoTerminar: () => setSenha('') },
    );
  }

  return (
    <Dialogo
      rotulo="Certificado A1 do cliente"
      aoFechar={aoFechar}
      testid="dialogo-certificado"
      semValidacao
      aoEnviar={(evento) => {
        evento.preventDefault();
        if (!ocupado) guardar();
      }}
      cabecalho={
        <div className="flex items-center justify-between">
          <h2 className="text-[17px] font-semibold">Certificado A1 do cliente</h2>
          <button type="button" className={estilos.link} onClick={aoFechar}>
            Fechar
          </button>
        </div>
      }
      acoes={
        <div className="space-y-3">
          {erro ? (
            <p role="alert" className="text-[13px] text-destructive" data-testid="erro-certificado">
              {erro}
            </p>
          ) : null}
          <button type="submit" className={estilos.primario} disabled={ocupado}>
            {ocupado ? 'Conferindo…' : 'Conferir e guardar'}
          </button>
        </div>
      }
    >
      <div className="space-y-3">
        <CampoSelecao
          rotulo="Cliente"
          valor={clienteId === null ? '' : String(clienteId)}
          opcoes={opcoes}
          vazia="Escolha…"
          desligado={clientePreso !== null}
          aoMudar={(valor) => setClienteId(valor === '' ? null : Number(valor))}
        />
        <Campo rotulo="Arquivo do certificado (.pfx ou .p12)">
          <input
            type="file"
            accept=".pfx,.p12,application/x-pkcs12"
            className={estilos.input}
            onChange={(evento) => setArquivo(evento.target.files?.[0] ?? null)}
          />
        </Campo>
        <CampoTexto
          rotulo="Senha do certificado"
          type="password"
          autoComplete="off"
          maxLength={SENHA_MAXIMA_CERTIFICADO}
          valor={senha}
          aoMudar={setSenha}
        />
        <p className="text-[12.5px] text-muted-foreground">
          O programa confere se o certificado é do CNPJ deste cliente e se está na validade. O
          arquivo e a senha ficam guardados cifrados só neste computador (o servidor do escritório),
          não podem ser vistos nem exportados pelo programa e são usados só para buscar as notas do
          cliente na Receita. Cadastre apenas com a autorização do cliente.
        </p>
      </div>
    </Dialogo>
  );
}
