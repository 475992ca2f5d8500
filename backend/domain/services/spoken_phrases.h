#pragma once

#include <string>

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

}  // namespace zelk::domain::services
