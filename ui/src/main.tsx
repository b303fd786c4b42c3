import './index.css';

import { StrictMode } from 'react';
import { createRoot } from 'react-dom/client';

import App from './App';
import { dentroDoPrograma, tokenDeAcesso } from './comandos';
import './eventos';

// Fora do programa o token vem no fragmento do endereço: guardá-lo antes de tudo o tira dali.
if (!dentroDoPrograma()) tokenDeAcesso();

createRoot(document.getElementById('root')!).render(
  <StrictMode>
    <App />
  </StrictMode>,
);
