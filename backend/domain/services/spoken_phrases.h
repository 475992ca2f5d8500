#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "backend/base/list.h"
#include "backend/domain/models/resources_data.h"

namespace zelk::domain::services {

// The phrases of a speech line and when its voice speaks them, from the
// speech engine's audio query: its accent phrases, their moras' consonant and
// vowel lengths, the pauses after them, the silence before and after the
// speech, all divided by the speed. Each phrase gets the part of the line as
// written (kanji, kana, letters, the punctuation and spaces after it) that its
// reading (the moras' kana) spells, found by aligning the line's kana with
// the reading; the phrases' texts together are the line. Empty when the
// query holds no phrases or is not a query at all.
[[nodiscard]] List<models::SpokenPhrase> SpokenPhrases(const std::string& text, const std::string& audioQuery);

// Where a word begins in the line (in bytes) and when its voice begins (ms).
struct WordStart {
  size_t textOffset = 0;
  int64_t start = 0;
};

// The phrases of a line from the times its words are heard (the built-in
// voice reports them): each word with the spaces and punctuation after it,
// from its start to the next word's (the last to `duration`). Words out of
// order or past the end are skipped.
[[nodiscard]] List<models::SpokenPhrase> PhrasesFromWords(const std::string& text,
                                                          const std::vector<WordStart>& words, int64_t duration);

// A stretch of silence in a recording, in milliseconds.
struct Pause {
  int64_t start = 0;
  int64_t end = 0;
};

// The phrases of a line when only its recording is known: the line is cut
// into words (or, without spaces, at its punctuation) and each is given the
// time its characters take in an even split of the voiced time, the time
// between the pauses.
[[nodiscard]] List<models::SpokenPhrase> PhrasesBetweenPauses(const std::string& text,
                                                              const std::vector<Pause>& pauses, int64_t duration);

}  // namespace zelk::domain::services
