target_sources(zelk_infrastructure PRIVATE
  ${CMAKE_CURRENT_LIST_DIR}/placeholder.cpp
)
