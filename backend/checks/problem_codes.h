#pragma once

#include <string_view>

namespace zelk::checks {

// Who can mend a problem: the model (shown the problem), or also the quick
// fix, one certain step the page offers beside it (QuickFix, and for the mix
// the use case's ducking).
enum class Mend { Model, Quick };

// Where a viewer notices a problem: in the frame (the model is shown the
// frame of the problem when it is asked to fix it), in the sound, or in the
// documents alone.
enum class Noticed { InFrame, InSound, InDocuments };

// The kind of a problem of the timeline, "area.what": the checks report it by
// its name, the page words it in the user's language by its name and offers
// its quick fix when it has one.
struct ProblemCode {
  std::string_view name;
  std::string_view severity;  // its usual weight: "error", "warning" or "hint"
  Mend mend;
  Noticed noticed;
  std::string_view values;  // the names of its values, separated by spaces
};

// Every kind of problem the checks find. One list, so that the page's table of
// problem codes (and of the quick-fixable ones) is generated from it. Each
// problem may also carry "omitted", the number of problems of its kind not
// listed after it.
#define ZELK_PROBLEM_CODES(X)                                                                  \
  /* Captions */                                                                               \
  X(TextOutsideFrame, "text.outside_frame", "error", Quick, InFrame, "pixels")                 \
  X(TextOverlap, "text.overlap", "error", Quick, InFrame, "other others more speechCaption")   \
  X(TextLowContrast, "text.low_contrast", "warning", Quick, InFrame, "ratio minimum")          \
  X(TextTooSmall, "text.too_small", "warning", Model, InFrame, "pixels minimum")               \
  X(TextTooFast, "text.too_fast", "warning", Model, InFrame, "characters seconds needed rate") \
  /* Pictures */                                                                               \
  X(FrameEmpty, "frame.empty", "error", Quick, InFrame, "seconds")                             \
  X(PictureUpscaled, "picture.upscaled", "hint", Model, InFrame, "scale name")                 \
  X(FrameUnfilled, "frame.unfilled", "hint", Model, InFrame, "percent name")                   \
  /* Speech */                                                                                 \
  X(SpeechOverlap, "speech.overlap", "error", Model, InSound, "other milliseconds")            \
  X(SpeechUnvoiced, "speech.unvoiced", "warning", Model, InSound, "speaker")                   \
  X(SpeechMasked, "speech.masked", "warning", Quick, InSound,                                  \
    "speechDb otherDb headroom source name other lowerDb together")                            \
  /* Events and their files (a time past the latest a timeline holds is an error) */           \
  X(EventBeyondEnd, "event.beyond_end", "warning", Model, InFrame,                             \
    "what entry trimStart duration")                                                           \
  X(ResourceMissing, "resource.missing", "error", Model, InDocuments, "resource name")

namespace problems {
#define ZELK_DECLARE_PROBLEM_CODE(name, text, severity, mend, noticed, values) \
  inline constexpr ProblemCode name{text, severity, Mend::mend, Noticed::noticed, values};
ZELK_PROBLEM_CODES(ZELK_DECLARE_PROBLEM_CODE)
#undef ZELK_DECLARE_PROBLEM_CODE
}  // namespace problems

inline constexpr ProblemCode kAllProblemCodes[] = {
#define ZELK_LIST_PROBLEM_CODE(name, text, severity, mend, noticed, values) problems::name,
    ZELK_PROBLEM_CODES(ZELK_LIST_PROBLEM_CODE)
#undef ZELK_LIST_PROBLEM_CODE
};

// The kind of that name; none for a name the checks never give.
constexpr const ProblemCode* FindProblemCode(std::string_view name) {
  for (const ProblemCode& code : kAllProblemCodes) {
    if (code.name == name) return &code;
  }
  return nullptr;
}

// Whether problems of that name have a quick fix.
constexpr bool HasQuickFix(std::string_view name) {
  const ProblemCode* code = FindProblemCode(name);
  return code != nullptr && code->mend == Mend::Quick;
}

}  // namespace zelk::checks
