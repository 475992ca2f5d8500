/*
 * Keeps the recency list and its byte count in step: a lookup moves a matching entry to the front,
 * or drops it when its file has changed; an insert replaces any entry of the same key, then evicts
 * from the back until the total fits the budget.
 */
#include "backend/render/picture_cache.h"

namespace zelk::render {

FileIdentity IdentityOf(const struct stat& info) {
  return {info.st_size, info.st_mtim, info.st_dev, info.st_ino};
}

models::PicturePtr PictureCache::find(const std::string& key, const FileIdentity& identity) {
  for (auto it = entries.begin(); it != entries.end(); ++it) {
    if (it->key != key) continue;
    if (!(it->identity == identity)) {
      bytes -= it->picture->pixels.size();
      entries.erase(it);
      return nullptr;
    }
    entries.splice(entries.begin(), entries, it);
    return entries.front().picture;
  }
  return nullptr;
}

void PictureCache::put(const std::string& key, const FileIdentity& identity,
                       models::PicturePtr picture) {
  const size_t size = picture->pixels.size();
  // A picture larger than the whole budget is not cached at all, rather than emptying the cache to
  // make room for it.
  if (size > limits.maxBytes) return;
  for (auto it = entries.begin(); it != entries.end(); ++it) {
    if (it->key == key) {
      bytes -= it->picture->pixels.size();
      entries.erase(it);
      break;
    }
  }
  entries.push_front({key, identity, std::move(picture)});
  bytes += size;
  while (bytes > limits.maxBytes) {
    bytes -= entries.back().picture->pixels.size();
    entries.pop_back();
  }
}

}  // namespace zelk::render
