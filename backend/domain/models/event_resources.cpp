/*
 * Lists the resource ids one timeline event uses, chosen by its type text. An event whose member
 * for that type is absent gives an empty list, as does a text2speech line without audio or any
 * other type.
 */
#include "backend/domain/models/event_resources.h"

namespace zelk::domain::models {

std::vector<std::string> ResourceIdsOf(const Event& event) {
  std::vector<std::string> ids;
  if (event.type == "image" && event.image) {
    for (const auto& entry : event.image->resources) ids.push_back(entry.resourceId);
  } else if (event.type == "audio" && event.audio) {
    ids.push_back(event.audio->resourceId);
  } else if (event.type == "text2speech" && event.text2speech && event.text2speech->audio) {
    ids.push_back(event.text2speech->audio->resourceId);
  }
  return ids;
}

}  // namespace zelk::domain::models
