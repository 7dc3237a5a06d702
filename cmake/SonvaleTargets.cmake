# Framework settings shared by every target that compiles JUCE modules, so that classes
# have one layout whichever target compiled them.
set(SONVALE_JUCE_CONFIG
    JUCE_WEB_BROWSER=0
    JUCE_USE_CURL=0
    JUCE_VST3_CAN_REPLACE_VST2=0
    JUCE_USE_FLAC=0
    JUCE_USE_OGGVORBIS=0
    JUCE_DSP_USE_STATIC_FFTW=1
    JUCE_DISPLAY_SPLASH_SCREEN=0
    JUCE_REPORT_APP_USAGE=0)

# The framework's FFT calls FFTW directly (JUCE_DSP_USE_STATIC_FFTW above). The plug-in lives
# in its host's process, where the host and other plug-ins may use the system's shared FFTW;
# so it links its own copy from the static archive, and every executable or module that links
# it keeps that copy's symbols to itself: bound inside, exported to nobody, so its planner and
# plans are never another user's.
find_library(SONVALE_FFTW3F_ARCHIVE NAMES libfftw3f.a REQUIRED)
get_filename_component(sonvale_fftw3f_archive_name "${SONVALE_FFTW3F_ARCHIVE}" NAME)
add_library(sonvale_fftw3f STATIC IMPORTED)
set_target_properties(sonvale_fftw3f PROPERTIES IMPORTED_LOCATION "${SONVALE_FFTW3F_ARCHIVE}")
target_link_options(sonvale_fftw3f INTERFACE "LINKER:--exclude-libs,${sonvale_fftw3f_archive_name}")

# Lets a test or tool executable use the plug-in's shared code (and the framework compiled
# into it) without compiling the framework again: it takes the shared code's full set of
# include directories and definitions, then links the library.
function(sonvale_use_shared_code target)
    target_include_directories(${target} PRIVATE $<TARGET_PROPERTY:SonvaleVoice,INCLUDE_DIRECTORIES>)
    target_compile_definitions(${target} PRIVATE $<TARGET_PROPERTY:SonvaleVoice,COMPILE_DEFINITIONS>)
    target_link_libraries(${target} PRIVATE SonvaleVoice juce::juce_recommended_config_flags)
endfunction()
