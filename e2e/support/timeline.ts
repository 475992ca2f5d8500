// Builders for timeline documents, in the stored JSON form.

type Json = Record<string, unknown>;

const TOP_LEFT = { frame: 'top-left', object: 'top-left' };

export function position(x = 0, y = 0): Json {
  return { anchor: TOP_LEFT, values: [{ x, y }] };
}

/** A picture filling `width` of the frame at (x, y) from its top-left corner. */
export function imageEvent(
  resourceId: string,
  startTime: string,
  endTime: string,
  {
    x = 0,
    y = 0,
    width = 1,
    type = 'image',
    video = {},
  }: { x?: number; y?: number; width?: number; type?: 'image' | 'imageAnimation' | 'video'; video?: Json } = {},
): Json {
  const resource: Json = { type, startTime, resourceId };
  if (type === 'image') resource.image = {};
  else if (type === 'video') resource.video = video;
  else resource.imageAnimation = { type: 'loop', loop: { count: 1 } };
  return {
    type: 'image',
    image: {
      startTime,
      endTime,
      zIndex: 0,
      position: position(x, y),
      size: { type: 'keepAspectByFrameWidth', keepAspectByFrameWidth: { values: [{ width }] } },
      resources: [resource],
    },
  };
}

export function textEvent(content: string, startTime: string, endTime: string, fontSize = 64): Json {
  return {
    type: 'text',
    text: {
      content,
      startTime,
      endTime,
      zIndex: 1,
      position: { anchor: { frame: 'top-left', object: 'top-left' }, values: [{ x: 0.5, y: 0.8 }] },
      style: {
        fontSize,
        fontColor: 'FFFF00',
        maxWidth: 0.8,
        lineSpacing: 1.2,
        align: 'center',
        anchor: { x: 0.5, y: 0.5 },
      },
    },
  };
}

export function speechEvent(text: string, speaker: string, startTime: string, endTime: string): Json {
  return { type: 'text2speech', text2speech: { text, speaker, startTime, endTime } };
}

export function audioEvent(resourceId: string, startTime: string, endTime: string, volume = 0.5): Json {
  return { type: 'audio', audio: { resourceId, startTime, endTime, volume, loop: false } };
}

export function timeline(...events: Json[]): { timeline: Json[] } {
  return { timeline: events };
}

/** The model's answer holding a timeline in a json block. */
export function timelineAnswer(document: unknown, preface = 'Here is the timeline.'): string {
  return `${preface}\n\n\`\`\`json\n${JSON.stringify(document, null, 2)}\n\`\`\`\n`;
}

/** The model's answer holding an RFC 6902 patch in a json-patch block. */
export function patchAnswer(operations: unknown[], preface = 'Here is the change.'): string {
  return `${preface}\n\n\`\`\`json-patch\n${JSON.stringify(operations, null, 2)}\n\`\`\`\n`;
}
