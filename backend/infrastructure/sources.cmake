# Implementations of the interfaces the domain declares.
target_sources(zelk_infrastructure PRIVATE
  ${CMAKE_CURRENT_LIST_DIR}/external/builtin_voice.cpp
  ${CMAKE_CURRENT_LIST_DIR}/external/chat_completions_stream.cpp
  ${CMAKE_CURRENT_LIST_DIR}/external/claude.cpp
  ${CMAKE_CURRENT_LIST_DIR}/external/claude_stream.cpp
  ${CMAKE_CURRENT_LIST_DIR}/external/model_transport.cpp
  ${CMAKE_CURRENT_LIST_DIR}/external/speech_server_client.cpp
  ${CMAKE_CURRENT_LIST_DIR}/external/voicevox_client.cpp
  ${CMAKE_CURRENT_LIST_DIR}/repository/app_settings_repository.cpp
  ${CMAKE_CURRENT_LIST_DIR}/repository/debug_log_repository.cpp
  ${CMAKE_CURRENT_LIST_DIR}/repository/project_repository.cpp
  ${CMAKE_CURRENT_LIST_DIR}/repository/project_settings_repository.cpp
  ${CMAKE_CURRENT_LIST_DIR}/repository/resources_repository.cpp
  ${CMAKE_CURRENT_LIST_DIR}/repository/session_document.cpp
  ${CMAKE_CURRENT_LIST_DIR}/repository/session_documents_repositories.cpp
  ${CMAKE_CURRENT_LIST_DIR}/repository/timeline_repository.cpp
  ${CMAKE_CURRENT_LIST_DIR}/repository/timeline_history_repository.cpp
  ${CMAKE_CURRENT_LIST_DIR}/system/event_emitter.cpp
  ${CMAKE_CURRENT_LIST_DIR}/system/machine_id_linux.cpp
  ${CMAKE_CURRENT_LIST_DIR}/system/random_generator.cpp
  ${CMAKE_CURRENT_LIST_DIR}/system/timer.cpp
  ${CMAKE_CURRENT_LIST_DIR}/system/uuid_generator.cpp
)
# The application secret is compiled into a generated header, never logged.
configure_file(${CMAKE_CURRENT_LIST_DIR}/app_secret.h.in ${CMAKE_BINARY_DIR}/generated/zelk/app_secret.h @ONLY)
target_include_directories(zelk_infrastructure PRIVATE ${CMAKE_BINARY_DIR}/generated)
