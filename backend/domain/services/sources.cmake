# Domain services (folder providers, timeline validation, JSON Patch, chat,
# speech and completion). Included from backend/CMakeLists.txt.
target_sources(zelk_domain PRIVATE
)
