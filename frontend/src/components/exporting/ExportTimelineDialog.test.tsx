import { fireEvent, render, screen, waitFor } from '@testing-library/react';
import { afterEach, describe, expect, it, vi } from 'vitest';
import { DefaultExportPath, ExportTimeline, SelectExportPath } from '../../bridge/backend';
import { BackendError } from '../../bridge/transport';
import { ExportTimelineDialog } from './ExportTimelineDialog';

vi.mock('../../bridge/backend', () => ({
  DefaultExportPath: vi.fn(() => Promise.resolve('/home/me/Videos/trip.mlt')),
  ExportTimeline: vi.fn(),
  SelectExportPath: vi.fn(),
  HandleApplicationSettings: vi.fn(),
  HandleProjectSettings: vi.fn(),
  // The desktop window: the answer never comes, so the save dialog is offered.
  GetRuntime: vi.fn(() => new Promise(() => {})),
}));

afterEach(() => vi.clearAllMocks());

describe('ExportTimelineDialog', () => {
  it('exports in the chosen format and media choice and lists what was not carried over', async () => {
    vi.mocked(ExportTimeline).mockResolvedValue({
      path: '/home/me/Videos/trip.otio',
      mediaFolder: '/home/me/Videos/trip-media',
      subtitles: '/home/me/Videos/trip.srt',
      carried: ['the crossfade into “Beach” at 00:04, as a dissolve of 0.5 s'],
      notCarried: ['the zoom in of “Beach” at 00:04'],
    });
    render(<ExportTimelineDialog onClose={() => {}} />);
    const path = screen.getByTestId('export-path');
    await waitFor(() => expect(path).toHaveValue('/home/me/Videos/trip.mlt'));

    fireEvent.click(screen.getByTestId('export-format-otio'));
    expect(path).toHaveValue('/home/me/Videos/trip.otio');
    fireEvent.click(screen.getByTestId('export-link-media'));
    fireEvent.click(screen.getByTestId('export-start'));

    await waitFor(() => expect(screen.getByTestId('export-report')).toBeInTheDocument());
    expect(ExportTimeline).toHaveBeenCalledWith('otio', '/home/me/Videos/trip.otio', 'link');
    expect(screen.getByTestId('export-not-carried')).toHaveTextContent(
      'the zoom in of “Beach” at 00:04',
    );
    expect(screen.getByTestId('export-carried')).toHaveTextContent('as a dissolve of 0.5 s');
  });

  it('takes the place chosen in the save dialog, for the chosen format', async () => {
    vi.mocked(SelectExportPath).mockResolvedValue('/tmp/elsewhere.otio');
    render(<ExportTimelineDialog onClose={() => {}} />);
    await waitFor(() => expect(DefaultExportPath).toHaveBeenCalled());
    fireEvent.click(screen.getByTestId('export-format-otio'));
    fireEvent.click(screen.getByTestId('export-choose'));
    await waitFor(() =>
      expect(screen.getByTestId('export-path')).toHaveValue('/tmp/elsewhere.otio'),
    );
    expect(SelectExportPath).toHaveBeenCalledWith('otio');
  });

  it('explains a failure by its code', async () => {
    vi.spyOn(console, 'error').mockImplementation(() => {});
    vi.mocked(ExportTimeline).mockRejectedValue(
      new BackendError(
        'failed to export the timeline: the output folder does not exist: /gone',
        'render.output_folder_missing',
        {
          folder: '/gone',
        },
      ),
    );
    render(<ExportTimelineDialog onClose={() => {}} />);
    await waitFor(() =>
      expect(screen.getByTestId('export-path')).toHaveValue('/home/me/Videos/trip.mlt'),
    );
    fireEvent.click(screen.getByTestId('export-start'));
    await waitFor(() =>
      expect(screen.getByText(/The folder \/gone does not exist/)).toBeInTheDocument(),
    );
    expect(screen.queryByTestId('export-report')).not.toBeInTheDocument();
  });
});
