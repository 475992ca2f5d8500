# The rendering use cases: video rendering and the frame preview.
target_sources(zelk_usecase PRIVATE
  ${CMAKE_CURRENT_LIST_DIR}/frame_preview.cpp
  ${CMAKE_CURRENT_LIST_DIR}/playback_preparation.cpp
  ${CMAKE_CURRENT_LIST_DIR}/rendering_estimate.cpp
  ${CMAKE_CURRENT_LIST_DIR}/thumbnails.cpp
  ${CMAKE_CURRENT_LIST_DIR}/timeline_checking.cpp
  ${CMAKE_CURRENT_LIST_DIR}/timeline_export.cpp
  ${CMAKE_CURRENT_LIST_DIR}/video_documents.cpp
  ${CMAKE_CURRENT_LIST_DIR}/video_rendering.cpp
)
