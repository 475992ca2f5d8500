// How loud each voiced line of a mix is against the rest, and each sound of
// that rest on its own: the measuring side of the audio maker.

#include <algorithm>
#include <cmath>
#include <map>
#include <optional>
#include <string>
#include <string_view>

#include "backend/render/audio_maker.h"
#include "backend/render/mix_graph.h"

namespace zelk::render {

namespace models = domain::models;
namespace {

// The rate the levels are measured at: eight samples a millisecond.
constexpr int64_t kMeasureRate = 8000;
constexpr int64_t kSamplesPerMs = kMeasureRate / 1000;
// Spans closer than this are cut as one piece, so that a dialogue of many
// short lines does not become as many filters.
constexpr int64_t kMeasureMarginMs = 500;
// Each sound measured on its own is one channel of the stream FFmpeg gives
// back. Lines heard at once are told apart by layers (no two lines of a layer
// overlap); past these many layers, or sounds of one kind, the rest share one.
constexpr size_t kMostSpeechLayers = 8;
constexpr size_t kMostNamedSounds = 24;
// Quieter than this a sound counts as not heard.
constexpr double kInaudibleDb = -90;

// The stretches of the track cut out for measuring: the spans (within the
// track) widened by the margin, overlapping ones merged, in order.
std::vector<MixSpan> PiecesOf(const std::vector<MixSpan>& spans, int64_t trackMs) {
  std::vector<MixSpan> widened;
  for (const MixSpan& span : spans) {
    const int64_t from = std::clamp<int64_t>(span.from - kMeasureMarginMs, 0, trackMs);
    const int64_t to = std::clamp<int64_t>(span.to + kMeasureMarginMs, 0, trackMs);
    if (to > from) widened.push_back({from, to});
  }
  std::ranges::sort(widened, {}, &MixSpan::from);
  std::vector<MixSpan> pieces;
  for (const MixSpan& span : widened) {
    if (!pieces.empty() && span.from <= pieces.back().to) {
      pieces.back().to = std::max(pieces.back().to, span.to);
    } else {
      pieces.push_back(span);
    }
  }
  return pieces;
}

// `label` at the measuring rate in mono, cut into the pieces as [<prefix>N].
std::string CutPieces(const std::string& label, const std::string& prefix,
                      const std::vector<MixSpan>& pieces) {
  std::string text = label +
                     "aformat=sample_fmts=s16:sample_rates=" + std::to_string(kMeasureRate) +
                     ":channel_layouts=mono,asplit=" + std::to_string(pieces.size());
  for (size_t i = 0; i < pieces.size(); ++i) text += "[" + prefix + "in" + std::to_string(i) + "]";
  for (size_t i = 0; i < pieces.size(); ++i) {
    text += "; [" + prefix + "in" + std::to_string(i) +
            "]atrim=start_sample=" + std::to_string(pieces[i].from * kSamplesPerMs) +
            ":end_sample=" + std::to_string(pieces[i].to * kSamplesPerMs) +
            ",asetpts=PTS-STARTPTS[" + prefix + std::to_string(i) + "]";
  }
  return text;
}

// The sounds of a mix measured apart, each one channel: the speech by
// layers, the rest by resource.
struct Channel {
  SoundSource kind = SoundSource::Audio;
  std::string resourceId;  // empty for speech, and for the unnamed rest of a kind
  size_t layer = 0;        // for speech
  std::string labels;      // the chains it mixes
  size_t count = 0;
};

struct Channels {
  std::vector<Channel> list;
  // The layer of each voiced line, by its place among the mix's events, and
  // the lines of each layer.
  std::map<size_t, size_t> layerOf;
  std::vector<std::vector<const PlayedSound*>> layers;
};

Channels ChannelsOf(const std::vector<PlayedSound>& played) {
  Channels channels;
  // Each line goes to the first layer free when it starts.
  std::vector<const PlayedSound*> lines;
  for (const PlayedSound& sound : played) {
    if (sound.kind == SoundSource::Speech &&
        std::ranges::none_of(lines, [&](const auto* line) { return line->event == sound.event; }))
      lines.push_back(&sound);
  }
  std::ranges::stable_sort(lines, {}, &PlayedSound::from);
  std::vector<int64_t> freeFrom;
  for (const PlayedSound* line : lines) {
    size_t layer = 0;
    while (layer < freeFrom.size() && freeFrom[layer] > line->from) ++layer;
    layer = std::min(layer, kMostSpeechLayers - 1);
    if (layer == freeFrom.size()) {
      freeFrom.push_back(line->until);
      channels.layers.emplace_back();
    } else {
      freeFrom[layer] = std::max(freeFrom[layer], line->until);
    }
    channels.layerOf[line->event] = layer;
    channels.layers[layer].push_back(line);
  }
  std::map<std::pair<SoundSource, std::string>, size_t> channelOf;
  std::map<SoundSource, size_t> named;
  for (size_t chain = 0; chain < played.size(); ++chain) {
    const PlayedSound& sound = played[chain];
    std::pair<SoundSource, std::string> key{sound.kind, sound.resourceId};
    if (sound.kind == SoundSource::Speech) {
      key.second = std::to_string(channels.layerOf.at(sound.event));
    } else if (!channelOf.contains(key) && named[sound.kind]++ >= kMostNamedSounds) {
      key.second.clear();
    }
    auto [found, added] = channelOf.try_emplace(key, channels.list.size());
    if (added) {
      Channel channel{sound.kind, sound.kind == SoundSource::Speech ? "" : key.second};
      if (sound.kind == SoundSource::Speech) channel.layer = channels.layerOf.at(sound.event);
      channels.list.push_back(std::move(channel));
    }
    Channel& channel = channels.list[found->second];
    channel.labels += "[a" + std::to_string(chain) + "]";
    ++channel.count;
  }
  return channels;
}

// Sums the squares of each channel of the pieces' stream over each span as
// the stream arrives (16-bit little-endian, the channels interleaved): of the
// span's own line, of every other channel, and of all others together.
class LevelMeter {
 public:
  // `own` is the channel of each span's line (none past the channels).
  LevelMeter(const std::vector<MixSpan>& spans, const std::vector<MixSpan>& pieces, size_t channels,
             std::vector<size_t> own)
      : channels_(channels), own_(std::move(own)), sums_(spans.size(), Sums(channels)) {
    // Where each span lies in the stream: the pieces follow one another.
    for (size_t i = 0; i < spans.size(); ++i) {
      int64_t offset = 0;
      for (const MixSpan& piece : pieces) {
        if (spans[i].from >= piece.from && spans[i].from < piece.to) {
          const int64_t to = std::min(spans[i].to, piece.to);
          order_.push_back({offset + (spans[i].from - piece.from) * kSamplesPerMs,
                            offset + (to - piece.from) * kSamplesPerMs, i});
          break;
        }
        offset += (piece.to - piece.from) * kSamplesPerMs;
      }
    }
    std::ranges::sort(order_, {}, &Place::start);
  }

  void Take(std::string_view bytes) {
    carry_.append(bytes);
    const size_t frameBytes = 2 * channels_;
    const auto frames = static_cast<int64_t>(carry_.size() / frameBytes);
    const int64_t first = position_, last = position_ + frames;
    while (next_ < order_.size() && order_[next_].start < last) active_.push_back(order_[next_++]);
    std::vector<double> samples(channels_);
    for (const Place& place : active_) {
      Sums& sums = sums_[place.span];
      const size_t own = own_[place.span];
      for (int64_t at = std::max(first, place.start); at < std::min(last, place.end); ++at) {
        const size_t byte = static_cast<size_t>(at - first) * frameBytes;
        double others = 0;
        for (size_t channel = 0; channel < channels_; ++channel) {
          const double sample = SampleAt(byte + 2 * channel);
          sums.channel[channel] += sample * sample;
          if (channel != own) others += sample;
        }
        sums.others += others * others;
        ++sums.count;
      }
    }
    std::erase_if(active_, [&](const Place& place) { return place.end <= last; });
    carry_.erase(0, static_cast<size_t>(frames) * frameBytes);
    position_ = last;
  }

  // The level of a span's own line, of all the others together, and of each
  // channel.
  [[nodiscard]] double Own(size_t span) const {
    const size_t own = own_[span];
    return own < channels_ ? Decibels(sums_[span].channel[own], sums_[span].count) : -120;
  }
  [[nodiscard]] double Others(size_t span) const {
    return Decibels(sums_[span].others, sums_[span].count);
  }
  [[nodiscard]] double Channel(size_t span, size_t channel) const {
    return Decibels(sums_[span].channel[channel], sums_[span].count);
  }

 private:
  struct Place {
    int64_t start = 0;  // in stream frames
    int64_t end = 0;
    size_t span = 0;
  };
  struct Sums {
    explicit Sums(size_t channels) : channel(channels) {}
    std::vector<double> channel;
    double others = 0;
    int64_t count = 0;
  };
  static double Decibels(double sum, int64_t count) {
    if (count == 0) return -120.0;
    const double rms = std::sqrt(sum / static_cast<double>(count)) / 32768.0;
    return rms > 1e-6 ? 20 * std::log10(rms) : -120.0;
  }
  [[nodiscard]] double SampleAt(size_t byte) const {
    const auto low = static_cast<uint8_t>(carry_[byte]);
    const auto high = static_cast<uint8_t>(carry_[byte + 1]);
    return static_cast<int16_t>(static_cast<uint16_t>(low | (high << 8)));
  }

  size_t channels_;
  std::vector<size_t> own_;
  std::vector<Place> order_;
  size_t next_ = 0;
  std::vector<Place> active_;
  std::vector<Sums> sums_;
  std::string carry_;
  int64_t position_ = 0;
};

// The line of a layer heard longest over a span (none when none is).
std::optional<size_t> LineHeardOver(const std::vector<const PlayedSound*>& layer,
                                    const MixSpan& span) {
  std::optional<size_t> longest;
  int64_t most = 0;
  for (const PlayedSound* line : layer) {
    const int64_t heard = std::min(line->until, span.to) - std::max(line->from, span.from);
    if (heard > most) {
      most = heard;
      longest = line->event;
    }
  }
  return longest;
}

}  // namespace

Result<std::vector<MixLevel>> AudioMaker::MeasureLevels(
    const std::vector<models::AudioEvent>& events, const std::vector<models::Resource>& resources,
    double totalDuration, const std::vector<models::ClipSound>& clipSounds,
    const MixOptions& options, const std::vector<MixSpan>& spans) {
  auto graph = ZELK_TRY(buildGraph(events, resources, totalDuration, clipSounds, options));
  const Channels channels = ChannelsOf(graph.played);
  if (graph.speechCount == 0 || channels.list.size() < 2 || spans.empty())
    return std::vector<MixLevel>{};
  const auto trackMs = static_cast<int64_t>(std::llround(totalDuration * 1000.0));
  const std::vector<MixSpan> pieces = PiecesOf(spans, trackMs);
  if (pieces.empty()) return std::vector<MixLevel>(spans.size());

  // Each channel mixed as [cN]; with ducking, every sound that is not speech
  // is pressed down by all the speech, as the sound track does.
  const auto label = [](const char* prefix, size_t index) {
    return "[" + std::string(prefix) + std::to_string(index) + "]";
  };
  std::string tail;
  std::string keys;
  size_t keyCount = 0;
  const size_t ducked =
      options.duckUnderSpeech
          ? static_cast<size_t>(std::ranges::count_if(
                channels.list,
                [](const Channel& channel) { return channel.kind != SoundSource::Speech; }))
          : 0;
  for (size_t i = 0; i < channels.list.size(); ++i) {
    const Channel& channel = channels.list[i];
    const bool speech = channel.kind == SoundSource::Speech;
    tail += Mix(channel.labels, channel.count);
    if (ducked > 0 && speech) {
      tail += ",asplit=2" + label("c", i) + label("k", keyCount++) + "; ";
    } else if (ducked > 0) {
      tail += label("u", i) + "; ";
    } else {
      tail += label("c", i) + "; ";
    }
  }
  if (ducked > 0) {
    for (size_t k = 0; k < keyCount; ++k) keys += label("k", k);
    tail += Mix(keys, keyCount) + ",asplit=" + std::to_string(ducked);
    for (size_t k = 0; k < ducked; ++k) tail += label("key", k);
    tail += "; ";
    size_t key = 0;
    for (size_t i = 0; i < channels.list.size(); ++i) {
      if (channels.list[i].kind == SoundSource::Speech) continue;
      tail += label("u", i) + label("key", key++) + kDucking + label("c", i) + "; ";
    }
  }
  // The pieces of every channel joined one after another, then the channels
  // side by side.
  for (size_t i = 0; i < channels.list.size(); ++i)
    tail += CutPieces(label("c", i), "p" + std::to_string(i) + "_", pieces) + "; ";
  for (size_t piece = 0; piece < pieces.size(); ++piece) {
    for (size_t i = 0; i < channels.list.size(); ++i)
      tail += "[p" + std::to_string(i) + "_" + std::to_string(piece) + "]";
  }
  tail += "concat=n=" + std::to_string(pieces.size()) +
          ":v=0:a=" + std::to_string(channels.list.size());
  for (size_t i = 0; i < channels.list.size(); ++i) tail += label("j", i);
  tail += "; ";
  for (size_t i = 0; i < channels.list.size(); ++i) tail += label("j", i);
  tail += "amerge=inputs=" + std::to_string(channels.list.size()) + "[measured]";

  std::vector<size_t> own;
  for (const MixSpan& span : spans) {
    size_t channel = channels.list.size();
    if (auto layer = channels.layerOf.find(span.line); layer != channels.layerOf.end()) {
      for (size_t i = 0; i < channels.list.size(); ++i) {
        if (channels.list[i].kind == SoundSource::Speech && channels.list[i].layer == layer->second)
          channel = i;
      }
    }
    own.push_back(channel);
  }
  std::vector<std::string> arguments = graph.inputs;
  arguments.insert(arguments.end(), {"-filter_complex", GraphText(graph.chains, tail), "-map",
                                     "[measured]", "-c:a", "pcm_s16le", "-f", "s16le", "pipe:1"});
  LevelMeter meter(spans, pieces, channels.list.size(), own);
  // A measurement for the checks: FFmpeg's words stay off the standard
  // output, which `zelk --check` gives to its list of problems.
  ZELK_TRY(runFFmpeg(arguments, nullptr, /*printed=*/false,
                     [&meter](std::string_view bytes) { meter.Take(bytes); }));

  std::vector<MixLevel> levels;
  for (size_t s = 0; s < spans.size(); ++s) {
    MixLevel level{meter.Own(s), meter.Others(s), {}};
    for (size_t i = 0; i < channels.list.size(); ++i) {
      const Channel& channel = channels.list[i];
      const double db = meter.Channel(s, i);
      if (i == own[s] || db < kInaudibleDb) continue;
      HeardSound sound{channel.kind, channel.resourceId, 0, db};
      if (channel.kind == SoundSource::Speech) {
        const auto line = LineHeardOver(channels.layers[channel.layer], spans[s]);
        if (!line) continue;
        sound.event = *line;
      }
      level.sounds.push_back(std::move(sound));
    }
    std::ranges::stable_sort(level.sounds, std::ranges::greater{}, &HeardSound::db);
    levels.push_back(std::move(level));
  }
  return levels;
}

}  // namespace zelk::render
