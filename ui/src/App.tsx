import { ehFaixaDeSuporte } from './janela';
import { Principal } from './shell/Principal';

// A página é a janela principal ou a faixa do suporte remoto, conforme a janela em que roda.
export default function App() {
  if (ehFaixaDeSuporte()) {
    return <div className="flex h-full items-center bg-card px-3 text-[13px] select-none" />;
  }
  return <Principal />;
}
