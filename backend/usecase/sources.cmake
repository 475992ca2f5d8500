# One small class per user operation.
target_sources(zelk_usecase PRIVATE
  ${CMAKE_CURRENT_LIST_DIR}/ai_timeline_use_cases.cpp
  ${CMAKE_CURRENT_LIST_DIR}/app_settings_use_cases.cpp
  ${CMAKE_CURRENT_LIST_DIR}/application_initialization.cpp
  ${CMAKE_CURRENT_LIST_DIR}/project_creation.cpp
  ${CMAKE_CURRENT_LIST_DIR}/project_get.cpp
  ${CMAKE_CURRENT_LIST_DIR}/project_library.cpp
  ${CMAKE_CURRENT_LIST_DIR}/project_setting_get.cpp
  ${CMAKE_CURRENT_LIST_DIR}/resource_addition.cpp
  ${CMAKE_CURRENT_LIST_DIR}/resources_get.cpp
  ${CMAKE_CURRENT_LIST_DIR}/timeline_get.cpp
  ${CMAKE_CURRENT_LIST_DIR}/timeline_history_use_cases.cpp
  ${CMAKE_CURRENT_LIST_DIR}/voices.cpp
  ${CMAKE_CURRENT_LIST_DIR}/workspace_layout.cpp
)
