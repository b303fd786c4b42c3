import { Mail, MessageCircle, Phone } from 'lucide-react';
import { useState } from 'react';

import type { Canal } from '../api/atendimento';
import { Campo } from '../kit/Campo';
import { estilos } from '../kit/estilos';
import { linkEmail, linkWhatsapp, numeroWhatsapp } from './mensagens';

interface Props {
  textoInicial: string;
  assunto: string;
  telefone: string | null;
  email: string | null;
  ocupado: boolean;
  // Registra o contato; os links abrem pela regra de navegação da janela.
  aoEnviar: (canal: Canal, texto: string) => void;
}

// A mensagem ao cliente, editável, com os links que a abrem no WhatsApp ou no e-mail. Quem usa
// troca a `key` para recomeçar do texto inicial.
export function Compositor({ textoInicial, assunto, telefone, email, ocupado, aoEnviar }: Props) {
  const [texto, setTexto] = useState(textoInicial);
  const email_ = linkEmail(email, assunto, texto);
  const semCelular = numeroWhatsapp(telefone) === null;
  return (
    <div data-testid="compositor" className="flex flex-col gap-2.5">
      <Campo rotulo="Mensagem para o cliente (pode ajustar antes de enviar)">
        <textarea
          data-testid="compositor-texto"
          rows={7}
          maxLength={2000}
          className={`${estilos.input} h-auto py-2 leading-snug`}
          value={texto}
          onChange={(evento) => setTexto(evento.target.value)}
        />
      </Campo>
      <div className="flex flex-wrap items-center gap-2">
        <a
          data-testid="compositor-whatsapp"
          className={estilos.secundario}
          href={linkWhatsapp(telefone, texto)}
          target="_blank"
          rel="noreferrer"
          aria-disabled={ocupado}
          onClick={() => aoEnviar('whatsapp', texto)}
        >
          <MessageCircle aria-hidden="true" size={16} />
          Abrir no WhatsApp
        </a>
        {email_ ? (
          <a
            data-testid="compositor-email"
            className={estilos.secundario}
            href={email_}
            aria-disabled={ocupado}
            onClick={() => aoEnviar('email', texto)}
          >
            <Mail aria-hidden="true" size={16} />
            Abrir no e-mail
          </a>
        ) : null}
        <button
          type="button"
          data-testid="compositor-telefone"
          className={estilos.secundario}
          disabled={ocupado}
          onClick={() => aoEnviar('telefone', '')}
        >
          <Phone aria-hidden="true" size={16} />
          Falei por telefone
        </button>
      </div>
      <p data-testid="compositor-nota" className="text-[12.5px] text-muted-foreground">
        O programa abre o WhatsApp ou o e-mail com o texto pronto; quem envia é você.
        {semCelular
          ? ' Este cliente não tem celular no cadastro: o WhatsApp vai pedir para escolher o contato.'
          : ''}
        {email_ ? '' : ' Sem e-mail no cadastro do cliente.'}
      </p>
    </div>
  );
}
