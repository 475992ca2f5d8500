/*
 * Wraps the eSpeak NG library as the program's BuiltinVoice: it lists the voices the library
 * offers and turns one line of text into a mono WAV together with the times of its words. The
 * library keeps one state for the whole process, so every call into it runs under g_espeakMutex.
 * Initialise runs lazily inside that lock and records the sample rate. Speak matches the requested
 * name against listVoices, sets rate, pitch and volume, and then synthesises synchronously: the
 * library hands audio blocks and word events to Receive, which appends them to the Collected
 * passed as user data. Speak then turns sample counts into milliseconds and character positions
 * into byte offsets.
 */
#include "backend/infrastructure/external/builtin_voice.h"

#include <espeak-ng/speak_lib.h>

#include <algorithm>
#include <cmath>
#include <mutex>

#include "backend/base/log.h"
#include "backend/base/wav.h"

namespace zelk::infrastructure::external {
namespace {

using domain::external::BuiltinSpeech;
using domain::external::BuiltinVoiceInfo;
using domain::external::BuiltinVoiceScales;
using domain::external::SpokenWord;

// Words a minute at speed 1: the calm pace of a narration (the
// synthesiser's own default, 175, sounds hurried in a video).
constexpr int kNarrationRate = 160;

// The synthesiser keeps one state for the whole process: every use holds
// this lock.
std::mutex g_espeakMutex;
// Stays 0 until the library has started, and so also serves as the "already initialised" flag.
int g_sampleRate = 0;

// What one synthesis collects through the callback.
struct Collected {
  // Sample bytes appended by AppendSample; the code counts two bytes per sample (size / 2).
  std::string samples;
  // Character positions (from 1) and times of the words.
  std::vector<std::pair<int, int>> words;
  // The most samples one line may have (ten minutes).
  size_t limit = 0;
  bool tooLong = false;
};

// The library's synthesis callback. It returns 0 to continue and 1 to ask the library to stop. The
// event list ends at espeakEVENT_LIST_TERMINATED, and its user_data is the Collected that Speak
// passed to espeak_Synth.
int Receive(short* wav, int count, espeak_EVENT* events) {
  if (events == nullptr) return 0;
  auto* collected = static_cast<Collected*>(events->user_data);
  if (collected == nullptr) return 0;
  for (espeak_EVENT* event = events; event->type != espeakEVENT_LIST_TERMINATED; ++event) {
    if (event->type == espeakEVENT_WORD) collected->words.emplace_back(event->text_position, event->audio_position);
  }
  if (wav != nullptr && count > 0) {
    // Checked before appending, so a block that would go over the limit is dropped whole. At a
    // 22,050 Hz rate the limit is 13,230,000 samples.
    if (collected->samples.size() / 2 + static_cast<size_t>(count) > collected->limit) {
      collected->tooLong = true;
      return 1;  // stop
    }
    for (int i = 0; i < count; ++i) AppendSample(collected->samples, wav[i]);
  }
  return 0;
}

// Started once, on first use (loading the data takes a moment).
Status Initialise() {
  if (g_sampleRate > 0) return Ok();
  // Synchronous output with a buffer length of 200; the DONT_EXIT flag makes a failure return an
  // error instead of ending the process. The call returns the sample rate. A result of 0 or less
  // leaves g_sampleRate at 0, so a later call tries again.
  const int rate = espeak_Initialize(AUDIO_OUTPUT_SYNCHRONOUS, 200, nullptr, espeakINITIALIZE_DONT_EXIT);
  if (rate <= 0) return Fail(codes::SpeechNotConfigured, "the built-in voice could not start: its data is missing");
  espeak_SetSynthCallback(Receive);
  g_sampleRate = rate;
  return Ok();
}

// The byte offset of the `position`-th character (counted from 1).
size_t ByteOffset(const std::string& text, int position) {
  size_t offset = 0;
  // Each step moves past one lead byte and its continuation bytes (10xxxxxx). For "héllo" at
  // position 3: 'h' takes 1 byte and 'é' takes 2, so the result is 3. A position of 1 or less
  // gives 0.
  for (int seen = 1; offset < text.size() && seen < position; ++seen) {
    ++offset;
    while (offset < text.size() && (static_cast<unsigned char>(text[offset]) & 0xC0) == 0x80) ++offset;
  }
  return std::min(offset, text.size());
}

class BuiltinVoiceImpl final : public domain::external::BuiltinVoice {
 public:
  // Gives only the public information and drops the library's internal names.
  std::vector<BuiltinVoiceInfo> Voices() override {
    std::vector<BuiltinVoiceInfo> voices;
    for (auto& [info, name] : listVoices()) voices.push_back(std::move(info));
    return voices;
  }

  Result<BuiltinSpeech> Speak(const std::string& text, const std::string& voice,
                              const BuiltinVoiceScales& scales) override {
    // "en-us" or, in another timbre, "en-us+f3".
    const size_t plus = voice.find('+');
    // Without a '+', substr(0, npos) keeps the whole name and the variant stays empty.
    const std::string base = voice.substr(0, plus);
    const std::string variant = plus == std::string::npos ? "" : voice.substr(plus + 1);
    // listVoices takes g_espeakMutex itself. std::mutex is not recursive, so this call must come
    // before the lock below.
    const auto offered = listVoices();
    const auto found = std::find_if(offered.begin(), offered.end(), [&](const auto& v) { return v.first.name == base; });
    const auto& variants = domain::external::kBuiltinVariants;
    const bool knownVariant = variant.empty() || std::find(variants.begin(), variants.end(), variant) != variants.end();
    std::lock_guard lock(g_espeakMutex);
    ZELK_TRY(Initialise());
    // The library is addressed by its own voice name, with "+variant" appended when a variant was
    // asked for.
    const std::string spoken = found == offered.end() ? "" : found->second + (variant.empty() ? "" : "+" + variant);
    // An unknown base name, an unlisted variant and a voice the library rejects all produce the
    // same error.
    if (found == offered.end() || !knownVariant || espeak_SetVoiceByName(spoken.c_str()) != EE_OK) {
      return Fail(codes::SpeechUnknownVoice, "the built-in voice has no voice \"" + voice + "\"",
                  {{"label", ""}, {"voice", voice}, {"server", ""}});
    }
    // 160 words a minute times the speed, kept within the library's own bounds: speed 1.5 gives
    // 240.
    const int rate = std::clamp(static_cast<int>(std::lround(kNarrationRate * scales.speed)), espeakRATE_MINIMUM,
                                espeakRATE_MAXIMUM);
    espeak_SetParameter(espeakRATE, rate, 0);
    // A pitch scale of 0 maps to 50, +0.15 to 90 and -0.15 to 10; the result is clamped to 0–100.
    espeak_SetParameter(espeakPITCH, std::clamp(static_cast<int>(std::lround(50 + scales.pitch / 0.15 * 40)), 0, 100),
                        0);
    // A scale of 1.0 gives 100; the result is clamped to 0–200.
    espeak_SetParameter(espeakVOLUME, std::clamp(static_cast<int>(std::lround(100 * scales.volume)), 0, 200), 0);
    Collected collected{.limit = static_cast<size_t>(g_sampleRate) * 600};
    // The size includes the terminating NUL, positions are counted in characters from 0, and
    // &collected reaches Receive through the events' user_data. Because output is synchronous, the
    // call returns once all audio has been delivered.
    const espeak_ERROR said = espeak_Synth(text.c_str(), text.size() + 1, 0, POS_CHARACTER, 0, espeakCHARS_UTF8,
                                           nullptr, &collected);
    if (said != EE_OK) return Fail(codes::SpeechFailed, "the built-in voice could not speak the line",
                                   {{"status", int64_t{said}}, {"message", "synthesis failed"}});
    if (collected.tooLong) {
      return Fail(codes::SpeechInvalidAudio, "the built-in voice's recording of one line is too long",
                  {{"message", "longer than ten minutes"}});
    }
    BuiltinSpeech speech;
    const size_t samples = collected.samples.size() / 2;
    // Milliseconds, rounded down: 33,075 samples at 22,050 Hz give 1500.
    speech.duration = static_cast<int64_t>(samples * 1000 / static_cast<size_t>(g_sampleRate));
    for (const auto& [position, start] : collected.words) {
      speech.words.push_back(SpokenWord{.textOffset = ByteOffset(text, position), .start = start});
    }
    speech.wav = MonoWav(collected.samples, static_cast<uint32_t>(g_sampleRate));
    return speech;
  }

 private:
  // The voices with the names the synthesiser knows them by, read from its
  // data once: they do not change while the program runs.
  std::vector<std::pair<BuiltinVoiceInfo, std::string>> listVoices() {
    std::lock_guard lock(g_espeakMutex);
    static std::vector<std::pair<BuiltinVoiceInfo, std::string>> voices;
    // The list is built once and cached in the static vector. If the library cannot start, an
    // empty list comes back and, since the cache is still empty, a later call tries again.
    if (!voices.empty() || !Initialise()) return voices;
    const espeak_VOICE** list = espeak_ListVoices(nullptr);
    for (; list != nullptr && *list != nullptr; ++list) {
      const espeak_VOICE* voice = *list;
      // The languages are (priority byte, name, NUL) pairs: the first names it.
      if (voice->languages == nullptr || voice->languages[0] == 0 || voice->languages[1] == 0) continue;
      // The string starts one byte in, skipping the priority byte, and reads up to the NUL.
      const std::string language = voice->languages + 1;
      // The variants ("mb-…") need voice files Debian ships apart.
      if (voice->identifier != nullptr && std::string(voice->identifier).starts_with("mb/")) continue;
      BuiltinVoiceInfo info{.name = language, .language = Bcp47(language), .title = voice->name ? voice->name : language};
      std::replace(info.title.begin(), info.title.end(), '_', ' ');
      // Voices without a name are skipped, because the name is what Speak passes to
      // espeak_SetVoiceByName.
      if (voice->name == nullptr) continue;
      // One entry per language: the first voice listed for a language wins.
      if (std::none_of(voices.begin(), voices.end(), [&](const auto& v) { return v.first.name == info.name; })) {
        voices.emplace_back(std::move(info), voice->name);
      }
    }
    std::sort(voices.begin(), voices.end(), [](const auto& a, const auto& b) { return a.first.name < b.first.name; });
    return voices;
  }

  // "en-us" → "en-US", "cmn-latn-pinyin" → "cmn-Latn-pinyin".
  static std::string Bcp47(const std::string& name) {
    std::string tag;
    size_t start = 0;
    // Each "-"-separated part after the first is adjusted: two letters become uppercase, and four
    // letters get a capital first letter. The loop also runs while start equals the size, so the
    // last part is handled; an empty name gives "".
    for (int part = 0; start <= name.size(); ++part) {
      size_t end = name.find('-', start);
      if (end == std::string::npos) end = name.size();
      std::string piece = name.substr(start, end - start);
      if (part > 0 && piece.size() == 2) {
        std::transform(piece.begin(), piece.end(), piece.begin(), [](unsigned char c) { return std::toupper(c); });
      } else if (part > 0 && piece.size() == 4) {
        piece[0] = static_cast<char>(std::toupper(static_cast<unsigned char>(piece[0])));
      }
      tag += (part > 0 ? "-" : "") + piece;
      start = end + 1;
    }
    return tag;
  }
};

}  // namespace

std::shared_ptr<domain::external::BuiltinVoice> NewBuiltinVoice() { return std::make_shared<BuiltinVoiceImpl>(); }

}  // namespace zelk::infrastructure::external
