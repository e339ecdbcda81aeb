# add_window_probe(): the probe DLL that the window tests' hook loads into a program
# (window_probe.h), of this build's kind. Its hook is exported as "WindowProbeHook", without
# the @12 that a 32-bit stdcall name has.
function(add_window_probe)
  add_library(window_probe SHARED ${CMAKE_CURRENT_FUNCTION_LIST_DIR}/window_probe.cpp)
  set_target_properties(window_probe PROPERTIES PREFIX "")
  target_link_libraries(window_probe PRIVATE user32 gdi32)
  target_link_options(window_probe PRIVATE -Wl,--kill-at)
  yal_warnings(window_probe)
endfunction()
