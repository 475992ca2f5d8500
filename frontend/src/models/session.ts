// Mirrors of the session documents and the application settings document.
// Written by `make bridge-methods` from the backend's record tables (a
// backend test fails when they differ); do not edit it by hand.
// Time members are HH:MM:SS.mmm texts, copied as they arrive.

import { convertOptional, convertRecord, convertValues, toSource } from './convert';

export class SessionData {
  uuid: string;
  static createFrom(source: unknown = {}): SessionData {
    return new SessionData(source);
  }
  constructor(source: unknown = {}) {
    const s = toSource(source);
    this.uuid = s.uuid as string;
  }
}

export class TokenUsage {
  input: number;
  output: number;
  static createFrom(source: unknown = {}): TokenUsage {
    return new TokenUsage(source);
  }
  constructor(source: unknown = {}) {
    const s = toSource(source);
    this.input = s.input as number;
    this.output = s.output as number;
  }
}

export class RenderingMeasure {
  quality?: string;
  width: number;
  height: number;
  fps: number;
  framesPerSecond: number;
  bytesPerSecond: number;
  static createFrom(source: unknown = {}): RenderingMeasure {
    return new RenderingMeasure(source);
  }
  constructor(source: unknown = {}) {
    const s = toSource(source);
    if (s.quality !== undefined) this.quality = s.quality as string;
    this.width = s.width as number;
    this.height = s.height as number;
    this.fps = s.fps as number;
    this.framesPerSecond = s.framesPerSecond as number;
    this.bytesPerSecond = s.bytesPerSecond as number;
  }
}

export class ProjectData {
  id: string;
  version: string;
  createdAt: string;
  updatedAt: string;
  name?: string;
  outputPath?: string;
  demo?: boolean;
  tokens?: TokenUsage;
  lastRendering?: RenderingMeasure;
  static createFrom(source: unknown = {}): ProjectData {
    return new ProjectData(source);
  }
  constructor(source: unknown = {}) {
    const s = toSource(source);
    this.id = s.id as string;
    this.version = s.version as string;
    this.createdAt = s.createdAt as string;
    this.updatedAt = s.updatedAt as string;
    if (s.name !== undefined) this.name = s.name as string;
    if (s.outputPath !== undefined) this.outputPath = s.outputPath as string;
    if (s.demo !== undefined) this.demo = s.demo as boolean;
    this.tokens = convertOptional(s.tokens, TokenUsage);
    this.lastRendering = convertOptional(s.lastRendering, RenderingMeasure);
  }
}

export class VideoConfig {
  width: number;
  height: number;
  fps: number;
  static createFrom(source: unknown = {}): VideoConfig {
    return new VideoConfig(source);
  }
  constructor(source: unknown = {}) {
    const s = toSource(source);
    this.width = s.width as number;
    this.height = s.height as number;
    this.fps = s.fps as number;
  }
}

export class VoiceSettings {
  styleId: number;
  engine?: string;
  voice?: string;
  speedScale?: number;
  pitchScale?: number;
  intonationScale?: number;
  volumeScale?: number;
  static createFrom(source: unknown = {}): VoiceSettings {
    return new VoiceSettings(source);
  }
  constructor(source: unknown = {}) {
    const s = toSource(source);
    this.styleId = s.styleId as number;
    if (s.engine !== undefined) this.engine = s.engine as string;
    if (s.voice !== undefined) this.voice = s.voice as string;
    if (s.speedScale !== undefined) this.speedScale = s.speedScale as number;
    if (s.pitchScale !== undefined) this.pitchScale = s.pitchScale as number;
    if (s.intonationScale !== undefined) this.intonationScale = s.intonationScale as number;
    if (s.volumeScale !== undefined) this.volumeScale = s.volumeScale as number;
  }
}

export class SubtitleChoice {
  srt?: boolean;
  vtt?: boolean;
  track?: boolean;
  static createFrom(source: unknown = {}): SubtitleChoice {
    return new SubtitleChoice(source);
  }
  constructor(source: unknown = {}) {
    const s = toSource(source);
    if (s.srt !== undefined) this.srt = s.srt as boolean;
    if (s.vtt !== undefined) this.vtt = s.vtt as boolean;
    if (s.track !== undefined) this.track = s.track as boolean;
  }
}

export class RenderSettings {
  quality?: string;
  subtitles?: SubtitleChoice;
  static createFrom(source: unknown = {}): RenderSettings {
    return new RenderSettings(source);
  }
  constructor(source: unknown = {}) {
    const s = toSource(source);
    if (s.quality !== undefined) this.quality = s.quality as string;
    this.subtitles = convertOptional(s.subtitles, SubtitleChoice);
  }
}

export class CaptionStyle {
  fontSize?: number;
  fontColor?: string;
  outlineColor?: string;
  outlineWidth?: number;
  backgroundColor?: string;
  position?: string;
  static createFrom(source: unknown = {}): CaptionStyle {
    return new CaptionStyle(source);
  }
  constructor(source: unknown = {}) {
    const s = toSource(source);
    if (s.fontSize !== undefined) this.fontSize = s.fontSize as number;
    if (s.fontColor !== undefined) this.fontColor = s.fontColor as string;
    if (s.outlineColor !== undefined) this.outlineColor = s.outlineColor as string;
    if (s.outlineWidth !== undefined) this.outlineWidth = s.outlineWidth as number;
    if (s.backgroundColor !== undefined) this.backgroundColor = s.backgroundColor as string;
    if (s.position !== undefined) this.position = s.position as string;
  }
}

export class CaptionSettings {
  speech?: boolean;
  highlight?: string;
  style?: CaptionStyle;
  static createFrom(source: unknown = {}): CaptionSettings {
    return new CaptionSettings(source);
  }
  constructor(source: unknown = {}) {
    const s = toSource(source);
    if (s.speech !== undefined) this.speech = s.speech as boolean;
    if (s.highlight !== undefined) this.highlight = s.highlight as string;
    this.style = convertOptional(s.style, CaptionStyle);
  }
}

export class MixSettings {
  duckUnderSpeech?: boolean;
  static createFrom(source: unknown = {}): MixSettings {
    return new MixSettings(source);
  }
  constructor(source: unknown = {}) {
    const s = toSource(source);
    if (s.duckUnderSpeech !== undefined) this.duckUnderSpeech = s.duckUnderSpeech as boolean;
  }
}

export class ProjectSettingData {
  video: VideoConfig;
  voices?: Record<string, VoiceSettings>;
  render?: RenderSettings;
  captions?: CaptionSettings;
  mix?: MixSettings;
  static createFrom(source: unknown = {}): ProjectSettingData {
    return new ProjectSettingData(source);
  }
  constructor(source: unknown = {}) {
    const s = toSource(source);
    this.video = convertValues(s.video, VideoConfig);
    this.voices = convertRecord(s.voices, VoiceSettings);
    this.render = convertOptional(s.render, RenderSettings);
    this.captions = convertOptional(s.captions, CaptionSettings);
    this.mix = convertOptional(s.mix, MixSettings);
  }
}

export class ImageMeta {
  width: number;
  height: number;
  static createFrom(source: unknown = {}): ImageMeta {
    return new ImageMeta(source);
  }
  constructor(source: unknown = {}) {
    const s = toSource(source);
    this.width = s.width as number;
    this.height = s.height as number;
  }
}

export class ImageData {
  filePath: string;
  meta: ImageMeta;
  static createFrom(source: unknown = {}): ImageData {
    return new ImageData(source);
  }
  constructor(source: unknown = {}) {
    const s = toSource(source);
    this.filePath = s.filePath as string;
    this.meta = convertValues(s.meta, ImageMeta);
  }
}

export class AudioMeta {
  duration: number;
  static createFrom(source: unknown = {}): AudioMeta {
    return new AudioMeta(source);
  }
  constructor(source: unknown = {}) {
    const s = toSource(source);
    this.duration = s.duration as number;
  }
}

export class SpokenPhrase {
  text: string;
  start: number;
  end: number;
  static createFrom(source: unknown = {}): SpokenPhrase {
    return new SpokenPhrase(source);
  }
  constructor(source: unknown = {}) {
    const s = toSource(source);
    this.text = s.text as string;
    this.start = s.start as number;
    this.end = s.end as number;
  }
}

export class AudioData {
  filePath: string;
  meta: AudioMeta;
  voice?: VoiceSettings;
  phrases?: SpokenPhrase[];
  static createFrom(source: unknown = {}): AudioData {
    return new AudioData(source);
  }
  constructor(source: unknown = {}) {
    const s = toSource(source);
    this.filePath = s.filePath as string;
    this.meta = convertValues(s.meta, AudioMeta);
    this.voice = convertOptional(s.voice, VoiceSettings);
    this.phrases = convertValues(s.phrases, SpokenPhrase, true);
  }
}

export class VideoMeta {
  width: number;
  height: number;
  duration: number;
  hasAudio: boolean;
  fps?: number;
  static createFrom(source: unknown = {}): VideoMeta {
    return new VideoMeta(source);
  }
  constructor(source: unknown = {}) {
    const s = toSource(source);
    this.width = s.width as number;
    this.height = s.height as number;
    this.duration = s.duration as number;
    this.hasAudio = s.hasAudio as boolean;
    if (s.fps !== undefined) this.fps = s.fps as number;
  }
}

export class VideoData {
  filePath: string;
  meta?: VideoMeta;
  static createFrom(source: unknown = {}): VideoData {
    return new VideoData(source);
  }
  constructor(source: unknown = {}) {
    const s = toSource(source);
    this.filePath = s.filePath as string;
    this.meta = convertOptional(s.meta, VideoMeta);
  }
}

export class LinearAnimationData {
  resourceIds: string[];
  static createFrom(source: unknown = {}): LinearAnimationData {
    return new LinearAnimationData(source);
  }
  constructor(source: unknown = {}) {
    const s = toSource(source);
    this.resourceIds = s.resourceIds as string[];
  }
}

export class TimelineAnimationItem {
  time: number;
  resourceId: string;
  static createFrom(source: unknown = {}): TimelineAnimationItem {
    return new TimelineAnimationItem(source);
  }
  constructor(source: unknown = {}) {
    const s = toSource(source);
    this.time = s.time as number;
    this.resourceId = s.resourceId as string;
  }
}

export class TimelineAnimationData {
  items?: TimelineAnimationItem[];
  static createFrom(source: unknown = {}): TimelineAnimationData {
    return new TimelineAnimationData(source);
  }
  constructor(source: unknown = {}) {
    const s = toSource(source);
    this.items = convertValues(s.items, TimelineAnimationItem, true);
  }
}

export class ImageAnimationData {
  type: string;
  linear?: LinearAnimationData;
  timeline?: TimelineAnimationData;
  static createFrom(source: unknown = {}): ImageAnimationData {
    return new ImageAnimationData(source);
  }
  constructor(source: unknown = {}) {
    const s = toSource(source);
    this.type = s.type as string;
    this.linear = convertOptional(s.linear, LinearAnimationData);
    this.timeline = convertOptional(s.timeline, TimelineAnimationData);
  }
}

export class Resource {
  id: string;
  name: string;
  type: string;
  image?: ImageData;
  audio?: AudioData;
  video?: VideoData;
  imageAnimation?: ImageAnimationData;
  static createFrom(source: unknown = {}): Resource {
    return new Resource(source);
  }
  constructor(source: unknown = {}) {
    const s = toSource(source);
    this.id = s.id as string;
    this.name = s.name as string;
    this.type = s.type as string;
    this.image = convertOptional(s.image, ImageData);
    this.audio = convertOptional(s.audio, AudioData);
    this.video = convertOptional(s.video, VideoData);
    this.imageAnimation = convertOptional(s.imageAnimation, ImageAnimationData);
  }
}

export class ResourcesData {
  resources: Resource[] | null;
  static createFrom(source: unknown = {}): ResourcesData {
    return new ResourcesData(source);
  }
  constructor(source: unknown = {}) {
    const s = toSource(source);
    this.resources = convertValues(s.resources, Resource, true);
  }
}

export class ModelConfig {
  apiKey: string;
  provider?: string;
  model?: string;
  baseUrl?: string;
  static createFrom(source: unknown = {}): ModelConfig {
    return new ModelConfig(source);
  }
  constructor(source: unknown = {}) {
    const s = toSource(source);
    this.apiKey = s.apiKey as string;
    if (s.provider !== undefined) this.provider = s.provider as string;
    if (s.model !== undefined) this.model = s.model as string;
    if (s.baseUrl !== undefined) this.baseUrl = s.baseUrl as string;
  }
}

export class FFmpegConfig {
  executablePath: string;
  frameFiles?: boolean;
  static createFrom(source: unknown = {}): FFmpegConfig {
    return new FFmpegConfig(source);
  }
  constructor(source: unknown = {}) {
    const s = toSource(source);
    this.executablePath = s.executablePath as string;
    if (s.frameFiles !== undefined) this.frameFiles = s.frameFiles as boolean;
  }
}

export class VoiceVoxConfig {
  host: string;
  port: number;
  static createFrom(source: unknown = {}): VoiceVoxConfig {
    return new VoiceVoxConfig(source);
  }
  constructor(source: unknown = {}) {
    const s = toSource(source);
    this.host = s.host as string;
    this.port = s.port as number;
  }
}

export class SpeechServerConfig {
  baseUrl: string;
  apiKey?: string;
  model?: string;
  static createFrom(source: unknown = {}): SpeechServerConfig {
    return new SpeechServerConfig(source);
  }
  constructor(source: unknown = {}) {
    const s = toSource(source);
    this.baseUrl = s.baseUrl as string;
    if (s.apiKey !== undefined) this.apiKey = s.apiKey as string;
    if (s.model !== undefined) this.model = s.model as string;
  }
}

export class AppSettingsData {
  language: string;
  theme: string;
  claude: ModelConfig;
  ffmpeg: FFmpegConfig;
  voicevox: VoiceVoxConfig;
  speechServer?: SpeechServerConfig;
  reviewAfterGenerating?: boolean;
  generationTimeLimit?: number;
  static createFrom(source: unknown = {}): AppSettingsData {
    return new AppSettingsData(source);
  }
  constructor(source: unknown = {}) {
    const s = toSource(source);
    this.language = s.language as string;
    this.theme = s.theme as string;
    this.claude = convertValues(s.claude, ModelConfig);
    this.ffmpeg = convertValues(s.ffmpeg, FFmpegConfig);
    this.voicevox = convertValues(s.voicevox, VoiceVoxConfig);
    this.speechServer = convertOptional(s.speechServer, SpeechServerConfig);
    if (s.reviewAfterGenerating !== undefined)
      this.reviewAfterGenerating = s.reviewAfterGenerating as boolean;
    if (s.generationTimeLimit !== undefined)
      this.generationTimeLimit = s.generationTimeLimit as number;
  }
}
