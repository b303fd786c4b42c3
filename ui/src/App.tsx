import { ehFaixaDeSuporte } from './janela';
import { AvisoFechamento } from './shell/AvisoFechamento';
import { Principal } from './shell/Principal';
import { ClienteSuporte } from './suporte/ClienteSuporte';
import { PaginaFaixa } from './suporte/PaginaFaixa';

// The page is the main window or the remote-support banner, depending on the window it runs in.
// The main window's interface runs inside the remote-support client from the first moment.
export default function App() {
  if (ehFaixaDeSuporte()) return <PaginaFaixa />;
  return (
    <ClienteSuporte>
      <Principal />
      <AvisoFechamento />
    </ClienteSuporte>
  );
}
