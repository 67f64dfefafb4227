# The options of the build, each with what it does; cmake -D<NAME>=ON|OFF sets one, and
# CMakePresets.json names the builds the scripts make (normal, sanitizer, web).
#
# KIT_WERROR: the warnings (cmake/warnings.cmake) are errors. The developers' and CI's builds
#   (scripts/test.sh, the presets) turn it on, so that no warning gets in; a user's or a
#   packager's build leaves it off, so that a newer compiler's new warning, or a distribution's
#   own flags, never stop the build.
option(KIT_WERROR "Treat warnings as errors (the developers' and CI's builds)" OFF)
# KIT_SANITIZE: AddressSanitizer and UndefinedBehaviorSanitizer in every target; with clang the
#   fuzz targets (fuzz/) are libFuzzer programs, and the code is built at -O1.
option(KIT_SANITIZE "Build with AddressSanitizer and UndefinedBehaviorSanitizer" OFF)
# KIT_WITH_SDL: the window host (SDL2) and its tests; off, the programs run headless only.
option(KIT_WITH_SDL "Build the SDL2 interactive host" ON)
# KIT_WITH_BENCH: the benchmarks of bench/ (Google Benchmark).
option(KIT_WITH_BENCH "Build the Google Benchmark programs" ON)
# KIT_WITH_VIDEO: the video module (FFmpeg's libraries); off, or without them, --video says
#   that this build records no video.
option(KIT_WITH_VIDEO "Record videos with FFmpeg's libraries" ON)
# KIT_WITH_SOUNDTOUCH: the window's sound stretched to its speed (SoundTouch); off, or without
#   it, the sound is muted away from speed 1.
option(KIT_WITH_SOUNDTOUCH "Stretch the window's sound to its speed with SoundTouch" ON)
# KIT_WITH_IMGUI: the window's inspector (Alt+I), drawn with Dear ImGui; off, or without it,
#   Alt+I says that the inspector is not available.
option(KIT_WITH_IMGUI "The window's inspector, drawn with Dear ImGui" ON)
