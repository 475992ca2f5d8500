// Media fixtures made at test time with ffmpeg, and ffprobe checks.
import { execFileSync, spawnSync } from 'node:child_process';
import path from 'node:path';

function ffmpeg(args: string[]): void {
  execFileSync('ffmpeg', ['-hide_banner', '-loglevel', 'error', '-y', ...args], { stdio: ['ignore', 'ignore', 'pipe'] });
}

/** A PNG of one colour (ffmpeg colour syntax, e.g. "0xE04040") with a white square in its middle. */
export function makePng(folder: string, name: string, width: number, height: number, colour: string): string {
  const file = path.join(folder, name);
  const side = Math.floor(Math.min(width, height) / 3);
  ffmpeg([
    '-f', 'lavfi', '-i', `color=c=${colour}:s=${width}x${height}`,
    '-vf', `drawbox=x=${(width - side) / 2}:y=${(height - side) / 2}:w=${side}:h=${side}:color=white:t=fill`,
    '-frames:v', '1', file,
  ]);
  return file;
}

/** A sine tone of the given length, encoded by the file's extension (.mp3, .wav). */
export function makeTone(folder: string, name: string, seconds: number, frequency = 440): string {
  const file = path.join(folder, name);
  ffmpeg(['-f', 'lavfi', '-i', `sine=frequency=${frequency}:duration=${seconds}`, '-ac', '1', file]);
  return file;
}

/**
 * A video clip of 640×360 at 30 frames a second, one second of each colour in
 * turn (ffmpeg colour names), with a 440 Hz tone: H.264 and AAC in MP4.
 */
export function makeClip(folder: string, name: string, colours = ['red', 'lime', 'blue']): string {
  const file = path.join(folder, name);
  const parts = colours.map((colour, i) => `color=c=${colour}:s=640x360:r=30:d=1[c${i}]`);
  const joined = colours.map((_, i) => `[c${i}]`).join('');
  ffmpeg([
    '-filter_complex', `${parts.join(';')};${joined}concat=n=${colours.length}:v=1:a=0[v]`,
    '-f', 'lavfi', '-i', `sine=frequency=440:duration=${colours.length}`,
    '-map', '[v]', '-map', '0:a', '-c:v', 'libx264', '-pix_fmt', 'yuv420p', '-c:a', 'aac', file,
  ]);
  return file;
}

export interface Probe {
  duration: number;
  video?: { codec: string; width: number; height: number };
  audio?: { codec: string };
}

export function probe(file: string): Probe {
  const output = execFileSync(
    'ffprobe',
    ['-v', 'error', '-show_entries', 'format=duration:stream=codec_type,codec_name,width,height', '-of', 'json', file],
    { encoding: 'utf8' },
  );
  const parsed = JSON.parse(output) as {
    format: { duration: string };
    streams: { codec_type: string; codec_name: string; width?: number; height?: number }[];
  };
  const video = parsed.streams.find((stream) => stream.codec_type === 'video');
  const audio = parsed.streams.find((stream) => stream.codec_type === 'audio');
  return {
    duration: Number(parsed.format.duration),
    video: video && { codec: video.codec_name, width: video.width ?? 0, height: video.height ?? 0 },
    audio: audio && { codec: audio.codec_name },
  };
}

/** One frame of a video at `seconds`, scaled to width×height, as RGB bytes. */
export function frameAt(video: string, seconds: number, width = 320, height = 180): Buffer {
  return execFileSync(
    'ffmpeg',
    ['-v', 'error', '-ss', String(seconds), '-i', video, '-frames:v', '1', '-vf', `scale=${width}:${height}`,
      '-f', 'rawvideo', '-pix_fmt', 'rgb24', '-'],
    { maxBuffer: 1 << 24 },
  );
}

/** The mean volume of a file's sound in dB (about -91 for silence). */
export function meanVolume(file: string): number {
  const result = spawnSync('ffmpeg', ['-hide_banner', '-nostats', '-i', file, '-af', 'volumedetect', '-f', 'null', '-'], {
    encoding: 'utf8',
  });
  const match = /mean_volume: (-?[\d.]+) dB/.exec(result.stderr);
  if (match === null) throw new Error(`no volume measured for ${file}: ${result.stderr.slice(-400)}`);
  return Number(match[1]);
}
