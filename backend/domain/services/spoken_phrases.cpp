#include "backend/domain/services/spoken_phrases.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>
#include <nlohmann/json.hpp>
#include <vector>

#include "backend/base/text.h"

namespace zelk::domain::services {
namespace {

using json = nlohmann::json;

bool IsHiragana(char32_t c) { return c >= 0x3041 && c <= 0x3096; }
bool IsKatakana(char32_t c) { return (c >= 0x30A1 && c <= 0x30FA) || c == 0x30FC; }

// Kana compared as the engine writes readings: in katakana.
char32_t AsKatakana(char32_t c) { return IsHiragana(c) ? c + 0x60 : c; }

// Spaces and punctuation are not read: they go with the phrase before them.
bool IsUnread(char32_t c) {
  if (c < 0x80) return !((c >= '0' && c <= '9') || ((c | 0x20) >= 'a' && (c | 0x20) <= 'z'));
  return (c >= 0x2000 && c <= 0x206F) ||  // general punctuation and spaces
         (c >= 0x3000 && c <= 0x3004) || (c >= 0x3008 && c <= 0x303F) ||  // CJK punctuation, brackets
         c == 0x30FB ||                   // the katakana middle dot
         (c >= 0xFF01 && c <= 0xFF0F) || (c >= 0xFF1A && c <= 0xFF20) || (c >= 0xFF3B && c <= 0xFF40) ||
         (c >= 0xFF5B && c <= 0xFF65) || c == 0x00A0;
}

// How well a kana of the line matches a kana of the reading: the same, or as
// the engine reads it (the particles は, へ, を as ワ, エ, オ; a vowel lengthened
// as ー).
int KanaCost(char32_t written, char32_t read) {
  written = AsKatakana(written);
  if (written == read) return 0;
  if ((written == U'ハ' && read == U'ワ') || (written == U'ヘ' && read == U'エ') || (written == U'ヲ' && read == U'オ')) {
    return 0;
  }
  if (read == U'ー' && std::u32string_view(U"アイウエオァィゥェォ").find(written) != std::u32string_view::npos) return 0;
  return 1;
}

// A unit of the line to align: a kana, or a run of other characters read
// together (kanji, digits, letters), which may take any number of kana.
struct Token {
  size_t first = 0;  // characters of the line
  size_t last = 0;   // one past the end
  bool kana = false;
};

struct Timed {
  double start = 0;
  double end = 0;
};

}  // namespace

List<models::SpokenPhrase> SpokenPhrases(const std::string& text, const std::string& audioQuery) {
  const json query = json::parse(audioQuery, nullptr, false);
  if (query.is_discarded() || !query.is_object() || !query.contains("accent_phrases") ||
      !query["accent_phrases"].is_array() || query["accent_phrases"].empty()) {
    return {};
  }
  const auto number = [](const json& object, const char* name, double fallback) {
    return object.is_object() && object.contains(name) && object[name].is_number() ? object[name].get<double>()
                                                                                      : fallback;
  };
  const double speed = std::max(0.01, number(query, "speedScale", 1.0));
  const bool fixedPause = query.contains("pauseLength") && query["pauseLength"].is_number();
  const double pauseScale = number(query, "pauseLengthScale", 1.0);

  // The reading, kana by kana, with the phrase each belongs to; and the
  // phrases' times.
  std::u32string reading;
  std::vector<size_t> readingPhrase;
  std::vector<Timed> times;
  double at = number(query, "prePhonemeLength", 0.0);
  for (const json& phrase : query["accent_phrases"]) {
    Timed timed{at, at};
    if (phrase.contains("moras") && phrase["moras"].is_array()) {
      for (const json& mora : phrase["moras"]) {
        at += number(mora, "consonant_length", 0.0) + number(mora, "vowel_length", 0.0);
        if (mora.contains("text") && mora["text"].is_string()) {
          for (char32_t c : DecodeUtf8(mora["text"].get<std::string>()).value_or(U"")) {
            reading += c;
            readingPhrase.push_back(times.size());
          }
        }
      }
    }
    timed.end = at;
    if (phrase.contains("pause_mora") && phrase["pause_mora"].is_object()) {
      at += (fixedPause ? query["pauseLength"].get<double>() : number(phrase["pause_mora"], "vowel_length", 0.0)) *
            pauseScale;
    }
    times.push_back(timed);
  }

  // The line's characters in tokens.
  const std::u32string line = DecodeUtf8(text).value_or(U"");
  std::vector<Token> tokens;
  for (size_t i = 0; i < line.size(); ++i) {
    if (IsUnread(line[i])) continue;
    const bool kana = IsHiragana(line[i]) || IsKatakana(line[i]);
    if (!kana && !tokens.empty() && !tokens.back().kana && tokens.back().last == i) {
      tokens.back().last = i + 1;
    } else {
      tokens.push_back({i, i + 1, kana});
    }
  }

  // The cheapest alignment of tokens with the reading. done[i][j]: tokens
  // before i and reading before j aligned; inside[i][j]: token i (a run)
  // has taken reading up to j, at least one kana.
  const size_t n = tokens.size(), m = reading.size();
  constexpr int kInfinite = std::numeric_limits<int>::max() / 4;
  const auto index = [m](size_t i, size_t j) { return i * (m + 1) + j; };
  std::vector<int> done((n + 1) * (m + 1), kInfinite), inside((n + 1) * (m + 1), kInfinite);
  // How each cell was reached: 0 start, 1 kana with kana, 2 token without
  // reading, 3 reading without token, 4 run ends; for `inside`: 5 from done,
  // 6 from inside.
  std::vector<uint8_t> doneFrom((n + 1) * (m + 1), 0), insideFrom((n + 1) * (m + 1), 0);
  done[index(0, 0)] = 0;
  const auto relax = [](std::vector<int>& cost, std::vector<uint8_t>& from, size_t cell, int value, uint8_t how) {
    if (value < cost[cell]) {
      cost[cell] = value;
      from[cell] = how;
    }
  };
  for (size_t i = 0; i <= n; ++i) {
    for (size_t j = 0; j <= m; ++j) {
      if (i < n && !tokens[i].kana && j > 0) {
        // A run may take any reading, but reading across the start of a
        // phrase costs: words end where phrases end when they can.
        const int crossing = j >= 2 && readingPhrase[j - 1] != readingPhrase[j - 2] ? 1 : 0;
        const int started = done[index(i, j - 1)];
        const int continued = inside[index(i, j - 1)] < kInfinite ? inside[index(i, j - 1)] + crossing : kInfinite;
        if (started < kInfinite || continued < kInfinite) {
          relax(inside, insideFrom, index(i, j), std::min(started, continued), started <= continued ? 5 : 6);
        }
      }
      if (i > 0 && !tokens[i - 1].kana && inside[index(i - 1, j)] < kInfinite) {
        relax(done, doneFrom, index(i, j), inside[index(i - 1, j)], 4);
      }
      const int here = done[index(i, j)];
      if (here >= kInfinite) continue;
      if (i < n && j < m && tokens[i].kana) {
        relax(done, doneFrom, index(i + 1, j + 1), here + KanaCost(line[tokens[i].first], reading[j]), 1);
      }
      if (i < n) relax(done, doneFrom, index(i + 1, j), here + 1, 2);
      if (j < m) relax(done, doneFrom, index(i, j + 1), here + 1, 3);
    }
  }

  // Back from the end: the reading each token took.
  std::vector<std::pair<size_t, size_t>> taken(n, {0, 0});
  size_t i = n, j = m;
  bool inRun = false;
  size_t runEnd = 0;
  while (i > 0 || j > 0) {
    if (inRun) {
      const uint8_t how = insideFrom[index(i, j)];
      --j;
      if (how == 5) {
        taken[i] = {j, runEnd};
        inRun = false;
      }
      continue;
    }
    const uint8_t how = doneFrom[index(i, j)];
    if (how == 1) {
      --i, --j;
      taken[i] = {j, j + 1};
    } else if (how == 2) {
      --i;
      taken[i] = {j, j};
    } else if (how == 3) {
      --j;
    } else if (how == 4) {
      --i;
      inRun = true;
      runEnd = j;
    } else {
      break;
    }
  }

  // Each character goes with the phrase of the reading it took; characters
  // that took none (punctuation, spaces, kana the engine did not read) go
  // with the phrase before them.
  std::vector<size_t> phraseOf(line.size(), SIZE_MAX);
  for (size_t t = 0; t < n; ++t) {
    const auto [from, to] = taken[t];
    const size_t length = tokens[t].last - tokens[t].first;
    for (size_t k = 0; k < length && to > from; ++k) {
      const size_t read = from + k * (to - from) / length;
      phraseOf[tokens[t].first + k] = readingPhrase[read];
    }
  }
  List<models::SpokenPhrase> phrases = List<models::SpokenPhrase>::Empty();
  size_t current = 0;
  std::vector<std::string> texts(times.size());
  for (size_t c = 0; c < line.size(); ++c) {
    // Phrases never go back: a character read early stays in the later phrase.
    if (phraseOf[c] != SIZE_MAX) current = std::max(current, phraseOf[c]);
    texts[current] += EncodeUtf8(std::u32string(1, line[c]));
  }
  const auto ms = [speed](double seconds) { return static_cast<int64_t>(std::llround(seconds / speed * 1000)); };
  for (size_t p = 0; p < times.size(); ++p) {
    if (texts[p].empty()) continue;
    phrases.push_back({texts[p], ms(times[p].start), ms(times[p].end)});
  }
  return phrases;
}

List<models::SpokenPhrase> PhrasesFromWords(const std::string& text, const std::vector<WordStart>& words,
                                            int64_t duration) {
  std::vector<WordStart> kept;
  for (const auto& word : words) {
    if (word.textOffset >= text.size() || word.start >= duration) continue;
    if (!kept.empty() && (word.textOffset <= kept.back().textOffset || word.start < kept.back().start)) continue;
    kept.push_back(word);
  }
  std::vector<models::SpokenPhrase> phrases;
  for (size_t i = 0; i < kept.size(); ++i) {
    const size_t from = i == 0 ? 0 : kept[i].textOffset;
    const size_t to = i + 1 < kept.size() ? kept[i + 1].textOffset : text.size();
    const int64_t end = i + 1 < kept.size() ? kept[i + 1].start : duration;
    phrases.push_back({.text = text.substr(from, to - from), .start = kept[i].start, .end = end});
  }
  return List<models::SpokenPhrase>(std::move(phrases));
}

namespace {

// The line cut into pieces that keep their trailing spaces and punctuation:
// at spaces when it has any, otherwise after each punctuation mark.
std::vector<std::u32string> Pieces(const std::u32string& line) {
  const bool spaced = std::any_of(line.begin(), line.end(), [](char32_t c) { return c == U' ' || c == 0x3000; });
  std::vector<std::u32string> pieces;
  std::u32string current;
  for (size_t i = 0; i < line.size(); ++i) {
    current += line[i];
    const bool next = i + 1 < line.size();
    const bool cut = spaced ? (IsUnread(line[i]) && (line[i] == U' ' || line[i] == 0x3000) && next &&
                               line[i + 1] != U' ' && line[i + 1] != 0x3000)
                            : (IsUnread(line[i]) && next && !IsUnread(line[i + 1]));
    if (cut) {
      pieces.push_back(std::move(current));
      current.clear();
    }
  }
  if (!current.empty()) pieces.push_back(std::move(current));
  return pieces;
}

}  // namespace

List<models::SpokenPhrase> PhrasesBetweenPauses(const std::string& text, const std::vector<Pause>& pauses,
                                                int64_t duration) {
  auto decoded = DecodeUtf8(text);
  if (!decoded || duration <= 0) return List<models::SpokenPhrase>::Empty();
  // The voiced stretches: the whole recording less its pauses.
  std::vector<Pause> voiced;
  int64_t at = 0;
  std::vector<Pause> sorted = pauses;
  std::sort(sorted.begin(), sorted.end(), [](const Pause& a, const Pause& b) { return a.start < b.start; });
  for (const auto& pause : sorted) {
    const int64_t start = std::clamp<int64_t>(pause.start, 0, duration);
    const int64_t end = std::clamp<int64_t>(pause.end, 0, duration);
    if (start > at) voiced.push_back({at, start});
    at = std::max(at, end);
  }
  if (at < duration) voiced.push_back({at, duration});
  const auto pieces = Pieces(*decoded);
  const auto readIn = [](const std::u32string& piece) {
    return static_cast<size_t>(std::count_if(piece.begin(), piece.end(), [](char32_t c) { return !IsUnread(c); }));
  };
  const bool anyRead = std::any_of(pieces.begin(), pieces.end(), [&](const auto& piece) { return readIn(piece) > 0; });
  if (voiced.empty() || !anyRead) return List<models::SpokenPhrase>::Empty();
  // The sentences and clauses of the line: when there are as many as voiced
  // stretches, each is spoken in its own stretch; otherwise the whole line
  // shares the voiced time.
  std::vector<std::vector<std::u32string>> groups(1);
  for (const auto& piece : pieces) {
    groups.back().push_back(piece);
    const size_t last = piece.find_last_not_of(U" \u3000");
    if (last != std::u32string::npos && IsUnread(piece[last])) groups.emplace_back();
  }
  if (groups.back().empty()) groups.pop_back();
  std::vector<std::pair<std::vector<std::u32string>, std::vector<Pause>>> parts;
  if (groups.size() == voiced.size() && groups.size() > 1) {
    for (size_t i = 0; i < groups.size(); ++i) parts.push_back({groups[i], {voiced[i]}});
  } else {
    parts.push_back({pieces, voiced});
  }
  std::vector<models::SpokenPhrase> phrases;
  for (const auto& [part, spans] : parts) {
    int64_t spanTime = 0;
    for (const auto& span : spans) spanTime += span.end - span.start;
    // A point along the part's voiced time, as a time in the recording.
    const auto timeAt = [&](double share, bool isEnd) {
      double left = share * static_cast<double>(spanTime);
      for (const auto& span : spans) {
        const auto length = static_cast<double>(span.end - span.start);
        if (left < length || (isEnd && left <= length)) return span.start + static_cast<int64_t>(std::lround(left));
        left -= length;
      }
      return spans.back().end;
    };
    size_t total = 0;
    for (const auto& piece : part) total += readIn(piece);
    size_t read = 0;
    for (const auto& piece : part) {
      const size_t own = readIn(piece);
      if (own == 0 || total == 0) {
        if (!phrases.empty()) {
          phrases.back().text += EncodeUtf8(piece);
        } else {
          phrases.push_back({.text = EncodeUtf8(piece), .start = spans.front().start, .end = spans.front().start});
        }
        continue;
      }
      const int64_t start = timeAt(static_cast<double>(read) / static_cast<double>(total), false);
      read += own;
      const int64_t end = timeAt(static_cast<double>(read) / static_cast<double>(total), true);
      phrases.push_back({.text = EncodeUtf8(piece), .start = start, .end = std::max(start, end)});
    }
  }
  return List<models::SpokenPhrase>(std::move(phrases));
}

}  // namespace zelk::domain::services
