#include "backend/domain/models/timeline_schema.h"

namespace zelk::domain::models {

// Every time value except image.endTime carries the time pattern; image.endTime
// is checked when the document is decoded.
const std::string_view kTimelineSchema = R"YAML(type: object
description: A video timeline. Every event of the video is one item of the timeline list.
properties:
  timeline:
    type: array
    maxItems: 10000
    description: All events of the video. Events later in the list are drawn over earlier ones.
    items:
      type: object
      required:
        - type
      properties:
        type:
          type: string
          description: The kind of event. Exactly the member with the same name carries the event.
          enum:
            - audio
            - image
            - text
            - text2speech
        image:
          type: object
          description: A picture or a sequence of pictures shown in one placement.
          required:
            - resources
            - startTime
            - endTime
            - zIndex
            - position
            - size
          properties:
            resources:
              type: array
              maxItems: 500
              description: Which image or video clip is shown from which moment. Each entry is shown from its startTime until the startTime of the next entry.
              items:
                type: object
                required:
                  - type
                  - startTime
                  - resourceId
                properties:
                  type:
                    type: string
                    description: 'image for a picture, imageAnimation for an image animation, video for a video clip (a resource of type video).'
                    enum:
                      - image
                      - imageAnimation
                      - video
                  startTime:
                    type: string
                    pattern: '^([0-9]{2}):([0-5][0-9]):([0-5][0-9])\.([0-9]{1,3})$'
                    description: 'Give it as an absolute value counted from the start of the video, not relative to image.startTime. Time in the format HH:MM:SS.m, for example 00:02:35.500 for 2 minutes 35.5 seconds.'
                  resourceId:
                    type: string
                    format: uuid
                    description: The ID of a resource whose type is image, imageAnimation or video (matching the entry's type).
                  image:
                    type: object
                    properties: {}
                  imageAnimation:
                    type: object
                    required:
                      - type
                    properties:
                      type:
                        type: string
                        enum:
                          - loop
                          - durationPerLoop
                      loop:
                        type: object
                        required:
                          - count
                        properties:
                          count:
                            type: integer
                            minimum: 1
                            description: How many times the animation loops between this entry's startTime and the next entry's startTime.
                      durationPerLoop:
                        type: object
                        required:
                          - duration
                        properties:
                          duration:
                            type: integer
                            description: The length of one loop in milliseconds.
                  video:
                    type: object
                    description: 'For a video entry. The clip plays at its own speed from the entry''s startTime, placed and sized like a picture; its sound is heard in the mix. When the clip reaches its end its last frame stays, unless loop is true. Each member may be left out.'
                    properties:
                      trimStart:
                        type: string
                        pattern: '^([0-9]{2}):([0-5][0-9]):([0-5][0-9])\.([0-9]{1,3})$'
                        description: 'How far into the clip playing starts (default 00:00:00.000). Time in the format HH:MM:SS.m, for example 00:02:35.500 for 2 minutes 35.5 seconds.'
                      volume:
                        type: number
                        minimum: 0
                        maximum: 1
                        description: The volume of the clip's sound from 0.0 to 1.0 (default 1.0; 0 mutes it).
                      loop:
                        type: boolean
                        description: Whether the clip starts again from trimStart when it reaches its end (default false).
                  transition:
                    $ref: '#/definitions/EntryTransition'
            startTime:
              type: string
              pattern: '^([0-9]{2}):([0-5][0-9]):([0-5][0-9])\.([0-9]{1,3})$'
              description: 'Time in the format HH:MM:SS.m, for example 00:02:35.500 for 2 minutes 35.5 seconds.'
            endTime:
              type: string
              description: 'Time in the format HH:MM:SS.m, for example 00:02:35.500 for 2 minutes 35.5 seconds.'
            zIndex:
              type: integer
              minimum: 0
              description: Display stacking order.
            position:
              type: object
              description: Where the object is placed, possibly moving.
              required:
                - anchor
                - values
              properties:
                anchor:
                  type: object
                  description: Default reference points for all values.
                  required:
                    - frame
                    - object
                  properties:
                    frame:
                      type: string
                      enum:
                        - top-left
                        - top-center
                        - top-right
                        - center-left
                        - center
                        - center-right
                        - bottom-left
                        - bottom-center
                        - bottom-right
                      default: top-left
                      description: 'For the time being this value is fixed at top-left because of a defect. The point of the frame used as the origin of x and y; with bottom-left the bottom-left corner of the frame is the origin. Whatever the origin, positive x moves right and positive y moves down.'
                    object:
                      type: string
                      enum:
                        - top-left
                        - top-center
                        - top-right
                        - center-left
                        - center
                        - center-right
                        - bottom-left
                        - bottom-center
                        - bottom-right
                      default: top-left
                      description: 'For the time being this value is fixed at top-left because of a defect. The point of the object that serves as reference and is placed at the position.'
                values:
                  type: array
                  maxItems: 500
                  description: Positions passed through in turn between the event's start and end; a single value means the position does not change.
                  items:
                    type: object
                    required:
                      - x
                      - 'y'
                    properties:
                      x:
                        type: number
                        description: 0 is the left edge of the frame and 1 its right edge.
                      'y':
                        type: number
                        description: 0 is the top edge of the frame and 1 its bottom edge.
                      anchor:
                        type: object
                        description: Optional; when it is left out the value of position.anchor is used.
                        properties:
                          frame:
                            type: string
                            enum:
                              - top-left
                              - top-center
                              - top-right
                              - center-left
                              - center
                              - center-right
                              - bottom-left
                              - bottom-center
                              - bottom-right
                            description: The origin point of the frame, overriding position.anchor.
                          object:
                            type: string
                            enum:
                              - top-left
                              - top-center
                              - top-right
                              - center-left
                              - center
                              - center-right
                              - bottom-left
                              - bottom-center
                              - bottom-right
                            description: The reference point of the object, overriding position.anchor.
                easing:
                  $ref: '#/definitions/Easing'
            size:
              type: object
              description: How large the object is drawn.
              required:
                - type
                - keepAspectByFrameWidth
              properties:
                type:
                  type: string
                  enum:
                    - keepAspectByFrameWidth
                keepAspectByFrameWidth:
                  type: object
                  required:
                    - values
                  properties:
                    values:
                      type: array
                      maxItems: 500
                      description: Sizes passed through in turn between the event's start and end; a single value means that the size does not change. The object keeps its own aspect ratio.
                      items:
                        type: object
                        required:
                          - width
                        properties:
                          width:
                            type: number
                            minimum: 0
                            maximum: 1
                            description: The width relative to the frame width.
                easing:
                  $ref: '#/definitions/Easing'
            transition:
              $ref: '#/definitions/EventTransition'
        audio:
          $ref: '#/definitions/AudioEvent'
        text:
          type: object
          description: A text shown on the video.
          required:
            - content
            - startTime
            - endTime
            - zIndex
            - position
            - style
          properties:
            content:
              type: string
              maxLength: 1000
              description: The text content to display.
            startTime:
              type: string
              pattern: '^([0-9]{2}):([0-5][0-9]):([0-5][0-9])\.([0-9]{1,3})$'
              description: 'Time in the format HH:MM:SS.m, for example 00:02:35.500 for 2 minutes 35.5 seconds.'
            endTime:
              type: string
              pattern: '^([0-9]{2}):([0-5][0-9]):([0-5][0-9])\.([0-9]{1,3})$'
              description: 'Time in the format HH:MM:SS.m, for example 00:02:35.500 for 2 minutes 35.5 seconds.'
            zIndex:
              type: integer
              minimum: 0
              description: Display stacking order.
            position:
              type: object
              description: Where the text is placed; uses the same position structure as the image event.
              required:
                - anchor
                - values
              properties:
                anchor:
                  type: object
                  description: Default reference points for all values.
                  required:
                    - frame
                    - object
                  properties:
                    frame:
                      type: string
                      enum:
                        - top-left
                        - top-center
                        - top-right
                        - center-left
                        - center
                        - center-right
                        - bottom-left
                        - bottom-center
                        - bottom-right
                        - top-left
                        - top-center
                        - top-right
                        - center-left
                        - center
                        - center-right
                        - bottom-left
                        - bottom-center
                        - bottom-right
                      default: top-left
                      description: 'For the time being this value is fixed at top-left because of a defect. The point of the frame used as the origin of x and y; with bottom-left the bottom-left corner of the frame is the origin. Whatever the origin, positive x moves right and positive y moves down.'
                    object:
                      type: string
                      enum:
                        - top-left
                        - top-center
                        - top-right
                        - center-left
                        - center
                        - center-right
                        - bottom-left
                        - bottom-center
                        - bottom-right
                      default: top-left
                      description: 'For the time being this value is fixed at top-left because of a defect. The point of the object that serves as reference and is placed at the position.'
                values:
                  type: array
                  maxItems: 500
                  description: Positions passed through in turn between the event's start and end; a single value means the position does not change.
                  items:
                    type: object
                    required:
                      - x
                      - 'y'
                    properties:
                      x:
                        type: number
                        description: 0 is the left edge of the frame and 1 its right edge.
                      'y':
                        type: number
                        description: 0 is the top edge of the frame and 1 its bottom edge.
                      anchor:
                        type: object
                        description: Optional; when it is left out the value of position.anchor is used.
                        properties:
                          frame:
                            type: string
                            enum:
                              - top-left
                              - top-center
                              - top-right
                              - center-left
                              - center
                              - center-right
                              - bottom-left
                              - bottom-center
                              - bottom-right
                            description: The origin point of the frame, overriding position.anchor.
                          object:
                            type: string
                            enum:
                              - top-left
                              - top-center
                              - top-right
                              - center-left
                              - center
                              - center-right
                              - bottom-left
                              - bottom-center
                              - bottom-right
                            description: The reference point of the object, overriding position.anchor.
                easing:
                  $ref: '#/definitions/Easing'
            style:
              type: object
              description: How the text is drawn.
              required:
                - fontSize
                - fontColor
                - maxWidth
                - lineSpacing
                - align
                - anchor
              properties:
                fontSize:
                  type: integer
                  minimum: 8
                  maximum: 1000
                  default: 24
                  description: Font size in pixels.
                fontColor:
                  type: string
                  pattern: '^[0-9A-Fa-f]{6}$'
                  default: 'FFFFFF'
                  description: Text colour as six hexadecimal digits without a number sign, for example 0000FF.
                maxWidth:
                  type: number
                  minimum: 0.1
                  maximum: 1
                  default: 0.8
                  description: Maximum width of the text as a fraction of the frame width.
                lineSpacing:
                  type: number
                  minimum: 0.8
                  maximum: 3
                  default: 1.2
                  description: Line spacing; 1.0 is normal, 1.5 is one and a half times.
                align:
                  type: string
                  enum:
                    - left
                    - center
                    - right
                  default: center
                  description: Alignment of the lines.
                anchor:
                  type: object
                  description: Which point of the text block is placed at the position.
                  required:
                    - x
                    - 'y'
                  properties:
                    x:
                      type: number
                      minimum: 0
                      maximum: 1
                      default: 0.5
                      description: Horizontal anchor; 0.0 left, 0.5 centre, 1.0 right.
                    'y':
                      type: number
                      minimum: 0
                      maximum: 1
                      default: 0.5
                      description: Vertical anchor; 0.0 top, 0.5 centre, 1.0 bottom.
                backgroundColor:
                  type: string
                  pattern: '^[0-9A-Fa-f]{6}$'
                  description: Background colour as six hexadecimal digits; transparent when left out.
                borderWidth:
                  type: integer
                  minimum: 0
                  maximum: 10
                  default: 0
                  description: Border thickness in pixels.
                borderColor:
                  type: string
                  pattern: '^[0-9A-Fa-f]{6}$'
                  default: '000000'
                  description: Border colour as six hexadecimal digits.
            transition:
              $ref: '#/definitions/EventTransition'
        text2speech:
          type: object
          description: A text spoken by a synthetic voice.
          required:
            - text
            - speaker
            - startTime
            - endTime
          properties:
            text:
              type: string
              maxLength: 1000
              description: The text content to synthesise.
            speaker:
              type: string
              description: The speaker identification label.
            startTime:
              type: string
              pattern: '^([0-9]{2}):([0-5][0-9]):([0-5][0-9])\.([0-9]{1,3})$'
              description: 'Time in the format HH:MM:SS.m, for example 00:02:35.500 for 2 minutes 35.5 seconds. This value is provisional until the audio attribute is set and is not used once it has been set.'
            endTime:
              type: string
              pattern: '^([0-9]{2}):([0-5][0-9]):([0-5][0-9])\.([0-9]{1,3})$'
              description: 'Time in the format HH:MM:SS.m, for example 00:02:35.500 for 2 minutes 35.5 seconds. This value is provisional until the audio attribute is set and is not used once it has been set.'
            audio:
              $ref: '#/definitions/AudioEvent'
              description: The contained audio event. Leave it out when generating the event for the first time; it is set after the corresponding audio resource has been generated.
required:
  - timeline
definitions:
  Easing:
    type: string
    enum:
      - linear
      - ease-in
      - ease-out
      - ease-in-out
    default: linear
    description: 'Optional. How the motion runs from one value to the next: linear keeps a steady speed (the default); ease-in starts slowly and speeds up; ease-out starts quickly and slows down into the next value; ease-in-out starts and ends slowly. It applies within each segment between two values. Leave it out for linear.'
  TransitionDuration:
    type: string
    pattern: '^([0-9]{2}):([0-5][0-9]):([0-5][0-9])\.([0-9]{1,3})$'
    description: 'How long the transition lasts, in the format HH:MM:SS.m. Between 0.3 and 1 second looks natural, for example 00:00:00.500; a transition longer than its event is shortened to fit.'
  EventTransitionStep:
    type: object
    required:
      - type
      - duration
    properties:
      type:
        type: string
        enum:
          - fade
          - slide-left
          - slide-right
          - slide-up
          - slide-down
          - wipe-left
          - wipe-right
          - wipe-up
          - wipe-down
          - zoom
        description: 'fade: the opacity goes from transparent to opaque (reversed for out). slide-left, slide-right, slide-up, slide-down: the object enters from that side of the frame (for out, leaves to that side). wipe-left, wipe-right, wipe-up, wipe-down: a moving edge reveals the object starting from that side (for out, hides it back towards that side). zoom: the object grows from 0.8 of its size while fading in (for out, shrinks while fading out).'
      duration:
        $ref: '#/definitions/TransitionDuration'
  EventTransition:
    type: object
    description: 'Optional. How the event appears and disappears instead of cutting in and out; leave it out for a hard cut. Both parts lie inside the event''s own time: in starts at startTime, out ends at endTime. Typical: fade a title in and out, zoom a logo in.'
    properties:
      in:
        $ref: '#/definitions/EventTransitionStep'
        description: How the event appears, from its startTime on.
      out:
        $ref: '#/definitions/EventTransitionStep'
        description: How the event disappears, up to its endTime.
  EntryTransition:
    type: object
    description: 'Optional. How the picture changes from the entry shown before this one (in the same image event) to this one, instead of a hard cut. It is centred on this entry''s startTime: half of the duration before it, half after; both pictures are drawn meanwhile. The first entry of an event has nothing to change from: use the event''s transition.in for it.'
    required:
      - type
      - duration
    properties:
      type:
        type: string
        enum:
          - crossfade
          - slide-left
          - slide-right
          - slide-up
          - slide-down
          - wipe-left
          - wipe-right
          - wipe-up
          - wipe-down
        description: 'crossfade: the previous picture dissolves into this one (the usual choice between photos). slide-left, slide-right, slide-up, slide-down: this picture pushes in from that side of the frame while the previous one leaves to the opposite side. wipe-left, wipe-right, wipe-up, wipe-down: a moving edge reveals this picture over the previous one, starting from that side.'
      duration:
        $ref: '#/definitions/TransitionDuration'
  AudioEvent:
    type: object
    description: A clip of an audio resource.
    required:
      - resourceId
      - startTime
      - endTime
      - volume
      - loop
    properties:
      resourceId:
        type: string
        format: uuid
        description: The ID of a resource whose type is audio.
      startTime:
        type: string
        pattern: '^([0-9]{2}):([0-5][0-9]):([0-5][0-9])\.([0-9]{1,3})$'
        description: 'Time in the format HH:MM:SS.m, for example 00:02:35.500 for 2 minutes 35.5 seconds.'
      endTime:
        type: string
        pattern: '^([0-9]{2}):([0-5][0-9]):([0-5][0-9])\.([0-9]{1,3})$'
        description: 'Time in the format HH:MM:SS.m, for example 00:02:35.500 for 2 minutes 35.5 seconds.'
      volume:
        type: number
        minimum: 0
        maximum: 1
        description: The volume from 0.0 to 1.0.
      loop:
        type: boolean
        description: Whether the clip repeats.
examples:
  - timeline:
      - type: text2speech
        text2speech:
          text: ここに読み上げる文章を書きます
          speaker: speaker1（話者を識別する任意のラベル）
          startTime: '00:00:01.000'
          endTime: '00:00:03.000'
)YAML";

}  // namespace zelk::domain::models
