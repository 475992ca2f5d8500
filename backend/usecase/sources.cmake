target_sources(zelk_usecase PRIVATE
  ${CMAKE_CURRENT_LIST_DIR}/placeholder.cpp
)
