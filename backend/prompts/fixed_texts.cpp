/*
 * Defines the fixed texts sent to the language model (the generation and editing system prompts
 * and the re-timing instruction) and builds the optional speaker-voices section.
 */
#include "backend/prompts/prompts.h"

namespace zelk::prompts {

const char* const kGenerationSystemPrompt =
    "You are a video timeline generation AI. Generate timeline.json that strictly follows the given JSON Schema. "
    "Output only valid JSON without any explanations or additional text.";

const char* const kEditingSystemPrompt =
    "You are a video timeline editing AI. Edit existing timeline.json using JSON Patch format. Output only valid "
    "JSON Patch array wrapped in ```json-patch``` code blocks without any explanations or additional text.";

// Tells the model to change only the audio start and end times of text2speech events and to leave
// the events' own times alone, because those are provisional.
const char* const kTimingAdjustmentInstruction =
    "Audio resources have been generated for the text2speech events; adjust the timing of all events based on the audio metadata (duration and so on).\n"
    "\n"
    "For text2speech events, modify \"/timeline/N/text2speech/audio/startTime\" and \"/timeline/N/text2speech/audio/endTime\".\n"
    "Do NOT modify \"/timeline/N/text2speech/startTime\" and \"/timeline/N/text2speech/endTime\", because they are provisional values.\n"
    "\n"
    "If there are events that should be synchronised with the speech, such as text events shown as subtitles or image events used for lip-sync animation, adjust their timing to match the corresponding text2speech events.";

std::string VoicesSection(const std::string& voices) {
  // An empty voice list gives an empty string, so the Voices slot adds nothing. Otherwise the
  // section begins with two line breaks, to stand apart from the text before it, and ends with the
  // list as given.
  if (voices.empty()) return "";
  return "\n\n## Speaker Voices\n\n"
         "The speaker labels below already have a voice in this project. To let one of them speak, use its label as "
         "the speaker of a text2speech event; a new label gets a voice of its own. Write each label's lines in the "
         "language its voice speaks.\n\n" +
         voices;
}

}  // namespace zelk::prompts
