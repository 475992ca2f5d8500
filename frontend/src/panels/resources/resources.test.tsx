import { fireEvent, render, screen, waitFor } from '@testing-library/react';
import { describe, expect, it, vi } from 'vitest';
import {
  AddResources,
  CreateImageAnimationResource,
  RemoveResource,
  SelectResourceFiles,
} from '../../bridge/backend';
import { BackendError } from '../../bridge/transport';
import { Resource, ResourcesData } from '../../models/session';
import { ResourcesContextProvider } from '../../stores/ResourcesContext';
import { TimelineContextProvider } from '../../stores/TimelineContext';
import { ProjectSettingContextProvider } from '../../stores/ProjectSettingContext';
import { UIContextProvider } from '../../stores/UIContext';
import { DialogProvider } from '../../components/dialogs/DialogProvider';
import { MessageToast } from '../../components/MessageToast';
import type { ReactNode } from 'react';
import { SeedResources, SeedTimeline, image } from '../../test/Seed';
import { formatDuration } from '../../utils/duration';
import type { PanelControls } from '../PanelControls';
import { ImageAnimationForm } from './ImageAnimationForm';
import { ResourcesPanel } from './ResourcesPanel';
import { imagesOnOffer } from './animationOffer';
import { resourceDetails } from './resourceDetails';
import { resourceDisplayName } from './resourceName';
import { TimelineData } from '../../models/timeline';
import { translate } from '../../i18n/i18n';
import { dispatchFileDrop } from '../../shell/shell';

vi.mock('../../bridge/backend', () => ({
  AddResources: vi.fn(),
  RemoveResource: vi.fn(),
  SelectResourceFiles: vi.fn(),
  CreateImageAnimationResource: vi.fn(),
  Upload: vi.fn(),
  GetResources: vi.fn(),
  GetTimeline: vi.fn(),
  GetResourceThumbnail: vi.fn(async () => ''),
  GetRuntime: vi.fn(() => new Promise(() => {})),
}));

function controls(): PanelControls {
  return { close: vi.fn(), addPanel: vi.fn() };
}

describe('resource details', () => {
  it.each([
    [65_432, '01:05'],
    [3_723_000, '01:02:03'],
    [999, '00:00'],
  ])('write %d ms of audio as %s', (ms, text) => {
    expect(formatDuration(ms)).toBe(text);
  });

  it.each([
    [{ type: 'image', image: { meta: { width: 1920, height: 1080 } } }, 'Size: 1920 × 1080'],
    [{ type: 'audio', audio: { meta: { duration: 65_432 } } }, 'Duration: 01:05'],
    [
      {
        type: 'imageAnimation',
        imageAnimation: { type: 'linear', linear: { resourceIds: ['a', 'b', 'c'] } },
      },
      'Duration: 3 images, Linear',
    ],
    [
      {
        type: 'imageAnimation',
        imageAnimation: { type: 'timeline', timeline: { items: [{}, {}] } },
      },
      'Duration: 2 images, Timeline',
    ],
    [
      {
        type: 'video',
        video: {
          filePath: 'video/v.mp4',
          meta: { width: 1080, height: 1920, duration: 12_500, hasAudio: true },
        },
      },
      'Duration: 00:12 · 1080 × 1920',
    ],
    [{ type: 'video', video: { filePath: 'video/v.mp4' } }, null],
    [{ type: 'image' }, null],
  ])('of %j read %j', (resource, details) => {
    expect(resourceDetails(Resource.createFrom(resource), translate)).toBe(details);
  });
});

describe('animation offer', () => {
  const images = [
    image('hd-1', 1920, 1080),
    image('hd-2', 1920, 1080),
    image('sd', 640, 480),
    image('unknown'),
  ].map((r) => Resource.createFrom(r));
  const ids = (list: Resource[]) => list.map((r) => r.id);

  it.each([
    ['nothing selected', [], ['hd-1', 'hd-2', 'sd', 'unknown']],
    ['a 1920×1080 image selected', ['hd-1'], ['hd-1', 'hd-2']],
    ['an image without size selected first', ['unknown', 'sd'], ['hd-1', 'hd-2', 'sd', 'unknown']],
  ])('with %s', (_case, selected, expected) => {
    expect(ids(imagesOnOffer(images, selected))).toEqual(expected);
  });
});

/** The stores and the dialogs the resources panel works with. */
function PanelStores({ children }: { children: ReactNode }) {
  return (
    <UIContextProvider>
      <DialogProvider>
        <ResourcesContextProvider>
          <ProjectSettingContextProvider>
            <TimelineContextProvider>{children}</TimelineContextProvider>
          </ProjectSettingContextProvider>
          <MessageToast />
        </ResourcesContextProvider>
      </DialogProvider>
    </UIContextProvider>
  );
}

describe('ResourcesPanel', () => {
  it('adds dialog files with one call and does nothing when the dialog is cancelled', async () => {
    vi.mocked(SelectResourceFiles).mockResolvedValueOnce([]);
    render(
      <PanelStores>
        <ResourcesPanel controls={controls()} />
      </PanelStores>,
    );
    fireEvent.click(screen.getByTestId('add-files-button'));
    await waitFor(() => expect(SelectResourceFiles).toHaveBeenCalledTimes(1));
    expect(AddResources).not.toHaveBeenCalled();

    vi.mocked(SelectResourceFiles).mockResolvedValueOnce(['/a.png']);
    vi.mocked(AddResources).mockResolvedValueOnce(
      ResourcesData.createFrom({ resources: [image('a', 10, 20)] }),
    );
    fireEvent.click(screen.getByTestId('add-files-button'));
    expect(await screen.findByText('Size: 10 × 20')).toBeInTheDocument();
    expect(AddResources).toHaveBeenCalledWith(['/a.png']);
    // Everything came in: a green line says so, no red box.
    expect(screen.getByTestId('import-success')).toHaveTextContent('1 file imported');
    expect(screen.getByTestId('import-success')).toHaveClass('success');
    expect(screen.queryByTestId('import-failures')).toBeNull();
  });

  it('imports a native drop file by file and names each file it could not take', async () => {
    vi.spyOn(console, 'error').mockImplementation(() => {});
    const picture = { id: 'p-1', name: '1', type: 'image', image: { filePath: 'images/p-1.png' } };
    vi.mocked(AddResources)
      .mockResolvedValueOnce(ResourcesData.createFrom({ resources: [picture] }))
      .mockRejectedValueOnce(
        new BackendError(
          'failed to add resource /x/notes.png: failed to get image metadata: failed to decode image config: image: unknown format',
          'resource.unsupported',
          { path: '/x/notes.png', extension: '.png' },
        ),
      )
      .mockRejectedValueOnce(
        new BackendError(
          'failed to add resource /x/sound.mp4: failed to get video metadata: no video stream in /x/sound.mp4',
          'clip.no_video_stream',
          { path: '/x/sound.mp4' },
        ),
      )
      .mockRejectedValueOnce(
        new BackendError(
          'failed to add resource /x/broken.mov: failed to get video metadata: Invalid data found when processing input',
          'resource.unsupported',
          { path: '/x/broken.mov', extension: '.mov' },
        ),
      )
      .mockResolvedValueOnce(
        ResourcesData.createFrom({
          resources: [picture, { ...picture, id: 'a-1', type: 'audio' }],
        }),
      );
    render(
      <PanelStores>
        <ResourcesPanel controls={controls()} />
      </PanelStores>,
    );
    const panel = screen.getByTestId('panel-resources');
    fireEvent.dragOver(panel);
    expect(panel).toHaveClass('drag-over');
    document.elementFromPoint = vi.fn(() => screen.getByText('No resources available'));
    dispatchFileDrop(10, 10, [
      '/x/1.png',
      '/x/notes.png',
      '/x/readme.txt',
      '/x/sound.mp4',
      '/x/broken.mov',
      '/x/3.mp3',
    ]);
    const failures = await screen.findAllByTestId('import-failure');
    expect(vi.mocked(AddResources).mock.calls).toEqual([
      [['/x/1.png']],
      [['/x/notes.png']],
      [['/x/sound.mp4']],
      [['/x/broken.mov']],
      [['/x/3.mp3']],
    ]);
    expect(failures.map((item) => item.textContent)).toEqual([
      'notes.png: not a PNG or JPEG picture',
      'readme.txt: unsupported file type (use PNG, JPEG, MP3, WAV, OGG, M4A, AAC, MP4, MOV, M4V, WEBM or MKV)',
      'sound.mp4: the file has no picture (a video file without a video stream)',
      'broken.mov: not a video that can be decoded',
    ]);
    // Some came in, some did not: amber, with the ones that did not listed.
    expect(screen.getByTestId('import-failures')).toHaveTextContent('2 files imported');
    expect(screen.getByTestId('import-failures')).toHaveClass('warning');
    expect(panel).not.toHaveClass('drag-over');
  });

  it('lists a video without details and removes a resource at once', async () => {
    vi.mocked(RemoveResource).mockResolvedValueOnce(ResourcesData.createFrom({ resources: [] }));
    render(
      <PanelStores>
        <SeedResources
          resources={[{ id: 'v-1', name: 'clip', type: 'video', video: { filePath: 'v' } }]}
        />
        <ResourcesPanel controls={controls()} />
      </PanelStores>,
    );
    const item = await screen.findByTestId('resource-item');
    expect(item).toHaveTextContent('clip');
    expect(item).toHaveTextContent('Type: Video');
    // The id is no name: it is only in the tooltip.
    expect(item).not.toHaveTextContent('v-1');
    expect(item).toHaveAttribute('title', 'ID: v-1');
    expect(item.querySelectorAll('.resource-line')).toHaveLength(1);

    fireEvent.click(screen.getByRole('button', { name: 'Delete: clip' }));
    expect(RemoveResource).toHaveBeenCalledWith('v-1');
    expect(await screen.findByText('No resources available')).toBeInTheDocument();
  });

  it('asks before removing a resource the timeline uses, naming where, and keeps it when cancelled', async () => {
    vi.mocked(RemoveResource).mockResolvedValue(ResourcesData.createFrom({ resources: [] }));
    const beach = { type: 'image', resourceId: 'b-1', startTime: '00:00:04.000' };
    render(
      <PanelStores>
        <SeedResources resources={[image('b-1', 640, 360)]} />
        <SeedTimeline
          events={[
            {
              type: 'text',
              text: { content: 'Title', startTime: '00:00:00.000', endTime: '00:00:02.000' },
            },
            {
              type: 'image',
              image: { startTime: '00:00:04.000', endTime: '00:00:06.000', resources: [beach] },
            },
            {
              type: 'image',
              image: { startTime: '00:00:10.500', endTime: '00:00:12.000', resources: [beach] },
            },
          ]}
        />
        <ResourcesPanel controls={controls()} />
      </PanelStores>,
    );
    fireEvent.click(await screen.findByRole('button', { name: 'Delete: b-1.png' }));
    const dialog = await screen.findByRole('dialog');
    expect(dialog).toHaveTextContent('Remove “b-1.png”?');
    expect(dialog).toHaveTextContent(
      'The timeline uses it in 2 places: Image: b-1.png at 0:04.0, Image: b-1.png at 0:10.5.',
    );
    fireEvent.click(screen.getByRole('button', { name: 'Cancel' }));
    await waitFor(() => expect(screen.queryByRole('dialog')).toBeNull());
    expect(RemoveResource).not.toHaveBeenCalled();

    fireEvent.click(screen.getByRole('button', { name: 'Delete: b-1.png' }));
    fireEvent.click(await screen.findByRole('button', { name: 'Remove' }));
    await waitFor(() => expect(RemoveResource).toHaveBeenCalledWith('b-1'));
    expect(
      await screen.findByText('Removed “b-1.png” (Ctrl+Z brings it back)'),
    ).toBeInTheDocument();
  });

  it('lists a voice recording only while the timeline speaks it', async () => {
    const recording = (id: string) => ({
      id,
      name: `${id}.wav`,
      type: 'audio',
      audio: { filePath: `audio/${id}.wav`, meta: { duration: 900 }, voice: { styleId: 1 } },
    });
    render(
      <PanelStores>
        <SeedResources
          resources={[
            recording('now'),
            recording('before'),
            { ...recording('music'), audio: { filePath: 'audio/m.mp3', meta: { duration: 9000 } } },
          ]}
        />
        <SeedTimeline
          events={[
            {
              type: 'text2speech',
              text2speech: {
                text: 'Hello there',
                speaker: 'narrator',
                startTime: '00:00:00.000',
                endTime: '00:00:01.000',
                audio: { resourceId: 'now', startTime: '00:00:00.000', endTime: '00:00:00.900' },
              },
            },
          ]}
        />
        <ResourcesPanel controls={controls()} />
      </PanelStores>,
    );
    await waitFor(() => expect(screen.getAllByTestId('resource-item')).toHaveLength(2));
    const names = screen.getAllByTestId('resource-item').map((item) => item.textContent ?? '');
    expect(names[0]).toContain('Speech: “Hello there”');
    expect(names[1]).toContain('music.wav');
  });

  it('opens a new animation form each time with a different id', () => {
    const panel = controls();
    let now = 1_000;
    vi.spyOn(Date, 'now').mockImplementation(() => now++);
    render(
      <PanelStores>
        <ResourcesPanel controls={panel} />
      </PanelStores>,
    );
    fireEvent.click(screen.getByTestId('create-animation-button'));
    fireEvent.click(screen.getByTestId('create-animation-button'));
    const opened = vi.mocked(panel.addPanel).mock.calls.map(([p]) => p);
    expect(opened).toHaveLength(2);
    expect(opened[0].id).toMatch(/^image-animation-create-\d+$/);
    expect(opened[1].id).toMatch(/^image-animation-create-\d+$/);
    expect(opened[0].id).not.toBe(opened[1].id);
    expect(opened[0]).toMatchObject({
      kind: 'image-animation-create',
      position: { referencePanel: 'main', direction: 'within' },
    });
  });
});

describe('ImageAnimationForm', () => {
  function renderForm(panel = controls()) {
    render(
      <ResourcesContextProvider>
        <TimelineContextProvider>
          <SeedResources
            resources={[
              image('hd-1', 1920, 1080),
              image('hd-2', 1920, 1080),
              image('sd', 640, 480),
            ]}
          />
          <ImageAnimationForm controls={panel} />
        </TimelineContextProvider>
      </ResourcesContextProvider>,
    );
    return panel;
  }
  const tiles = () => screen.getAllByTestId('animation-image');

  it('offers only images of the first selection size, and all again when it is deselected', async () => {
    renderForm();
    await waitFor(() => expect(tiles()).toHaveLength(3));
    fireEvent.click(screen.getByText('hd-1.png'));
    expect(tiles()).toHaveLength(2);
    expect(screen.getByText('Only images of the same size can be selected')).toBeInTheDocument();
    fireEvent.click(screen.getByText('hd-1.png'));
    expect(tiles()).toHaveLength(3);
  });

  it('keeps create disabled with one image, or with two and a blank name', async () => {
    renderForm();
    const create = screen.getByTestId('animation-create');
    fireEvent.change(screen.getByLabelText('Animation Name'), { target: { value: 'Walk' } });
    await waitFor(() => expect(tiles()).toHaveLength(3));
    fireEvent.click(screen.getByText('hd-1.png'));
    expect(create).toBeDisabled();
    fireEvent.click(screen.getByText('hd-2.png'));
    expect(create).toBeEnabled();
    fireEvent.change(screen.getByLabelText('Animation Name'), { target: { value: '   ' } });
    expect(create).toBeDisabled();
  });

  it('creates a linear animation in selection order and closes itself', async () => {
    vi.mocked(CreateImageAnimationResource).mockResolvedValueOnce(undefined);
    const panel = renderForm();
    await waitFor(() => expect(tiles()).toHaveLength(3));
    fireEvent.change(screen.getByLabelText('Animation Name'), { target: { value: '  Walk ' } });
    fireEvent.click(screen.getByText('hd-2.png'));
    fireEvent.click(screen.getByText('hd-1.png'));
    fireEvent.click(screen.getByTestId('animation-create'));
    await waitFor(() => expect(panel.close).toHaveBeenCalled());
    const [name, data] = vi.mocked(CreateImageAnimationResource).mock.calls[0];
    expect(name).toBe('Walk');
    expect(JSON.parse(JSON.stringify(data))).toEqual({
      type: 'linear',
      linear: { resourceIds: ['hd-2', 'hd-1'] },
    });
  });

  it('shows the fixed failure text when the backend refuses', async () => {
    vi.spyOn(console, 'error').mockImplementation(() => {});
    vi.mocked(CreateImageAnimationResource).mockRejectedValueOnce('images differ in size');
    const panel = renderForm();
    await waitFor(() => expect(tiles()).toHaveLength(3));
    fireEvent.change(screen.getByLabelText('Animation Name'), { target: { value: 'Walk' } });
    fireEvent.click(screen.getByText('hd-1.png'));
    fireEvent.click(screen.getByText('hd-2.png'));
    fireEvent.click(screen.getByTestId('animation-create'));
    expect(await screen.findByRole('alert')).toHaveTextContent(
      'An error occurred while creating the image animation',
    );
    expect(panel.close).not.toHaveBeenCalled();
  });
});

describe('resource names', () => {
  it('name a voiced line after the start of its text, and others as stored', () => {
    const speech = Resource.createFrom({ id: 's-1', name: 's-1.wav', type: 'audio' });
    const music = Resource.createFrom({ id: 'm-1', name: 'theme', type: 'audio' });
    const timeline = TimelineData.createFrom({
      timeline: [
        {
          type: 'text2speech',
          text2speech: {
            text: 'Good morning, everyone, and welcome to the show\nsecond line',
            audio: { resourceId: 's-1' },
          },
        },
      ],
    });
    expect(resourceDisplayName(speech, timeline, translate)).toBe(
      'Speech: “Good morning, everyone, and we…”',
    );
    expect(resourceDisplayName(music, timeline, translate)).toBe('theme');
    expect(resourceDisplayName(speech, null, translate)).toBe('s-1.wav');
  });
});
