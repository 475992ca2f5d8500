#include "backend/domain/models/app_settings_data.h"

namespace zelk::domain::models {

AppSettingsData DefaultAppSettings() {
  AppSettingsData settings;
  // Empty: no language chosen yet, so the interface follows the language the
  // browser or desktop asks for (Japanese or English) until the user picks one.
  settings.language = "";
  settings.theme = "light";
  settings.voicevox.port = 50021;
  return settings;
}

}  // namespace zelk::domain::models
