import { WindowMenuSync } from '../menu/WindowMenuSync';
import { ProjectAddressSync } from '../routing/ProjectAddressSync';
import { DialogProvider } from './dialogs/DialogProvider';
import { Workspace } from '../workspace/Workspace';
import { useRuntimeMode } from '../shell/runtime';
import { useUIContext } from '../stores/UIContext';
import { BrowserMenu } from './BrowserMenu';
import { MessageToast } from './MessageToast';
import { ProgressBar } from './ProgressBar';
import { ProjectSelection } from './ProjectSelection';
import { ThemeApplier } from './ThemeApplier';

/** The root view: the start screen until a session is open, then the workspace. */
export function App() {
  const { state } = useUIContext();
  const mode = useRuntimeMode();
  return (
    <DialogProvider>
      <div className="app">
        <ThemeApplier />
        <WindowMenuSync />
        <ProjectAddressSync />
        <ProgressBar />
        {mode === 'browser' && <BrowserMenu />}
        <main className="app-main">
          {state.screenState === 'project-selection' ? <ProjectSelection /> : <Workspace />}
        </main>
        <MessageToast />
      </div>
    </DialogProvider>
  );
}
