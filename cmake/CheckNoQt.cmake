# Fails the build when a program that must run without a desktop would load
# Qt: the CLI, the server (it also runs on machines without a display) and
# the updater link nothing of the interface's platform layer.
set(FORBIDDEN "libQt6")
set(REASON "only the interface links Qt (see src/CMakeLists.txt)")
include(${CMAKE_CURRENT_LIST_DIR}/CheckNeededLibraries.cmake)
