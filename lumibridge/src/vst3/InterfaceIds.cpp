// The VST3 interface identifiers that the shell's host side queries, defined once in the module.
#include <public.sdk/source/vst/vstinitiids.cpp>
