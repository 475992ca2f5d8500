// A stand-in backend for looking at the UI during development: serves dist/
// and answers the bridge's calls from memory. Not used by the tests.
//   node scripts/stub-backend.mjs [port] [browser|desktop]
import { createServer } from 'node:http';
import { readFileSync, existsSync } from 'node:fs';
import { join, extname } from 'node:path';

const port = Number(process.argv[2] ?? 8765);
const mode = process.argv[3] ?? 'browser';
const dist = new URL('../dist/', import.meta.url).pathname;
const frame = readFileSync(join(dist, 'logo-128.png')).toString('base64');
const clients = new Set();
let session = null;
let settings = {
  language: process.env.STUB_LANG ?? 'ja',
  theme: process.env.STUB_THEME ?? 'dark',
  claude: { apiKey: '' },
  ffmpeg: { executablePath: '' },
  voicevox: { host: '', port: 50021 },
};
let projectSetting = { video: { width: 1280, height: 720, fps: 5 } };
let resources = { resources: [] };
let timeline = { timeline: [] };

function emit(name, ...data) {
  for (const client of clients) client.write(`event: ${name}\ndata: ${JSON.stringify(data)}\n\n`);
}

const sleep = (ms) => new Promise((r) => setTimeout(r, ms));

const methods = {
  InitializeApplication: () => emit('updateStateAppSettings'),
  GetAppSettings: () => settings,
  UpdateAppSettings: (s) => {
    settings = s;
    emit('updateStateAppSettings');
  },
  CreateNewProject: () => {
    session = { uuid: '0b4f6c3e-0000-11ef-8000-000000000001' };
    emit('updateStateSession', session);
    for (const e of [
      'updateStateProject',
      'updateStateResources',
      'updateStateProjectSetting',
      'updateStateTimeline',
    ])
      emit(e);
  },
  GetProject: () => ({ id: 'p', version: '1.0.0', createdAt: '', updatedAt: '' }),
  GetProjectSetting: () => projectSetting,
  UpdateProjectSetting: (s) => {
    projectSetting = s;
    emit('updateStateProjectSetting');
  },
  GetResources: () => resources,
  GetTimeline: () => timeline,
  RenderFrame: () => frame,
  AddResources: (paths) => {
    for (const p of paths) {
      const name = p
        .split('/')
        .pop()
        .replace(/\.[^.]+$/, '');
      const audio = /\.(mp3|wav)$/.test(p);
      resources.resources.push(
        audio
          ? {
              id: `a-${name}`,
              name,
              type: 'audio',
              audio: { filePath: p, meta: { duration: 65432 } },
            }
          : {
              id: `i-${name}`,
              name,
              type: 'image',
              image: { filePath: p, meta: { width: 1920, height: 1080 } },
            },
      );
    }
    emit('updateStateResources');
    return resources;
  },
  RemoveResource: (id) => {
    resources.resources = resources.resources.filter((r) => r.id !== id);
    emit('updateStateResources');
    return resources;
  },
  CreateImageAnimationResource: (name, data) => {
    resources.resources.push({
      id: `anim-${Date.now()}`,
      name,
      type: 'imageAnimation',
      imageAnimation: data,
    });
    emit('updateStateResources');
  },
  GenerateTimeline: async () => {
    for (const stage of ['generating', 'voicing', 'adjusting']) {
      emit('aiProgress', {
        stage,
        attempt: stage === 'voicing' ? 0 : 1,
        done: 1,
        total: stage === 'voicing' ? 2 : 0,
      });
      await sleep(400);
    }
    timeline = JSON.parse(readFileSync(new URL('./stub-timeline.json', import.meta.url)));
    emit('updateStateResources');
    emit('updateStateTimeline');
  },
  EditTimeline: async () => {
    await sleep(500);
    emit('updateStateTimeline');
  },
  RenderVideo: async () => {
    for (let i = 0; i <= 10; i += 1) {
      emit('renderProgress', { stage: 'frames', done: i * 30, total: 300 });
      await sleep(200);
    }
  },
  SelectOutputPath: () => '/tmp/output.mp4',
  SelectResourceFiles: () => [],
  SelectFFmpegExecutable: () => '/usr/bin/ffmpeg',
  HandleApplicationSettings: () => emit('openApplicationSettingTab'),
  HandleProjectSettings: () => emit('openProjectSettingTab'),
};

const types = {
  '.html': 'text/html',
  '.js': 'text/javascript',
  '.css': 'text/css',
  '.png': 'image/png',
};

createServer(async (req, res) => {
  const url = new URL(req.url, 'http://x');
  if (url.pathname === '/api/events') {
    res.writeHead(200, { 'Content-Type': 'text/event-stream', 'Cache-Control': 'no-cache' });
    res.write(': hello\n\n');
    clients.add(res);
    req.on('close', () => clients.delete(res));
    return;
  }
  if (url.pathname === '/api/runtime') {
    res.end(JSON.stringify({ mode }));
    return;
  }
  if (url.pathname === '/api/runtime/maximise') {
    res.end('{"result":null}');
    return;
  }
  if (url.pathname === '/api/upload') {
    const chunks = [];
    for await (const c of req) chunks.push(c);
    const names = [
      ...Buffer.concat(chunks)
        .toString('latin1')
        .matchAll(/filename="([^"]+)"/g),
    ].map((m) => `/tmp/stage/${m[1]}`);
    res.end(JSON.stringify({ result: names }));
    return;
  }
  if (url.pathname.startsWith('/api/call/')) {
    const chunks = [];
    for await (const c of req) chunks.push(c);
    const args = JSON.parse(Buffer.concat(chunks).toString() || '[]');
    const method = methods[url.pathname.slice(10)];
    if (!method) {
      res.writeHead(404).end('{"error":"unknown method"}');
      return;
    }
    try {
      const result = await method(...args);
      res.end(JSON.stringify({ result: result ?? null }));
    } catch (e) {
      res.end(JSON.stringify({ error: String(e) }));
    }
    return;
  }
  const file = join(dist, url.pathname === '/' ? 'index.html' : url.pathname);
  if (existsSync(file)) {
    res.writeHead(200, { 'Content-Type': types[extname(file)] ?? 'application/octet-stream' });
    res.end(readFileSync(file));
  } else {
    res.writeHead(404).end();
  }
}).listen(port, '127.0.0.1', () => console.log(`stub on http://127.0.0.1:${port}/`));
