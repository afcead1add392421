# Fails the build when a program that must run without a desktop would load
# Qt or the desktop's session libraries (the Secret Service client and the
# GLib it stands on): the CLI, the server (it also runs on machines without
# a display) and the updater link nothing of the interface's platform layer.
set(FORBIDDEN "libQt6|libsecret|libglib|libgio|libgobject")
set(REASON "only the interface links desktop libraries (see src/CMakeLists.txt)")
include(${CMAKE_CURRENT_LIST_DIR}/CheckNeededLibraries.cmake)
