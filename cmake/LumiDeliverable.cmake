# Link settings of the shared objects we ship. Each one carries its own copy of the common
# utilities and exports only its entry points.

# The DSP library (and test libraries that stand in for it): exports GetProcessorFactory only.
function(lumi_dsp_library_settings target)
  set_target_properties(${target} PROPERTIES PREFIX "" CXX_VISIBILITY_PRESET hidden VISIBILITY_INLINES_HIDDEN ON)
  target_link_options(${target} PRIVATE -Wl,--version-script=${PROJECT_SOURCE_DIR}/cmake/lumicore.map
                      -Wl,--no-undefined)
  set_property(TARGET ${target} APPEND PROPERTY LINK_DEPENDS ${PROJECT_SOURCE_DIR}/cmake/lumicore.map)
endfunction()
