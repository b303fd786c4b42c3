import { ehFaixaDeSuporte } from './janela';
import { Principal } from './shell/Principal';

// The page is the main window or the remote-support strip, depending on the window it runs in.
export default function App() {
  if (ehFaixaDeSuporte()) {
    return <div className="flex h-full items-center bg-card px-3 text-[13px] select-none" />;
  }
  return <Principal />;
}
