// The global styles (colour tokens, buttons, fields) come first, so that the
// styles beside each component and panel build on them.
import './styles/index.css';
import { createRoot } from 'react-dom/client';
import { App } from './components/App';
import { initI18n } from './i18n/i18n';
import { installShellHooks } from './shell/shell';
import { StoreProviders } from './stores/StoreProviders';

// The translation service's own console lines only while developing.
initI18n({ debug: import.meta.env.DEV });
installShellHooks();

const root = document.getElementById('root');
if (root !== null) {
  createRoot(root).render(
    <StoreProviders>
      <App />
    </StoreProviders>,
  );
}
