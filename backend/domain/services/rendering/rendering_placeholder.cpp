// Rendering sources are listed in CMakeLists.txt.
