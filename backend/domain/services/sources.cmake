# Domain services (folder providers, timeline validation, JSON Patch, chat,
# speech and completion). Included from backend/CMakeLists.txt.
target_sources(zelk_domain PRIVATE
  ${CMAKE_CURRENT_LIST_DIR}/timeline_chat.cpp
  ${CMAKE_CURRENT_LIST_DIR}/json_patch.cpp
  ${CMAKE_CURRENT_LIST_DIR}/media_probe.cpp
  ${CMAKE_CURRENT_LIST_DIR}/model_settings.cpp
  ${CMAKE_CURRENT_LIST_DIR}/project_name.cpp
  ${CMAKE_CURRENT_LIST_DIR}/project_settings_rules.cpp
  ${CMAKE_CURRENT_LIST_DIR}/schema_validator.cpp
  ${CMAKE_CURRENT_LIST_DIR}/timeline_validation.cpp
  ${CMAKE_CURRENT_LIST_DIR}/user_data_directory_provider.cpp
  ${CMAKE_CURRENT_LIST_DIR}/session_dir_provider.cpp
  ${CMAKE_CURRENT_LIST_DIR}/spoken_phrases.cpp
  ${CMAKE_CURRENT_LIST_DIR}/text2speech_service.cpp
  ${CMAKE_CURRENT_LIST_DIR}/timeline_completion_service.cpp
  ${CMAKE_CURRENT_LIST_DIR}/timeline_history.cpp
  ${CMAKE_CURRENT_LIST_DIR}/usage_meter.cpp
)
target_sources(zelk_domain PRIVATE ${CMAKE_CURRENT_LIST_DIR}/../models/timeline_schema.cpp)
target_link_libraries(zelk_domain PRIVATE yaml-cpp valijson PUBLIC zelk_prompts)
