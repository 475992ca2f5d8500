import { useEffect, useLayoutEffect, useRef } from 'react';
import { InitializeApplication, OpenProject } from '../bridge/backend';
import { translate } from '../i18n/i18n';
import { eventsConnected } from '../shell/shell';
import { useSessionContext } from '../stores/SessionContext';
import { useUIContext } from '../stores/UIContext';
import { useLeaveProject } from '../workspace/useLeaveProject';
import { LIST_ADDRESS, projectAddress, projectInAddress } from './projectAddress';
import { failureMessage } from '../errors/describeError';

/**
 * Keeps the page address and the open project in step: a project that opens
 * gets its own history entry (#/project/<id>); the list is #/. At start the
 * project the address names opens again (a reload stays where it was); Back
 * and Forward open what the address then names.
 */
export function ProjectAddressSync() {
  const { state: ui, showMessage } = useUIContext();
  // The project on show: only once the workspace shows it.
  const { state: session } = useSessionContext();
  const leaveProject = useLeaveProject();
  const open = ui.screenState === 'video-editing' ? (session.session?.uuid ?? null) : null;
  const latest = useRef({ open, leaveProject });
  useLayoutEffect(() => {
    latest.current = { open, leaveProject };
  });

  // Opens what the address names, when that is not what is open.
  const follow = useRef(async () => {});
  useLayoutEffect(() => {
    follow.current = async () => {
      const wanted = projectInAddress(window.location.hash);
      const current = latest.current.open;
      if (wanted === current) {
        return;
      }
      if (wanted === null) {
        await latest.current.leaveProject();
        // Leaving was called off (a job still runs): the address follows the project.
        if (latest.current.open !== null) {
          window.history.pushState(null, '', projectAddress(latest.current.open));
        }
        return;
      }
      try {
        await OpenProject(wanted);
      } catch (error) {
        console.error('Failed to open the project of the address:', error);
        window.history.replaceState(
          null,
          '',
          current === null ? LIST_ADDRESS : projectAddress(current),
        );
        showMessage(failureMessage(translate, error, 'projects.failed'), 'error');
      }
    };
  });

  // At start: once the backend is ready, the project of the address opens.
  useEffect(() => {
    if (projectInAddress(window.location.hash) === null) {
      return;
    }
    const start = async () => {
      await eventsConnected();
      await InitializeApplication();
      await follow.current();
    };
    start().catch((error: unknown) => console.error('Failed to reopen the project:', error));
  }, []);

  useEffect(() => {
    const onPop = () => void follow.current();
    window.addEventListener('popstate', onPop);
    return () => window.removeEventListener('popstate', onPop);
  }, []);

  // The address follows the project that is open; leaving one for the list
  // (not the start, while the address's project is still being reopened)
  // puts the list's address.
  const previous = useRef<string | null>(null);
  useEffect(() => {
    const named = projectInAddress(window.location.hash);
    if (open !== null && named !== open) {
      window.history.pushState(null, '', projectAddress(open));
    } else if (open === null && previous.current !== null && named !== null) {
      window.history.pushState(null, '', LIST_ADDRESS);
    }
    previous.current = open;
  }, [open]);

  return null;
}
