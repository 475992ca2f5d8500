#include "backend/domain/models/app_settings_data.h"

namespace zelk::domain::models {

AppSettingsData DefaultAppSettings() {
  AppSettingsData settings;
  settings.language = "ja";
  settings.theme = "light";
  settings.voicevox.port = 50021;
  return settings;
}

}  // namespace zelk::domain::models
