// Mirrors of the timeline document.
// Written by `make bridge-methods` from the backend's record tables (a
// backend test fails when they differ); do not edit it by hand.
// Time members are HH:MM:SS.mmm texts, copied as they arrive.

import { convertOptional, convertValues, toSource } from './convert';

export class Anchor {
  frame: string;
  object: string;
  static createFrom(source: unknown = {}): Anchor {
    return new Anchor(source);
  }
  constructor(source: unknown = {}) {
    const s = toSource(source);
    this.frame = s.frame as string;
    this.object = s.object as string;
  }
}

export class PositionValue {
  x: number;
  y: number;
  anchor?: Anchor;
  static createFrom(source: unknown = {}): PositionValue {
    return new PositionValue(source);
  }
  constructor(source: unknown = {}) {
    const s = toSource(source);
    this.x = s.x as number;
    this.y = s.y as number;
    this.anchor = convertOptional(s.anchor, Anchor);
  }
}

export class Position {
  anchor: Anchor;
  values: PositionValue[];
  easing?: string;
  static createFrom(source: unknown = {}): Position {
    return new Position(source);
  }
  constructor(source: unknown = {}) {
    const s = toSource(source);
    this.anchor = convertValues(s.anchor, Anchor);
    this.values = convertValues(s.values, PositionValue, true);
    if (s.easing !== undefined) this.easing = s.easing as string;
  }
}

export class SizeValue {
  width: number;
  static createFrom(source: unknown = {}): SizeValue {
    return new SizeValue(source);
  }
  constructor(source: unknown = {}) {
    const s = toSource(source);
    this.width = s.width as number;
  }
}

export class KeepAspectByFrameWidthConfig {
  values: SizeValue[];
  static createFrom(source: unknown = {}): KeepAspectByFrameWidthConfig {
    return new KeepAspectByFrameWidthConfig(source);
  }
  constructor(source: unknown = {}) {
    const s = toSource(source);
    this.values = convertValues(s.values, SizeValue, true);
  }
}

export class Size {
  type: string;
  keepAspectByFrameWidth?: KeepAspectByFrameWidthConfig;
  easing?: string;
  static createFrom(source: unknown = {}): Size {
    return new Size(source);
  }
  constructor(source: unknown = {}) {
    const s = toSource(source);
    this.type = s.type as string;
    this.keepAspectByFrameWidth = convertOptional(
      s.keepAspectByFrameWidth,
      KeepAspectByFrameWidthConfig,
    );
    if (s.easing !== undefined) this.easing = s.easing as string;
  }
}

export class ImageResourceData {
  static createFrom(source: unknown = {}): ImageResourceData {
    return new ImageResourceData(source);
  }
  constructor(_source: unknown = {}) {}
}

export class LoopAnimationEventData {
  count: number;
  static createFrom(source: unknown = {}): LoopAnimationEventData {
    return new LoopAnimationEventData(source);
  }
  constructor(source: unknown = {}) {
    const s = toSource(source);
    this.count = s.count as number;
  }
}

export class DurationPerLoopEventData {
  duration: number;
  static createFrom(source: unknown = {}): DurationPerLoopEventData {
    return new DurationPerLoopEventData(source);
  }
  constructor(source: unknown = {}) {
    const s = toSource(source);
    this.duration = s.duration as number;
  }
}

export class ImageAnimationEventData {
  type: string;
  loop?: LoopAnimationEventData;
  durationPerLoop?: DurationPerLoopEventData;
  static createFrom(source: unknown = {}): ImageAnimationEventData {
    return new ImageAnimationEventData(source);
  }
  constructor(source: unknown = {}) {
    const s = toSource(source);
    this.type = s.type as string;
    this.loop = convertOptional(s.loop, LoopAnimationEventData);
    this.durationPerLoop = convertOptional(s.durationPerLoop, DurationPerLoopEventData);
  }
}

export class VideoEventData {
  trimStart?: string;
  volume?: number;
  loop?: boolean;
  static createFrom(source: unknown = {}): VideoEventData {
    return new VideoEventData(source);
  }
  constructor(source: unknown = {}) {
    const s = toSource(source);
    if (s.trimStart !== undefined) this.trimStart = s.trimStart as string;
    if (s.volume !== undefined) this.volume = s.volume as number;
    if (s.loop !== undefined) this.loop = s.loop as boolean;
  }
}

export class Transition {
  type: string;
  duration: string;
  static createFrom(source: unknown = {}): Transition {
    return new Transition(source);
  }
  constructor(source: unknown = {}) {
    const s = toSource(source);
    this.type = s.type as string;
    this.duration = s.duration as string;
  }
}

export class ImageResource {
  type: string;
  startTime: string;
  resourceId: string;
  image?: ImageResourceData;
  imageAnimation?: ImageAnimationEventData;
  video?: VideoEventData;
  transition?: Transition;
  static createFrom(source: unknown = {}): ImageResource {
    return new ImageResource(source);
  }
  constructor(source: unknown = {}) {
    const s = toSource(source);
    this.type = s.type as string;
    this.startTime = s.startTime as string;
    this.resourceId = s.resourceId as string;
    this.image = convertOptional(s.image, ImageResourceData);
    this.imageAnimation = convertOptional(s.imageAnimation, ImageAnimationEventData);
    this.video = convertOptional(s.video, VideoEventData);
    this.transition = convertOptional(s.transition, Transition);
  }
}

export class EventTransition {
  in?: Transition;
  out?: Transition;
  static createFrom(source: unknown = {}): EventTransition {
    return new EventTransition(source);
  }
  constructor(source: unknown = {}) {
    const s = toSource(source);
    this.in = convertOptional(s.in, Transition);
    this.out = convertOptional(s.out, Transition);
  }
}

export class ImageEvent {
  startTime: string;
  endTime: string;
  zIndex: number;
  position: Position;
  size: Size;
  resources: ImageResource[];
  transition?: EventTransition;
  static createFrom(source: unknown = {}): ImageEvent {
    return new ImageEvent(source);
  }
  constructor(source: unknown = {}) {
    const s = toSource(source);
    this.startTime = s.startTime as string;
    this.endTime = s.endTime as string;
    this.zIndex = s.zIndex as number;
    this.position = convertValues(s.position, Position);
    this.size = convertValues(s.size, Size);
    this.resources = convertValues(s.resources, ImageResource, true);
    this.transition = convertOptional(s.transition, EventTransition);
  }
}

export class AudioEvent {
  resourceId: string;
  startTime: string;
  endTime: string;
  volume: number;
  loop: boolean;
  fadeIn?: string;
  fadeOut?: string;
  static createFrom(source: unknown = {}): AudioEvent {
    return new AudioEvent(source);
  }
  constructor(source: unknown = {}) {
    const s = toSource(source);
    this.resourceId = s.resourceId as string;
    this.startTime = s.startTime as string;
    this.endTime = s.endTime as string;
    this.volume = s.volume as number;
    this.loop = s.loop as boolean;
    if (s.fadeIn !== undefined) this.fadeIn = s.fadeIn as string;
    if (s.fadeOut !== undefined) this.fadeOut = s.fadeOut as string;
  }
}

export class TextAnchor {
  x: number;
  y: number;
  static createFrom(source: unknown = {}): TextAnchor {
    return new TextAnchor(source);
  }
  constructor(source: unknown = {}) {
    const s = toSource(source);
    this.x = s.x as number;
    this.y = s.y as number;
  }
}

export class TextStyle {
  fontSize: number;
  fontColor: string;
  maxWidth: number;
  lineSpacing: number;
  align: string;
  anchor: TextAnchor;
  backgroundColor?: string;
  borderWidth?: number;
  borderColor?: string;
  static createFrom(source: unknown = {}): TextStyle {
    return new TextStyle(source);
  }
  constructor(source: unknown = {}) {
    const s = toSource(source);
    this.fontSize = s.fontSize as number;
    this.fontColor = s.fontColor as string;
    this.maxWidth = s.maxWidth as number;
    this.lineSpacing = s.lineSpacing as number;
    this.align = s.align as string;
    this.anchor = convertValues(s.anchor, TextAnchor);
    if (s.backgroundColor !== undefined) this.backgroundColor = s.backgroundColor as string;
    if (s.borderWidth !== undefined) this.borderWidth = s.borderWidth as number;
    if (s.borderColor !== undefined) this.borderColor = s.borderColor as string;
  }
}

export class TextEvent {
  content: string;
  startTime: string;
  endTime: string;
  zIndex: number;
  position: Position;
  style: TextStyle;
  transition?: EventTransition;
  static createFrom(source: unknown = {}): TextEvent {
    return new TextEvent(source);
  }
  constructor(source: unknown = {}) {
    const s = toSource(source);
    this.content = s.content as string;
    this.startTime = s.startTime as string;
    this.endTime = s.endTime as string;
    this.zIndex = s.zIndex as number;
    this.position = convertValues(s.position, Position);
    this.style = convertValues(s.style, TextStyle);
    this.transition = convertOptional(s.transition, EventTransition);
  }
}

export class Text2SpeechEvent {
  text: string;
  speaker: string;
  startTime: string;
  endTime: string;
  audio?: AudioEvent;
  static createFrom(source: unknown = {}): Text2SpeechEvent {
    return new Text2SpeechEvent(source);
  }
  constructor(source: unknown = {}) {
    const s = toSource(source);
    this.text = s.text as string;
    this.speaker = s.speaker as string;
    this.startTime = s.startTime as string;
    this.endTime = s.endTime as string;
    this.audio = convertOptional(s.audio, AudioEvent);
  }
}

export class Event {
  type: string;
  image?: ImageEvent;
  audio?: AudioEvent;
  text?: TextEvent;
  text2speech?: Text2SpeechEvent;
  static createFrom(source: unknown = {}): Event {
    return new Event(source);
  }
  constructor(source: unknown = {}) {
    const s = toSource(source);
    this.type = s.type as string;
    this.image = convertOptional(s.image, ImageEvent);
    this.audio = convertOptional(s.audio, AudioEvent);
    this.text = convertOptional(s.text, TextEvent);
    this.text2speech = convertOptional(s.text2speech, Text2SpeechEvent);
  }
}

export class TimelineData {
  timeline: Event[] | null;
  static createFrom(source: unknown = {}): TimelineData {
    return new TimelineData(source);
  }
  constructor(source: unknown = {}) {
    const s = toSource(source);
    this.timeline = convertValues(s.timeline, Event, true);
  }
}
